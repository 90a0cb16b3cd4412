#pragma once
// Records are JSON objects that keep their keys in insertion order. Every
// reader of a record field goes through these helpers so that a missing or
// malformed value reads the same way everywhere.

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace store {

using Record = nlohmann::ordered_json;
using RecordList = std::vector<Record>;

// Parses a decimal number from text the way the stored documents write them
// (surrounding blanks allowed, "12", "12.50", "-3", "1e3"); nullopt when the
// text is not a finite number.
std::optional<double> parseNumber(std::string_view text);

// A JSON value as a number: finite numbers as they are, numeric texts
// parsed; nullopt for anything else (null, bool, non-numeric text, lists,
// maps, a non-finite double).
std::optional<double> numberOf(const Record& value);

// The value under `key` as a number; missing, null or unparsable reads 0.
double num(const Record& r, std::string_view key);
// A quantity: like num, but a missing or null value reads 1.
double qty(const Record& r, std::string_view key);
// The value's text form: texts as they are, integers in decimal, other
// numbers in their shortest round-trip form with at least one decimal
// ("12.0", "0.1"), true/false, lists and maps as JSON; null or missing -> "".
QString text(const Record& r, std::string_view key);
std::string textOf(const Record& value);
// True only when the stored value is the boolean true.
bool isTrue(const Record& r, std::string_view key);
// The key is absent, or present with null.
bool isNullOrMissing(const Record& r, std::string_view key);

// The value under `key`, or nullptr when absent or `r` is not an object.
const Record* find(const Record& r, std::string_view key);

// Conversions between a Record's JSON text and QString.
QString toQString(const std::string& s);
std::string toStd(const QString& s);

}  // namespace store
