#pragma once
// The document family: one class of static operations per kind of record,
// each over a table (id TEXT PRIMARY KEY, data TEXT) of the store's file:
// reads on the read-only connections, writes on the writer (database.h).
// The model classes live in the headers beside this one.
//
// Failure convention: an operation catches every error, writes one line
// "SQLite <Class> <Op> Error: <text>" to the log and returns its empty result
// (no value, empty list, false). The *Checked forms return the same value in
// a StoreResult that also says whether the operation failed, so a caller that
// must not act on a failed read can tell it from an empty one.
//
// Operations are synchronous and thread-safe; a page that reads a large table
// runs the read off the UI thread.

#include <app/store/database.h>
#include <app/store/document_keys.h>
#include <app/store/document_query.h>
#include <app/store/record.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace store {

template <class T>
struct StoreResult {
  StoreResult() = default;
  StoreResult(T v) : value(std::move(v)) {}  // a successful result
  T value{};
  bool failed = false;
  QString error;                                  // set when failed: the logged error text
  StorageProblem problem = StorageProblem::None;  // set when failed: its kind, for plain words
  bool ok() const { return !failed; }
};

// The 62 characters random ids and names are drawn from, in this order.
inline constexpr const char* kRandomCharacters =
    "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890";
inline constexpr int kRandomIdLength = 8;

// `length` characters drawn uniformly from kRandomCharacters by one
// process-wide, non-cryptographic generator; "" for a length of 0 or less.
QString getRandomString(int length);

// JSON text of a document, keys in the document's order. Throws on a value
// that JSON cannot carry (a non-finite number, invalid UTF-8).
std::string encodeDocument(const Record& doc);
// A stored data text as a document; throws unless it is a JSON object.
Record decodeDocument(const std::string& text);

namespace detail {

// Per-table state of a model class: the table statement runs once for each
// opened connection.
struct TableSlot {
  const char* table;
  const char* className;
  std::atomic<std::uint64_t> preparedGeneration{0};
  std::span<const IndexedKey> indexes = {};
  // The columns beside the indexed keys' that the model fills from its
  // documents (document_keys.h).
  std::span<const DerivedKey> derivedKeys = {};
  // The table statement of a model with a table of its own shape; null for
  // the document table (id, data).
  const char* createSql = nullptr;
  // Whether an INSERT into the table runs a trigger before the row's own
  // checks (document_keys.cpp writeText says why that matters).
  bool triggersBeforeInsert = false;
  // Moved by every add, update, patch and remove through the family
  // (Database::noteWrite), on whichever thread writes.
  std::atomic<std::uint64_t> writes{0};
};

// The table's write count as a cache compares it: the writes through the
// family plus the generation of the open file, so a file opened afresh (a
// restore, another databases folder) reads as changed too.
std::uint64_t writeCount(const TableSlot& slot);

template <class D>
constexpr std::span<const IndexedKey> indexesOf() {
  if constexpr (requires { D::indexes; })
    return D::indexes;
  else
    return {};
}
template <class D>
constexpr std::span<const DerivedKey> derivedKeysOf() {
  if constexpr (requires { D::derivedKeys; })
    return D::derivedKeys;
  else
    return {};
}
template <class D>
constexpr bool triggersBeforeInsertOf() {
  if constexpr (requires { D::triggersBeforeInsert; })
    return D::triggersBeforeInsert;
  else
    return false;
}
template <class D>
constexpr const char* createSqlOf() {
  if constexpr (requires { D::createSql; })
    return D::createSql;
  else
    return nullptr;
}

// Opens the file when needed and makes the table through
// the writer, once for each opened generation of connections, so a read of a
// table nobody wrote yet finds it empty. Throws when the file cannot be opened.
void ensureTable(TableSlot& slot);
void logFailure(const char* className, const char* op, const QString& error);

StoreResult<std::optional<Record>> get(TableSlot& slot, const QString& id);
StoreResult<RecordList> getAll(TableSlot& slot);
// The rows read by Database::readBeforeWriting; nothing when it read none.
// Throws when the file is refused or the rows cannot be read.
std::optional<RecordList> getAllBeforeWriting(const TableSlot& slot);
// Writes the row with INSERT OR REPLACE, its key columns with it; the id
// must already be chosen.
void replaceRow(TableSlot& slot, const QString& id, const Record& doc);
StoreResult<bool> update(TableSlot& slot, const Record& doc);
StoreResult<bool> remove(TableSlot& slot, const QString& id);
// Writes a new row; a stored row with the id is never replaced: the write
// fails instead.
void insertNewRow(TableSlot& slot, const QString& id, const Record& doc);
// The ids from `from` (included) to `to` (excluded), in id order, read
// from the primary key alone: no document is decoded.
std::vector<QString> idsInRange(TableSlot& slot, const QString& from, const QString& to);
// Decodes (id, data) rows in order, on the global thread pool for a large
// table;
// throws naming the first row that is not a stored document.
RecordList decodeRows(const std::vector<std::pair<std::string, std::string>>& rows);

// Chooses the id of a document: its `id` in text form when it has one, else
// a fresh random id (redrawn while `exists` finds it), written into `doc`.
template <class Exists>
QString chooseId(Record& doc, Exists exists) {
  const Record* current = find(doc, "id");
  if (current && !current->is_null()) {
    // An id given as "" would be a row nothing can name again.
    if (textOf(*current).empty()) throw std::invalid_argument("document has no id");
    return toQString(textOf(*current));
  }
  QString id;
  do {
    id = getRandomString(kRandomIdLength);
  } while (exists(id));
  doc["id"] = id.toStdString();
  return id;
}

}  // namespace detail

