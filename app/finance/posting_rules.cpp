// What a sale, a purchase and an expense post, and the readers of stored
// amounts, flags and days the import shares.

#include <app/finance/finance_sync.h>

#include <QDate>
#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace finance {

namespace {

// Works out the balanced entry of a document, with amounts read as exact hundredths and debits
// positive. entry chooses the rule by table, reads the totals through cents and lets allocations
// spread a sale's or purchase's total over the settlement accounts. An entry of nullopt means
// there is nothing to post, while a refusal leaves the document to a person. signature and
// entryJson write an entry as text for comparison, the first sorted by code, the second in the
// entry's own order.
const QString kInvalidAmount = QStringLiteral("Missing or invalid amount");

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result points into the caller's text and must not outlive it.
std::string_view trimmedView(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal text (sign, digits, point, exponent) as hundredths rounded half
// away from zero, when it is a number from 0 to 1,000,000,000. Read digit
// by digit, so 1.005 gives 101 and 0.125 gives 13 exactly.
std::optional<std::int64_t> exactHundredths(std::string_view text) {
  std::string_view s = trimmedView(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::string digits;
  long long exponent = 0;
  bool anyDigit = false, seenPoint = false;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      // Leading zeros are not kept, yet each digit after the point still lowers the exponent:
      // "0.05" leaves digits "5" and exponent -2.
      if (!(digits.empty() && c == '0')) digits += c;
      if (seenPoint) --exponent;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    if (i >= s.size()) return std::nullopt;
    long long e = 0;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      // The exponent stops growing from 100000 on, so a long one can't overflow, while its
      // remaining characters are still checked.
      if (e < 100000) e = e * 10 + (s[i] - '0');
    }
    exponent += expNegative ? -e : e;
  }
  if (digits.empty()) return 0;  // zero, whatever its sign
  if (negative) return std::nullopt;
  // value = digits x 10^exponent; hundredths = digits x 10^(exponent + 2)
  const long long shift = exponent + 2;
  const long long length = static_cast<std::int64_t>(digits.size());
  constexpr std::int64_t kLimit = 100000000000;  // 1,000,000,000 in hundredths
  // length + shift counts the whole digits of the result. The limit has 12, so more is too large,
  // and the loop below stays well within 64 bits.
  if (length + shift > 12) return std::nullopt;
  std::int64_t whole = 0;
  const long long wholeDigits = std::max(0LL, length + shift);
  // Places past the stored digits are filled with 0: "12e1" has two digits and shift 3, giving
  // five places, 12000, which is 120.00.
  for (long long k = 0; k < wholeDigits; ++k) whole = whole * 10 + (k < length ? digits[k] - '0' : 0);
  bool rest = false;
  int firstDropped = 0;
  for (long long k = wholeDigits; k < length; ++k) {
    const int d = digits[k] - '0';
    // Below 0 there are zeros ahead of the first stored digit, so it must not round up: 0.0009 has
    // one digit and shift -2, and gives 0.
    if (k == wholeDigits && length + shift >= 0) firstDropped = d;
    if (d != 0) rest = true;
  }
  // At the limit itself a nonzero remainder is refused, so 1000000000.001 is not rounded down into
  // range.
  if (whole > kLimit || (whole == kLimit && rest)) return std::nullopt;
  return whole + (firstDropped >= 5 ? 1 : 0);
}

// Outer blanks stay, unlike in trimmedLower, so a payment status with a trailing blank matches no
// case in allocations and is refused.
std::string lowerText(const store::Record* v) {
  QString t = v ? store::toQString(store::textOf(*v)) : QString();
  return t.toLower().toStdString();
}

std::string trimmedLower(const store::Record* v) {
  QString t = v ? store::toQString(store::textOf(*v)) : QString();
  return t.trimmed().toLower().toStdString();
}

bool isOneOf(const std::string& s, std::initializer_list<std::string_view> options) {
  return std::any_of(options.begin(), options.end(), [&](std::string_view o) { return s == o; });
}

// Merging keeps one line per account, which entryJson relies on; a new code goes to the end.
void addTo(Entry& entry, const char* code, std::int64_t amount) {
  for (auto& e : entry)
    if (e.first == code) {
      e.second += amount;
      return;
    }
  entry.emplace_back(code, amount);
}

// The day text of a moment, with the last day's bounds kept per thread:
// a run reads thousands of documents of the same few days.
QString localDayOf(std::int64_t ms) {
  // The bounds 1 and 0 form an empty range, so a thread's first call has to compute the day.
  thread_local std::int64_t from = 1, to = 0;
  thread_local QString cached;
  if (ms >= from && ms < to) return cached;
  const QDate d = QDateTime::fromMSecsSinceEpoch(ms).date();
  cached = FinanceEngine::day(d);
  // Both bounds are starts of local days, not 24 hours apart by count, because a day with a clock
  // change is shorter or longer.
  from = d.startOfDay().toMSecsSinceEpoch();
  to = d.addDays(1).startOfDay().toMSecsSinceEpoch();
  return cached;
}

}  // namespace

