/*
 * Scans JSON text in place and hands out views into it, so the caller's text must outlive whatever
 * the readers return. The readers step from value to value with skipSpace, stringEnd and valueEnd,
 * which only find where a piece ends; pickMembers runs a MemberReader over the whole object and
 * keeps the wanted pieces. Such a raw piece then goes to extractedValue or numberRule, which
 * classify it with kindOf and convert it only then. The validator at the end stands apart: it
 * shares skipSpace and plainNumber, checks every token, and answers false where the readers throw.
 */
#include <app/store/json_members.h>

#include <app/core/json_parse.h>
#include <app/store/document_keys.h>
#include <app/store/record.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace store::json {

namespace detail {

// Declared noreturn in the header, so callers such as valueEnd can end on this call without a
// return of their own.
void malformedJson() { throw std::runtime_error("malformed JSON"); }

namespace {
bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The characters a skipped container has to look at; every other one is
// passed by one table look-up.
constexpr std::array<bool, 256> kContainerStops = [] {
  std::array<bool, 256> stops{};
  // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
  // index.
  for (const char c : {'"', '{', '}', '[', ']'}) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}();
}  // namespace

// May answer t.size(), so callers test the bound before they read the character there.
std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && isJsonSpace(t[i])) ++i;
  return i;
}

// The next quote found by memchr, unless an odd run of backslashes escapes
// it.
std::size_t stringEnd(std::string_view t, std::size_t i, bool& escaped) {
  // For the text "a\"b" with its quotes, opening at 0, the quote at 3 has one backslash before it
  // and is passed; the one at 5 has none, so the answer is 6 and `escaped` is true. Two
  // backslashes before a quote are an escaped backslash, and the quote closes the string.
  const std::size_t open = i;
  for (std::size_t from = i + 1;;) {
    const void* q = from < t.size() ? std::memchr(t.data() + from, '"', t.size() - from) : nullptr;
    if (!q) malformedJson();
    const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(q) - t.data());
    std::size_t slashes = 0;
    while (quote - slashes > open + 1 && t[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) {
      escaped = std::memchr(t.data() + open + 1, '\\', quote - open - 1) != nullptr;
      return quote + 1;
    }
    from = quote + 1;
  }
}

std::size_t valueEnd(std::string_view t, std::size_t i) {
  // A text that stops where a value should start, as after a colon, fails here.
  if (i >= t.size()) malformedJson();
  bool escaped = false;
  const char first = t[i];
  if (first == '"') return stringEnd(t, i, escaped);
  if (first == '{' || first == '[') {
    // Counted, not recursive: a skipped value may nest as deep as it likes.
    std::size_t depth = 0;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (!kContainerStops[static_cast<unsigned char>(c)]) continue;
      // A string is jumped over whole, so brackets inside it are not counted. The step back by one
      // makes up for the loop's own ++i.
      if (c == '"')
        i = stringEnd(t, i, escaped) - 1;
      else if (c == '{' || c == '[')
        ++depth;
      else if (--depth == 0)
        return i + 1;
    }
    malformedJson();
  }
  // A number or word runs up to a comma, a closing bracket or a blank and is not checked here;
  // kindOf looks at its spelling if it is ever converted. An empty run, as in {"a":,}, is
  // malformed.
  const std::size_t start = i;
  while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !isJsonSpace(t[i])) ++i;
  if (i == start) malformedJson();
  return i;
}

// No value means that v is not a number at all. 12 and -0 give true, 1.0 and 1e3 give false since
// the spelling decides and not the amount, and 01, 1. and a lone minus give no value.
std::optional<bool> plainNumber(std::string_view v) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    return i - from;
  };
  if (i < v.size() && v[i] == '-') ++i;
  const std::size_t intStart = i;
  const std::size_t intDigits = digits();
  if (intDigits == 0 || (intDigits > 1 && v[intStart] == '0')) return std::nullopt;
  bool whole = true;
  if (i < v.size() && v[i] == '.') {
    ++i;
    if (digits() == 0) return std::nullopt;
    whole = false;
  }
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
    whole = false;
  }
  if (i != v.size()) return std::nullopt;
  return whole;
}

}  // namespace detail