// The shared family. D names its table and class:
//   struct Customer : DocumentModel<Customer> {
//     static constexpr const char* table = "customers";
//     static constexpr const char* className = "Customer";
//   };
template <class D>
class DocumentModel {
 public:
  // Opens the file and makes this class's table when not yet done. Throws
  // when the file cannot be opened.
  static void ensureTable() { detail::ensureTable(slot()); }
  // The table, its key columns and the indexes this class lists, for a
  // schema step; answers whether key columns were added and filled from
  // the stored documents (createKeyColumns).
  static bool createIndexes(SQLite::Database& db) { return detail::createIndexes(db, slot()); }
  // For a schema step: every row's key columns computed again from its
  // document.
  static void fillKeyColumns(SQLite::Database& db) { detail::fillKeyColumns(db, slot()); }
  // For a schema step: the key triggers made again in their current form;
  // and, to know a file's triggers, them in a given form (document_keys.h).
  static void remakeKeyTriggers(SQLite::Database& db) { detail::remakeKeyTriggers(db, slot()); }
  static void createKeyTriggers(SQLite::Database& db, detail::KeyTriggerForm form) {
    detail::createKeyTriggers(db, slot(), form);
  }

  // A number that moves with every add, update, patch and remove of this
  // table (and with a fresh open of the file). A cache reads it before it
  // reads the rows and reloads when it has moved since; SQLite's data_version
  // cannot serve, as it moves for any table and not on the writing connection.
  static std::uint64_t writeCount() { return detail::writeCount(slot()); }

  // Stores the document under its id, or under a new random id that is also
  // written into `doc`; a stored row with the same id is replaced.
  static StoreResult<std::optional<QString>> addChecked(Record& doc) {
    try {
      ensureTable();
      const QString id = detail::chooseId(
          doc, [](const QString& candidate) { return D::getChecked(candidate).value.has_value(); });
      detail::replaceRow(slot(), id, doc);
      return {id};
    } catch (const std::exception& e) {
      return fail<std::optional<QString>>("Add", e);
    }
  }
  static std::optional<QString> add(Record& doc) { return D::addChecked(doc).value; }
  static std::optional<QString> add(Record&& doc) { return D::addChecked(doc).value; }

  // Stores the document as a new row, under its id or a new random one; a
  // stored row with the same id stays as it is and the add fails.
  static StoreResult<std::optional<QString>> insertNewChecked(Record& doc) {
    try {
      ensureTable();
      const QString id = detail::chooseId(
          doc, [](const QString& candidate) { return D::getChecked(candidate).value.has_value(); });
      detail::insertNewRow(slot(), id, doc);
      return {id};
    } catch (const std::exception& e) {
      return fail<std::optional<QString>>("Add", e);
    }
  }

  // The ids from `from` (included) to `to` (excluded), in id order, from the
  // primary key alone: a numbering that reads the ids of one prefix
  // ("EXP-" to "EXP.") decodes no document.
  static StoreResult<std::vector<QString>> idsInRangeChecked(const QString& from, const QString& to) {
    try {
      ensureTable();
      return {detail::idsInRange(slot(), from, to)};
    } catch (const std::exception& e) {
      return fail<std::vector<QString>>("Ids", e);
    }
  }