// A number is read through its text just like a string, which keeps binary floating point
// arithmetic out of the rounding.
std::int64_t FinanceSync::cents(const store::Record* value) {
  if (!value || value->is_null()) refuse(kInvalidAmount);
  if (!value->is_number() && !value->is_string()) refuse(kInvalidAmount);
  const std::optional<std::int64_t> out = exactHundredths(store::textOf(*value));
  if (!out) refuse(kInvalidAmount);
  return *out;
}

// Only a missing or null value counts as 0; an empty string reaches cents and is refused.
std::int64_t FinanceSync::optional(const store::Record* value) {
  if (!value || value->is_null()) return 0;
  return cents(value);
}

// Set means true, the number 1 or the exact text "true"; "True" and the text "1" read as unset.
bool FinanceSync::flag(const store::Record* value) {
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() == 1.0;
  if (value->is_string()) return value->get_ref<const std::string&>() == "true";
  return false;
}

// The amounts come out positive, as money received or owed by a customer; entry negates them for a
// purchase.
Entry FinanceSync::allocations(const store::Record& record, std::int64_t amount, bool purchase) {
  const std::string status = lowerText(store::find(record, "paymentStatus"));
  const store::Record* methodValue = store::find(record, "paymentMethod");
  const std::string method =
      !methodValue || methodValue->is_null() ? std::string("null") : trimmedLower(methodValue);
  Entry out;
  auto splitParts = [&](bool creditRest) {
    const std::int64_t cash = optional(store::find(record, "cashAmount"));
    const std::int64_t card = optional(store::find(record, "cardAmount"));
    const std::int64_t upi = optional(store::find(record, "upiAmount"));
    const std::int64_t parts = cash + card + upi;
    // With a part on credit the parts may fall short: of 100.00 with 30.00 cash and 20.00 card,
    // 50.00 goes to 1100. Otherwise they must meet the total exactly.
    if (creditRest ? parts > amount : parts != amount)
      refuse(QStringLiteral("Split amounts do not match total"));
    addTo(out, "1000", cash);
    if (purchase) {
      addTo(out, "1010", upi + card);
    } else {
      addTo(out, "1010", upi);
      addTo(out, "1020", card);
    }
    // A split sale with a part on credit is stored "Credit": what was taken
    // at the counter is settled, only the rest is owed.
    if (creditRest) addTo(out, "1100", amount - parts);
  };
  if (status == "credit") {
    if (!purchase && method == "split")
      splitParts(true);
    else
      addTo(out, purchase ? "2000" : "1100", amount);
    return out;
  }
  // For a sale, entry has already answered nullopt to "Unpaid"; any other casing of it falls to
  // the refusal at the end.
  if (status == "unpaid" && purchase) {
    addTo(out, "2000", amount);
    return out;
  }
  if (status == "paid") {
    if (method == "cash")
      addTo(out, "1000", amount);
    else if (method == "card")
      addTo(out, purchase ? "1010" : "1020", amount);
    else if (isOneOf(method, {"upi", "bank transfer", "transfer", "bank"}))
      addTo(out, "1010", amount);
    else if (method == "split")
      splitParts(false);
    else
      refuse(QStringLiteral("Payment method requires reconciliation: ") + QString::fromStdString(method));
    return out;
  }
  refuse(QStringLiteral("Unsupported payment status"));
}

