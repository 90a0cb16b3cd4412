#pragma once
// The compact selling pages' own texts: one table of English text -> its
// text in the other five languages, shared by all four pages. Only the
// classic page looks up its title row ("Mobile POS"); the forms' titles, row
// labels and dialog texts are shown as written in every language.

#include <QString>

namespace shop_pos {

// The text in the current interface language; the English text itself when
// the table has no row or no entry for the language.
QString t(const QString& english);
// The same for a given language code (tests, screenshots).
QString t(const QString& english, const QString& languageCode);

}  // namespace shop_pos
