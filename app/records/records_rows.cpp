/*
 * Turns order records into rows for the records screen and decides which of them show, and in what
 * order. Entries received from other devices are checked and rebuilt in the shape of local orders,
 * with two marker keys that later tell them apart. Filtering first flattens rows into plain keys,
 * then tests those keys and sorts the surviving indexes, so keys and rows must stay in the same
 * order. Timestamps are whole microseconds throughout, with 0 standing for a row that has none,
 * while days are taken in the local time zone.
 */
#include <app/records/records_rows.h>

#include <app/store/order.h>
#include <app/store/order_view.h>

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace records {

using store::Record;
using store::RecordList;

QStringList deviceScopes() { return {scope::kAll, scope::kThis, scope::kWindows, scope::kAndroid}; }

// Built once on first use and handed out by reference. The cart is not among the keys, so for a
// row holding just these, savedTaxState settles on the series or the totals.
const std::vector<std::string>& loadedKeys() {
  static const std::vector<std::string> keys = {"id",
                                                "timestamp",
                                                "customerName",
                                                "customerPhone",
                                                "paymentStatus",
                                                "paymentMethod",
                                                "cashAmount",
                                                "upiAmount",
                                                "cardAmount",
                                                "creditAmount",
                                                "waiter",
                                                "taxSeries",
                                                "taxTotal",
                                                "taxableTotal",
                                                "finalTotal",
                                                "serviceCharge",
                                                "writeOffAmount",
                                                "roundOff",
                                                "documentType",
                                                "isDeleted",
                                                "originalInvoiceId",
                                                "zatcaStatus",
                                                "zatcaQueueStatus",
                                                "zatcaError"};
  return keys;
}

bool isRemote(const Record& row) { return store::isTrue(row, "_frRemoteSnapshot"); }

// The marker decides first: an unmarked row takes this device's own origin whatever its
// `_frOrigin` says. An origin that mentions neither system falls through to "Local".
QString deviceName(const Record& row) {
  const QString origin = isRemote(row) ? store::text(row, "_frOrigin") : kThisDeviceOrigin;
  if (origin.contains(QLatin1String("windows"))) return scope::kWindows;
  if (origin.contains(QLatin1String("android"))) return scope::kAndroid;
  return QStringLiteral("Local");
}

// Tries the sources from most to least direct: a stored state, then the tax series, then the cart,
// and the totals when there is no cart object. An empty text in either of the first two still
// counts as an answer and ends the search.
QString savedTaxState(const Record& row) {
  if (const Record* state = store::find(row, kTaxStateKey); state && state->is_string())
    return store::toQString(state->get<std::string>());
  if (const Record* series = store::find(row, "taxSeries"); series && !series->is_null())
    return store::toQString(store::textOf(*series));
  const Record* cart = store::find(row, "cart");
  // Without a cart the totals decide: taxable 500 with tax 0 gives "No Tax", while taxable 0 with
  // tax 0 gives "Tax".
  if (!cart || !cart->is_object())
    return store::OrderView(row).taxTotal() == 0 && store::OrderView(row).taxableTotal() > 0
               ? QStringLiteral("No Tax")
               : QStringLiteral("Tax");
  for (const auto& [key, line] : cart->items()) {
    (void)key;
    // One line whose original tax was above 0 and is now 0 marks the whole order. An empty cart
    // has no such line and comes out as "Tax".
    if (line.is_object() && store::num(line, "originalTax") > 0 && store::num(line, "tax") == 0)
      return QStringLiteral("No Tax");
  }
  return QStringLiteral("Tax");
}

// A missing or null timestamp gives 0, which sorts as the oldest. A fraction or a text throws, and
// the callers here let that through, so one bad row stops the whole filter or sort.
std::int64_t timestampOf(const Record& row) {
  const Record* t = store::find(row, "timestamp");
  if (!t || t->is_null()) return 0;
  if (t->is_number_integer()) return t->get<std::int64_t>();
  throw std::runtime_error("row " + store::textOf(row.value("id", Record())) +
                           ": the timestamp is not a whole number");
}

// The recorded amounts win whenever one of them is not zero; the method is consulted only if all
// three are zero and the order is paid.
PaymentParts paymentParts(const Record& row) {
  const store::OrderView view(row);
  const store::OrderPayment paid = view.payment();
  PaymentParts p{paid.cash, paid.upi, paid.card};
  if (p.cash == 0 && p.transfer == 0 && p.card == 0 && paid.status == QLatin1String("Paid")) {
    const QString method = paid.method;
    const double total = view.finalTotal();
    // A paid "UPI" order of 250 with no amounts gives cash 0, transfer 250, card 0. A method not
    // named here, such as "Split", leaves all three at 0 because the total can't be divided.
    if (method == QLatin1String("Cash"))
      p.cash = total;
    else if (method == QLatin1String("UPI") || method == QLatin1String("Transfer") ||
             method == QLatin1String("Bank Transfer"))
      p.transfer = total;
    else if (method == QLatin1String("Card"))
      p.card = total;
  }
  return p;
}

namespace {

// A line of the cart as the records read it: the name, quantity and price
// of the summary, the tax keys of the tax series.
Record slimLine(const Record& line) {
  // A line that is not an object is passed on as it is. For the others, absent keys stay absent
  // rather than becoming null.
  if (!line.is_object()) return line;
  Record out = Record::object();
  for (const char* key : {"name", "quantity", "price", "originalTax", "tax"})
    if (const Record* v = store::find(line, key)) out[key] = *v;
  return out;
}

}  // namespace

// Takes the list by value so that rows can be moved out instead of copied; their order is kept.
RecordList keepMode(RecordList rows, bool creditNotes) {
  RecordList out;
  out.reserve(rows.size());
  for (Record& row : rows) {
    const bool note =
        store::text(row, store::order_fields::documentType) == QLatin1String(store::kCreditNoteType);
    // The deleted flag is looked at only for ordinary orders: a deleted credit note still shows in
    // credit-notes mode.
    if (creditNotes ? !note : (note || store::isTrue(row, store::order_fields::isDeleted))) continue;
    // The cart is slimmed inside the row before the row is moved to the result, under the same
    // line keys.
    if (Record* cart = row.contains("cart") ? &row["cart"] : nullptr; cart && cart->is_object())
      for (auto& [key, line] : cart->items()) {
        (void)key;
        line = slimLine(line);
      }
    out.push_back(std::move(row));
  }
  return out;
}

namespace {

const QRegularExpression& originPattern() {
  static const QRegularExpression re(QStringLiteral("^retail-(windows|android)-[0-9]+$"));
  return re;
}

// Accepts an optional sign followed by digits and nothing else: "+42" gives 42, while "12.5",
// "1e3", "-" and an empty text give nothing.
std::optional<std::int64_t> wholeNumber(const Record& value) {
  const std::string text = store::textOf(value);
  if (text.empty()) return std::nullopt;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  try {
    // The text is known to be digits by now, so what can still throw is a number too large for 64
    // bits, which counts as no number.
    return std::stoll(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QString textOrEmpty(const Record& invoice, std::string_view key) {
  const Record* v = store::find(invoice, key);
  return v ? store::toQString(store::textOf(*v)) : QString();
}

}  // namespace

// Entries that fail a check are skipped one by one, but an unreadable amount in an accepted entry
// empties the whole result and marks it unavailable, so totals are not shown with a part missing.
// The JSON text covers everything received, skipped entries included, and is kept in both cases.
RemoteRows remoteRows(const RecordList& received) {
  RemoteRows out;
  out.json = Record(received).dump();
  QHash<QString, std::size_t> positions;
  static const char* const amounts[] = {"finalTotal",     "taxableTotal", "taxTotal",     "cashAmount",
                                        "cardAmount",     "upiAmount",    "creditAmount", "serviceCharge",
                                        "writeOffAmount", "roundOff"};
  for (const Record& entry : received) {
    if (!entry.is_object()) continue;
    const Record* origin = store::find(entry, "origin");
    if (!origin || !origin->is_string()) continue;
    const QString from = store::toQString(origin->get<std::string>());
    // This device's own orders are read from its store, so taking them from the exchange too would
    // list them twice.
    if (from == kThisDeviceOrigin) continue;
    const Record* invoice = store::find(entry, "invoice");
    if (!invoice || !invoice->is_object()) continue;
    if (!originPattern().match(from).hasMatch()) continue;
    const Record* id = store::find(*invoice, "id");
    if (!id || !id->is_string() || id->get<std::string>().empty()) continue;
    const Record* stamp = store::find(*invoice, "timestamp");
    const std::optional<std::int64_t> timestamp = stamp ? wholeNumber(*stamp) : std::nullopt;
    // Zero is refused along with negatives, since 0 means "no timestamp" elsewhere. The parsed
    // integer is what goes into the row, so timestampOf accepts it even if it arrived as text.
    if (!timestamp || *timestamp <= 0) continue;
    if (store::text(*invoice, "paymentStatus") != QLatin1String("Paid")) continue;
    const Record* items = store::find(*invoice, "items");
    if (!items || !items->is_array()) continue;

    // The cart is an object keyed "0", "1" and so on, as keepMode and savedTaxState walk objects
    // and not arrays. The counter moves only for accepted items, so a skipped one leaves no gap.
    Record cart = Record::object();
    int n = 0;
    for (const Record& item : *items) {
      if (!item.is_object()) continue;
      Record line = Record::object();
      line["name"] = store::textOf(item.value("name", Record()));
      line["quantity"] = item.value("quantity", Record());
      line["price"] = item.value("price", Record());
      cart[std::to_string(n++)] = std::move(line);
    }
    Record row = Record::object();
    row["id"] = id->get<std::string>();
    row["timestamp"] = *timestamp;
    row["paymentStatus"] = "Paid";
    const QString method = textOrEmpty(*invoice, "paymentMethod");
    // Only the exact word "Transfer" is renamed; "Bank Transfer" stays, and the UPI filter accepts
    // it by name.
    row["paymentMethod"] = store::toStd(method == QLatin1String("Transfer") ? QStringLiteral("UPI") : method);
    const QString name = textOrEmpty(*invoice, "customerName");
    row["customerName"] = store::toStd(name.trimmed().isEmpty() ? QStringLiteral("—") : name);
    row["customerPhone"] = store::toStd(textOrEmpty(*invoice, "customerPhone"));
    const QString series = textOrEmpty(*invoice, "taxSeries");
    // The series is never blank here, so savedTaxState answers with it and does not go on to the
    // cart lines.
    row["taxSeries"] = store::toStd(series.trimmed().isEmpty() ? QStringLiteral("Unknown") : series);
    row["waiter"] = store::toStd(textOrEmpty(*invoice, "waiter"));
    row["cart"] = std::move(cart);
    for (const char* key : amounts) {
      const Record* v = store::find(*invoice, key);
      // An absent amount is an ordinary 0, unlike one that is present but can't be read.
      if (!v || v->is_null()) {
        row[key] = 0.0;
        continue;
      }
      const std::optional<double> number = store::parseNumber(store::textOf(*v));
      if (!number || !std::isfinite(*number)) {
        out.rows.clear();
        out.available = false;
        return out;
      }
      row[key] = *number;
    }
    row["_frRemoteSnapshot"] = true;
    row["_frOrigin"] = store::toStd(from);
    // The same id from two devices makes two rows; so does one id with two timestamps. When all
    // three parts match, the later entry replaces the earlier one but keeps its place in the list.
    const QString key =
        from + u'|' + store::toQString(id->get<std::string>()) + u'|' + QString::number(*timestamp);
    if (auto it = positions.constFind(key); it != positions.cend()) {
      out.rows[*it] = std::move(row);
    } else {
      positions.insert(key, out.rows.size());
      out.rows.push_back(std::move(row));
    }
  }
  return out;
}

namespace {

std::int64_t startOfDayMicros(const QDate& day) { return day.startOfDay().toMSecsSinceEpoch() * 1000; }

// Division rounds toward zero, so negative times with a remainder are taken one millisecond lower:
// -1500 becomes -2 ms, not -1. Otherwise a moment just before the epoch would fall on the wrong
// side of it.
QDate localDay(std::int64_t micros) {
  return QDateTime::fromMSecsSinceEpoch(micros / 1000 - (micros % 1000 < 0 ? 1 : 0)).date();
}

}  // namespace

// Both ends are inclusive, hence the -1, whereas the filters below compare with an exclusive end.
// An end date without a start date sets no bounds.
std::optional<std::pair<std::int64_t, std::int64_t>> loadBounds(const Filters& f) {
  if (!f.fromDate) return std::nullopt;
  const std::int64_t from = startOfDayMicros(*f.fromDate);
  const std::int64_t to = f.toDate ? startOfDayMicros(*f.toDate) + 86'400'000'000LL - 1
                                   : startOfDayMicros(f.fromDate->addDays(1)) - 1;
  // If the end date lies before the start, the range shrinks to the single microsecond `from`
  // instead of running backwards.
  return std::make_pair(from, std::max(from, to));
}

// Tests one row straight from its record, reading fields as the filters need them; passingRows
// does the same work over prepared keys. A change to a filter rule has to be made in both.
bool passes(const Record& row, const Filters& f) {
  if (!f.creditNotes) {
    if (f.deviceScope == scope::kThis && isRemote(row)) return false;
    if ((f.deviceScope == scope::kWindows || f.deviceScope == scope::kAndroid) &&
        deviceName(row) != f.deviceScope)
      return false;
  }
  if (f.fromDate) {
    const std::int64_t t = timestampOf(row);
    if (!f.toDate) {
      if (localDay(t) != *f.fromDate) return false;
    } else if (t < startOfDayMicros(*f.fromDate) || t >= startOfDayMicros(*f.toDate) + 86'400'000'000LL) {
      return false;
    }
  }
  const QString search = f.search.toLower().trimmed();
  if (!search.isEmpty() && !store::text(row, "id").toLower().contains(search) &&
      !store::text(row, "customerName").toLower().contains(search) &&
      !store::text(row, "customerPhone").toLower().contains(search))
    return false;
  if (f.status != QLatin1String("All") && store::paymentStatusOf(row) != f.status) return false;
  if (f.method != QLatin1String("All")) {
    const Record* m = store::find(row, "paymentMethod");
    const QString method = m && !m->is_null() ? store::toQString(store::textOf(*m)) : QStringLiteral("None");
    // Cash, UPI and Card match by method name or by an amount above 0, so a "Split" order with
    // cash 100 and UPI 50 passes Cash, UPI and Split, but not Card.
    if (f.method == QLatin1String("Cash")) {
      if (method != QLatin1String("Cash") && store::OrderView(row).payment().cash <= 0) return false;
    } else if (f.method == QLatin1String("UPI")) {
      if (method != QLatin1String("UPI") && method != QLatin1String("Transfer") &&
          method != QLatin1String("Bank Transfer") && store::OrderView(row).payment().upi <= 0)
        return false;
    } else if (f.method == QLatin1String("Card")) {
      if (method != QLatin1String("Card") && store::OrderView(row).payment().card <= 0) return false;
    } else if (f.method == QLatin1String("Split")) {
      if (method != QLatin1String("Split")) return false;
    }
  }
  if (f.waiter != QLatin1String("All") && store::text(row, "waiter") != f.waiter) return false;
  if (f.tax != QLatin1String("All") && savedTaxState(row) != f.tax) return false;
  return true;
}

// Does the costly reading of records once, so that a changed filter can be answered from the keys
// alone. Entry i describes row i, and passingRows returns those positions.
std::vector<RowKeys> rowKeys(const RecordList& rows) {
  std::vector<RowKeys> out;
  out.reserve(rows.size());
  for (const Record& row : rows) {
    RowKeys k;
    k.timestamp = timestampOf(row);
    k.day = localDay(k.timestamp).toJulianDay();
    // The line breaks keep a search from matching across two fields: id "A12" and name "3B" do not
    // match "123".
    k.haystack = store::text(row, "id").toLower() + u'\n' + store::text(row, "customerName").toLower() +
                 u'\n' + store::text(row, "customerPhone").toLower();
    k.remote = isRemote(row);
    k.device = deviceName(row);
    k.status = store::paymentStatusOf(row);
    const Record* m = store::find(row, "paymentMethod");
    k.method = m && !m->is_null() ? store::toQString(store::textOf(*m)) : QStringLiteral("None");
    k.waiter = store::text(row, "waiter");
    k.tax = savedTaxState(row);
    const store::OrderPayment paid = store::OrderView(row).payment();
    k.cash = paid.cash;
    k.upi = paid.upi;
    k.card = paid.card;
    out.push_back(std::move(k));
  }
  return out;
}

// Returns positions in display order, not rows. The search text and date limits are worked out
// once before the loop; the zeros used for absent dates are never compared, as the date test is
// skipped or takes the single-day branch.
std::vector<int> passingRows(const std::vector<RowKeys>& keys, const Filters& f) {
  const QString search = f.search.toLower().trimmed();
  const std::int64_t from = f.fromDate ? startOfDayMicros(*f.fromDate) : 0;
  const std::int64_t to = f.toDate ? startOfDayMicros(*f.toDate) + 86'400'000'000LL : 0;
  const qint64 day = f.fromDate ? f.fromDate->toJulianDay() : 0;
  const bool all = f.deviceScope == scope::kAll, thisDevice = f.deviceScope == scope::kThis;
  std::vector<int> kept;
  kept.reserve(keys.size());
  for (int i = 0; i < int(keys.size()); ++i) {
    const RowKeys& k = keys[std::size_t(i)];
    if (!f.creditNotes && !all) {
      // "This device" is decided by the remote marker and not by name, because another device can
      // carry the same system name.
      if (thisDevice ? k.remote : k.device != f.deviceScope) continue;
    }
    if (f.fromDate) {
      if (!f.toDate ? k.day != day : (k.timestamp < from || k.timestamp >= to)) continue;
    }
    if (!search.isEmpty() && !k.haystack.contains(search)) continue;
    if (f.status != QLatin1String("All") && k.status != f.status) continue;
    if (f.method == QLatin1String("Cash")) {
      if (k.method != QLatin1String("Cash") && k.cash <= 0) continue;
    } else if (f.method == QLatin1String("UPI")) {
      if (k.method != QLatin1String("UPI") && k.method != QLatin1String("Transfer") &&
          k.method != QLatin1String("Bank Transfer") && k.upi <= 0)
        continue;
    } else if (f.method == QLatin1String("Card")) {
      if (k.method != QLatin1String("Card") && k.card <= 0) continue;
    } else if (f.method == QLatin1String("Split")) {
      if (k.method != QLatin1String("Split")) continue;
    }
    if (f.waiter != QLatin1String("All") && k.waiter != f.waiter) continue;
    if (f.tax != QLatin1String("All") && k.tax != f.tax) continue;
    kept.push_back(i);
  }
  // Rows with equal timestamps keep their incoming order in both directions, so oldest first is
  // not an exact reversal of newest first.
  std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
    const std::int64_t ta = keys[std::size_t(a)].timestamp, tb = keys[std::size_t(b)].timestamp;
    return f.oldestFirst ? ta < tb : ta > tb;
  });
  return kept;
}

RecordList applyFilters(const RecordList& rows, const Filters& f) {
  RecordList out;
  for (int i : passingRows(rowKeys(rows), f)) out.push_back(rows[std::size_t(i)]);
  return out;
}

// Sorts pairs of time and position, so each timestamp is read once and no record moves during the
// sort. All timestamps are read before the first row is moved, so a throw leaves the list
// untouched.
void sortNewestFirst(RecordList& rows) {
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(timestampOf(rows[i]), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  RecordList sorted;
  sorted.reserve(rows.size());
  for (const auto& o : order) sorted.push_back(std::move(rows[o.second]));
  rows = std::move(sorted);
}

// Names are merged after trimming, keeping the newest time: "W1" at 10 and "W1 " at 30 become one
// "W1" at 30. Blank names are dropped, and "All" leads the list even when no names remain.
QStringList waiterOptions(std::vector<std::pair<QString, std::int64_t>> named) {
  QHash<QString, std::int64_t> newest;
  for (auto& [name, t] : named) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) continue;
    auto it = newest.find(trimmed);
    if (it == newest.end())
      newest.insert(trimmed, t);
    else
      *it = std::max(*it, t);
  }
  std::vector<std::pair<QString, std::int64_t>> list(newest.keyValueBegin(), newest.keyValueEnd());
  // The hash gives no fixed order, so equal times are settled by name to keep the list the same
  // from one call to the next.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  QStringList out{QStringLiteral("All")};
  for (const auto& l : list) out << l.first;
  return out;
}

// Rounds up, and an empty list still has one page: a full page of rows gives 1, one row more gives
// 2.
int pageCount(int rows) { return rows <= 0 ? 1 : (rows + kPageSize - 1) / kPageSize; }

// Pages count from 1 and the second value is an exclusive end. With a page size of 50 and 120
// rows, page 3 gives 100 to 120, and page 4 gives 120 to 120, which is empty. A page below 1 is
// treated as the first.
std::pair<int, int> pageSlice(int rows, int page) {
  const int first = std::clamp((page - 1) * kPageSize, 0, std::max(rows, 0));
  return {first, std::min(rows, first + kPageSize)};
}

}  // namespace records