std::optional<Entry> FinanceSync::entry(std::string_view table, const store::Record& r) {
  if (table == "orders") {
    // Refusals for credit notes and deleted records come before the skips below, so a cancelled
    // invoice that is also pending is reported rather than passed over.
    const store::Record* type = store::find(r, "documentType");
    if (type && type->is_string() && type->get_ref<const std::string&>() == "creditNote")
      refuse(QStringLiteral("Credit note: verify refund or receivable reversal manually"));
    if (flag(store::find(r, "isDeleted")))
      refuse(QStringLiteral("Cancelled invoice: review original and credit note"));
    const store::Record* status = store::find(r, "paymentStatus");
    if (status && status->is_string() && status->get_ref<const std::string&>() == "Unpaid")
      return std::nullopt;
    if (flag(store::find(r, "isPending"))) return std::nullopt;
    const store::Record* id = store::find(r, "id");
    if (id && store::textOf(*id).starts_with("ORD-")) return std::nullopt;
    if (optional(store::find(r, "tobaccoFeeTotal")) != 0)
      refuse(QStringLiteral("Tobacco fee requires separate liability mapping"));
    const std::int64_t f = cents(store::find(r, "finalTotal"));
    const std::int64_t t = cents(store::find(r, "taxTotal"));
    // The total includes the tax. With 110.00 and tax 10.00, 4000 gets -10000 and 2100 -1000
    // against the 11000 that allocations spreads.
    if (f == 0 || f < t) refuse(QStringLiteral("Invalid invoice totals"));
    Entry out = allocations(r, f, false);
    out.emplace_back("4000", t - f);
    out.emplace_back("2100", -t);
    return out;
  }
  if (table == "purchases") {
    const std::int64_t f = cents(store::find(r, "finalTotal"));
    const std::int64_t t = cents(store::find(r, "taxTotal"));
    if (f == 0 || f < t) refuse(QStringLiteral("Invalid purchase totals"));
    Entry out{{"1200", f - t}, {"1300", t}};
    for (const auto& [code, amount] : allocations(r, f, true)) addTo(out, code.c_str(), -amount);
    return out;
  }
  // Any table name but the two above lands here and is read as an expense.
  const std::int64_t a = cents(store::find(r, "amount"));
  if (a == 0) refuse(QStringLiteral("Zero expense"));
  const std::string method = trimmedLower(store::find(r, "paymentMethod"));
  if (method == "cash") return Entry{{"5400", a}, {"1000", -a}};
  if (isOneOf(method, {"card", "upi", "bank", "transfer", "bank transfer"}))
    return Entry{{"5400", a}, {"1010", -a}};
  refuse(QStringLiteral("Expense payment method requires review"));
}

QString FinanceSync::date(const store::Record& record, std::string_view table) {
  const store::Record* value = store::find(record, table == "purchases" ? "billDate" : "timestamp");
  const std::string text = value && !value->is_null() ? store::textOf(*value) : std::string();
  const std::string_view digits = trimmedView(text);
  const auto missing = [] { refuse(QStringLiteral("Missing timestamp")); };
  // Eighteen digits always fit into 64 bits, so the loop below can't overflow.
  if (digits.empty() || digits.size() > 18) missing();
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') missing();
    n = n * 10 + (c - '0');
  }
  if (n <= 0) missing();
  // Larger values are taken as microseconds: 1700000000000000 becomes 1700000000000. Read as
  // milliseconds, the bound lies beyond the year 5000.
  const std::int64_t ms = n <= 100000000000000 ? n : n / 1000;
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  // One day ahead, 86,400,000 ms, is still accepted.
  if (ms > now + 86400000) refuse(QStringLiteral("Invalid date"));
  const QString day = localDayOf(ms);
  if (day < QLatin1String("2000-01-01")) refuse(QStringLiteral("Invalid date"));
  return day;
}

// Sorting a copy makes the order of lines irrelevant: 5400 +500 and 1000 -500 on 2024-05-01 give
// ["2024-05-01",["1000",-500],["5400",500]].
std::string FinanceSync::signature(const std::string& day, const Entry& entry) {
  Entry sorted = entry;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Written by hand: every run forms one per document. Codes are digits
  // and the day a day text, so nothing needs escaping.
  std::string out = "[\"" + day + '"';
  for (const auto& [code, amount] : sorted) {
    out += ",[\"";
    out += code;
    out += "\",";
    out += std::to_string(amount);
    out += ']';
  }
  out += ']';
  return out;
}

// A code that stood twice would keep only its last amount here, so the entry must have one line
// per account.
std::string FinanceSync::entryJson(const Entry& entry) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [code, amount] : entry) out[code] = amount;
  return out.dump();
}

}  // namespace finance
