/*
 * Checks how money amounts are turned into words: English words take their unit names from the
 * currency table, rupee and taka amounts group in lakhs and crores, Arabic has riyal wording, and
 * French, Urdu and Turkish print the symbol itself where a unit name would stand. Tables of cases
 * run through wordsOf, which calls CurrencyToWordsHelper with or without a language.
 * LocalizedNumberWords and ArabicPdfSupport are also called directly, so a fault in the number
 * words shows apart from one in the units around them. The closing test checks the currency rows
 * themselves, since the English units are read from them.
 */
#include <tests/support/in_language.h>

#include <app/printing/amount_words.h>
#include <app/users/currency_table.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

using printing::ArabicPdfSupport;
using printing::CurrencyToWordsHelper;
using printing::LocalizedNumberWords;

struct WordsCase {
  const char* symbol;
  double amount;
  const char* language;  // nullptr: none given
  const char* words;
};

// A null language must pick the two-argument overload, which goes by the application language;
// passed through fromLatin1 it would become an empty language that still counts as given. Symbols
// are decoded as UTF-8 because many lie outside Latin-1.
QString wordsOf(const WordsCase& c) {
  return c.language ? CurrencyToWordsHelper::convertAmountToWords(QString::fromUtf8(c.symbol), c.amount,
                                                                  QString::fromLatin1(c.language))
                    : CurrencyToWordsHelper::convertAmountToWords(QString::fromUtf8(c.symbol), c.amount);
}

// The lookup goes by symbol, not by code: "SAR" is a code, so 25 of it reads as plain UNITS, while
// "ر.س" finds the riyal. A Bengali request is worded in English too.
TEST(AmountInWords, EnglishWordsUseTheUnitsOfTheFirstRowWithTheSymbol) {
  for (const WordsCase& c : {
           // The whole part and the hundredths each choose singular or plural for themselves, so
           // 1.01 gives ONE RIYAL AND ONE HALALA. A zero whole part is dropped when there are
           // hundredths (0.50 is FIFTY CENTS) but kept when there are none. Billion is the largest
           // group, so 2000000000000 becomes 2000 billions.
           WordsCase{"$", 0, "en", "ZERO DOLLARS ONLY"},
           {"$", 0.50, "en", "FIFTY CENTS ONLY"},
           {"$", 1, "en", "ONE DOLLAR ONLY"},
           {"$", 2345.50, "en", "TWO THOUSAND THREE HUNDRED FORTY FIVE DOLLARS AND FIFTY CENTS ONLY"},
           {"$", 101, "en", "ONE HUNDRED ONE DOLLARS ONLY"},
           {"$", 2000000000000, "en", "TWO THOUSAND BILLION DOLLARS ONLY"},
           {"ر.س", 1.01, "en", "ONE RIYAL AND ONE HALALA ONLY"},
           {"SAR", 25, "en", "TWENTY FIVE UNITS ONLY"},
           {"£", 2.01, "en", "TWO POUNDS AND ONE PENNY ONLY"},
           {"L", 2, "bn", "TWO LEKË ONLY"},
           {"kr", 3, "en", "THREE KRONER ONLY"},
       })
    EXPECT_EQ(wordsOf(c), QString::fromUtf8(c.words)) << c.symbol << " " << c.amount;
}

TEST(AmountInWords, RupeeAndTakaAmountsGroupInLakhsAndCrores) {
  for (const WordsCase& c : {
           // 150000.75 splits into 1 lakh (100000), 50 thousand and 75 paise; 10500000 is 1 crore
           // (10000000) and 5 lakh. Crore is the top group here, so 1000000000 counts as 100
           // crore.
           WordsCase{"₹", 150000.75, "en", "ONE LAKH FIFTY THOUSAND RUPEES AND SEVENTY FIVE PAISE ONLY"},
           {"₹", 10500000, "en", "ONE CRORE FIVE LAKH RUPEES ONLY"},
           {"₹", 1000000000, "en", "ONE HUNDRED CRORE RUPEES ONLY"},
           {"₨", 1, "en", "ONE RUPEE ONLY"},
           {"৳", 100000, "en", "ONE LAKH TAKAS ONLY"},
       })
    EXPECT_EQ(wordsOf(c), QString::fromUtf8(c.words)) << c.symbol << " " << c.amount;
}

