#pragma once
// The translation lookup, for screens and for what is printed alike.
//
//   ui::translate("point_of_sale")                          -> "Point Of Sale"
//   ui::translate("item_count", {{"count", "3"}})           -> "3 Items"

#include <app/i18n/translations.h>

#include <QString>

namespace ui {

// The text of the current language for a text key or an English text; the
// English text, then the text itself, when no table of the language has it.
QString translate(const QString& text);
// translate(text), then "@name" replaced by value for each pair in order.
QString translate(const QString& text, const i18n::TranslationValues& values);
// Short form of the same lookup.
inline QString tr_(const QString& key, const i18n::TranslationValues& values = {}) {
  return values.isEmpty() ? translate(key) : translate(key, values);
}

// "Customer Display" in the current language ("en" for any other code).
QString orbayPosDisplayTitle();

// `text` as a paragraph read in `direction`. A paragraph takes its direction
// from its first strong letter, so a Latin word first in an Urdu label would
// turn the whole line left to right (and align it to the left); when the
// text's own direction disagrees, an invisible direction mark goes in front
// (U+200F right to left, U+200E left to right). A text of left-to-right
// letters only in a right-to-left paragraph is also isolated (U+2066 ..
// U+2069), so its punctuation stays where it was written. Other texts come
// back as they are.
QString inParagraphDirection(const QString& text, Qt::LayoutDirection direction);
// `text` without the marks inParagraphDirection() may have put around it.
QString withoutDirectionMark(const QString& text);

// `text` as a button or menu item shows it whole: a button takes a single
// "&" for the mark of its keyboard shortcut ("Catalog & Reports" would read
// "Catalog_Reports"), so each is doubled. Texts here never carry shortcuts.
QString literalMnemonic(const QString& text);
// The translated text of a button or menu item (translate, then
// literalMnemonic).
QString buttonText(const QString& text);

}  // namespace ui
