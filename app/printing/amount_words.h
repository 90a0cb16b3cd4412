#pragma once
// An amount in words, as receipts and documents print it under the figure:
// English words with the unit names of the shop's currency (Western or,
// for the rupee and taka, Indian grouping), Arabic words with the riyal or a
// neutral unit, and French, Urdu or Turkish words after the currency symbol.
//
//   CurrencyToWordsHelper::convertAmountToWords("$", 2345.50)
//     == "TWO THOUSAND THREE HUNDRED FORTY FIVE DOLLARS AND FIFTY CENTS ONLY"

#include <app/printing/pdf_text_support.h>

#include <QString>

#include <cstdint>
#include <optional>

namespace printing {

class CurrencyToWordsHelper {
 public:
  CurrencyToWordsHelper() = delete;

  // `currencySymbol` is the company profile's, as stored; `languageCode` a
  // receipt language. Without a code the application's language chooses
  // French, Urdu or Turkish words, and every other language English words.
  // Never fails; a negative amount is worded as its size after a minus word.
  static QString convertAmountToWords(const QString& currencySymbol, double amount,
                                      const std::optional<QString>& languageCode = std::nullopt);

  // Whole numbers of zero or more, in the three word systems.
  static QString _convertWestern(std::int64_t n);
  static QString _convertIndian(std::int64_t n);
  static QString _convertArabic(std::int64_t n);
  static QString _convertArabicAmount(const QString& currencySymbol, double amount);
};

class LocalizedNumberWords {
 public:
  LocalizedNumberWords() = delete;

  // "fr", "ur" or "tr" words of the amount, the symbol standing for the main
  // unit: "deux mille trois cent quarante-cinq € et cinquante centimes
  // seulement".
  static QString amount(const QString& currencySymbol, const QString& languageCode, double amount);
  // Throws std::invalid_argument ("language: ...") for any other language.
  static QString number(std::int64_t n, const QString& languageCode);

  static QString _french(std::int64_t n);
  static QString _urdu(std::int64_t n);
  static QString _turkish(std::int64_t n);
};

}  // namespace printing
