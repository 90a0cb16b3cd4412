#pragma once
// The company profile's rules apart from its page: how a stored account
// record fills the form (and which stored values refuse to load), and which
// keys a save writes back. The page is users::EditCompanyPage
// (company_page.h).

#include <app/store/record.h>
#include <app/users/currency_table.h>

#include <QString>

#include <optional>
#include <vector>

namespace users {

// What the form shows and edits, as text where a field shows text.
struct CompanyForm {
  QString name, email, phone, address;
  QString invoiceFooter;  // foodLicenseNo
  QString taxNo;
  QString defaultTaxRate;  // the rate field's text
  QString arabicName, buildingNo, additionalNo, streetName, district, city, country, postalCode, crNo;
  QString terms;
  std::optional<QString> logo;
  QString taxName = QStringLiteral("VAT");
  QString currencyCode = QStringLiteral("INR");
  QString invoicePrinterType = QStringLiteral("receipt");
  QString posScreen = QStringLiteral("pos1");
};

// The layout as stored when it is exactly one of the six, else "pos1".
QString companyLayout(const store::Record& account);
// The stored design in text form, lower-cased, when it is one of the seven,
// else "receipt".
QString companyPrinterType(const store::Record& account);
// The code of the first row whose symbol is the stored one ("₹" when none
// is stored); "INR" when no row has it.
QString companyCurrencyCode(const std::vector<CurrencyRow>& table, const store::Record& account);

// The form as the stored record fills it. Throws std::runtime_error when a
// key the form shows as typed text (name, e-mail, phone, address, invoice
// footer, tax number, tax name, currency symbol) holds something else: the
// form would otherwise save a changed kind of value back. The logo is the
// record's when it is text.
CompanyForm companyFormFrom(const std::vector<CurrencyRow>& table, const store::Record& account);

// The keys a save merges into the stored record, in the record's order:
// the typed fields as typed, the address details and terms trimmed, the
// rate read as a number (0 when it does not read as one), the symbol of the
// chosen row (the first row when the code names none), `logo` null when
// there is none. The PIN and any key the form does not show are left out,
// so a change made meanwhile by another screen stays.
store::Record companyPatch(const std::vector<CurrencyRow>& table, const CompanyForm& form);

// The texts the page's table shows for the seven designs and the six
// layouts; the designs it has no key for keep their own bilingual text.
QString printerTypeTextKey(const QString& value);
QString layoutTextKey(const QString& value);

}  // namespace users
