#include <app/reports/work_period_report_figures.h>

#include <app/core/number_text.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/document_query.h>
#include <app/store/order.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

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

// A snapshot's element as a document: anything but a map has no keys.
const char* kSnapshotOrder = "(CASE WHEN o.type='object' THEN o.value END)";
constexpr const char* kSnapshotFrom = " FROM work_periods p, json_each(p.snapshot) o WHERE p.id = ?1";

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
// A JSON text that opens with "[" is a list or no JSON at all, and json_each
// fails on the latter, so the first character is all that is read here:
// the whole text is parsed once, by the sums.
void batchWpCheckSnapshot(SQLite::Database& db, const std::string& id) {
  store::CachedStatement q(db,
                           "SELECT substr(ltrim(snapshot, char(32, 9, 10, 13)), 1, 1) FROM work_periods "
                           "WHERE id = ?");
  q->bind(1, id);
  if (!q->executeStep() || q->getColumn(0).isNull())
    throw std::runtime_error("work period " + id + " has no closing snapshot");
  if (q->getColumn(0).getString() != "[")
    throw std::runtime_error("the work period's snapshot is not a list");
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
    batchWpCheckSnapshot(db, p.id);
    static const std::string sql = batchWpFiguresSql(kSnapshotOrder, kSnapshotFrom);
    store::CachedStatement q(db, sql);
    q->bind(1, p.id);
    return batchWpFiguresFrom(*q);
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
        batchWpCheckSnapshot(db, p.id);
        static const std::string sql =
            batchWpLinesSql(kSnapshotOrder,
                            std::string(" FROM work_periods p, json_each(p.snapshot) o, json_each(") +
                                kSnapshotOrder + ",'$.cart') l WHERE p.id = ?1 AND o.type='object'",
                            "");
        store::CachedStatement q(db, sql);
        q->bind(1, p.id);
        batchWpReadLines(*q, out);
      }
    }
    return out;
  });
}

}  // namespace reports
