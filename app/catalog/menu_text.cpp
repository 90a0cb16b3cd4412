#include <app/catalog/menu_text.h>

#include <QRegularExpression>
#include <QSet>

namespace catalog {

namespace {

// Unicode properties stay off, so \d means the ASCII digits only: prices in
// Arabic-Indic digits are not read, as the menus this serves print Latin
// prices. \p{L} and \p{N} work without the option.
const QRegularExpression& numberPattern() {
  static const QRegularExpression re(QStringLiteral("(?<!\\d)(\\d{1,5}(?:[.,]\\d{1,2})?)(?!\\d)"));
  return re;
}

// A currency word stands alone: no letter, digit or underscore touches it,
// whatever the script ("س ر" has a blank inside, which \b could not frame).
const QRegularExpression& currencyPattern() {
  static const QRegularExpression re(
      QStringLiteral("(?<![\\p{L}\\p{N}_])(?:SAR|SR|USD|AED|\\x{0633} \\x{0631})(?![\\p{L}\\p{N}_])"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

// Whitespace and the separators menus print between a name and its price.
bool isEdge(QChar c) {
  const char16_t u = c.unicode();
  return c.isSpace() || u == u'.' || u == u'-' || u == 0x2013 || u == 0x2014 || u == u':' || u == u'|';
}

const QRegularExpression& headerPattern() {
  static const QRegularExpression re(
      QStringLiteral(
          "^(menu|food menu|price|item|items|description|qty|quantity|total|"
          "\\x{0627}\\x{0644}\\x{0633}\\x{0639}\\x{0631}|"                    // السعر
          "\\x{0627}\\x{0644}\\x{0623}\\x{0633}\\x{0639}\\x{0627}\\x{0631}|"  // الأسعار
          "\\x{0642}\\x{0627}\\x{0626}\\x{0645}\\x{0629} "
          "\\x{0627}\\x{0644}\\x{0637}\\x{0639}\\x{0627}\\x{0645}|"  // قائمة الطعام
          "\\x{0627}\\x{0644}\\x{0643}\\x{0645}\\x{064A}\\x{0629}|"  // الكمية
          "\\x{0627}\\x{0644}\\x{0625}\\x{062C}\\x{0645}\\x{0627}\\x{0644}\\x{064A})$"),  // الإجمالي
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

bool isHeader(const QString& text) { return headerPattern().match(text).hasMatch(); }

bool isDirectionMark(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E);
}

QString cleanLine(const QString& raw) {
  QString out;
  out.reserve(raw.size());
  for (const QChar c : raw)
    if (!isDirectionMark(c)) out += c;
  // Every run of Unicode whitespace becomes one blank, the ends trimmed.
  return out.simplified();
}

bool canBeName(const QString& line) {
  if (line.size() < 2 || isHeader(line)) return false;
  for (const QChar c : line) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x0600 && u <= 0x06FF)) return true;
  }
  return false;
}

QString nameWithout(const QString& line, qsizetype start, qsizetype length) {
  QString name = line;
  name.replace(start, length, QStringLiteral(" "));
  name.replace(currencyPattern(), QStringLiteral(" "));
  for (QChar& c : name)
    if (c.unicode() >= 0x20A0 && c.unicode() <= 0x20CF) c = u' ';  // currency signs
  qsizetype from = 0, to = name.size();
  while (from < to && isEdge(name[from])) ++from;
  while (to > from && isEdge(name[to - 1])) --to;
  return name.mid(from, to - from).trimmed();
}

}  // namespace

bool hasArabic(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
  return false;
}

std::vector<Detected> parseMenuText(const QString& text) {
  QString all = text;
  all.replace(u'\r', u'\n');
  const QStringList lines = all.split(u'\n');

  std::vector<Detected> found;
  QString pending;
  for (const QString& raw : lines) {
    const QString line = cleanLine(raw);
    if (line.isEmpty()) continue;

    QRegularExpressionMatch last;
    auto numbers = numberPattern().globalMatch(line);
    while (numbers.hasNext()) last = numbers.next();
    if (last.hasMatch()) {
      QString number = last.captured(1);
      number.replace(u',', u'.');
      const double price = number.toDouble();
      QString name = nameWithout(line, last.capturedStart(1), last.capturedLength(1));
      if (name.isEmpty()) name = pending;
      if (price >= 0 && price <= 100000 && name.size() >= 2 && !isHeader(name.trimmed())) {
        found.push_back({name, price});
        pending.clear();
        continue;
      }
    }
    if (canBeName(line)) pending = line;
  }

  std::vector<Detected> unique;
  QSet<QString> seen;
  for (Detected& d : found) {
    const QString key = d.name.toLower() + u'|' + QString::number(d.price, 'f', 2);
    if (seen.contains(key)) continue;
    seen.insert(key);
    unique.push_back(std::move(d));
  }
  return unique;
}

}  // namespace catalog
