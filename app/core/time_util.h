#pragma once
// Times in the units the records use: orders carry microseconds since the
// Unix epoch, most other records milliseconds; local ISO-8601 texts have no
// zone suffix. Date patterns are written in LDML letters and formatted here,
// never with Qt's own pattern letters (which differ: zzz, AP, locale months).

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace core {

std::int64_t nowMicros();
std::int64_t nowMillis();

// Local date-times from epoch counts (sub-millisecond digits are dropped by
// QDateTime; keep the count itself where they matter).
QDateTime fromMicros(std::int64_t micros);
QDateTime fromMillis(std::int64_t millis);
std::int64_t toMicros(const QDateTime& dt);

// "2024-06-15T13:45:30.123", and "2024-06-15T13:45:30.123456" when the
// microseconds are not zero; local time, no zone suffix.
QString isoLocal(const QDateTime& dt, int extraMicros = 0);
QString isoLocalFromMicros(std::int64_t micros);
QString isoLocalNow();

// Reads "YYYY-MM-DD", "YYYY-MM-DD[T| ]HH:mm[:ss[.f...]]" with an optional "Z"
// or "+HH:mm" zone; without a zone the text is local time. Microseconds
// since the epoch, or nullopt when the text is not such a date.
std::optional<std::int64_t> parseIsoToMicros(const QString& text);

// The financial year starts on 1 April: the start year of the year that
// holds `date`, and its label "2024-25" (start year, "-", the end year's last
// two digits).
int financialYearStart(const QDate& date);
QString financialYearLabel(const QDate& date);

// Formats with an LDML pattern: y yy yyyy, M MM MMM MMMM, d dd, E EEE EEEE,
// H HH, h hh, m mm, s ss, S... (fraction digits), a (AM/PM), 'quoted text'
// and '' for a quote. Month and day names and the AM/PM marker are English
// for "en" (and any language not known to the platform), else the
// language's own; digits are always ASCII.
QString formatDate(const QDateTime& dt, const QString& pattern, const QString& language = "en");
QString formatMicros(std::int64_t micros, const QString& pattern, const QString& language = "en");

}  // namespace core
