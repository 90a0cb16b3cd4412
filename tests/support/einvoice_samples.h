#pragma once
// Small e-invoice documents and a seller for the e-invoicing tests.

#include <app/zatca/einvoice_document.h>
#include <app/zatca/einvoice_seller.h>
#include <app/zatca/zatca_phase2_config.h>

#include <QString>

#include <vector>

namespace test_support {

// A configuration that passes isValid.
inline zatca::ZatcaPhase2Config validConfig() {
  zatca::ZatcaPhase2Config c;
  c.sellerName = QStringLiteral("Al Noor Trading");
  c.vatNumber = QStringLiteral("399999999900003");
  c.crn = QStringLiteral("1010010000");
  c.egsUuid = QStringLiteral("6f4d20e0-6bfe-4a80-9389-7dabe6620f12");
  c.deviceId = QStringLiteral("POS-1");
  c.branchName = QStringLiteral("Main");
  c.industry = QStringLiteral("Retail");
  c.street = QStringLiteral("King Fahd Road");
  c.building = QStringLiteral("1234");
  c.district = QStringLiteral("Al Olaya");
  c.city = QStringLiteral("Riyadh");
  c.postalCode = QStringLiteral("12345");
  c.plotIdentification = QStringLiteral("5678");
  return c;
}

inline zatca::Supplier sampleSeller() { return zatca::Supplier::fromConfig(validConfig()); }

inline zatca::InvoiceLine line(QString name, double quantity, double net, double percent, int number = 1) {
  return zatca::InvoiceLine(QString::number(number), quantity, QStringLiteral("PCE"), net, std::move(name),
                            percent);
}

inline zatca::SimplifiedInvoice simplifiedInvoice(std::vector<zatca::InvoiceLine> lines, double vat,
                                                  double total) {
  return zatca::SimplifiedInvoice(
      QStringLiteral("INV-LW1-001"), QStringLiteral("8e6000cf-1a98-4174-b3e7-b5d5954bc10d"),
      QStringLiteral("2024-03-01"), QStringLiteral("14:05:09"), std::move(lines), vat, total,
      QStringLiteral(
          "NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzljMmRiYzIzOWRkNGU5MWI0NjcyOWQ3M2EyN2ZiNTdlOQ=="),
      QStringLiteral("2024-03-01"), zatca::ZATCAPaymentMethods::cash);
}

inline zatca::SimplifiedCreditNoteInvoice creditNote() {
  return zatca::SimplifiedCreditNoteInvoice(
      QStringLiteral("CN-INV-LW1-001"), QStringLiteral("3cf5ee18-ee25-44ea-a444-2c37ba7f28be"),
      QStringLiteral("2024-03-02"), QStringLiteral("09:00:00"), {line(QStringLiteral("Tea"), 1, 10, 15)}, 1.5,
      11.5, QStringLiteral("aGFzaA=="),
      zatca::InvoiceCancellation(QStringLiteral("Cancellation of invoice"), QStringLiteral("INV-LW1-001"),
                                 zatca::ZATCAPaymentMethods::cash));
}

}  // namespace test_support