  static StoreResult<std::optional<Record>> getChecked(const QString& id) { return detail::get(slot(), id); }
  static std::optional<Record> get(const QString& id) { return D::getChecked(id).value; }

  static StoreResult<RecordList> getAllChecked() { return detail::getAll(slot()); }
  static RecordList getAll() { return D::getAllChecked().value; }
  // The program's first read of a table it knows is there, on the
  // connection that checked the file, before the writer is made (see
  // Database::readBeforeWriting); nothing when the writer must come first.
  static std::optional<RecordList> getAllBeforeWriting() { return detail::getAllBeforeWriting(slot()); }

  static StoreResult<bool> updateChecked(const Record& doc) { return detail::update(slot(), doc); }
  static bool update(const Record& doc) { return D::updateChecked(doc).value; }

  static StoreResult<bool> removeChecked(const QString& id) { return detail::remove(slot(), id); }
  static bool remove(const QString& id) { return D::removeChecked(id).value; }

  // For a rule that writes this table itself on the writer `db` (inside its
  // own transaction): the row's document and its key columns in one
  // statement. insertRow fails on a stored row of the id unless `replace`;
  // updateRow answers the number of rows changed. Failures are raised.
  static void insertRow(SQLite::Database& db, const QString& id, const Record& doc, bool replace = false) {
    detail::insertRow(db, slot(), id.toStdString(), encodeDocument(doc), doc, replace);
  }
  static int updateRow(SQLite::Database& db, const QString& id, const Record& doc) {
    return detail::updateRow(db, slot(), id.toStdString(), encodeDocument(doc), doc);
  }
  // The statements those run, and the binding of a document's key columns
  // to one of them: for a bench or a test that prepares its own.
  static detail::WriteText writeText() { return detail::writeText(slot()); }
  static void bindKeys(SQLite::Statement& q, const Record& doc) { detail::bindKeys(q, slot(), doc); }
  static bool bindWriterKeys(SQLite::Statement& q, const Record& doc) {
    return detail::bindWriterKeys(q, slot(), doc);
  }