// The riyal is known by its Arabic symbol, by its code and by "sr" in small letters. Another
// symbol such as "$" gets a neutral word for a unit of money instead of a name.
TEST(AmountInWords, ArabicWordsNameTheRiyalOrANeutralUnit) {
  for (const WordsCase& c : {
           WordsCase{"ر.س", 125.50, "ar", "مائة وخمسة وعشرون ريال سعودي وخمسون هللة فقط"},
           {"SAR", 125.50, "ar", "مائة وخمسة وعشرون ريال سعودي وخمسون هللة فقط"},
           {"sr", 125.50, "ar", "مائة وخمسة وعشرون ريال سعودي وخمسون هللة فقط"},
           {"$", 2000, "ar", "اثنان ألف وحدة نقدية فقط"},
           {"$", 0, "ar", "صفر وحدة نقدية فقط"},
       })
    EXPECT_EQ(wordsOf(c), QString::fromUtf8(c.words)) << c.symbol << " " << c.amount;
}

// The minor unit does have a name, chosen by the symbol: kuruş for "₺" but sent for "$" in
// Turkish. The minus survives a whole part of zero, as -0.01 shows, and an empty symbol leaves its
// two surrounding spaces in place.
TEST(AmountInWords, FrenchUrduAndTurkishWordsFollowTheSymbol) {
  for (const WordsCase& c : {
           WordsCase{"€", 2345.50, "fr",
                     "deux mille trois cent quarante-cinq € et cinquante centimes seulement"},
           {"€", -0.01, "fr", "moins zéro € et un centime seulement"},
           {"₺", 2345.50, "tr", "iki bin üç yüz kırk beş ₺ ve elli kuruş yalnız"},
           {"$", 2.50, "tr", "iki $ ve elli sent yalnız"},
           {"₨", 100000, "ur", "ایک لاکھ ₨ فقط"},
           {"", 3, "fr", "trois  seulement"},
       })
    EXPECT_EQ(wordsOf(c), QString::fromUtf8(c.words)) << c.language << " " << c.amount;
}

TEST(AmountInWords, FrenchNumbersFollowTheirOwnRules) {
  struct Case {
    long long n;
    const char* words;
  };
  // The plural s of quatre-vingts and deux cents stands only at the end of the number or before
  // million, so 81, 201, 80000 and 200000 lose it. Mille takes no "un" before it, million does; 21
  // and 71 join with "et", 81 does not.
  for (const Case& c : {Case{17, "dix-sept"},
                        {21, "vingt et un"},
                        {71, "soixante et onze"},
                        {72, "soixante-douze"},
                        {80, "quatre-vingts"},
                        {81, "quatre-vingt-un"},
                        {99, "quatre-vingt-dix-neuf"},
                        {200, "deux cents"},
                        {201, "deux cent un"},
                        {1000, "mille"},
                        {80000, "quatre-vingt mille"},
                        {200000, "deux cent mille"},
                        {2000000, "deux millions"},
                        {1000000, "un million"}})
    EXPECT_EQ(LocalizedNumberWords::number(c.n, "fr"), QString::fromUtf8(c.words)) << c.n;
}

