/*
 * Puts an apostrophe before cell texts that a spreadsheet would run as a formula, and takes it off
 * again on import. The quoting functions guard first and add quotes after, so the apostrophe lands
 * inside them.
 */
#include <app/core/spreadsheet_text.h>

#include <QRegularExpression>

namespace core {

QString spreadsheetSafeText(const QString& text) {
  if (text.isEmpty()) return text;
  const QChar first = text.front();
  if (first == u'=' || first == u'@' || first == u'\t' || first == u'\r') return u'\'' + text;
  if (first != u'+' && first != u'-') return text;
  // A signed number or a phone number is data, not a formula.
  static const QRegularExpression numberLike(QStringLiteral("^[+-][0-9 ().,-]*$"));
  return numberLike.match(text).hasMatch() ? text : u'\'' + text;
}

QString unguardedText(const QString& text) {
  if (text.size() < 2 || text.front() != u'\'') return text;
  const QString rest = text.mid(1);
  // Guarding the rest again tells the mark from a user's apostrophe: "'=a" gives "=a", while
  // "'tis" stays, since "tis" needs no guard.
  return spreadsheetSafeText(rest) == text ? rest : text;
}

QString quotedCell(const QString& text) {
  QString guarded = spreadsheetSafeText(text);
  guarded.replace(u'"', QStringLiteral("\"\""));
  return u'"' + guarded + u'"';
}

QString headerCell(const QString& text) {
  const QString guarded = spreadsheetSafeText(text);
  if (guarded.contains(u',') || guarded.contains(u'"') || guarded.contains(u'\n') || guarded.contains(u'\r'))
    return quotedCell(text);
  return guarded;
}

}  // namespace core
