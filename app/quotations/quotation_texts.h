#pragma once
// The quotation screens' one text table (English text -> its text in the
// current language) and the language rules both screens and the quotation
// document follow.

#include <QString>
#include <Qt>

namespace quotations {

// The text every quotation without a customer name stores, in English
// whatever the screen language.
inline constexpr const char* kWalkInCustomer = "Walk-in Customer";

// The language the tables are looked up in: the application's language code
// lower-cased, the screen locale's when none is set.
QString quotationLanguage();
// The English text in the current language; a text that is no key of the
// table stays as it is, and so does every text in a language outside the
// table's six.
QString _qt(const QString& english);
QString _qt(const QString& english, const QString& languageCode);
// Right to left for Arabic and Urdu.
Qt::LayoutDirection _qtDirection();
// The document prints in Arabic only for Arabic; Urdu prints in English.
bool _pdfInArabic();

}  // namespace quotations
