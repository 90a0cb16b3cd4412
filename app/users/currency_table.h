#pragma once
// The fixed list of currencies a shop chooses its printed currency symbol
// from. Only a row's symbol is ever stored; the code is the row's key while a
// screen is open, and the name is what the lists show.

#include <QString>

#include <vector>

namespace users {

struct CurrencyRow {
  QString code;    // ISO 4217, with "_" + country code for shared currencies
  QString symbol;  // what the account record keeps in `currencySymbol`
  QString name;    // "€ - Germany (EUR)"
  // The unit names amounts are worded with ("Dollar", "Dollars", "Cent",
  // "Cents"). A symbol shared by several rows words with its first row's.
  QString majorSingular;
  QString majorPlural;
  QString minorSingular;
  QString minorPlural;
};

// The table in its fixed order (alphabetical by country, the two Koreas among
// the K names). Each caller gets its own copy.
std::vector<CurrencyRow> currencyTable();
// The same table built once and kept, for readers that look rows up often.
const std::vector<CurrencyRow>& sharedCurrencyTable();

// The one row with this code, or null.
const CurrencyRow* findCurrencyByCode(const std::vector<CurrencyRow>& table, const QString& code);
// The first row in table order whose symbol equals `symbol` exactly, or null.
// Symbols repeat ("$" stands on many rows), so this is the only way back from
// a stored symbol to a row.
const CurrencyRow* findCurrencyBySymbol(const std::vector<CurrencyRow>& table, const QString& symbol);

// The row the first-run wizard starts with.
inline constexpr const char* kDefaultWizardCurrencyCode = "SAR";

}  // namespace users
