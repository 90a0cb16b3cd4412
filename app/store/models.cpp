/*
 * Stores records as JSON text in SQLite tables and reads them back. The shared row functions work
 * on a table slot, whose table is made on first use of a connection, and most turn exceptions into
 * a logged, failed result. The product, purchase and waiter functions build on them with
 * filtering, serial search and merging, while quotations have a table of their own and let
 * exceptions reach the caller. Reads copy the rows out under the database lock and decode them
 * after it is released.
 */
#include <app/store/models.h>

#include <app/core/time_util.h>

#include <QDebug>

#include <sqlite3.h>

#include <cmath>
#include <mutex>
#include <random>
#include <thread>

namespace store {

namespace {

// The generator is shared by all threads and is not thread-safe itself, so each draw must happen
// under this mutex.
std::mutex& rndMutex() {
  static std::mutex m;
  return m;
}

// `_rnd`: created on first draw, seeded from the system, not cryptographic.
std::mt19937& rnd() {
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}

// Walks arrays and objects to the bottom. The JSON library would write NaN or infinity as null,
// which would lose the number silently, so it is refused here.
void checkEncodable(const Record& v) {
  if (v.is_number_float() && !std::isfinite(v.get<double>()))
    throw std::invalid_argument("Converting object to an encodable object failed: a number that is not finite");
  if (v.is_structured())
    for (const auto& child : v) checkEncodable(child);
}

// Rows at or above this count are decoded on several threads.
constexpr size_t kParallelDecodeRows = 2000;

// Results keep the order of the rows: the output is sized first and each worker writes only to its
// own index range, so no lock is needed.
RecordList decodeRows(const std::vector<std::pair<std::string, std::string>>& rows) {
  RecordList out(rows.size());
  auto decodeRange = [&](size_t from, size_t to, std::string& error) {
    for (size_t i = from; i < to && error.empty(); ++i) {
      try {
        out[i] = decodeDocument(rows[i].second);
      } catch (const std::exception& e) {
        // An exception leaving a thread would end the program, so it is kept as text; the range
        // stops at its first bad row.
        error = "row " + rows[i].first + ": " + e.what();
      }
    }
  };
  unsigned workers = 1;
  // hardware_concurrency may return 0 when it cannot tell, hence the lower bound of 1.
  if (rows.size() >= kParallelDecodeRows)
    workers = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
  std::vector<std::string> errors(workers);
  if (workers == 1) {
    decodeRange(0, rows.size(), errors[0]);
  } else {
    std::vector<std::thread> threads;
    // Rounded up so that no row is left over: 2001 rows on 8 workers give chunks of 251, and the
    // last worker takes the 244 rows from 1757 on.
    const size_t chunk = (rows.size() + workers - 1) / workers;
    for (unsigned w = 0; w < workers; ++w) {
      const size_t from = std::min(rows.size(), w * chunk), to = std::min(rows.size(), from + chunk);
      threads.emplace_back(decodeRange, from, to, std::ref(errors[w]));
    }
    for (auto& t : threads) t.join();
  }
  // Thrown only after all threads have been joined. Ranges are in row order, so the first error
  // found belongs to the earliest bad row.
  for (const auto& e : errors)
    if (!e.empty()) throw std::runtime_error(e);
  return out;
}

template <class T>
StoreResult<T> failed(const char* cls, const char* op, const std::exception& e) {
  StoreResult<T> r;
  r.failed = true;
  r.error = QString::fromUtf8(e.what());
  detail::logFailure(cls, op, r.error);
  return r;
}

}  // namespace

// Both ends of the distribution are inclusive, so pick gives 0 to 61. The lock is held for the
// whole string, not taken for each character.
QString getRandomString(int length) {
  if (length <= 0) return {};
  static constexpr std::string_view chars = kRandomCharacters;
  static_assert(chars.size() == 62);
  std::uniform_int_distribution<int> pick(0, int(chars.size()) - 1);
  QString out;
  out.reserve(length);
  std::lock_guard g(rndMutex());
  for (int i = 0; i < length; ++i) out += QLatin1Char(chars[size_t(pick(rnd()))]);
  return out;
}

std::string encodeDocument(const Record& doc) {
  checkEncodable(doc);
  return doc.dump();  // strict: invalid UTF-8 throws
}

// Valid JSON such as [1] or 5 parses but is refused, because callers look fields up by key.
Record decodeDocument(const std::string& text) {
  Record doc = Record::parse(text);
  if (!doc.is_object()) throw std::runtime_error("the stored data is not a JSON object");
  return doc;
}

namespace detail {

// All three values go in with one arg() call, so a "%1" inside the error text is not taken for a
// place marker.
void logFailure(const char* className, const char* op, const QString& error) {
  qWarning().noquote() << QStringLiteral("SQLite %1 %2 Error: %3")
                              .arg(QLatin1String(className), QLatin1String(op), error);
}

// Makes the table once per connection generation, so a reopened connection gets it again. The lock
// taken here ends on return, so callers hold their own around the use of the connection; it must
// therefore allow the same thread to take it twice.
SQLite::Database& database(TableSlot& slot) {
  Database::Lock l = Database::lock();
  SQLite::Database& db = Database::connection();
  const auto gen = Database::generation();
  if (slot.preparedGeneration != gen) {
    db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + slot.table +
            " (id TEXT PRIMARY KEY, data TEXT)");
    // Inside a transaction the table may still be rolled back with it: only
    // a table made outside one counts as made for good.
    if (sqlite3_get_autocommit(db.getHandle())) slot.preparedGeneration = gen;
  }
  return db;
}

// A missing row gives a result without a value, which is not a failure. A row whose data is NULL,
// or is not a JSON object, is one.
StoreResult<std::optional<Record>> get(TableSlot& slot, const QString& id) {
  try {
    std::optional<std::string> data;
    {
      Database::Lock l = Database::lock();
      database(slot);
      CachedStatement q(std::string("SELECT data FROM ") + slot.table + " WHERE id = ?");
      q->bind(1, id.toStdString());
      if (q->executeStep()) {
        if (q->getColumn(0).isNull()) throw std::runtime_error("the stored data is missing");
        data = q->getColumn(0).getString();
      }
    }
    if (!data) return {};
    return {decodeDocument(*data)};
  } catch (const std::exception& e) {
    return failed<std::optional<Record>>(slot.className, "Get", e);
  }
}

// One unreadable row fails the whole call, and the error names its id, so a caller does not take a
// partial list for the full one.
StoreResult<RecordList> getAll(TableSlot& slot) {
  try {
    std::vector<std::pair<std::string, std::string>> rows;
    {
      Database::Lock l = Database::lock();
      // Declared after the lock, so the statement is destroyed before the lock is released.
      SQLite::Statement q(database(slot), std::string("SELECT id, data FROM ") + slot.table);
      while (q.executeStep()) {
        if (q.getColumn(1).isNull())
          throw std::runtime_error("row " + q.getColumn(0).getString() + ": the stored data is missing");
        rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
      }
    }
    // Decoding needs no lock: other callers go on meanwhile.
    return {decodeRows(rows)};
  } catch (const std::exception& e) {
    return failed<RecordList>(slot.className, "GetAll", e);
  }
}

// Lets exceptions out, so callers need their own try. The document is encoded first: one that
// cannot be stored fails before the lock is taken or the old row is touched.
void replaceRow(TableSlot& slot, const QString& id, const Record& doc) {
  const std::string data = encodeDocument(doc);
  Database::Lock l = Database::lock();
  database(slot);
  CachedStatement q(std::string("INSERT OR REPLACE INTO ") + slot.table + " (id, data) VALUES (?, ?)");
  q->bind(1, id.toStdString());
  q->bind(2, data);
  q->exec();
}

// Replaces the whole stored text without merging. An id that matches no row gives false rather
// than a failure, and a missing id is looked up as empty text.
StoreResult<bool> update(TableSlot& slot, const Record& doc) {
  try {
    const Record* idValue = find(doc, "id");
    const std::string id = idValue ? textOf(*idValue) : std::string();
    const std::string data = encodeDocument(doc);
    Database::Lock l = Database::lock();
    database(slot);
    CachedStatement q(std::string("UPDATE ") + slot.table + " SET data = ? WHERE id = ?");
    q->bind(1, data);
    q->bind(2, id);
    return {q->exec() > 0};
  } catch (const std::exception& e) {
    return failed<bool>(slot.className, "Update", e);
  }
}

StoreResult<bool> remove(TableSlot& slot, const QString& id) {
  try {
    Database::Lock l = Database::lock();
    database(slot);
    CachedStatement q(std::string("DELETE FROM ") + slot.table + " WHERE id = ?");
    q->bind(1, id.toStdString());
    // exec returns the number of rows deleted, so an unknown id gives false without an error.
    return {q->exec() > 0};
  } catch (const std::exception& e) {
    return failed<bool>(slot.className, "Delete", e);
  }
}

}  // namespace detail

