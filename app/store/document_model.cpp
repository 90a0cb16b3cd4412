/*
 * Stores JSON documents as rows of SQLite tables and reads them back, with a table's state held in
 * the TableSlot passed in. Writes encode the document first, make sure the table exists, then run
 * on the writer connection. Reads copy the row texts out of the connection and decode them
 * afterwards, on several threads for a large table. get, getAll, update and remove turn exceptions
 * into a failed StoreResult and a log line, while the other row functions let them through to
 * their caller.
 */
#include <app/store/document_model.h>

#include <app/core/json_parse.h>

#include <QDebug>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

namespace store {

namespace {

// Guards the generator that rnd() returns, which is shared by all threads and is not itself
// thread-safe. Hold it for every draw.
std::mutex& rndMutex() {
  static std::mutex m;
  return m;
}

// `_rnd`: created on first draw, seeded from the system, not cryptographic.
std::mt19937& rnd() {
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}

// Walks the whole value, nested lists and maps included, because dump() would write a NaN or an
// infinity as null without an error and the number would be lost.
void checkEncodable(const Record& v) {
  if (v.is_number_float() && !std::isfinite(v.get<double>()))
    throw std::invalid_argument(
        "Converting object to an encodable object failed: a number that is not finite");
  if (v.is_structured())
    for (const auto& child : v) checkEncodable(child);
}

// Rows at or above this count are decoded on several threads.
constexpr size_t kParallelDecodeRows = 2000;

}  // namespace

namespace detail {

// Result i belongs to rows[i] whichever thread decodes it. A range stops at its first bad row and
// keeps the error as text, and the caller's thread throws it once the decoding has ended.
RecordList decodeRows(const std::vector<std::pair<std::string, std::string>>& rows) {
  RecordList out(rows.size());
  auto decodeRange = [&](size_t from, size_t to, std::string& error) {
    for (size_t i = from; i < to && error.empty(); ++i) {
      try {
        out[i] = decodeDocument(rows[i].second);
      } catch (const std::exception& e) {
        error = "row " + rows[i].first + ": " + e.what();
      }
    }
  };
  if (rows.size() < kParallelDecodeRows) {
    std::string error;
    decodeRange(0, rows.size(), error);
    if (!error.empty()) throw std::runtime_error(error);
    return out;
  }
  // Chunks on the global pool; the calling thread takes part, so a caller
  // that is itself a pool thread cannot starve it.
  const size_t chunks = size_t(std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, 8)) * 2;
  // Rounded up so that the chunks cover every row. With 8 threads there are 16 chunks: 2001 rows
  // give (2001 + 15) / 16 = 126 rows a chunk, and the last part takes the remaining 111.
  const size_t chunk = (rows.size() + chunks - 1) / chunks;
  struct Part {
    size_t from, to;
    std::string error;
  };
  std::vector<Part> parts;
  for (size_t from = 0; from < rows.size(); from += chunk)
    parts.push_back({from, std::min(rows.size(), from + chunk), {}});
  // No lock is needed: each part writes its own elements of `out` and its own error, and `out` is
  // already at full size. The call blocks until all parts are done, so the captured references
  // stay valid.
  QtConcurrent::blockingMap(parts, [&](Part& p) { decodeRange(p.from, p.to, p.error); });
  // Parts are in row order and each stopped at its first bad row, so the first error found here
  // names the earliest bad row of the table, whichever thread finished first.
  for (const auto& p : parts)
    if (!p.error.empty()) throw std::runtime_error(p.error);
  return out;
}

}  // namespace detail

namespace {

// Leaves `value` default-constructed, which is the empty result that the unchecked forms hand on.
template <class T>
StoreResult<T> failed(const char* cls, const char* op, const std::exception& e) {
  StoreResult<T> r;
  r.failed = true;
  r.error = QString::fromUtf8(e.what());
  r.problem = problemOf(e);
  detail::logFailure(cls, op, r.error);
  return r;
}

}  // namespace

