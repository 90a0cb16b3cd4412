#pragma once
// Queries by key over the document tables, answered in SQL so that a lookup,
// a page or a period's totals read only the rows (or the values) they need.
// The stored JSON text is never rewritten: an indexed key is kept beside it
// in a key column of its own, written with it (document_keys.h), and its
// index is built over that column.
//
// How a key's value is compared (the rule of the record readers):
//  - KeyForm::Value: a number, or a text that reads as a number (num()),
//    stands for that number, so 6291041500213, "6291041500213" and
//    " 6291041500213.0" are equal; any other text stands for itself, exactly;
//    null, true/false, lists and maps stand for nothing and match nothing.
//  - KeyForm::Folded: the value's text form (numbers in decimal) trimmed of
//    blanks and lower-cased (ASCII letters), for barcodes and names.
// A model lists the keys it looks up often, and each gets an index, made by
// a schema step (app/store/schema_steps.cpp) that calls its createIndexes():
//   static constexpr detail::IndexedKey indexes[] = {{"barcode", KeyForm::Folded}};
// A key not listed can be queried too, reading the whole table.

#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Database;
}

namespace store {

template <class T>
struct StoreResult;

enum class KeyForm { Value, Folded };

// One condition on a key: equal to `value` by the key's form, or, for a
// range, a number from `from` to `to`, both included.
struct Filter {
  std::string key;
  Record value;
  std::optional<double> from, to;
  static Filter equals(std::string key, Record value) { return {std::move(key), std::move(value), {}, {}}; }
  static Filter range(std::string key, double from, double to) { return {std::move(key), nullptr, from, to}; }
};
using Filters = std::vector<Filter>;

// Where the next page starts: the ordering key's value (as compared, see
// above) and the id of the last row of the page before.
struct PageCursor {
  Record value;
  QString id;
};
struct Page {
  RecordList rows;
  std::optional<PageCursor> next;  // none when the page was the last
};

struct GroupTotal {
  Record group;  // the group key's value as compared; null for rows without it
  double total = 0;
  std::int64_t count = 0;
};

// A compare-and-set: the stored document is read, shown to `rule` and, as
// the rule decides, left, merged over or removed, all in one transaction, so
// no other writer's change between the test and the write is lost. The rule
// runs inside the write transaction: it only looks at the document (no
// wait, no store call).
struct ConditionalChange {
  enum Kind { Leave, Merge, Remove } kind = Leave;
  Record keys;  // Merge: the keys merged over the stored document
  static ConditionalChange leave() { return {}; }
  static ConditionalChange merge(Record keys) { return {Merge, std::move(keys)}; }
  static ConditionalChange remove() { return {Remove, nullptr}; }
};
struct ConditionalOutcome {
  enum Kind { Missing, Left, Merged, Removed } kind = Missing;
  Record document;  // as read (Left, Removed) or as written (Merged)
};
using ConditionalRule = std::function<ConditionalChange(const Record& stored)>;

namespace detail {

struct TableSlot;

struct IndexedKey {
  const char* key;
  KeyForm form = KeyForm::Value;
  // A key most rows do not hold: its index keeps only the rows whose key
  // column is not null, so a write of any other row costs it nothing. A
  // query for a value is served by it; one for the rows without the key
  // is not.
  bool sparse = false;
};

// The SQL expression that the key's comparisons (and its index) are made on.
std::string keyExpression(const TableSlot& slot, std::string_view key);
// The key's value read as num() reads it: a number, a numeric text's number,
// else 0.
std::string numberExpression(std::string_view key);
// The same rule over the key of another JSON value than a row's `data`:
// `json` is an SQL expression (json_each's `value` over a list of
// documents), so that an element of a stored list reads as a row does.
std::string numberExpression(std::string_view key, const std::string& json);

// Makes the model's document table when it is missing, its key columns
// (createKeyColumns) and each index the model lists that is not made yet:
// for a schema step. Only reads the JSON text; the documents stay as they
// are.
bool createIndexes(SQLite::Database& db, const TableSlot& slot);

StoreResult<RecordList> findBy(TableSlot& slot, std::string_view key, const Record& value);
StoreResult<RecordList> findRange(TableSlot& slot, std::string_view key, double from, double to);
StoreResult<Page> page(TableSlot& slot, std::string_view orderBy, bool descending, int limit, int offset,
                       const std::optional<PageCursor>& after, const Filters& filters);
StoreResult<RecordList> selectKeys(TableSlot& slot, const std::vector<std::string>& keys,
                                   const Filters& filters);
// selectKeys one row at a time; answers the number of rows visited.
StoreResult<std::int64_t> eachSelectedKeys(TableSlot& slot, const std::vector<std::string>& keys,
                                           const std::function<void(Record&&)>& visit,
                                           const Filters& filters);
StoreResult<std::optional<double>> maxOf(TableSlot& slot, std::string_view key);
StoreResult<std::vector<std::string>> foldedValues(TableSlot& slot, std::string_view key,
                                                   const std::string& from, const std::string& to);
StoreResult<std::vector<GroupTotal>> sumBy(TableSlot& slot, std::string_view key,
                                           const std::optional<std::string>& groupBy, const Filters& filters);
StoreResult<std::int64_t> count(TableSlot& slot, const Filters& filters);
// The rows for which the SQL condition `condition` over the `data` column
// holds, failures raised: for a model whose own rule is not one value.
std::int64_t countWhere(TableSlot& slot, const std::string& condition);
StoreResult<std::optional<Record>> patch(TableSlot& slot, const QString& id, const Record& keys);

// The compare-and-set of DocumentModel::patchIf (above).
StoreResult<ConditionalOutcome> patchIf(TableSlot& slot, const QString& id, const ConditionalRule& rule);

// The patch without the failure convention, for a model that builds on it:
// the stored document with `keys` merged over it, written back in one
// transaction; no value when no row has the id. Throws on failure.
std::optional<Record> patchRow(TableSlot& slot, const QString& id, const Record& keys);

// For the models with a table of their own shape (Quotation): one statement
// with text arguments, failures raised.
void execute(TableSlot& slot, const std::string& sql, const std::vector<std::string>& args);
// The (id, data) rows a statement selects, failures raised.
std::vector<std::pair<std::string, std::string>> selectRows(TableSlot& slot, const std::string& sql);

// The SQL text the queries above run, and SQLite's plan for a statement:
// for checking that a query is served by its index.
struct QueryText {
  std::string findBy, findRange, page, keysetPage, sum, maxOf, foldedValues;
};
QueryText queryText(const TableSlot& slot, std::string_view key);
std::string queryPlan(TableSlot& slot, const std::string& sql);

}  // namespace detail

}  // namespace store
