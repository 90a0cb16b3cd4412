#include <app/zatca/einvoice_document.h>
#include <app/zatca/einvoice_seller.h>
#include <tests/support/einvoice_samples.h>

#include <gtest/gtest.h>

namespace {

using namespace zatca;

std::vector<std::string> keysOf(const store::Record& r) {
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(EInvoiceDocument, MapFormsKeepTheirKeysInOrder) {
  const std::vector<std::string> base = {
      "invoiceNumber", "uuid",         "issueDate", "issueTime",   "currencyCode",        "taxCurrencyCode",
      "customer",      "invoiceLines", "taxAmount", "totalAmount", "previousInvoiceHash", "invoiceType"};
  auto sale = base;
  sale.insert(sale.end(), {"actualDeliveryDate", "paymentMethod"});
  auto note = base;
  note.push_back("cancellation");

  const store::Record saleJson =
      test_support::simplifiedInvoice({test_support::line(QStringLiteral("Tea"), 2, 20, 15)}, 3, 23).toJson();
  EXPECT_EQ(keysOf(saleJson), sale);
  EXPECT_TRUE(saleJson["customer"].is_null());
  EXPECT_EQ(saleJson["invoiceType"], 0);
  EXPECT_EQ(keysOf(saleJson["invoiceLines"][0]),
            (std::vector<std::string>{"id", "quantity", "unitCode", "lineExtensionAmount", "itemName",
                                      "taxPercent", "discounts"}));
  EXPECT_EQ(saleJson["invoiceLines"][0]["quantity"], 2.0);
  EXPECT_TRUE(saleJson["invoiceLines"][0]["discounts"].is_array());
  EXPECT_TRUE(saleJson["invoiceLines"][0]["discounts"].empty());

  const store::Record noteJson = test_support::creditNote().toJson();
  EXPECT_EQ(keysOf(noteJson), note);
  EXPECT_EQ(noteJson["invoiceType"], 1);
  EXPECT_EQ(keysOf(noteJson["cancellation"]),
            (std::vector<std::string>{"reason", "canceled_serial_invoice_number", "payment_method"}));
  EXPECT_EQ(noteJson["cancellation"]["canceled_serial_invoice_number"], "INV-LW1-001");
}

TEST(EInvoiceDocument, EachKindFixesItsTypeAndProfile) {
  const SimplifiedDebitNoteInvoice debit(
      QStringLiteral("DN-1"), QStringLiteral("u"), QStringLiteral("2024-01-01"), QStringLiteral("10:00:00"),
      {}, 0, 0, QStringLiteral("h"),
      InvoiceCancellation(QStringLiteral("r"), QStringLiteral("INV-1"), ZATCAPaymentMethods::bankCard));
  EXPECT_EQ(debit.profile, QStringLiteral("reporting:1.0"));
  EXPECT_EQ(debit.currencyCode, QStringLiteral("SAR"));
  EXPECT_EQ(debit.taxCurrencyCode, QStringLiteral("SAR"));
  EXPECT_EQ(debit.invoiceType, InvoiceType::simplifiedDebitNote);
  EXPECT_EQ(typeCode(debit.invoiceType), QStringLiteral("383"));
  EXPECT_EQ(test_support::creditNote().invoiceType, InvoiceType::simplifiedCreditNote);
}

TEST(EInvoiceDocument, ValuesDerivedFromALine) {
  const InvoiceLine l = test_support::line(QStringLiteral("Tea"), 4, 10, 15);
  EXPECT_DOUBLE_EQ(l.lineVat(), 1.5);
  EXPECT_DOUBLE_EQ(l.roundingAmount(), 11.5);
  EXPECT_DOUBLE_EQ(l.unitPrice(), 2.5);
}

TEST(EInvoiceDocument, EnumerationCodesAndNames) {
  struct Pay {
    ZATCAPaymentMethods m;
    const char* code;
    const char* name;
  };
  for (const Pay& p : {Pay{ZATCAPaymentMethods::cash, "10", "ZATCAPaymentMethods.cash"},
                       Pay{ZATCAPaymentMethods::credit, "30", "ZATCAPaymentMethods.credit"},
                       Pay{ZATCAPaymentMethods::bankAccount, "42", "ZATCAPaymentMethods.bankAccount"},
                       Pay{ZATCAPaymentMethods::bankCard, "48", "ZATCAPaymentMethods.bankCard"}}) {
    EXPECT_EQ(value(p.m), QString::fromLatin1(p.code));
    EXPECT_EQ(toString(p.m), QString::fromLatin1(p.name));
  }
  EXPECT_EQ(toString(InvoiceType::simplifiedInvoice), QStringLiteral("InvoiceType.simplifiedInvoice"));
  EXPECT_EQ(typeCode(InvoiceType::simplifiedInvoice), QStringLiteral("388"));
  EXPECT_EQ(typeCode(InvoiceType::simplifiedCreditNote), QStringLiteral("381"));
}

TEST(EInvoiceSeller, IsBuiltFromTheStoredConfiguration) {
  ZatcaPhase2Config c = test_support::validConfig();
  const Supplier s = Supplier::fromConfig(c);
  EXPECT_EQ(s.vatNumber, c.vatNumber);
  EXPECT_EQ(s.crn, c.crn);
  EXPECT_EQ(s.registrationName, c.sellerName);
  EXPECT_EQ(s.location.city, c.city);
  EXPECT_EQ(s.location.citySubdivision, c.district);
  EXPECT_EQ(s.location.street, c.street);
  EXPECT_EQ(s.location.buildingNumber, c.building);
  EXPECT_EQ(s.location.plotIdentification, QStringLiteral("5678"));
  EXPECT_EQ(s.location.postalZone, c.postalCode);
  EXPECT_EQ(s.location.countryCode, QStringLiteral("SA"));
  EXPECT_EQ(s.location.branchLocation(), QStringLiteral("1234 King Fahd Road, Riyadh"));

  c.plotIdentification.clear();
  EXPECT_EQ(Supplier::fromConfig(c).location.plotIdentification, QStringLiteral("1234"));
}

}  // namespace