QString getRandomString(int length) {
  if (length <= 0) return {};
  static constexpr std::string_view chars = kRandomCharacters;
  static_assert(chars.size() == 62);
  // Both bounds are included, so the draw gives 0 to 61, an index into the 62 characters.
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

Record decodeDocument(const std::string& text) {
  Record doc = core::parseJson<Record>(text);
  if (!doc.is_object()) throw std::runtime_error("the stored data is not a JSON object");
  return doc;
}

namespace detail {

void logFailure(const char* className, const char* op, const QString& error) {
  qWarning().noquote()
      << QStringLiteral("SQLite %1 %2 Error: %3").arg(QLatin1String(className), QLatin1String(op), error);
}

std::uint64_t writeCount(const TableSlot& slot) { return slot.writes.load() + Database::generation(); }

void ensureTable(TableSlot& slot) {
  const std::uint64_t gen = Database::open();
  // A reopened file has another generation, so the table statement runs again for it. Two threads
  // may both get past this test; IF NOT EXISTS makes the second default statement do nothing.
  if (slot.preparedGeneration.load() == gen) return;
  Database::write([&](SQLite::Database& db) {
    db.exec(slot.createSql ? std::string(slot.createSql)
                           : std::string("CREATE TABLE IF NOT EXISTS ") + slot.table +
                                 " (id TEXT PRIMARY KEY, data TEXT)");
    // Inside a transaction the table may still be rolled back with it: only
    // a table made outside one counts as made for good.
    if (sqlite3_get_autocommit(db.getHandle())) slot.preparedGeneration = gen;
  });
}

StoreResult<std::optional<Record>> get(TableSlot& slot, const QString& id) {
  try {
    ensureTable(slot);
    const std::optional<std::string> data = Database::read([&](SQLite::Database& db) {
      std::optional<std::string> found;
      CachedStatement q(db, std::string("SELECT data FROM ") + slot.table + " WHERE id = ?");
      q->bind(1, id.toStdString());
      if (q->executeStep()) {
        // A row whose data is NULL is a failure, kept apart from a row that does not exist, which
        // gives no value without failing.
        if (q->getColumn(0).isNull()) throw std::runtime_error("the stored data is missing");
        found = q->getColumn(0).getString();
      }
      return found;
    });
    if (!data) return {};
    // The inner try only adds the row's id to the message; the outer one logs it and builds the
    // failed result.
    try {
      return {decodeDocument(*data)};
    } catch (const std::exception& e) {
      throw std::runtime_error("row " + id.toStdString() + ": " + e.what());
    }
  } catch (const std::exception& e) {
    return failed<std::optional<Record>>(slot.className, "Get", e);
  }
}

namespace {

std::vector<std::pair<std::string, std::string>> allRows(SQLite::Database& db, const TableSlot& slot) {
  std::vector<std::pair<std::string, std::string>> rows;
  SQLite::Statement q(db, std::string("SELECT id, data FROM ") + slot.table);
  while (q.executeStep()) {
    if (q.getColumn(1).isNull())
      throw std::runtime_error("row " + q.getColumn(0).getString() + ": the stored data is missing");
    rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
  }
  return rows;
}

}  // namespace

StoreResult<RecordList> getAll(TableSlot& slot) {
  try {
    ensureTable(slot);
    const auto rows = Database::read([&](SQLite::Database& db) { return allRows(db, slot); });
    // Decoding holds no connection: other readers go on meanwhile.
    return {detail::decodeRows(rows)};
  } catch (const std::exception& e) {
    return failed<RecordList>(slot.className, "GetAll", e);
  }
}

// Does not call ensureTable, which may need the writer, so the table must already exist. An empty
// table gives an empty list, and nullopt means that the read did not take place.
std::optional<RecordList> getAllBeforeWriting(const TableSlot& slot) {
  std::vector<std::pair<std::string, std::string>> rows;
  if (!Database::readBeforeWriting([&](SQLite::Database& db) { rows = allRows(db, slot); }))
    return std::nullopt;
  return detail::decodeRows(rows);
}

void replaceRow(TableSlot& slot, const QString& id, const Record& doc) {
  // Encoded before the database is touched, so a document that cannot be encoded throws without
  // opening the file or occupying the writer.
  const std::string data = encodeDocument(doc);
  ensureTable(slot);
  Database::write([&](SQLite::Database& db) { insertRow(db, slot, id.toStdString(), data, doc, true); });
}

void insertNewRow(TableSlot& slot, const QString& id, const Record& doc) {
  const std::string data = encodeDocument(doc);
  ensureTable(slot);
  Database::write([&](SQLite::Database& db) { insertRow(db, slot, id.toStdString(), data, doc, false); });
}

std::vector<QString> idsInRange(TableSlot& slot, const QString& from, const QString& to) {
  return Database::read([&](SQLite::Database& db) {
    std::vector<QString> ids;
    // The upper bound is left out, so a prefix is read by raising its last character: "EXP-" to
    // "EXP." takes in "EXP-12", as '.' directly follows '-'.
    CachedStatement q(
        db, std::string("SELECT id FROM ") + slot.table + " WHERE id >= ?1 AND id < ?2 ORDER BY id");
    q->bind(1, from.toStdString());
    q->bind(2, to.toStdString());
    while (q->executeStep()) ids.push_back(QString::fromStdString(q->getColumn(0).getString()));
    return ids;
  });
}

StoreResult<bool> update(TableSlot& slot, const Record& doc) {
  try {
    const Record* idValue = find(doc, "id");
    const std::string id = idValue ? textOf(*idValue) : std::string();
    if (id.empty()) throw std::invalid_argument("document has no id");
    const std::string data = encodeDocument(doc);
    ensureTable(slot);
    // An id with no stored row gives false without `failed` set; update never creates the row.
    return {Database::write([&](SQLite::Database& db) { return updateRow(db, slot, id, data, doc) > 0; })};
  } catch (const std::exception& e) {
    return failed<bool>(slot.className, "Update", e);
  }
}

StoreResult<bool> remove(TableSlot& slot, const QString& id) {
  try {
    ensureTable(slot);
    return {Database::write([&](SQLite::Database& db) {
      CachedStatement q(db, std::string("DELETE FROM ") + slot.table + " WHERE id = ?");
      q->bind(1, id.toStdString());
      const bool changed = q->exec() > 0;
      // Counted only when a row was deleted, so removing an unknown id does not make caches
      // reload.
      if (changed) Database::noteWrite(slot.writes);
      return changed;
    })};
  } catch (const std::exception& e) {
    return failed<bool>(slot.className, "Delete", e);
  }
}

}  // namespace detail

}  // namespace store