// ---- Invstock

Record Invstock::makeRow(const QString& itemId, const QString& itemName, double addQty,
                         double minusQty, const QString& narration, const QString& date) {
  Record row = Record::object();
  row["itemId"] = itemId.toStdString();
  row["itemName"] = (itemName.isEmpty() ? QStringLiteral("Unknown Item") : itemName).toStdString();
  row["addQty"] = addQty;
  row["minusQty"] = minusQty;
  row["narration"] = narration.toStdString();
  row["date"] = date.toStdString();
  return row;
}

QString Invstock::saleNarration(const QString& billNo) {
  return "Sale / Order Placed (Bill No: " + billNo + ")";
}
QString Invstock::saleUpdatedNarration(const QString& billNo) {
  return "Order Updated (Bill No: " + billNo + ")";
}
QString Invstock::saleDeletedNarration(const QString& billNo) {
  return "Order Deleted (Bill No: " + (billNo.isEmpty() ? QStringLiteral("Unknown") : billNo) + ")";
}
// An increase without a reason reads "Manual Stock Increase: Inventory Management".
QString Invstock::manualNarration(bool increase, const QString& reason) {
  return QStringLiteral("Manual Stock ") + (increase ? "Increase" : "Decrease") + ": " +
         (reason.isEmpty() ? QStringLiteral("Inventory Management") : reason);
}
QString Invstock::purchaseNarration(const QString& billNo) { return "Purchase Bill No: " + billNo; }
QString Invstock::purchaseDeletedNarration(const QString& purchaseId) {
  return "Purchase Bill Deleted (Bill No: " + purchaseId + ")";
}