  // Queries by key (document_query.h): the rows whose `key` equals `value`,
  // in table order.
  static StoreResult<RecordList> findByChecked(std::string_view key, const Record& value) {
    return detail::findBy(slot(), key, value);
  }
  static RecordList findBy(std::string_view key, const Record& value) {
    return findByChecked(key, value).value;
  }
  // Rows whose `key` is a number from `from` to `to` (both included),
  // ordered by it.
  static StoreResult<RecordList> findRangeChecked(std::string_view key, double from, double to) {
    return detail::findRange(slot(), key, from, to);
  }
  static RecordList findRange(std::string_view key, double from, double to) {
    return findRangeChecked(key, from, to).value;
  }
  // One page of the rows that hold `orderBy` and pass the filters, ordered
  // by it (then by id), skipping `offset` rows, or starting after `after`
  // (the `next` of the page before), which costs the same on every page.
  // Only the page is decoded.
  static StoreResult<Page> pageChecked(std::string_view orderBy, bool descending, int limit, int offset = 0,
                                       const Filters& filters = {}) {
    return detail::page(slot(), orderBy, descending, limit, offset, std::nullopt, filters);
  }
  static StoreResult<Page> pageAfterChecked(std::string_view orderBy, bool descending, int limit,
                                            const std::optional<PageCursor>& after,
                                            const Filters& filters = {}) {
    return detail::page(slot(), orderBy, descending, limit, 0, after, filters);
  }
  static Page page(std::string_view orderBy, bool descending, int limit, int offset = 0,
                   const Filters& filters = {}) {
    return pageChecked(orderBy, descending, limit, offset, filters).value;
  }
  // Only the given keys of each row that passes the filters (a key the row
  // does not hold is left out of its map); nothing else is decoded.
  static StoreResult<RecordList> selectKeysChecked(const std::vector<std::string>& keys,
                                                   const Filters& filters = {}) {
    return detail::selectKeys(slot(), keys, filters);
  }
  static RecordList selectKeys(const std::vector<std::string>& keys, const Filters& filters = {}) {
    return selectKeysChecked(keys, filters).value;
  }
  // selectKeys one row at a time, in table order: `visit` gets each row's
  // map as it is read, so a whole table's maps are never held at once. A
  // failure of `visit` ends the read and is reported as the store's.
  // Answers the number of rows visited.
  static StoreResult<std::int64_t> eachSelectedKeysChecked(const std::vector<std::string>& keys,
                                                           const std::function<void(Record&&)>& visit,
                                                           const Filters& filters = {}) {
    return detail::eachSelectedKeys(slot(), keys, visit, filters);
  }
  // The largest number under `key`; none when no row holds one.
  static StoreResult<std::optional<double>> maxOfChecked(std::string_view key) {
    return detail::maxOf(slot(), key);
  }
  static std::optional<double> maxOf(std::string_view key) { return maxOfChecked(key).value; }
  // The distinct folded values of a folded key from `from` to `to` (texts,
  // both included), in text order, found through the key's index: only the
  // values are read out, no document is decoded.
  static StoreResult<std::vector<std::string>> foldedValuesChecked(std::string_view key,
                                                                   const std::string& from,
                                                                   const std::string& to) {
    return detail::foldedValues(slot(), key, from, to);
  }
  // Totals of `key` as num() reads it, over the rows that pass the filters,
  // per value of `groupBy` when given (else one total), computed in SQL.
  static StoreResult<std::vector<GroupTotal>> sumByChecked(std::string_view key,
                                                           const std::optional<std::string>& groupBy = {},
                                                           const Filters& filters = {}) {
    return detail::sumBy(slot(), key, groupBy, filters);
  }
  static std::vector<GroupTotal> sumBy(std::string_view key, const std::optional<std::string>& groupBy = {},
                                       const Filters& filters = {}) {
    return sumByChecked(key, groupBy, filters).value;
  }
  static double sum(std::string_view key, const Filters& filters = {}) {
    const auto all = sumByChecked(key, std::nullopt, filters);
    return all.value.empty() ? 0 : all.value.front().total;
  }
  static StoreResult<std::int64_t> countChecked(const Filters& filters = {}) {
    return detail::count(slot(), filters);
  }
  static std::int64_t count(const Filters& filters = {}) { return countChecked(filters).value; }
  // Merges `keys` over the stored document of `id` (other keys keep their
  // stored values) in one transaction and answers the document as now
  // stored. A missing row is not created: no value, and the log says so.
  static StoreResult<std::optional<Record>> patchChecked(const QString& id, const Record& keys) {
    return detail::patch(slot(), id, keys);
  }
  static std::optional<Record> patch(const QString& id, const Record& keys) {
    return patchChecked(id, keys).value;
  }
  // The compare-and-set form (document_query.h): the rule sees the stored
  // document and decides, in the same transaction, whether it is written.
  static StoreResult<ConditionalOutcome> patchIf(const QString& id, const ConditionalRule& rule) {
    return detail::patchIf(slot(), id, rule);
  }

  // The SQL of the queries over `key` and SQLite's plan for a statement, to
  // check that a query is served by its index.
  static detail::QueryText queryText(std::string_view key) { return detail::queryText(slot(), key); }
  static std::string queryPlan(const std::string& sql) { return detail::queryPlan(slot(), sql); }

 protected:
  static detail::TableSlot& slot() {
    static detail::TableSlot s{.table = D::table,
                               .className = D::className,
                               .indexes = detail::indexesOf<D>(),
                               .derivedKeys = detail::derivedKeysOf<D>(),
                               .createSql = detail::createSqlOf<D>(),
                               .triggersBeforeInsert = detail::triggersBeforeInsertOf<D>()};
    return s;
  }
  template <class T>
  static StoreResult<T> fail(const char* op, const std::exception& e) {
    StoreResult<T> r;
    r.failed = true;
    r.error = QString::fromUtf8(e.what());
    r.problem = problemOf(e);
    detail::logFailure(D::className, op, r.error);
    return r;
  }
};

#define ORBAY_DOCUMENT_TABLE(cls, tableName)      \
  static constexpr const char* table = tableName; \
  static constexpr const char* className = #cls;  \
  friend class DocumentModel<cls>

// For the classes that offer only part of the family: the operations that
// all of them except Production keep.
#define ORBAY_DOCUMENT_ADD_AND_READ \
  using DocumentModel::ensureTable; \
  using DocumentModel::add;         \
  using DocumentModel::addChecked;  \
  using DocumentModel::get;         \
  using DocumentModel::getChecked;  \
  using DocumentModel::getAll;      \
  using DocumentModel::getAllChecked

}  // namespace store
