/*
 * Turns the stored orders into one JSON report body, written to a device while the orders are
 * still being read. Each order that is kept becomes a sales row at once, while its cart lines wait
 * in a temporary file and its per-name totals in memory, because both belong after the last sales
 * row. Small readers turn loosely typed fields into amounts, days and names, with a set fallback
 * for what is absent or unreadable. Some of them exist twice, once with QString and once with
 * std::string for the bulk pass, and the two forms have to give the same results.
 */
#include <app/cloud/sales_snapshot.h>

#include <app/core/failure.h>
#include <app/core/json_parse.h>
#include <app/store/order.h>
#include <app/store/order_view.h>

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

namespace cloud::snapshot {

namespace {

using store::Record;

// The pointer refers into r and lasts only as long as r stays unchanged. Null means that r is no
// object or lacks the key; a key stored with a JSON null still gives a pointer, so the callers'
// fallbacks go by presence, not by value.
const Record* at(const Record& r, const char* key) {
  if (!r.is_object()) return nullptr;
  auto it = r.find(key);
  return it == r.end() ? nullptr : &*it;
}

// Any finite number, negative ones too.
std::optional<double> anyNumber(const Record* value) {
  if (!value) return std::nullopt;
  double n = 0;
  if (value->is_number()) {
    n = value->get<double>();
  } else {
    const std::optional<double> parsed = store::parseNumber(store::textOf(*value));
    if (!parsed) return std::nullopt;
    n = *parsed;
  }
  if (!std::isfinite(n)) return std::nullopt;
  return n;
}

// Microseconds, milliseconds or seconds, told apart by their size, as
// milliseconds; 0 for anything smaller than a time since 2001.
double asMilliseconds(double t) {
  // The largest unit is tested first, since each test has only a lower bound.
  // 1'700'000'000'000'000, 1'700'000'000'000 and 1'700'000'000 all come out as 1'700'000'000'000.
  if (t > 100'000'000'000'000.0) return t / 1000;
  if (t > 100'000'000'000.0) return t;
  if (t > 1'000'000'000.0) return t * 1000;
  return 0;
}

QString dayText(const QDate& d) {
  return QStringLiteral("%1-%2-%3")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDate> isoDay(const QString& text) {
  const QDate date = QDate::fromString(text, Qt::ISODate);
  if (date.isValid()) return date;
  const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!when.isValid()) return std::nullopt;
  // With a zone designator the day is the UTC one; without, as written.
  if (when.timeSpec() == Qt::UTC || when.timeSpec() == Qt::OffsetFromUTC) return when.toUTC().date();
  return when.date();
}

// A name of blanks only counts as absent, because str() trims it before the test. namedLineOf()
// follows the same order of choice.
QString itemName(const Record& line, const QString& fallback) {
  const QString name = str(at(line, "name"));
  if (!name.isEmpty()) return name;
  const QString productName = str(at(line, "productName"));
  return productName.isEmpty() ? fallback : productName;
}

struct LineFigures {
  double quantity = 0;
  double sales = 0;
};

// A line's quantity and sales, under each name a stored line may give them;
// none for a line of no quantity.
std::optional<LineFigures> figuresOf(const Record& line) {
  // The first key that is present wins, whatever its value: with price 0 and retailPrice 5 the
  // price is 0.
  const Record* quantityKey = at(line, "quantity");
  const double quantity = money(quantityKey ? quantityKey : at(line, "qty"));
  // money() reads a negative or unreadable quantity as 0, so such lines are dropped here as well.
  if (quantity <= 0) return std::nullopt;
  const Record* priceKey = nullptr;
  for (const char* key : {"price", "retailPrice", "unitPrice"})
    if ((priceKey = at(line, key))) break;
  const double price = money(priceKey);
  const Record* totalKey = at(line, "total");
  const std::optional<double> total = num(totalKey ? totalKey : at(line, "lineTotal"));
  // A stored total wins, even 0; an absent, negative or unreadable one is worked out. Quantity 3
  // at price 2.5 gives 7.5 without a total, but 7 when the line has total 7.
  return LineFigures{quantity, total ? *total : quantity * price};
}

std::optional<Line> lineOf(const Record& line, const QString& fallbackName) {
  const std::optional<LineFigures> figures = figuresOf(line);
  if (!figures) return std::nullopt;
  return Line{itemName(line, fallbackName), figures->quantity, figures->sales};
}

bool leftOut(const store::OrderView& order) { return order.isCreditNote() || order.isCancelled(); }

// The snapshot's amounts are never negative: a negative one reads 0, as
// money() has it (-0 stays as written).
double notBelowZero(double amount) { return amount < 0 ? 0.0 : amount; }

// The body is written as it is read, a chunk at a time, into a device: the
// whole of it (tens of megabytes at shop scale) is never in memory at once.
class ChunkedWriter {
 public:
  // Keeps a reference, so the device must outlive the writer. The spare 1024 bytes let a small
  // item run past the chunk limit without the text being reallocated.
  explicit ChunkedWriter(QIODevice& device) : device_(device) { text_.reserve(kChunk + 1024); }
  std::string& text() { return text_; }
  // After each item: a full chunk goes out.
  void itemDone() {
    if (text_.size() >= kChunk) flush();
  }
  // Nothing flushes on destruction, so the owner has to call this after the last text or the tail
  // is lost. A short write counts as a failure. The text is cleared, not replaced, so references
  // from text() stay good.
  void flush() {
    if (text_.empty()) return;
    if (device_.write(text_.data(), qint64(text_.size())) != qint64(text_.size()))
      throw core::Failure(
          core::FailureKind::Failed,
          QStringLiteral("The sales snapshot could not be written: ") + device_.errorString());
    text_.clear();
  }

 private:
  static constexpr std::size_t kChunk = 256 * 1024;
  QIODevice& device_;
  std::string text_;
};

// Texts, numbers and names written as the document writer (Record::dump)
// writes them, so the body is the same byte for byte as one built from
// records: the same escapes, and numbers in the same shortest digits.
void putText(std::string& out, std::string_view text) {
  out += '"';
  // Start of the run not yet copied. Runs without escapes are appended whole, and bytes from 0x80
  // up pass unchanged, which keeps UTF-8 sequences intact.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static const char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
      }
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

void putNumber(std::string& out, double value) {
  // JSON has no notation for infinity or NaN, so null stands in their place.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  std::array<char, 64> digits{};
  // This is the library's own routine for doubles, which keeps a decimal part on whole values: 5
  // is written 5.0. Another formatter would change the bytes of the body.
  const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), std::size_t(end - digits.data()));
}

void putWhole(std::string& out, std::int64_t value) {
  // A 64-bit integer needs at most 20 characters with its sign, so the conversion always fits and
  // its error code needs no check.
  std::array<char, 24> digits{};
  const auto done = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), std::size_t(done.ptr - digits.data()));
}

