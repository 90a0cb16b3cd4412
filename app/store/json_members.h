#pragma once
// Reading a few members out of a stored JSON text in one pass, without
// decoding the rest. SQLite's json_extract and json_each parse the whole
// text into nodes each time they are called, so a read that wants nine keys
// of every line of a year of bills parses every bill ten times; these
// readers walk the text once, skip what they are not asked for by its
// brackets and quotes, and decode only the values picked.
//
// The values read as SQLite reads them, so a query moved from SQL into C++
// gives the same rows:
//  - extractedValue(): what json_extract() returns for the value;
//  - kindOf(): what json_type() names it;
//  - the first member of a repeated name is the one picked, as json_extract
//    takes it; a text that is not an object has none of the members.
// The walk checks the structure it passes (quotes, brackets, commas) and
// throws std::runtime_error("malformed JSON") where it breaks; the inside
// of a skipped value is not checked. isValidJson() checks a whole text, for
// a JSON text stored inside a text value (json_valid).
//
//   std::array<std::string_view, 2> names{"price", "qty"}, raw;
//   if (store::json::pickMembers(text, names, raw)) ... extractedValue(raw[0])

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace store::json {

// json_type()'s names; `missing` for a member that is not there.
enum class Kind { missing, null, trueValue, falseValue, integer, real, text, array, object };

// The kind of a value as spelt in the text (its first character, and for a
// number whether it is whole).
Kind kindOf(std::string_view raw);

// A value as json_extract() hands it to SQL: NULL for a missing member or
// a JSON null, integers (true and false as 1 and 0), reals, texts
// (decoded), and for a list or map its JSON text without blanks.
struct Extracted {
  enum class Type { null, integer, real, text } type = Type::null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
  bool isNull() const { return type == Type::null; }
};
Extracted extractedValue(std::string_view raw);

// The decoded content of a JSON string value (raw with its quotes).
std::string decodedText(std::string_view raw);

// The store's num() rule in SQL (store::detail::numberExpression) over a
// value: a number, a text that reads as one, else 0.
double numberRule(std::string_view raw);

// Picks the first member of each name among the members of the object
// `text`; a name not met gets an empty view. False when the text is not an
// object (nothing picked).
bool pickMembers(std::string_view text, std::span<const std::string_view> names,
                 std::span<std::string_view> values);

// Walks the members of an object text in order, repeated names included.
class MemberReader {
 public:
  explicit MemberReader(std::string_view text);
  bool isObject() const { return object_; }
  // The next member: its name (decoded) and its value as spelt; false after
  // the last.
  bool next(std::string_view& name, std::string_view& value);

 private:
  std::string_view t_;
  std::size_t i_ = 0;
  bool object_ = false, done_ = true;
  std::string decoded_;
};

// Walks the elements of a list text in order.
class ElementReader {
 public:
  explicit ElementReader(std::string_view text);
  bool isArray() const { return array_; }
  bool next(std::string_view& value);

 private:
  std::string_view t_;
  std::size_t i_ = 0;
  bool array_ = false, done_ = true;
};

// Whether the whole text is one JSON value, as json_valid() decides.
bool isValidJson(std::string_view text);

namespace detail {
// The scanner's steps, for the store's own readers (selectKeys).
[[noreturn]] void malformedJson();
std::size_t skipSpace(std::string_view t, std::size_t i);
// Past the closing quote of the string opening at i; `escaped` tells
// whether it holds a backslash.
std::size_t stringEnd(std::string_view t, std::size_t i, bool& escaped);
// Past the value starting at i.
std::size_t valueEnd(std::string_view t, std::size_t i);
// Whether v is spelt as JSON spells a number: true for a whole one.
std::optional<bool> plainNumber(std::string_view v);
}  // namespace detail

}  // namespace store::json
