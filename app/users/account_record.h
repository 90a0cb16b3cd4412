#pragma once
// The account record: the one record of table `accounts` that holds the
// company profile and the primary user. Key names, the first-run record in
// its key order, and the readers' defaults for keys that may be absent.

#include <app/store/document_model.h>
#include <app/store/record.h>

#include <QString>

#include <array>
#include <optional>

namespace users {

namespace account_keys {
inline constexpr const char* id = "id";
inline constexpr const char* name = "name";
inline constexpr const char* logo = "logo";
inline constexpr const char* image = "image";
inline constexpr const char* email = "email";
inline constexpr const char* phone = "phone";
inline constexpr const char* address = "address";
inline constexpr const char* pin = "pin";
inline constexpr const char* foodLicenseNo = "foodLicenseNo";
inline constexpr const char* taxNo = "taxNo";
inline constexpr const char* taxName = "taxName";
inline constexpr const char* defaultTaxRate = "defaultTaxRate";
inline constexpr const char* currencySymbol = "currencySymbol";
inline constexpr const char* autoPrintOnSale = "autoPrintOnSale";
inline constexpr const char* invoicePrinterType = "invoicePrinterType";
inline constexpr const char* posScreen = "posScreen";
inline constexpr const char* arabicName = "arabicName";
inline constexpr const char* buildingNo = "buildingNo";
inline constexpr const char* additionalNo = "additionalNo";
inline constexpr const char* streetName = "streetName";
inline constexpr const char* district = "district";
inline constexpr const char* city = "city";
inline constexpr const char* country = "country";
inline constexpr const char* postalCode = "postalCode";
inline constexpr const char* crNo = "crNo";
inline constexpr const char* termsConditions = "termsConditions";
}  // namespace account_keys

// Layout preferences (preferences store), preferred to the record's posScreen.
inline constexpr const char* kLayoutActivePref = "orbay_retail_pos_layout_active";
inline constexpr const char* kLayoutPrefPrefix = "orbay_retail_pos_layout_";
QString layoutPrefKey(const QString& accountId);  // prefix + account id

struct AccountSetup {
  QString name, email, phone, address;
  QString pin;       // four digits; stored salted
  QString crNumber;  // goes to foodLicenseNo (the invoice footer)
  QString taxNo;
  QString taxName = "VAT";
  double defaultTaxRate = 0;
  QString currencySymbol;
};

// The first-run record, keys in this order: name, logo (null), image (null),
// email, phone, address, pin (stored form), foodLicenseNo, taxNo, taxName,
// defaultTaxRate, currencySymbol, autoPrintOnSale (false). No id: Account.add
// draws it.
store::Record makeFirstRunAccount(const AccountSetup& setup);

// Readers with the defaults of absent keys.
QString invoicePrinterType(const store::Record& account);  // "receipt"
QString posScreen(const store::Record& account);           // "pos1"
QString taxName(const store::Record& account);             // "GST", as the profile screen reads it
QString currencySymbol(const store::Record& account);      // "₹", as the profile screen reads it
double defaultTaxRate(const store::Record& account);       // 0
// Set by the boolean true, the number 1 or the text "true" in any case (the
// printer pages and older records wrote each of them); anything else is off.
bool autoPrintOnSale(const store::Record& account);

// The company profile: the first row of `accounts`, none when the table is
// empty, with the store's error kept so a caller can tell a failed read from
// a missing profile. Its company fields (name, VAT number, tax name, currency,
// printer design and automatic printing, invoice header) head every sale,
// whoever is signed in: a staff user's own record carries none of them.
store::StoreResult<std::optional<store::Record>> companyProfile();

struct Choice {
  const char* value;
  const char* entry;  // the text the company profile screen shows
};
// The seven invoice designs, in the profile screen's order.
extern const std::array<Choice, 7> kInvoicePrinterTypes;
// The six selling layouts.
extern const std::array<Choice, 6> kPosScreens;

}  // namespace users
