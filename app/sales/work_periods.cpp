/*
 * Opens, lists, closes and reports work periods. A live report and the closing of a period share
 * one selection: candidates fetches orders by index, then keepMembers applies includes and
 * countsAsInvoice to each. end() stores the result of that selection as JSON, and from then on
 * report() reads this text instead of selecting again. Writes run inside a store::Transaction, so
 * an exception or an early return before commit() changes nothing.
 */
#include <app/sales/work_periods.h>

#include <app/core/time_util.h>
#include <app/sales/order_rules.h>
#include <app/store/database.h>
#include <app/store/order.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace sales {

namespace {

namespace f = store::order_fields;
namespace w = work_period_fields;
using store::Record;
using store::RecordList;

// periodOf reads five columns by position, so its loop must follow any change to this list.
constexpr const char* kColumns = "id, started_at, ended_at, account_name, snapshot";

// Keeps the stored type. Integers are read as 64 bits because microsecond times do not fit in 32,
// and SQL NULL becomes a JSON null, which isOpen relies on.
Record columnValue(const SQLite::Column& c) {
  if (c.isNull()) return nullptr;
  if (c.isInteger()) return c.getInt64();
  if (c.isFloat()) return c.getDouble();
  return c.getString();
}

Record periodOf(SQLite::Statement& q) {
  Record p = Record::object();
  for (int i = 0; i < 5; ++i) p[q.getColumnName(i)] = columnValue(q.getColumn(i));
  return p;
}

std::optional<std::int64_t> timeOf(const Record& period, const char* column) {
  const Record* v = store::find(period, column);
  if (!v || !v->is_number()) return std::nullopt;
  return v->is_number_integer() ? v->get<std::int64_t>() : std::int64_t(v->get<double>());
}

// The orders that may belong to the period, found by index: those stamped
// with its id, and those without a period stamp whose timestamp lies in
// its span. The rules decide on each.
RecordList candidates(const Record& period, const std::vector<std::string>& keys) {
  // A missing start searches from 0 and an open period has no upper limit. The bounds are doubles,
  // which hold present-day microsecond times exactly: about 1.7e15, below 2^53 or about 9.0e15.
  const double from = double(timeOf(period, w::startedAt).value_or(0));
  const auto end = timeOf(period, w::endedAt);
  const double to = end ? double(*end) : std::numeric_limits<double>::max();
  const Record* id = store::find(period, w::id);
  return store::Order::findByOrMissingInRange(f::workPeriodId, id ? *id : Record(nullptr), f::timestamp, from,
                                              to, keys);
}

// Used for both the report and the unpaid check, so a cancelled bill or a credit note neither
// appears in a report nor keeps a period from closing.
bool countsAsInvoice(const Record& order) {
  return !Order::isCancelled(order) && !Order::isCreditNote(order);
}

// selectOrders over a list the caller gives away: the kept orders are moved,
// not copied.
RecordList keepMembers(const Record& period, RecordList orders) {
  orders.erase(std::remove_if(
                   orders.begin(), orders.end(),
                   [&](const Record& o) { return !WorkPeriod::includes(period, o) || !countsAsInvoice(o); }),
               orders.end());
  return orders;
}

// The snapshot text of a closed period, from the table.
std::string storedSnapshot(const Record& period) {
  // Throws when the row or its snapshot is absent, because an empty answer would look like a
  // period without sales.
  const Record* id = store::find(period, w::id);
  const std::string key = id ? store::textOf(*id) : std::string();
  return store::Database::read([&](SQLite::Database& db) {
    store::CachedStatement q(db, "SELECT snapshot FROM work_periods WHERE id = ?");
    q->bind(1, key);
    if (!q->executeStep() || q->getColumn(0).isNull())
      throw std::runtime_error("work period " + key + " has no closing snapshot");
    return q->getColumn(0).getString();
  });
}

// An absent key stays absent instead of becoming null. The difference matters to includes: a null
// workPeriodId matches no period, while a missing one lets the timestamp decide.
Record onlyKeys(const Record& order, const std::vector<std::string>& keys) {
  Record out = Record::object();
  for (const std::string& k : keys)
    if (const Record* v = store::find(order, k)) out[k] = *v;
  return out;
}

}  // namespace

void WorkPeriod::ensureTable() { store::Database::open(); }

// A map without the ended_at key counts as open too, so a period passed to report() must carry
// that key to be read as closed.
bool WorkPeriod::isOpen(const Record& period) { return store::isNullOrMissing(period, w::endedAt); }

void WorkPeriod::start(const QString& accountName) {
  // Taken before the transaction: the start and the number in the id.
  const std::int64_t now = core::nowMicros();
  ensureTable();
  store::Database::write([&](SQLite::Database& db) {
    store::Transaction tx;
    if (Order::openWorkPeriodId(db)) return;  // the open period stays as it is
    store::CachedStatement q(db,
                             "INSERT INTO work_periods (id, started_at, ended_at, account_name, snapshot) "
                             "VALUES (?, ?, NULL, ?, NULL)");
    // The id and started_at come from the same value: 1700000000000000 gives
    // "WP-1700000000000000".
    q->bind(1, "WP-" + std::to_string(now));
    q->bind(2, now);
    q->bind(3, accountName.toStdString());
    q->exec();
    tx.commit();
  });
}

std::optional<Record> WorkPeriod::active() {
  ensureTable();
  return store::Database::read([&](SQLite::Database& db) -> std::optional<Record> {
    store::CachedStatement q(db,
                             std::string("SELECT ") + kColumns + " FROM work_periods WHERE ended_at IS NULL");
    if (!q->executeStep()) return std::nullopt;
    return periodOf(*q);
  });
}

