#pragma once
// The checkout's own six-language table (English text -> en, ar, ur, fr, bn,
// tr), kept apart from the application's translation tables: the checkout
// and its customer dialog look most of their labels up here first.

#include <QString>

namespace pos {

// The table's column for a locale's language code: lower-cased, the retired
// codes replaced by their current ones ("in" -> "id", "iw" -> "he", "ji" ->
// "yi", "jw" -> "jv", "mo" -> "ro", and the three-letter forms), and any
// language outside the six read as English.
QString checkoutLanguage(const QString& code);

// The checkout's text for `english` in the language `code`; a text the table
// lacks comes back unchanged.
QString checkoutText(const QString& english, const QString& code);
// The same in the current interface language.
QString _checkoutText(const QString& english);

}  // namespace pos
