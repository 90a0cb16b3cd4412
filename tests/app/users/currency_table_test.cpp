#include <app/users/currency_table.h>

#include <gtest/gtest.h>

#include <QSet>

#include <map>
#include <ostream>

namespace {

using users::CurrencyRow;
using users::currencyTable;

TEST(CurrencyTable, Holds194RowsWithUniqueCodes) {
  const auto table = currencyTable();
  ASSERT_EQ(table.size(), 194u);
  QSet<QString> codes;
  for (const CurrencyRow& r : table) codes.insert(r.code);
  EXPECT_EQ(codes.size(), 194);
}

TEST(CurrencyTable, KeepsItsFixedOrderIncludingTheKoreasAmongTheKs) {
  const auto table = currencyTable();
  ASSERT_EQ(table.size(), 194u);
  struct At {
    size_t position;
    const char* code;
  };
  for (auto [position, code] : {At{1, "AFN"},
                                {89, "AUD_KI"},
                                {90, "KPW"},
                                {91, "KRW"},
                                {92, "KWD"},
                                {151, "SAR"},
                                {185, "USD"},
                                {194, "ZWL"}})
    EXPECT_EQ(table[position - 1].code, QString::fromUtf8(code)) << "row " << position;
}

TEST(CurrencyTable, NameIsSymbolCountryAndIsoCode) {
  const auto table = currencyTable();
  struct NameCase {
    const char* code;
    const char* name;
  };
  for (auto [code, name] : {NameCase{"EUR_DE", "€ - Germany (EUR)"},
                            {"SAR", "ر.س - Saudi Arabia (SAR)"},
                            {"USD", "$ - United States (USD)"},
                            {"XOF_CI", "CFA - Côte d'Ivoire (XOF)"},
                            {"UZS", "so'm - Uzbekistan (UZS)"},
                            {"BHD", ".د.ب - Bahrain (BHD)"}}) {
    const CurrencyRow* row = users::findCurrencyByCode(table, QString::fromUtf8(code));
    ASSERT_NE(row, nullptr) << code;
    EXPECT_EQ(row->name, QString::fromUtf8(name)) << code;
  }
}

TEST(CurrencyTable, RepeatedSymbolsStandOnTheDocumentedNumberOfRows) {
  std::map<QString, int> counts;
  for (const CurrencyRow& r : currencyTable()) ++counts[r.symbol];
  const std::map<QString, int> repeated = {
      {"$", 32}, {"€", 25},  {"CFA", 8}, {"FCFA", 6}, {"L", 5}, {"A$", 4}, {"kr", 4},  {"₨", 4},
      {"Br", 2}, {"Bs.", 2}, {"C$", 2},  {"¥", 2},    {"﷼", 2}, {"₩", 2},  {"CHF", 2}, {"K", 2}};
  for (const auto& [symbol, count] : counts) {
    auto it = repeated.find(symbol);
    EXPECT_EQ(count, it == repeated.end() ? 1 : it->second) << symbol.toStdString();
  }
}

TEST(CurrencyTable, SharedCurrenciesHaveNoBareRowExceptTheHomeCountry) {
  const auto table = currencyTable();
  for (const char* bare : {"EUR", "XCD", "XOF", "XAF"})
    EXPECT_EQ(users::findCurrencyByCode(table, bare), nullptr) << bare;
  for (const char* bare : {"USD", "AUD", "CHF"})
    EXPECT_NE(users::findCurrencyByCode(table, bare), nullptr) << bare;
}

struct SymbolCase {
  const char* symbol;
  const char* firstCode;  // nullptr: no row
};
void PrintTo(const SymbolCase& c, std::ostream* os) { *os << '"' << c.symbol << '"'; }

class CurrencyBySymbol : public testing::TestWithParam<SymbolCase> {};

TEST_P(CurrencyBySymbol, TakesTheFirstRowInTableOrder) {
  const auto table = currencyTable();
  const CurrencyRow* row = users::findCurrencyBySymbol(table, QString::fromUtf8(GetParam().symbol));
  if (!GetParam().firstCode) {
    EXPECT_EQ(row, nullptr);
    return;
  }
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->code, QString::fromUtf8(GetParam().firstCode));
}

INSTANTIATE_TEST_SUITE_P(Table, CurrencyBySymbol,
                         testing::Values(SymbolCase{"$", "XCD_AG"}, SymbolCase{"€", "EUR_AD"},
                                         SymbolCase{"ر.س", "SAR"}, SymbolCase{"₹", "INR"},
                                         SymbolCase{"A$", "AUD"}, SymbolCase{"¥", "CNY"},
                                         SymbolCase{"$ ", nullptr}, SymbolCase{"", nullptr},
                                         SymbolCase{"usd", nullptr}));

TEST(CurrencyTable, WizardDefaultIsSaudiRiyal) {
  const auto table = currencyTable();
  const CurrencyRow* row = users::findCurrencyByCode(table, users::kDefaultWizardCurrencyCode);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->symbol, QString::fromUtf8("ر.س"));
}

}  // namespace
