#include <app/store/party_models.h>

#include <QDebug>

#include <SQLiteCpp/SQLiteCpp.h>

namespace store {

std::optional<std::int64_t> receiptNumberOf(const QString& ref) {
  QString head = ref.section(QLatin1Char('|'), 0, 0);
  head.remove(QStringLiteral("RCPT-"));
  bool ok = false;
  const qlonglong n = head.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

namespace detail {

KeyValue customerReceiptNumberKey(const Record& doc) {
  const Record* list = find(doc, "transactions");
  if (!list || !list->is_array()) return {};
  std::int64_t largest = 0;
  for (const Record& entry : *list) {
    if (!entry.is_object()) continue;
    const Record* voucher = find(entry, "voucher");
    if (!voucher || !voucher->is_string()) continue;
    const std::string& kind = voucher->get_ref<const std::string&>();
    // SQLite reads such a text cut short at its NUL: its rule decides.
    if (cutShortBySql(kind)) return KeyValue::fromSql();
    if (kind != "Receipt") continue;
    const Record* ref = find(entry, "ref");
    if (!ref || !ref->is_string()) continue;
    const std::string& text = ref->get_ref<const std::string&>();
    if (cutShortBySql(text)) return KeyValue::fromSql();
    if (text.rfind("RCPT-", 0) != 0) continue;
    if (const auto n = receiptNumberOf(QString::fromStdString(text)); n && *n > largest) largest = *n;
  }
  return largest > 0 ? KeyValue::ofInteger(largest) : KeyValue{};
}

std::string customerReceiptNumberSql(const std::string& data) {
  // receiptNumberOf in SQL: the head before the first "|", "RCPT-" removed,
  // trimmed of what QString::trimmed() takes (ASCII blanks, U+0085, and
  // Unicode's space, line and paragraph separators), an optional "+", then
  // only digits within the 64-bit range; only numbers of 1 or more count.
  const std::string blanks =
      "char(9,10,11,12,13,32,133,160,5760,8192,8193,8194,8195,8196,8197,8198,8199,8200,8201,8202,8232,8233,"
      "8239,8287,12288)";
  const std::string digits = "ltrim(d,'0')";
  return "(SELECT max(n) FROM (SELECT CAST(d AS INTEGER) AS n FROM (SELECT CASE WHEN substr(s,1,1)='+' THEN "
         "substr(s,2) ELSE s END AS d FROM (SELECT trim(replace(CASE WHEN instr(r,'|')>0 THEN "
         "substr(r,1,instr(r,'|')-1) ELSE r END,'RCPT-','')," +
         blanks + ") AS s FROM (SELECT e.value->>'$.ref' AS r FROM json_each(CASE WHEN json_valid(" + data +
         ") THEN " + data +
         " ELSE '[]' END,'$.transactions') AS e WHERE typeof(e.key)='integer' AND e.type='object' AND "
         "e.value->>'$.voucher'='Receipt') WHERE substr(r,1,5)='RCPT-')) WHERE d<>'' AND d NOT GLOB "
         "'*[^0-9]*' AND (length(" +
         digits + ")<19 OR (length(" + digits + ")=19 AND " + digits +
         "<='9223372036854775807'))) WHERE n>=1)";
}

}  // namespace detail

std::string Customer::largestReceiptNumberSql() {
  return std::string("SELECT max(") + kReceiptNumberColumn + ") FROM " + table;
}

std::int64_t Customer::largestReceiptNumber(SQLite::Database& db) {
  SQLite::Statement q(db, largestReceiptNumberSql());
  if (!q.executeStep() || q.getColumn(0).isNull()) return 0;
  return q.getColumn(0).getInt64();
}

void Customer::createReceiptNumberIndex(SQLite::Database& db) {
  db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + table + " (id TEXT PRIMARY KEY, data TEXT)");
  // The column is added here rather than by createIndexes(), whose fill
  // reads every document in C++ and stops at one that is no JSON; the SQL
  // rule passes over such a text, so every row's number is computed by the
  // table's trigger, which a restored file's rows need as much as old ones.
  bool present = false;
  {
    SQLite::Statement q(db, std::string("SELECT 1 FROM pragma_table_xinfo('") + table + "') WHERE name = ?1");
    q.bind(1, kReceiptNumberColumn);
    present = q.executeStep();
  }
  if (!present) db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + kReceiptNumberColumn);
  createIndexes(db);
  db.exec(std::string("UPDATE ") + table + " SET " + detail::kKeysDue + " = 1");
  db.exec(std::string("CREATE INDEX IF NOT EXISTS idx_customers_receipt_number ON ") + table + " (" +
          kReceiptNumberColumn + ")");
}

StoreResult<std::int64_t> Purchase::getMaxSerialChecked() {
  StoreResult<RecordList> all = getAllChecked();
  StoreResult<std::int64_t> out;
  if (all.failed) {
    out.failed = true;
    out.error = all.error;
    out.problem = all.problem;
    return out;
  }
  std::int64_t best = 0;
  for (const Record& doc : all.value) {
    const Record* id = find(doc, "id");
    if (!id || !id->is_string()) continue;
    const QString text = QString::fromStdString(id->get<std::string>());
    if (!text.startsWith("PUR-")) continue;
    const QStringList parts = text.split('-');
    if (parts.size() < 4) continue;
    bool ok = false;
    const qint64 serial = parts[1].toLongLong(&ok);
    if (ok) best = std::max<std::int64_t>(best, serial);
  }
  out.value = best;
  return out;
}

}  // namespace store
