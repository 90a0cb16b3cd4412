#pragma once
// The words of every printed receipt and kitchen ticket: which of the six
// receipt languages a ticket is printed in, the label texts in it, label and
// value pairs, the stored status and order-type words, the tax label and the
// tax remarks inside item descriptions.
//
// English, Arabic and Bengali labels are built in (the data file
// assets/localization/builtin/receipt_texts.json); French, Urdu and Turkish
// ones come from the translation files under "print_" + key and fall back
// to English.

#include <app/store/record.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace printing {

class PrintLocalizations {
 public:
  PrintLocalizations() = delete;

  // "en", "ar", "bn", "fr", "ur", "tr".
  static const QStringList& languages();

  // The code itself when it is one of the six (exactly: "AR" or "ar_SA" is
  // not), else "en". Without a code: the application language when it is one
  // of the six, else "en".
  static QString language(const std::optional<QString>& code = std::nullopt);
  // A sale receipt's language: English when the application is in Bengali (a
  // Bengali receipt needs a caller that asks for "bn"), else language().
  static QString receiptLanguageCode();
  static QString kitchenReceiptLanguageCode() { return receiptLanguageCode(); }

  // The label of `key` in the language: the French, Urdu or Turkish print
  // text when the translation files hold one, else the built-in text of the
  // language, else the English one, else the key itself.
  static QString text(const QString& key, const QString& languageCode);
  // text(key) + ": " + the value's text form (empty when absent).
  static QString label(const QString& key, const QString& value, const QString& languageCode);
  static QString label(const QString& key, const store::Record* value, const QString& languageCode);
  // A stored status or order type ("Paid", "dine-in", "Take Away") in the
  // language; any other word comes back unchanged.
  static QString value(const QString& value, const QString& languageCode);
  // "VAT Amount", "GST AMOUNT"...: the language's own "tax amount" where the
  // shop's tax has no name of its own, else the name and the language's
  // "amount".
  static QString taxAmountLabel(const QString& taxName, const QString& languageCode);
  // An item description with its "VAT:" and "(Inclusive)" remarks in the
  // language (English descriptions stay as written).
  static QString receiptDescription(const QString& description, const QString& languageCode);
  static bool isRtl(const QString& languageCode);

  // The 48 keys of the built-in table, in the table's order.
  static const QStringList& keys();
};

}  // namespace printing
