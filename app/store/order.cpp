#include <app/store/order.h>

#include <QDebug>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace store {

namespace {

// The right side of "key = ?" and its argument: a number for a number or a
// numeric text (the key's form compares them so), a text for any other
// text; none for a value no stored one can equal.
struct Equal {
  enum { None, Number, Text } kind = None;
  double number = 0;
  std::string text;
};

Equal equalFor(const Record& value) {
  Equal e;
  if (const auto n = numberOf(value)) {
    e.kind = Equal::Number;
    e.number = *n;
  } else if (value.is_string()) {
    e.kind = Equal::Text;
    e.text = value.get<std::string>();
  }
  return e;
}

void bindEqual(SQLite::Statement& q, int at, const Equal& e) {
  if (e.kind == Equal::Number)
    q.bind(at, e.number);
  else if (e.kind == Equal::Text)
    q.bind(at, e.text);
  else
    q.bind(at);  // NULL: "= NULL" matches no row
}

void checkKeyName(std::string_view key) {
  bool ok = !key.empty() && !(key.front() >= '0' && key.front() <= '9');
  for (char c : key)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  if (!ok) throw std::invalid_argument("not a key that can be read: " + std::string(key));
}

// The selected columns: the whole document, or one JSON text per key.
std::string columnsOf(const std::vector<std::string>& keys) {
  if (keys.empty()) return "id, data";
  std::string out = "id";
  for (const std::string& k : keys) {
    checkKeyName(k);
    out += ", data -> '$." + k + "'";
  }
  return out;
}

RecordList readSelected(SQLite::Statement& q, const std::vector<std::string>& keys) {
  if (keys.empty()) {
    std::vector<std::pair<std::string, std::string>> rows;
    while (q.executeStep()) {
      if (q.getColumn(1).isNull())
        throw std::runtime_error("row " + q.getColumn(0).getString() + ": the stored data is missing");
      rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
    }
    return detail::decodeRows(rows);
  }
  RecordList out;
  while (q.executeStep()) {
    Record row = Record::object();
    for (size_t i = 0; i < keys.size(); ++i) {
      const SQLite::Column c = q.getColumn(int(i) + 1);
      if (!c.isNull()) row[keys[i]] = Record::parse(c.getString());
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

bool isEInvoiceKey(std::string_view key) { return key.starts_with(order_fields::eInvoicePrefix); }

QString paymentStatusOf(const Record& order) {
  return isNullOrMissing(order, order_fields::paymentStatus) ? QStringLiteral("Unpaid")
                                                             : text(order, order_fields::paymentStatus);
}

QString saleWaiterName(const QString& heldName) {
  return heldName.trimmed().isEmpty() ? QStringLiteral("Admin") : heldName;
}

StoreResult<std::optional<Record>> Order::saveEInvoiceStateChecked(const QString& id, const Record& keys) {
  try {
    if (id.isEmpty()) throw std::invalid_argument("document has no id");
    if (!keys.is_object()) throw std::invalid_argument("the e-invoicing state is not a map");
    for (auto it = keys.begin(); it != keys.end(); ++it)
      if (!isEInvoiceKey(it.key()))
        throw std::invalid_argument("not an e-invoicing key: " + it.key() + "; nothing was written");
    ensureTable();
    auto doc = Database::write([&](SQLite::Database& db) -> std::optional<Record> {
      // Read and write in one transaction: a change to the other keys made
      // meanwhile (a payment, a cancellation) is kept.
      Transaction tx;
      CachedStatement read(db, "SELECT data FROM orders WHERE id = ?");
      read->bind(1, id.toStdString());
      if (!read->executeStep()) return std::nullopt;
      if (read->getColumn(0).isNull()) throw std::runtime_error("the stored data is missing");
      Record stored = decodeDocument(read->getColumn(0).getString());
      for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it.value().is_null())
          stored.erase(it.key());
        else
          stored[it.key()] = it.value();
      }
      updateRow(db, id, stored);
      tx.commit();
      return stored;
    });
    if (!doc) detail::logFailure(className, "SaveEInvoiceState", "no document with id " + id);
    return {std::move(doc)};
  } catch (const std::exception& e) {
    return fail<std::optional<Record>>("SaveEInvoiceState", e);
  }
}

namespace detail {

// 1 for an order the e-invoicing queue may have to send, else NULL: a
// zatcaQueueStatus of "pending" or "sending", or none at all with a
// zatcaStatus ending "_failed".
KeyValue orderQueueCandidateKey(const Record& doc) {
  const Record* queue = find(doc, "zatcaQueueStatus");
  if (queue && queue->is_string()) {
    const std::string& s = queue->get_ref<const std::string&>();
    if (cutShortBySql(s)) return KeyValue::fromSql();
    return s == "pending" || s == "sending" ? KeyValue::ofInteger(1) : KeyValue{};
  }
  if (queue && !queue->is_null()) return {};
  const Record* status = find(doc, "zatcaStatus");
  if (!status || !status->is_string()) return {};
  const std::string& s = status->get_ref<const std::string&>();
  if (cutShortBySql(s)) return KeyValue::fromSql();
  return s.ends_with("_failed") ? KeyValue::ofInteger(1) : KeyValue{};
}

std::string orderQueueCandidateSql(const std::string& data) {
  const std::string queueType = "json_type(" + data + ",'$.zatcaQueueStatus')";
  const std::string queue = "json_extract(" + data + ",'$.zatcaQueueStatus')";
  return "(CASE WHEN " + queueType + " = 'text' THEN CASE WHEN " + queue + " = 'pending' OR " + queue +
         " = 'sending' THEN 1 END WHEN coalesce(" + queueType + ",'null') = 'null' AND json_type(" + data +
         ",'$.zatcaStatus') = 'text' AND substr(json_extract(" + data +
         ",'$.zatcaStatus'),-7) = '_failed' THEN 1 END)";
}

}  // namespace detail

std::string Order::eInvoiceQueueSql() {
  return "SELECT id, data FROM orders WHERE key_einvoice_queue = 1 ORDER BY rowid";
}

// Only the candidates are in the index: the settled orders, most of the
// table, cost a write nothing there.
void Order::createEInvoiceQueueIndex(SQLite::Database& db) {
  createIndexes(db);
  db.exec(
      "CREATE INDEX IF NOT EXISTS orders_einvoice_queue ON orders (key_einvoice_queue) WHERE "
      "key_einvoice_queue IS NOT NULL");
}

RecordList Order::eInvoiceQueueCandidates() {
  const std::string sql = eInvoiceQueueSql();
  ensureTable();
  return Database::read([&](SQLite::Database& db) {
    CachedStatement q(db, sql);
    return readSelected(*q, {});
  });
}

std::string Order::findByOrMissingSql(std::string_view key) {
  const std::string e = detail::keyExpression(slot(), key);
  return "SELECT id, data FROM orders WHERE " + e + " = ? OR " + e + " IS NULL ORDER BY rowid";
}

std::string Order::findByOrMissingInRangeSql(std::string_view key, std::string_view rangeKey) {
  const std::string e = detail::keyExpression(slot(), key);
  const std::string r = detail::keyExpression(slot(), rangeKey);
  // The second term goes by the time span (the unary plus keeps SQLite from
  // reading it by the first key's index): it bounds the rows by the
  // period, while "no stamp" may hold every order older than the stamps.
  return "SELECT id, data FROM orders WHERE " + e + " = ? OR (" + r + " BETWEEN ? AND ? AND +" + e +
         " IS NULL) ORDER BY rowid";
}

RecordList Order::findByOrMissing(std::string_view key, const Record& value) {
  const std::string sql = findByOrMissingSql(key);
  const Equal eq = equalFor(value);
  ensureTable();
  return Database::read([&](SQLite::Database& db) {
    CachedStatement q(db, sql);
    bindEqual(*q, 1, eq);
    return readSelected(*q, {});
  });
}

RecordList Order::findByOrMissingInRange(std::string_view key, const Record& value, std::string_view rangeKey,
                                         double from, double to, const std::vector<std::string>& keys) {
  std::string sql = findByOrMissingInRangeSql(key, rangeKey);
  sql.replace(sql.find("id, data"), 8, columnsOf(keys));
  const Equal eq = equalFor(value);
  ensureTable();
  return Database::read([&](SQLite::Database& db) {
    CachedStatement q(db, sql);
    bindEqual(*q, 1, eq);
    q->bind(2, from);
    q->bind(3, to);
    return readSelected(*q, keys);
  });
}

}  // namespace store
