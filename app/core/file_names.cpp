/*
 * Maps text to a name of equal length, one UTF-16 unit at a time: "a/é" gives "a__".
 */
#include <app/core/file_names.h>

namespace core {

QString fileNameSafe(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                      u == '-';
    out += kept ? c : QChar(u'_');
  }
  return out;
}

}  // namespace core