// The name is not escaped, so pass only literals without quotes, backslashes or control
// characters. Callers append the brace or comma first, and append() hands back the same string.
void putName(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += "\":";
}

bool isAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// str() without a QString for a plain ASCII text (nearly all): the same
// blanks go and the same text stays. Any other text goes through str()
// itself, whose idea of a blank is Unicode's.
std::string trimmedText(const Record* value) {
  if (!value) return {};
  std::string text = store::textOf(*value);
  // A single byte outside ASCII sends the whole text through str(), since a blank such as the
  // no-break space takes several bytes in UTF-8 and the loops below would miss it.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return str(value).toStdString();
  std::size_t from = 0, to = text.size();
  while (from < to && isAsciiBlank(text[from])) ++from;
  while (to > from && isAsciiBlank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

// The day of a time counted in UTC+3, worked out on the calendar directly
// for the times a till stores (before the year 10000); others as day() has
// them.
std::optional<std::string> dayOfTime(qint64 ms) {
  constexpr qint64 kShopOffset = 10'800'000;
  constexpr qint64 kDay = 86'400'000;
  // The upper bound is the start of year 10000 less the shop's offset, so the shifted day still
  // has a four-digit year, which the fixed text below relies on.
  if (ms <= 0 || ms >= 253'402'300'800'000 - kShopOffset) return std::nullopt;
  // Days since 1970-01-01 to a civil date (H. Hinnant's algorithm).
  const qint64 z = (ms + kShopOffset) / kDay + 719'468;
  // Years are counted from 1 March in eras of 400 years, or 146'097 days, which puts the leap day
  // last. For 1'700'000'000'000 ms, z is 739'144, era 5, doe 8'659, yoe 23 and doy 259.
  const qint64 era = z / 146'097;
  const qint64 doe = z - era * 146'097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month 0 is March, so January and February belong to the next calendar year and add one below.
  // In the example mp is 8, which gives 2023-11-15, although the UTC day is still the 14th.
  const qint64 mp = (5 * doy + 2) / 153;
  const int dayOfMonth = int(doy - (153 * mp + 2) / 5 + 1);
  const int month = int(mp < 10 ? mp + 3 : mp - 9);
  const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
  char text[11];
  text[0] = char('0' + year / 1000);
  text[1] = char('0' + year / 100 % 10);
  text[2] = char('0' + year / 10 % 10);
  text[3] = char('0' + year % 10);
  text[4] = '-';
  text[5] = char('0' + month / 10);
  text[6] = char('0' + month % 10);
  text[7] = '-';
  text[8] = char('0' + dayOfMonth / 10);
  text[9] = char('0' + dayOfMonth % 10);
  return std::string(text, 10);
}

std::optional<std::string> dayText(const Record* value) {
  if (value && value->is_number()) {
    const double t = value->get<double>();
    const double ms = std::isfinite(t) ? asMilliseconds(t) : 0;
    // The upper limit keeps the rounded value well inside qint64. Whatever the fast path declines
    // goes on to day(), which must give the same day for the same time.
    if (ms > 0 && ms < 1e17)
      if (std::optional<std::string> fast = dayOfTime(qint64(std::llround(ms)))) return fast;
  }
  const std::optional<QString> d = day(value);
  if (!d) return std::nullopt;
  return d->toStdString();
}

struct NamedLine {
  std::string name;
  double quantity = 0;
  double sales = 0;
};

// lineOf, named without QString.
std::optional<NamedLine> namedLineOf(const Record& line, std::string_view fallbackName) {
  const std::optional<LineFigures> figures = figuresOf(line);
  if (!figures) return std::nullopt;
  std::string name = trimmedText(at(line, "name"));
  if (name.empty()) name = trimmedText(at(line, "productName"));
  if (name.empty()) name = std::string(fallbackName);
  return NamedLine{std::move(name), figures->quantity, figures->sales};
}

// invoiceLines, named without QString, each handed to `take`.
template <class Take>
void eachNamedLine(const Record& order, Take&& take) {
  // The cart may be an object, an array, or either one stored as JSON text. Without a cart, or
  // with text that does not parse, the order simply has no lines.
  const Record* stored = at(order, "cart");
  if (!stored) return;
  // Declared outside the branch because cart may point to it until the loops end.
  Record decoded;
  const Record* cart = stored;
  if (stored->is_string()) {
    decoded = core::parseJsonOrDiscarded<Record>(stored->get_ref<const std::string&>());
    if (decoded.is_discarded()) return;
    cart = &decoded;
  }
  if (cart->is_object()) {
    for (auto it = cart->begin(); it != cart->end(); ++it) {
      if (!it->is_object()) continue;
      // In an object cart the entry's key is the fallback name; in an array the element's id takes
      // that part.
      if (auto line = namedLineOf(*it, it.key())) take(std::move(*line));
    }
  } else if (cart->is_array()) {
    for (const Record& element : *cart) {
      if (!element.is_object()) continue;
      if (auto line = namedLineOf(element, trimmedText(at(element, "id")))) take(std::move(*line));
    }
  }
}

}  // namespace

std::optional<double> num(const Record* value) {
  if (!value) return std::nullopt;
  const std::optional<double> n = anyNumber(value);
  // Absent, unreadable and negative values all give nothing, while a real 0 is kept. Callers that
  // must tell these apart use this instead of money().
  if (!n || *n < 0) return std::nullopt;
  return n;
}

double money(const Record* value) { return num(value).value_or(0.0); }

QString str(const Record* value) {
  if (!value) return {};
  return store::toQString(store::textOf(*value)).trimmed();
}

qint64 saleTime(const Record* value) {
  const std::optional<double> t = anyNumber(value);
  // 0 stands for no usable time: absent, unreadable, negative, or too small for asMilliseconds()
  // to place.
  if (!t || *t < 0) return 0;
  return qint64(std::llround(asMilliseconds(*t)));
}

std::optional<QString> day(const Record* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_number()) {
    const double t = value->get<double>();
    const double ms = std::isfinite(t) ? asMilliseconds(t) : 0;
    if (ms > 0) {
      // The shop's days run in UTC+3.
      const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
      return dayText(when.addSecs(10'800).date());
    }
  }
  const QString text = str(value);
  if (const std::optional<QDate> iso = isoDay(text)) return dayText(*iso);
  static const QRegularExpression written(QStringLiteral("^(\\d{1,2})[/-](\\d{1,2})[/-](\\d{4})"));
  const QRegularExpressionMatch m = written.match(text);
  if (!m.hasMatch()) return std::nullopt;
  // The written form is day first, so 5/3/2024 becomes 2024-03-05. The pattern is tied only to the
  // start, so a time of day after the date does no harm.
  return m.captured(3) + QLatin1Char('-') + m.captured(2).rightJustified(2, QLatin1Char('0')) +
         QLatin1Char('-') + m.captured(1).rightJustified(2, QLatin1Char('0'));
}

// Reads a cart by the same rules as eachNamedLine(), but collects the lines; a change to the
// accepted cart forms has to be made in both.
std::vector<Line> invoiceLines(const Record& order) {
  const Record* stored = at(order, "cart");
  if (!stored) return {};
  Record decoded;
  const Record* cart = stored;
  if (stored->is_string()) {
    decoded = core::parseJsonOrDiscarded<Record>(stored->get<std::string>());
    if (decoded.is_discarded()) return {};
    cart = &decoded;
  }
  std::vector<Line> lines;
  if (cart->is_object()) {
    for (auto it = cart->begin(); it != cart->end(); ++it) {
      if (!it->is_object()) continue;
      if (auto line = lineOf(*it, store::toQString(it.key()))) lines.push_back(std::move(*line));
    }
  } else if (cart->is_array()) {
    for (const Record& element : *cart) {
      if (!element.is_object()) continue;
      if (auto line = lineOf(element, str(at(element, "id")))) lines.push_back(std::move(*line));
    }
  }
  return lines;
}

// The keys that write() requests for each order. A field newly read there, directly or through the
// order view, has to be listed here too. The list is built on first use and the reference stays
// valid.
const std::vector<std::string>& orderKeys() {
  static const std::vector<std::string> keys = {
      "id",         "timestamp",  "date",         "paymentStatus", "paymentMethod",
      "finalTotal", "cashAmount", "cardAmount",   "upiAmount",     "transferAmount",
      "taxTotal",   "cart",       "documentType", "isDeleted"};
  return keys;
}

int write(QIODevice& device) {
  struct Total {
    std::string name;
    double quantity = 0.0;
    double sales = 0.0;
  };
  ChunkedWriter out(device);
  QTemporaryFile spill;
  if (!spill.open())
    throw core::Failure(core::FailureKind::Failed,
                        QStringLiteral("The sales snapshot could not be written: ") + spill.errorString());
  // Product lines are found during the order pass but come last in the body. Spilling them to disk
  // avoids both a second pass and holding them all in memory.
  ChunkedWriter lines(spill);
  std::vector<Total> totals;
  // Maps a name to its index in totals, not to an address, because the vector moves its elements
  // as it grows. The vector itself keeps the products in the order they first appear.
  std::unordered_map<std::string, std::size_t> totalOf;
  int sales = 0;
  bool firstLine = true;

  out.text() += "{\"sales\":[";
  const auto read = store::Order::eachSelectedKeysChecked(orderKeys(), [&](Record&& order) {
    const store::OrderView view(order);
    if (leftOut(view)) return;
    const std::string id = trimmedText(at(order, "id"));
    // The id ties the product lines to their sale, so an order without one adds no row, no lines
    // and no totals.
    if (id.empty()) return;
    std::optional<std::string> date = dayText(at(order, "timestamp"));
    if (!date) date = dayText(at(order, "date"));
    std::string status = trimmedText(at(order, "paymentStatus"));
    if (status.empty()) status = "Unpaid";
    const Record* upi = at(order, "upiAmount");

    std::string& row = out.text();
    // sales counts the rows written, not the orders read, so skipped orders leave no stray comma.
    if (sales > 0) row += ',';
    putName(row.append("{"), "id");
    putText(row, id);
    putName(row.append(","), "date");
    putText(row, date ? *date : std::string());
    putName(row.append(","), "timestamp");
    putWhole(row, saleTime(at(order, "timestamp")));
    putName(row.append(","), "status");
    putText(row, status);
    putName(row.append(","), "method");
    putText(row, trimmedText(at(order, "paymentMethod")));
    row += ",\"type\":\"retail\"";
    putName(row.append(","), "total");
    putNumber(row, notBelowZero(view.finalTotal()));
    putName(row.append(","), "cash");
    putNumber(row, money(at(order, "cashAmount")));
    putName(row.append(","), "card");
    putNumber(row, money(at(order, "cardAmount")));
    putName(row.append(","), "transfer");
    // upiAmount wins whenever the key is present, even at 0; transferAmount serves only orders
    // without it.
    putNumber(row, money(upi ? upi : at(order, "transferAmount")));
    putName(row.append(","), "tax");
    putNumber(row, notBelowZero(view.taxTotal()));
    row += ",\"time\":\"\",\"period\":\"\"}";
    out.itemDone();
    ++sales;

    eachNamedLine(order, [&](NamedLine&& line) {
      std::string& item = lines.text();
      if (!firstLine) item += ',';
      firstLine = false;
      putName(item.append("{"), "invoiceId");
      putText(item, id);
      putName(item.append(","), "name");
      putText(item, line.name);
      putName(item.append(","), "quantity");
      putNumber(item, line.quantity);
      putName(item.append(","), "sales");
      putNumber(item, line.sales);
      item += '}';
      lines.itemDone();
      auto found = totalOf.find(line.name);
      if (found == totalOf.end()) {
        found = totalOf.emplace(line.name, totals.size()).first;
        // The name may be moved now: the product line and the map already hold their own copies,
        // and only the figures are read afterwards.
        totals.push_back(Total{std::move(line.name)});
      }
      totals[found->second].quantity += line.quantity;
      totals[found->second].sales += line.sales;
    });
  });
  // By now full chunks may already be on the device, so after a failure the caller must treat its
  // content as incomplete.
  if (read.failed) throw core::Failure(core::FailureKind::Failed, read.error);

  out.text() += "],\"periods\":[],\"products\":[";
  bool firstTotal = true;
  for (const Total& t : totals) {
    std::string& item = out.text();
    if (!firstTotal) item += ',';
    firstTotal = false;
    putName(item.append("{"), "name");
    putText(item, t.name);
    putName(item.append(","), "quantity");
    putNumber(item, t.quantity);
    putName(item.append(","), "sales");
    putNumber(item, t.sales);
    item += '}';
    out.itemDone();
  }
  out.text() += "],\"productLines\":[";
  // The copy below writes straight to the device, so the text still buffered has to go out first
  // to keep the body in order. The spill must likewise be complete before it is read from its
  // start.
  out.flush();
  lines.flush();
  if (!spill.seek(0))
    throw core::Failure(core::FailureKind::Failed,
                        QStringLiteral("The sales snapshot could not be written: ") + spill.errorString());
  // Borrows the emptied output text as the copy buffer, which is possible only after the flush
  // above.
  std::string& chunk = out.text();
  chunk.resize(256 * 1024);
  for (qint64 n; (n = spill.read(chunk.data(), qint64(chunk.size()))) > 0;)
    if (device.write(chunk.data(), n) != n)
      throw core::Failure(core::FailureKind::Failed,
                          QStringLiteral("The sales snapshot could not be written: ") + device.errorString());
  // The buffer still holds copied bytes, which the last flush would write a second time ahead of
  // the closing brackets.
  chunk.clear();
  out.text() += "]}";
  out.flush();
  return sales;
}

// Here the whole body does end up in memory, in the snapshot's json. For a large shop, write()
// with a file as its device avoids that.
Snapshot build() {
  Snapshot s;
  QBuffer buffer(&s.json);
  buffer.open(QIODevice::WriteOnly);
  s.sales = write(buffer);
  return s;
}

}  // namespace cloud::snapshot