RecordList WorkPeriod::getAll() {
  ensureTable();
  return store::Database::read([&](SQLite::Database& db) {
    store::CachedStatement q(
        db, std::string("SELECT ") + kColumns + " FROM work_periods ORDER BY started_at DESC");
    RecordList out;
    while (q->executeStep()) out.push_back(periodOf(*q));
    return out;
  });
}

RecordList WorkPeriod::list() {
  ensureTable();
  return store::Database::read([&](SQLite::Database& db) {
    store::CachedStatement q(
        db, "SELECT id, started_at, ended_at, account_name FROM work_periods ORDER BY started_at DESC");
    RecordList out;
    while (q->executeStep()) {
      Record p = Record::object();
      // Four columns here, matching this query and not kColumns.
      for (int i = 0; i < 4; ++i) p[q->getColumnName(i)] = columnValue(q->getColumn(i));
      out.push_back(std::move(p));
    }
    return out;
  });
}

// Finding the period, checking for unpaid invoices, selecting the orders and storing them share
// one transaction, so the snapshot fits the state in which the period was closed.
Record WorkPeriod::end(const QString& id) {
  ensureTable();
  return store::Database::write([&](SQLite::Database& db) {
    store::Transaction tx;
    Record closed;
    {
      store::CachedStatement q(
          db, std::string("SELECT ") + kColumns + " FROM work_periods WHERE id = ? AND ended_at IS NULL");
      q->bind(1, id.toStdString());
      if (!q->executeStep()) throw std::runtime_error(kWorkPeriodAlreadyClosed);
      closed = periodOf(*q);
    }
    // Set before the selection, which takes its upper limit from this map. Left null, the period
    // would still count as open and have no end.
    closed[w::endedAt] = core::nowMicros();
    // Any unpaid invoice of the table blocks, of this period or not.
    RecordList unpaid = unpaidOrders(store::Order::findByOrMissing(f::paymentStatus, "Unpaid"));
    if (!unpaid.empty()) throw WorkPeriodCloseBlocked(std::move(unpaid));
    // The empty key list asks for whole orders, so a later report can pick any key from the
    // snapshot.
    const RecordList members = keepMembers(closed, candidates(closed, {}));
    // The list is joined as text from each order's own encoding. Without members it is "[]", which
    // report() reads back as an empty list.
    std::string snapshot = "[";
    for (size_t i = 0; i < members.size(); ++i) {
      if (i) snapshot += ',';
      snapshot += store::encodeDocument(members[i]);
    }
    snapshot += ']';
    {
      store::CachedStatement u(db, "UPDATE work_periods SET ended_at = ?, snapshot = ? WHERE id = ?");
      u->bind(1, closed[w::endedAt].get<std::int64_t>());
      u->bind(2, snapshot);
      u->bind(3, id.toStdString());
      u->exec();
    }
    tx.commit();
    // Moved only after the update has run, since the statement binds the same string.
    closed[w::snapshot] = std::move(snapshot);
    return closed;
  });
}

RecordList WorkPeriod::report(const Record& period, const std::vector<std::string>& keys) {
  std::vector<std::string> read = keys;
  // An empty list means whole orders and must stay empty: adding keys to it would cut the orders
  // down. Otherwise the membership keys are needed because the rules run on the trimmed orders;
  // without workPeriodId a stamped order would be judged by its timestamp.
  if (!read.empty())
    for (const char* k : {f::id, f::workPeriodId, f::timestamp, f::isDeleted, f::documentType})
      if (std::find(read.begin(), read.end(), k) == read.end()) read.push_back(k);
  if (isOpen(period)) return keepMembers(period, candidates(period, read));

  // The frozen report: no second selection.
  const Record* carried = store::find(period, w::snapshot);
  // Maps from list() carry no snapshot, so its text is fetched from the table for them.
  const std::string text = carried && !carried->is_null() ? store::textOf(*carried) : storedSnapshot(period);
  Record list = Record::parse(text);
  if (!list.is_array()) throw std::runtime_error("the work period's snapshot is not a list");
  RecordList out;
  out.reserve(list.size());
  // The trimmed form keeps the added membership keys as well, so live and closed reports offer the
  // same ones.
  for (Record& order : list) out.push_back(read.empty() ? std::move(order) : onlyKeys(order, read));
  return out;
}

// The list is copied into keepMembers, so the caller's own stays whole.
RecordList WorkPeriod::selectOrders(const Record& period, const RecordList& orders) {
  return keepMembers(period, orders);
}

bool WorkPeriod::includes(const Record& period, const Record& order) {
  // A stamp decides alone, whatever the timestamp says. Without one, a period from 1000 to 2000
  // takes an order at 1000 or 1999 but not one at 2000.
  if (const Record* stamp = store::find(order, f::workPeriodId)) {
    const Record* id = store::find(period, w::id);
    return !stamp->is_null() && id && *stamp == *id;
  }
  const Record* ts = store::find(order, f::timestamp);
  if (!ts || !ts->is_number_integer()) return false;
  const std::int64_t t =
      ts->is_number_unsigned() ? std::int64_t(ts->get<std::uint64_t>()) : ts->get<std::int64_t>();
  const auto started = timeOf(period, w::startedAt);
  // A period without a readable start takes no unstamped order, even though candidates searches
  // from 0 in that case.
  if (!started || t < *started) return false;
  const auto ended = timeOf(period, w::endedAt);
  return !ended || t < *ended;
}

RecordList WorkPeriod::unpaidOrders(const RecordList& orders) {
  RecordList out;
  for (const Record& o : orders)
    if (countsAsInvoice(o) && store::paymentStatusOf(o) == QLatin1String("Unpaid")) out.push_back(o);
  return out;
}

double WorkPeriod::amount(const Record& record, std::string_view key) { return store::num(record, key); }

}  // namespace sales