// ---- Printer

StoreResult<bool> Printer::clearChecked() {
  try {
    Database::Lock l = Database::lock();
    // Going through database() makes the table when it is missing, so clearing before the first
    // printer was saved does not fail.
    database().exec("DELETE FROM printers");
    return {true};
  } catch (const std::exception& e) {
    return fail<bool>("Clear", e);
  }
}

// ---- Product

StoreResult<RecordList> Product::getAllChecked(const std::optional<QString>& category,
                                               const std::optional<QString>& productAs) {
  // Both fields live inside the JSON, so all products are read and then filtered in memory. An
  // unset filter lets everything through, and with both set a product must match both.
  StoreResult<RecordList> all = getAllChecked();
  if (all.failed || (!category && !productAs)) return all;
  // A field that is missing or not a string never matches, not even a filter of empty text.
  auto equals = [](const Record& doc, const char* key, const QString& wanted) {
    const Record* v = find(doc, key);
    return v && v->is_string() && v->get_ref<const std::string&>() == wanted.toStdString();
  };
  RecordList kept;
  for (Record& doc : all.value) {
    if (category && !equals(doc, "category", *category)) continue;
    if (productAs && !equals(doc, "as", *productAs)) continue;
    kept.push_back(std::move(doc));
  }
  all.value = std::move(kept);
  return all;
}

// ---- Purchase

StoreResult<std::int64_t> Purchase::getMaxSerialChecked() {
  // Returns the highest serial among ids such as "PUR-12-a-b", here 12, and 0 when no id
  // qualifies. Every purchase is decoded for it, so the cost grows with the table.
  StoreResult<RecordList> all = getAllChecked();
  StoreResult<std::int64_t> out;
  if (all.failed) {
    out.failed = true;
    out.error = all.error;
    return out;
  }
  std::int64_t best = 0;
  for (const Record& doc : all.value) {
    const Record* id = find(doc, "id");
    if (!id || !id->is_string()) continue;
    const QString text = QString::fromStdString(id->get<std::string>());
    if (!text.startsWith("PUR-")) continue;
    const QStringList parts = text.split('-');
    // An id with fewer than four parts, such as "PUR-12", is passed over.
    if (parts.size() < 4) continue;
    bool ok = false;
    // ok turns false for text that is no number or exceeds 64 bits, and that id is then ignored.
    const qint64 serial = parts[1].toLongLong(&ok);
    if (ok) best = std::max<std::int64_t>(best, serial);
  }
  out.value = best;
  return out;
}

// ---- Waiter

StoreResult<std::optional<QString>> Waiter::addChecked(Record& doc) {
  // The defaults are written into the caller's document as well, so after the call it holds the
  // stored fields. A null counts as missing.
  try {
    database();
    // The function passed in tells chooseId whether a record is already stored under a candidate
    // id.
    const QString id = detail::chooseId(doc, [](const QString& c) { return getChecked(c).value.has_value(); });
    if (isNullOrMissing(doc, "isLoggedIn")) doc["isLoggedIn"] = false;
    if (isNullOrMissing(doc, "deviceId")) doc["deviceId"] = "";
    if (isNullOrMissing(doc, "sessionToken")) doc["sessionToken"] = "";
    detail::replaceRow(slot(), id, doc);
    return {id};
  } catch (const std::exception& e) {
    return fail<std::optional<QString>>("Add", e);
  }
}