using namespace detail;

Kind kindOf(std::string_view raw) {
  // An empty view is what pickMembers leaves for a name it did not meet.
  if (raw.empty()) return Kind::missing;
  switch (raw.front()) {
    case '"':
      return Kind::text;
    case '{':
      return Kind::object;
    case '[':
      return Kind::array;
    case 't':
      return Kind::trueValue;
    case 'f':
      return Kind::falseValue;
    case 'n':
      return Kind::null;
    default:
      break;
  }
  const std::optional<bool> whole = plainNumber(raw);
  if (!whole) malformedJson();
  return *whole ? Kind::integer : Kind::real;
}

std::string decodedText(std::string_view raw) {
  // The size test refuses a lone quote, which would pass as both the first and the last character.
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') malformedJson();
  const std::string_view inner = raw.substr(1, raw.size() - 2);
  // Without a backslash the content is its own decoding, so the parser is called only for texts
  // with escapes.
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  return core::parseJson<Record>(raw).get<std::string>();
}

namespace {

// A number as SQLite reads one: a whole number that fits 64 bits as an
// integer, every other as a real.
Extracted extractedNumber(std::string_view raw, Kind kind) {
  Extracted e;
  const char* end = raw.data() + raw.size();
  if (kind == Kind::integer) {
    std::int64_t n = 0;
    const auto r = std::from_chars(raw.data(), end, n);
    // 9223372036854775807 still fits and stays an integer; 9223372036854775808 does not, and falls
    // through to be read as a real.
    if (r.ec == std::errc() && r.ptr == end) {
      e.type = Extracted::Type::integer;
      e.integer = n;
      return e;
    }
  }
  e.type = Extracted::Type::real;
  const auto r = std::from_chars(raw.data(), end, e.real);
  if (r.ec == std::errc::result_out_of_range)
    e.real = raw.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  else if (r.ec != std::errc())
    malformedJson();
  return e;
}

// A list or map's text as json_extract writes it back: the blanks between
// tokens dropped, texts and numbers as spelt.
std::string compactJson(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    if (c == '"') {
      bool escaped = false;
      // Strings are copied whole, so blanks inside them stay: {"a b": [1, 2]} becomes {"a
      // b":[1,2]}.
      const std::size_t end = stringEnd(raw, i, escaped);
      out.append(raw.substr(i, end - i));
      i = end;
    } else {
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

Extracted extractedValue(std::string_view raw) {
  Extracted e;
  switch (const Kind kind = kindOf(raw)) {
    case Kind::missing:
    case Kind::null:
      return e;
    case Kind::trueValue:
    case Kind::falseValue:
      e.type = Extracted::Type::integer;
      e.integer = kind == Kind::trueValue ? 1 : 0;
      return e;
    case Kind::integer:
    case Kind::real:
      return extractedNumber(raw, kind);
    case Kind::text:
      e.type = Extracted::Type::text;
      e.text = decodedText(raw);
      return e;
    case Kind::array:
    case Kind::object:
      e.type = Extracted::Type::text;
      e.text = compactJson(raw);
      return e;
  }
  return e;
}

// Unlike extractedValue, which turns true into 1, this gives 0 for true, as for null, lists, maps
// and a missing member. Integers beyond 2^53 may be rounded on their way to double.
double numberRule(std::string_view raw) {
  const Kind kind = kindOf(raw);
  if (kind == Kind::integer || kind == Kind::real) {
    const Extracted e = extractedNumber(raw, kind);
    return e.type == Extracted::Type::integer ? double(e.integer) : e.real;
  }
  if (kind == Kind::text) return store::detail::numericTextValue(decodedText(raw)).value_or(0);
  return 0;
}

MemberReader::MemberReader(std::string_view text) : t_(text) {
  i_ = skipSpace(t_, 0);
  // Returning here leaves done_ at its initial true, so next() on a text that is no object answers
  // false and does not throw.
  if (i_ >= t_.size() || t_[i_] != '{') return;
  object_ = true;
  i_ = skipSpace(t_, i_ + 1);
  // An empty object is finished at once. A text cut off after its opening brace is not, so the
  // first next() throws.
  done_ = i_ < t_.size() && t_[i_] == '}';
}

bool MemberReader::next(std::string_view& name, std::string_view& value) {
  if (done_) return false;
  if (i_ >= t_.size() || t_[i_] != '"') malformedJson();
  bool escaped = false;
  const std::size_t nameEnd = stringEnd(t_, i_, escaped);
  // nameEnd lies past the closing quote, hence the 2 taken off: in {"ab":1}, i_ is 1 and nameEnd
  // is 5, which gives the two characters from 2.
  name = t_.substr(i_ + 1, nameEnd - i_ - 2);
  if (escaped) {
    // The name now points into decoded_, which the next escaped name overwrites; a caller that
    // keeps names must copy them.
    decoded_ = decodedText(t_.substr(i_, nameEnd - i_));
    name = decoded_;
  }
  std::size_t i = skipSpace(t_, nameEnd);
  if (i >= t_.size() || t_[i] != ':') malformedJson();
  i = skipSpace(t_, i + 1);
  const std::size_t end = valueEnd(t_, i);
  value = t_.substr(i, end - i);
  i = skipSpace(t_, end);
  if (i < t_.size() && t_[i] == ',') {
    i_ = skipSpace(t_, i + 1);
  } else if (i < t_.size() && t_[i] == '}') {
    // Only ends the walk for the following call; the member just read is still returned. Text
    // after the closing brace is not looked at.
    done_ = true;
  } else {
    malformedJson();
  }
  return true;
}

ElementReader::ElementReader(std::string_view text) : t_(text) {
  i_ = skipSpace(t_, 0);
  if (i_ >= t_.size() || t_[i_] != '[') return;
  array_ = true;
  i_ = skipSpace(t_, i_ + 1);
  done_ = i_ < t_.size() && t_[i_] == ']';
}

bool ElementReader::next(std::string_view& value) {
  if (done_) return false;
  const std::size_t end = valueEnd(t_, i_);
  // After a trailing comma, as in [1,], i_ stands on the bracket, so the valueEnd call above finds
  // an empty value and throws.
  value = t_.substr(i_, end - i_);
  const std::size_t i = skipSpace(t_, end);
  if (i < t_.size() && t_[i] == ',') {
    i_ = skipSpace(t_, i + 1);
  } else if (i < t_.size() && t_[i] == ']') {
    done_ = true;
  } else {
    malformedJson();
  }
  return true;
}

bool pickMembers(std::string_view text, std::span<const std::string_view> names,
                 std::span<std::string_view> values) {
  // Clearing first matters because a null data pointer marks a name as not yet found. `values`
  // must hold at least as many entries as `names`.
  std::fill(values.begin(), values.end(), std::string_view());
  MemberReader members(text);
  if (!members.isObject()) return false;
  std::size_t left = names.size();
  std::string_view name, value;
  // Read to the end even when all are found: a break further on fails the
  // read as it fails json_extract.
  while (members.next(name, value))
    for (std::size_t k = 0; k < names.size() && left > 0; ++k)
      if (values[k].data() == nullptr && names[k] == name) {
        // A found value always has a non-null pointer, so a later member of the same name does not
        // replace it: {"a":1,"a":2} gives 1 for a.
        values[k] = value;
        --left;
        break;
      }
  return true;
}

namespace {

// A strict reader of one value, for isValidJson: RFC 8259's grammar, the
// nesting counted on a small stack of its own instead of the call stack.
class Validator {
 public:
  explicit Validator(std::string_view t) : t_(t) {}

  // The outer loop reads one value or enters a container, the inner one closes containers until a
  // comma asks for another value. In [1,{"a":[]}] `open` grows to [{ and, after the empty list, is
  // popped twice; the text is valid only if nothing but blanks follows.
  bool run() {
    std::string open;  // the containers entered, innermost last
    i_ = skipSpace(t_, 0);
    for (;;) {
      // A value starts here.
      if (i_ >= t_.size()) return false;
      const char c = t_[i_];
      if (c == '{' || c == '[') {
        ++i_;
        i_ = skipSpace(t_, i_);
        if (i_ < t_.size() && t_[i_] == (c == '{' ? '}' : ']')) {
          ++i_;
        } else {
          // For an object the first name and colon are consumed here, so the next round starts at
          // the member's value.
          open += c;
          if (c == '{' && !memberName()) return false;
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // After a value: a comma, a closing bracket or the end.
      for (;;) {
        i_ = skipSpace(t_, i_);
        if (open.empty()) return i_ == t_.size();
        if (i_ >= t_.size()) return false;
        const char inner = open.back();
        if (t_[i_] == ',') {
          // A comma commits to another item: in a map a name must follow, and in a list a closing
          // bracket right after it fails in scalar().
          ++i_;
          i_ = skipSpace(t_, i_);
          if (inner == '{' && !memberName()) return false;
          break;
        }
        if (t_[i_] != (inner == '{' ? '}' : ']')) return false;
        ++i_;
        open.pop_back();
      }
    }
  }

 private:
  // A member's name and its colon, then the value's start.
  bool memberName() {
    if (i_ >= t_.size() || t_[i_] != '"' || !string()) return false;
    i_ = skipSpace(t_, i_);
    if (i_ >= t_.size() || t_[i_] != ':') return false;
    i_ = skipSpace(t_, i_ + 1);
    return true;
  }

  static bool hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  bool string() {
    for (++i_; i_ < t_.size(); ++i_) {
      const auto c = static_cast<unsigned char>(t_[i_]);
      // Control characters must be escaped inside a string. Compared as unsigned, bytes from 0x80
      // up are not mistaken for them.
      if (c < 0x20) return false;
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c != '\\') continue;
      if (++i_ >= t_.size()) return false;
      const char e = t_[i_];
      if (e == 'u') {
        if (i_ + 4 >= t_.size() || !hex(t_[i_ + 1]) || !hex(t_[i_ + 2]) || !hex(t_[i_ + 3]) ||
            !hex(t_[i_ + 4]))
          return false;
        // Stops on the last hex digit, since the loop's ++i_ moves past it.
        i_ += 4;
      } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
        // strchr also matches its terminating NUL, so an escaped NUL byte needs the test of its
        // own.
        return false;
      }
    }
    return false;
  }

  bool scalar() {
    const char c = t_[i_];
    if (c == '"') return string();
    for (const std::string_view word : {"true", "false", "null"})
      if (t_.substr(i_, word.size()) == word) {
        // Only the prefix is compared; in truex the leftover x is refused by run(), which expects
        // a comma, a closing bracket or the end.
        i_ += word.size();
        return true;
      }
    std::size_t end = i_;
    while (end < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[end])) || t_[end] == '-' ||
                               t_[end] == '+' || t_[end] == '.' || t_[end] == 'e' || t_[end] == 'E'))
      ++end;
    // The loop above gathers whatever a number may contain, in any order; plainNumber then refuses
    // a run such as 1-2.
    if (end == i_ || !plainNumber(t_.substr(i_, end - i_))) return false;
    i_ = end;
    return true;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

bool isValidJson(std::string_view text) { return Validator(text).run(); }

}  // namespace store::json
