#include <app/store/record.h>

#include <app/core/number_text.h>

#include <charconv>
#include <cmath>

namespace store {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::optional<double> parseNumber(std::string_view t) {
  while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  // from_chars does not take a leading '+', which the stored texts may carry.
  bool negate = false;
  if (t.front() == '+' || t.front() == '-') {
    negate = t.front() == '-';
    t.remove_prefix(1);
    if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
  }
  double v = 0;
  const auto* end = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(t.data(), end, v, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return negate ? -v : v;
}

std::optional<double> numberOf(const Record& value) {
  if (value.is_number()) {
    // A document built in memory may hold a non-finite double (JSON text
    // cannot); it reads as no number, like the text "NaN".
    const double v = value.get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
  if (value.is_string()) return parseNumber(value.get_ref<const std::string&>());
  return std::nullopt;
}

const Record* find(const Record& r, std::string_view key) {
  if (!r.is_object()) return nullptr;
  auto it = r.find(key);
  return it == r.end() ? nullptr : &*it;
}

double num(const Record& r, std::string_view key) {
  const Record* v = find(r, key);
  if (!v) return 0;
  return numberOf(*v).value_or(0);
}

double qty(const Record& r, std::string_view key) {
  const Record* v = find(r, key);
  if (!v || v->is_null()) return 1;
  return numberOf(*v).value_or(0);
}

std::string textOf(const Record& v) {
  switch (v.type()) {
    case Record::value_t::null:
      return {};
    case Record::value_t::string:
      return v.get<std::string>();
    case Record::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Record::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case Record::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case Record::value_t::number_float:
      return toStd(core::shortestText(v.get<double>()));
    default:
      return v.dump();
  }
}

QString text(const Record& r, std::string_view key) {
  const Record* v = find(r, key);
  return v ? toQString(textOf(*v)) : QString();
}

bool isTrue(const Record& r, std::string_view key) {
  const Record* v = find(r, key);
  return v && v->is_boolean() && v->get<bool>();
}

bool isNullOrMissing(const Record& r, std::string_view key) {
  const Record* v = find(r, key);
  return !v || v->is_null();
}

QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string toStd(const QString& s) { return s.toStdString(); }

}  // namespace store