// Merges top-level keys over the stored record: with name "A" and deviceId "x" stored, a document
// carrying only the id and name "B" changes the name and keeps the deviceId. A nested value is
// replaced whole. When nothing is stored under the id, the document is stored as it is.
StoreResult<bool> Waiter::updateChecked(const Record& doc) {
  try {
    const Record* idValue = find(doc, "id");
    const QString id = idValue ? toQString(textOf(*idValue)) : QString();
    if (id.isEmpty()) throw std::invalid_argument("the document has no id");
    // Called before the transaction begins, because a table made inside one is not marked as
    // prepared.
    database();
    // One transaction, so a merge made meanwhile by another thread is not lost.
    Transaction tx;
    const StoreResult<std::optional<Record>> stored = getChecked(id);
    // A failed read must not pass for a missing record, or the partial document would replace the
    // stored one and drop its other fields.
    if (stored.failed) throw std::runtime_error(stored.error.toStdString());
    Record merged = stored.value ? *stored.value : doc;
    if (stored.value)
      for (auto it = doc.begin(); it != doc.end(); ++it) merged[it.key()] = it.value();
    detail::replaceRow(slot(), id, merged);
    tx.commit();
    return {true};
  } catch (const std::exception& e) {
    return fail<bool>("Update", e);
  }
}

// ---- Quotation

SQLite::Database& Quotation::_db() {
  // No slot remembers this table, so the CREATE runs on each call and does nothing once the table
  // exists.
  Database::Lock l = Database::lock();
  SQLite::Database& db = Database::connection();
  db.exec(
      "CREATE TABLE IF NOT EXISTS retail_quotations ("
      "id TEXT PRIMARY KEY, created_at TEXT NOT NULL, data TEXT NOT NULL)");
  return db;
}

// Works on a copy, so the caller learns a generated id from the return value only. Saving under an
// existing id replaces that quotation, and the status becomes "Completed" whatever the document
// said.
QString Quotation::save(const Record& doc) {
  const QString id = isNullOrMissing(doc, "id") ? "Q-" + QString::number(core::nowMicros()) : text(doc, "id");
  // The same value goes into the JSON and into the created_at column, so the order of the list
  // agrees with what the records show.
  const QString createdAt = isNullOrMissing(doc, "createdAt") ? core::isoLocalNow() : text(doc, "createdAt");
  // Anything but an object is replaced by an empty one, leaving just the id, the time and the
  // status.
  Record copy = doc.is_object() ? doc : Record::object();
  copy["id"] = id.toStdString();
  copy["createdAt"] = createdAt.toStdString();
  copy["status"] = "Completed";
  const std::string data = encodeDocument(copy);
  Database::Lock l = Database::lock();
  SQLite::Statement q(_db(), "INSERT OR REPLACE INTO retail_quotations (id, created_at, data) VALUES (?, ?, ?)");
  q.bind(1, id.toStdString());
  q.bind(2, createdAt.toStdString());
  q.bind(3, data);
  q.exec();
  return id;
}

// created_at is sorted as text, so newest first holds as long as all times share one sortable
// format.
RecordList Quotation::getAll() {
  std::vector<std::pair<std::string, std::string>> rows;
  {
    Database::Lock l = Database::lock();
    SQLite::Statement q(_db(), "SELECT id, data FROM retail_quotations ORDER BY created_at DESC");
    while (q.executeStep()) rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
  }
  return decodeRows(rows);
}

// An unknown id deletes nothing, and the caller is not told.
void Quotation::remove(const QString& id) {
  Database::Lock l = Database::lock();
  SQLite::Statement q(_db(), "DELETE FROM retail_quotations WHERE id = ?");
  q.bind(1, id.toStdString());
  q.exec();
}

// ---- Order fields

QString paymentStatusOf(const Record& order) {
  return isNullOrMissing(order, order_fields::paymentStatus) ? QStringLiteral("Unpaid")
                                                             : text(order, order_fields::paymentStatus);
}

// Trimming serves the test only: a name of nothing but blanks becomes "Admin", while any other is
// returned with its blanks intact.
QString saleWaiterName(const QString& heldName) {
  return heldName.trimmed().isEmpty() ? QStringLiteral("Admin") : heldName;
}

// ---- Cart

Record& Cart::cart() {
  // One object for the whole process, handed out by reference, so a change made by one caller is
  // seen by the others and lasts until it is changed again.
  static Record c = Record::object();
  return c;
}

}  // namespace store
