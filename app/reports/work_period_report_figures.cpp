#include <app/reports/work_period_report_figures.h>

#include <app/core/number_text.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/document_query.h>
#include <app/store/json_members.h>
#include <app/store/order.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace reports {

namespace {

namespace f = store::order_fields;
namespace w = sales::work_period_fields;
using store::Record;

// The payment status as the figures compare it: a missing or null one reads
// "Unpaid" (store::paymentStatusOf).
std::string batchWpStatusOf(const std::string& json) {
  const std::string type = "json_type(" + json + ",'$.paymentStatus')";
  return "(CASE WHEN " + type + " IS NULL OR " + type + "='null' THEN 'Unpaid' ELSE json_extract(" + json +
         ",'$.paymentStatus') END)";
}

// The count and the eight sums over the orders that `from` selects, each
// order the JSON value `json`. The inner query reads each key once per
// order (LIMIT keeps SQLite from folding it into the outer one).
std::string batchWpFiguresSql(const std::string& json, const std::string& from) {
  using store::detail::numberExpression;
  return "SELECT COUNT(*), TOTAL(t), TOTAL(CASE WHEN s='Paid' THEN t ELSE 0 END), "
         "TOTAL(CASE WHEN s='Unpaid' THEN t ELSE 0 END), TOTAL(CASE WHEN s='Credit' THEN t ELSE 0 END), "
         "TOTAL(x), TOTAL(c), TOTAL(k), TOTAL(u) FROM (SELECT " +
         numberExpression(f::finalTotal, json) + " AS t, " + batchWpStatusOf(json) + " AS s, " +
         numberExpression(f::taxTotal, json) + " AS x, " + numberExpression(f::cashAmount, json) + " AS c, " +
         numberExpression(f::cardAmount, json) + " AS k, " + numberExpression(f::upiAmount, json) + " AS u " +
         from + " LIMIT -1)";
}

// The live period's orders: the candidates by index (stamped with the id,
// or unstamped within the span), then WorkPeriod::includes's rule on each
// (a stamp that is not the id's text matches none; an unstamped order needs
// an integer timestamp from the start, before the end), invoices only.
// Parameters: ?1 id, ?2 and ?3 the span for the index, ?4 the start, ?5
// the end or null.
std::string batchWpLiveWhere() {
  const std::string byIndex = store::Order::findByOrMissingInRangeSql(f::workPeriodId, f::timestamp);
  const size_t where = byIndex.find(" WHERE ");
  const size_t order = byIndex.rfind(" ORDER BY ");
  if (where == std::string::npos || order == std::string::npos || order < where)
    throw std::logic_error("unexpected query of a period's orders: " + byIndex);
  const std::string candidates = byIndex.substr(where + 7, order - where - 7);
  return " WHERE (" + candidates +
         ") AND ((json_type(data,'$.workPeriodId')='text' AND json_extract(data,'$.workPeriodId') = ?1) OR "
         "(json_type(data,'$.workPeriodId') IS NULL AND json_type(data,'$.timestamp')='integer' AND "
         "json_extract(data,'$.timestamp') >= ?4 AND (?5 IS NULL OR json_extract(data,'$.timestamp') < ?5))) "
         "AND json_type(data,'$.isDeleted') IS NOT 'true' AND NOT (json_type(data,'$.documentType') IS "
         "'text' "
         "AND json_extract(data,'$.documentType') IS 'creditNote')";
}

struct BatchWpPeriod {
  std::string id;
  std::int64_t startedAt = 0;
  std::optional<std::int64_t> endedAt;
};

std::optional<std::int64_t> batchWpTime(const Record& period, const char* key) {
  const Record* v = store::find(period, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->is_number_integer() ? v->get<std::int64_t>() : std::int64_t(v->get<double>());
}

BatchWpPeriod batchWpPeriodOf(const Record& period) {
  const Record* id = store::find(period, w::id);
  return {id ? store::textOf(*id) : std::string(), batchWpTime(period, w::startedAt).value_or(0),
          batchWpTime(period, w::endedAt)};
}

void batchWpBindLive(SQLite::Statement& q, const BatchWpPeriod& p) {
  q.bind(1, p.id);
  q.bind(2, double(p.startedAt));
  q.bind(3, p.endedAt ? double(*p.endedAt) : std::numeric_limits<double>::max());
  q.bind(4, p.startedAt);
  if (p.endedAt)
    q.bind(5, *p.endedAt);
  else
    q.bind(5);
}

printing::WorkPeriodFigures batchWpFiguresFrom(SQLite::Statement& q) {
  printing::WorkPeriodFigures out;
  if (!q.executeStep()) return out;
  out.invoices = q.getColumn(0).getInt();
  out.sales = q.getColumn(1).getDouble();
  out.paid = q.getColumn(2).getDouble();
  out.unpaid = q.getColumn(3).getDouble();
  out.credit = q.getColumn(4).getDouble();
  out.tax = q.getColumn(5).getDouble();
  out.cash = q.getColumn(6).getDouble();
  out.card = q.getColumn(7).getDouble();
  out.transfer = q.getColumn(8).getDouble();
  return out;
}

// A closed period's snapshot must be a JSON list: anything else is a fault
// of the stored period, told to the caller as WorkPeriod::report tells it.
// The text is read here once and walked in C++ (SQLite's json_each would
// parse it into nodes first), each order's keys picked in one pass.
class BatchWpSnapshot {
 public:
  BatchWpSnapshot(SQLite::Database& db, const std::string& id)
      : q_(db, "SELECT snapshot FROM work_periods WHERE id = ?") {
    q_->bind(1, id);
    if (!q_->executeStep() || q_->getColumn(0).isNull())
      throw std::runtime_error("work period " + id + " has no closing snapshot");
    const SQLite::Column column = q_->getColumn(0);
    const char* text = column.getText();  // before its length, as SQLite asks
    text_ = std::string_view(text, static_cast<std::size_t>(column.getBytes()));
    const std::size_t first = text_.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || text_[first] != '[')
      throw std::runtime_error("the work period's snapshot is not a list");
  }
  BatchWpSnapshot(const BatchWpSnapshot&) = delete;
  BatchWpSnapshot& operator=(const BatchWpSnapshot&) = delete;

  // Calls `order` with each element's text; an element that is no map is
  // handed over empty (an order without keys).
  template <class F>
  void forEachOrder(F&& order) const {
    store::json::ElementReader elements(text_);
    std::string_view element;
    while (elements.next(element))
      order(store::json::kindOf(element) == store::json::Kind::object ? element : std::string_view());
  }

 private:
  store::CachedStatement q_;
  std::string_view text_;
};

// The figures over a closed period's snapshot, by the rules the live
// period's SQL follows: a missing or null status reads "Unpaid", every
// amount the one number rule, the sums plain double sums in the list's
// order.
printing::WorkPeriodFigures batchWpSnapshotFigures(SQLite::Database& db, const std::string& id) {
  namespace json = store::json;
  static constexpr std::array<std::string_view, 6> keys{f::finalTotal, f::paymentStatus, f::taxTotal,
                                                        f::cashAmount, f::cardAmount,    f::upiAmount};
  std::array<std::string_view, keys.size()> raw;
  printing::WorkPeriodFigures out;
  BatchWpSnapshot(db, id).forEachOrder([&](std::string_view order) {
    json::pickMembers(order, keys, raw);
    const double total = json::numberRule(raw[0]);
    const json::Kind statusKind = json::kindOf(raw[1]);
    std::string status = "Unpaid";
    if (statusKind == json::Kind::text)
      status = json::decodedText(raw[1]);
    else if (statusKind != json::Kind::missing && statusKind != json::Kind::null)
      status.clear();  // a number or a list is no status the sums name
    ++out.invoices;
    out.sales += total;
    out.paid += status == "Paid" ? total : 0;
    out.unpaid += status == "Unpaid" ? total : 0;
    out.credit += status == "Credit" ? total : 0;
    out.tax += json::numberRule(raw[2]);
    out.cash += json::numberRule(raw[3]);
    out.card += json::numberRule(raw[4]);
    out.transfer += json::numberRule(raw[5]);
  });
  return out;
}

// A cart line's name "as text": json_type and json_extract of it.
QString batchWpNameOf(const SQLite::Column& type, const SQLite::Column& value) {
  const std::string t = type.isNull() ? std::string() : type.getString();
  if (t == "text") return QString::fromStdString(value.getString());
  if (t == "integer") return QString::number(value.getInt64());
  if (t == "real") return core::shortestText(value.getDouble());
  if (t == "true" || t == "false") return QString::fromLatin1(t.c_str());
  if (t == "array" || t == "object") return QString::fromStdString(value.getString());
  return {};
}

// The same name read from a line's text.
QString batchWpNameOf(std::string_view raw) {
  namespace json = store::json;
  switch (json::kindOf(raw)) {
    case json::Kind::trueValue:
      return QStringLiteral("true");
    case json::Kind::falseValue:
      return QStringLiteral("false");
    case json::Kind::missing:
    case json::Kind::null:
      return {};
    default:
      break;
  }
  const json::Extracted v = json::extractedValue(raw);
  if (v.type == json::Extracted::Type::integer) return QString::number(v.integer);
  if (v.type == json::Extracted::Type::real) return core::shortestText(v.real);
  return QString::fromStdString(v.text);
}

// Whether a status is "paid" in any case of its ASCII letters, as
// lower(CAST(.. AS TEXT)) compares it: only a text can be.
bool batchWpPaid(std::string_view raw) {
  if (store::json::kindOf(raw) != store::json::Kind::text) return false;
  const std::string status = store::json::decodedText(raw);
  if (status.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = status[i] >= 'A' && status[i] <= 'Z' ? char(status[i] - 'A' + 'a') : status[i];
    if (c != "paid"[i]) return false;
  }
  return true;
}

// The paid map-cart lines of the orders `orders` selects, each order the
// JSON value `json`.
std::string batchWpLinesSql(const std::string& json, const std::string& from, const std::string& orderBy) {
  using store::detail::numberExpression;
  return "SELECT json_type(l.value,'$.name'), json_extract(l.value,'$.name'), " +
         numberExpression("quantity", "l.value") + ", " + numberExpression("price", "l.value") + from +
         " AND json_type(" + json + ",'$.cart')='object' AND lower(CAST(json_extract(" + json +
         ",'$.paymentStatus') AS TEXT))='paid' AND NOT (json_type(" + json +
         ",'$.documentType') IS 'text' AND json_extract(" + json +
         ",'$.documentType') IS 'creditNote') AND l.type='object'" + orderBy;
}

void batchWpReadLines(SQLite::Statement& q, std::vector<WorkPeriodSoldLine>& out) {
  while (q.executeStep())
    out.push_back({batchWpNameOf(q.getColumn(0), q.getColumn(1)), q.getColumn(2).getDouble(),
                   q.getColumn(3).getDouble()});
}

// The paid map-cart lines of a closed period's snapshot, by the rules of
// the live period's SQL: the status as text, lower-cased (ASCII, as SQL's
// lower()), is "paid"; a credit note is left out; a line is a map.
// A year of periods sells a few hundred products over and over: each name
// as spelt is made a QString once.
class BatchWpNames {
 public:
  QString operator()(std::string_view raw) {
    const auto at = names_.find(raw);
    if (at != names_.end()) return at->second;
    return names_.emplace(std::string(raw), batchWpNameOf(raw)).first->second;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, QString, Hash, std::equal_to<>> names_;
};

void batchWpSnapshotLines(SQLite::Database& db, const std::string& id, std::vector<WorkPeriodSoldLine>& out,
                          BatchWpNames& names) {
  namespace json = store::json;
  static constexpr std::array<std::string_view, 3> keys{"cart", f::paymentStatus, "documentType"};
  static constexpr std::array<std::string_view, 3> lineKeys{"name", "quantity", "price"};
  std::array<std::string_view, keys.size()> raw;
  std::array<std::string_view, lineKeys.size()> line;
  BatchWpSnapshot(db, id).forEachOrder([&](std::string_view order) {
    json::pickMembers(order, keys, raw);
    if (json::kindOf(raw[0]) != json::Kind::object || !batchWpPaid(raw[1])) return;
    if (json::kindOf(raw[2]) == json::Kind::text && json::decodedText(raw[2]) == "creditNote") return;
    json::MemberReader lines(raw[0]);
    std::string_view name, value;
    while (lines.next(name, value)) {
      if (json::kindOf(value) != json::Kind::object) continue;
      json::pickMembers(value, lineKeys, line);
      out.push_back({names(line[0]), json::numberRule(line[1]), json::numberRule(line[2])});
    }
  });
}

}  // namespace

std::optional<printing::WorkPeriodFigures> WorkPeriodFigureCache::find(const QString& id) const {
  std::lock_guard held(lock_);
  const auto it = figures_.constFind(id);
  if (it == figures_.cend()) return std::nullopt;
  return *it;
}

void WorkPeriodFigureCache::keep(const QString& id, const printing::WorkPeriodFigures& figures) {
  std::lock_guard held(lock_);
  figures_.insert(id, figures);
}

int WorkPeriodFigureCache::size() const {
  std::lock_guard held(lock_);
  return int(figures_.size());
}

printing::WorkPeriodFigures workPeriodFiguresOf(const Record& period) {
  const BatchWpPeriod p = batchWpPeriodOf(period);
  const bool live = sales::WorkPeriod::isOpen(period);
  store::Order::ensureTable();
  return store::Database::read([&](SQLite::Database& db) {
    if (live) {
      static const std::string sql = batchWpFiguresSql("data", " FROM orders" + batchWpLiveWhere());
      store::CachedStatement q(db, sql);
      batchWpBindLive(*q, p);
      return batchWpFiguresFrom(*q);
    }
    return batchWpSnapshotFigures(db, p.id);
  });
}

std::vector<WorkPeriodReportRow> loadWorkPeriodReport(WorkPeriodFigureCache& closed) {
  const store::RecordList periods = sales::WorkPeriod::list();
  std::vector<WorkPeriodReportRow> rows;
  rows.reserve(periods.size());
  for (const Record& period : periods) {
    WorkPeriodReportRow row;
    const BatchWpPeriod p = batchWpPeriodOf(period);
    row.id = QString::fromStdString(p.id);
    row.startedAt = p.startedAt;
    row.endedAt = p.endedAt;
    row.accountName = store::text(period, w::accountName);
    if (row.isLive()) {
      row.figures = workPeriodFiguresOf(period);
    } else if (const auto kept = closed.find(row.id)) {
      row.figures = *kept;
    } else {
      row.figures = workPeriodFiguresOf(period);
      closed.keep(row.id, row.figures);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<WorkPeriodProductSale> groupWorkPeriodSales(const std::vector<WorkPeriodSoldLine>& lines) {
  std::vector<WorkPeriodProductSale> groups;
  QHash<QString, size_t> at;
  for (const WorkPeriodSoldLine& line : lines) {
    const QString name = line.name.trimmed();
    if (name.isEmpty()) continue;
    if (!std::isfinite(line.quantity) || !(line.quantity > 0) || !std::isfinite(line.price)) continue;
    const QString key = name.toLower();
    auto it = at.constFind(key);
    if (it == at.cend()) {
      it = at.insert(key, groups.size());
      groups.push_back({name, 0, 0});
    }
    WorkPeriodProductSale& g = groups[*it];
    g.quantity += line.quantity;
    g.amount += line.price * line.quantity;
  }
  std::stable_sort(
      groups.begin(), groups.end(),
      [](const WorkPeriodProductSale& a, const WorkPeriodProductSale& b) { return a.amount > b.amount; });
  return groups;
}

std::vector<WorkPeriodSoldLine> workPeriodSoldLines(const std::vector<WorkPeriodReportRow>& periods) {
  store::Order::ensureTable();
  return store::Database::read([&](SQLite::Database& db) {
    std::vector<WorkPeriodSoldLine> out;
    BatchWpNames names;
    for (const WorkPeriodReportRow& row : periods) {
      const BatchWpPeriod p{row.id.toStdString(), row.startedAt, row.endedAt};
      if (row.isLive()) {
        static const std::string sql =
            batchWpLinesSql("data", " FROM orders, json_each(orders.data,'$.cart') l" + batchWpLiveWhere(),
                            " ORDER BY orders.rowid, l.id");
        store::CachedStatement q(db, sql);
        batchWpBindLive(*q, p);
        batchWpReadLines(*q, out);
      } else {
        batchWpSnapshotLines(db, p.id, out, names);
      }
    }
    return out;
  });
}

}  // namespace reports
