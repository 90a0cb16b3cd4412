#include <app/cloud/sales_snapshot.h>

#include <app/core/failure.h>
#include <app/core/json_parse.h>
#include <app/store/order.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <string>

namespace cloud::snapshot {

namespace {

using store::Record;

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

QString itemName(const Record& line, const QString& fallback) {
  const QString name = str(at(line, "name"));
  if (!name.isEmpty()) return name;
  const QString productName = str(at(line, "productName"));
  return productName.isEmpty() ? fallback : productName;
}

std::optional<Line> lineOf(const Record& line, const QString& fallbackName) {
  const Record* quantityKey = at(line, "quantity");
  const double quantity = money(quantityKey ? quantityKey : at(line, "qty"));
  if (quantity <= 0) return std::nullopt;
  const Record* priceKey = nullptr;
  for (const char* key : {"price", "retailPrice", "unitPrice"})
    if ((priceKey = at(line, key))) break;
  const double price = money(priceKey);
  const Record* totalKey = at(line, "total");
  const std::optional<double> total = num(totalKey ? totalKey : at(line, "lineTotal"));
  return Line{itemName(line, fallbackName), quantity, total ? *total : quantity * price};
}

bool leftOut(const Record& order) {
  const Record* type = at(order, store::order_fields::documentType);
  if (type && type->is_string() && type->get<std::string>() == store::kCreditNoteType) return true;
  const Record* deleted = at(order, store::order_fields::isDeleted);
  return deleted && deleted->is_boolean() && deleted->get<bool>();
}

void appendItem(QByteArray& out, bool& first, const Record& item) {
  if (!first) out += ',';
  first = false;
  const std::string text = item.dump();
  out.append(text.data(), qsizetype(text.size()));
}

}  // namespace

std::optional<double> num(const Record* value) {
  if (!value) return std::nullopt;
  const std::optional<double> n = anyNumber(value);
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
  return m.captured(3) + QLatin1Char('-') + m.captured(2).rightJustified(2, QLatin1Char('0')) +
         QLatin1Char('-') + m.captured(1).rightJustified(2, QLatin1Char('0'));
}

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

const std::vector<std::string>& orderKeys() {
  static const std::vector<std::string> keys = {
      "id",         "timestamp",  "date",         "paymentStatus", "paymentMethod",
      "finalTotal", "cashAmount", "cardAmount",   "upiAmount",     "transferAmount",
      "taxTotal",   "cart",       "documentType", "isDeleted"};
  return keys;
}

Snapshot build() {
  struct Total {
    QString name;
    double quantity = 0.0;
    double sales = 0.0;
  };
  // Written as it goes, into the body itself: the body is the one copy.
  QByteArray out = "{\"sales\":[";
  QByteArray lines;
  bool firstSale = true;
  bool firstLine = true;
  std::vector<Total> totals;
  QHash<QString, std::size_t> totalOf;
  int sales = 0;

  const auto read = store::Order::eachSelectedKeysChecked(orderKeys(), [&](Record&& order) {
    if (leftOut(order)) return;
    const QString id = str(at(order, "id"));
    if (id.isEmpty()) return;
    Record row = Record::object();
    const std::string idText = id.toStdString();
    row["id"] = idText;
    std::optional<QString> date = day(at(order, "timestamp"));
    if (!date) date = day(at(order, "date"));
    row["date"] = date.value_or(QString()).toStdString();
    row["timestamp"] = saleTime(at(order, "timestamp"));
    const QString status = str(at(order, "paymentStatus"));
    row["status"] = status.isEmpty() ? std::string("Unpaid") : status.toStdString();
    row["method"] = str(at(order, "paymentMethod")).toStdString();
    row["type"] = "retail";
    row["total"] = money(at(order, "finalTotal"));
    row["cash"] = money(at(order, "cashAmount"));
    row["card"] = money(at(order, "cardAmount"));
    const Record* upi = at(order, "upiAmount");
    row["transfer"] = money(upi ? upi : at(order, "transferAmount"));
    row["tax"] = money(at(order, "taxTotal"));
    row["time"] = "";
    row["period"] = "";
    appendItem(out, firstSale, row);
    ++sales;

    for (Line& line : invoiceLines(order)) {
      Record item = Record::object();
      item["invoiceId"] = idText;
      item["name"] = line.name.toStdString();
      item["quantity"] = line.quantity;
      item["sales"] = line.sales;
      appendItem(lines, firstLine, item);
      auto found = totalOf.constFind(line.name);
      if (found == totalOf.constEnd()) {
        found = totalOf.insert(line.name, totals.size());
        totals.push_back(Total{line.name});
      }
      totals[*found].quantity += line.quantity;
      totals[*found].sales += line.sales;
    }
  });
  if (read.failed) throw core::Failure(core::FailureKind::Failed, read.error);

  out += "],\"periods\":[],\"products\":[";
  bool firstTotal = true;
  for (const Total& t : totals) {
    Record item = Record::object();
    item["name"] = t.name.toStdString();
    item["quantity"] = t.quantity;
    item["sales"] = t.sales;
    appendItem(out, firstTotal, item);
  }
  out += "],\"productLines\":[";
  out += lines;
  out += "]}";
  return Snapshot{std::move(out), sales};
}

}  // namespace cloud::snapshot