TEST(AmountInWords, TurkishAndUrduNumbers) {
  struct Case {
    long long n;
    const char* language;
    const char* words;
  };
  // Turkish leaves out "bir" before yüz and bin but keeps it before milyon, so 1000 is "bin" and
  // 1000000 is "bir milyon". Urdu counts 100000 as one lakh and has a single word for 99.
  for (const Case& c : {Case{11, "tr", "on bir"},
                        {100, "tr", "yüz"},
                        {1000, "tr", "bin"},
                        {1001, "tr", "bin bir"},
                        {1000000, "tr", "bir milyon"},
                        {2000, "tr", "iki bin"},
                        {100, "ur", "ایک سو"},
                        {100000, "ur", "ایک لاکھ"},
                        {99, "ur", "ننانوے"}})
    EXPECT_EQ(LocalizedNumberWords::number(c.n, c.language), QString::fromUtf8(c.words)) << c.n;
  // The number words do not fall back to English: a language they lack throws, so callers must
  // choose the language first.
  EXPECT_THROW(LocalizedNumberWords::number(5, "de"), std::invalid_argument);
}

TEST(AmountInWords, WithoutALanguageOnlyFrenchUrduAndTurkishAppsWordInTheirLanguage) {
  for (const char* app : {"ar", "bn", "en"}) {
    // Declared inside the loop, so one language object is destroyed before the next is made.
    test_support::InLanguage language(app);
    EXPECT_EQ(CurrencyToWordsHelper::convertAmountToWords("$", 1), "ONE DOLLAR ONLY") << app;
  }
  test_support::InLanguage french("fr");
  EXPECT_EQ(CurrencyToWordsHelper::convertAmountToWords("€", 80000), "quatre-vingt mille € seulement");
}

TEST(AmountInWords, NegativeEnglishAndArabicAmountsWordTheirSize) {
  EXPECT_EQ(CurrencyToWordsHelper::convertAmountToWords("$", -1, QStringLiteral("en")),
            "MINUS ONE DOLLAR ONLY");
  EXPECT_FALSE(CurrencyToWordsHelper::convertAmountToWords("$", -2.5, QStringLiteral("ar")).isEmpty());
}

// This wording differs from convertAmountToWords in Arabic, which puts "two" before a singular
// thousand for 2000. Here 2000 and 2000000 take the dual, 3000 the plural of thousand, and 11000
// the singular again.
TEST(AmountInWords, RiyalWordsForDocumentsUseDualAndPluralForms) {
  struct Case {
    double amount;
    const char* words;
  };
  for (const Case& c : {Case{2000, "ألفان ريال سعودي فقط"},
                        {3000, "ثلاثة آلاف ريال سعودي فقط"},
                        {11000, "أحد عشر ألف ريال سعودي فقط"},
                        {2500.25, "ألفان وخمسمائة ريال سعودي وخمسة وعشرون هللة فقط"},
                        {0, "صفر ريال سعودي فقط"},
                        {2000000, "مليونان ريال سعودي فقط"}})
    EXPECT_EQ(ArabicPdfSupport::arabicRiyalWords(c.amount), QString::fromUtf8(c.words)) << c.amount;
}

TEST(CurrencyTableUnits, EveryRowCarriesFourUnitNames) {
  const auto table = users::currencyTable();
  // The 194 rows share 106 symbols, so a symbol alone does not always tell one currency from
  // another, while a code is the finer key. A new currency changes the first count, and the second
  // only if its symbol is new.
  ASSERT_EQ(table.size(), 194u);
  std::set<QString> symbols;
  for (const users::CurrencyRow& row : table) {
    EXPECT_FALSE(row.majorSingular.isEmpty() || row.majorPlural.isEmpty() || row.minorSingular.isEmpty() ||
                 row.minorPlural.isEmpty())
        << row.code.toStdString();
    symbols.insert(row.symbol);
  }
  EXPECT_EQ(symbols.size(), 106u);
  EXPECT_EQ(users::findCurrencyByCode(table, "ARS")->majorPlural, "Pesos");
  EXPECT_EQ(users::findCurrencyByCode(table, "ISK")->minorPlural, "Aurar");
  EXPECT_EQ(users::findCurrencyBySymbol(table, "﷼")->minorSingular, "Toman");
}

}  // namespace
