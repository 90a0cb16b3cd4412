/*
 * Turns key names, filters and cursors into SQL over tables that hold an id and a JSON document
 * text per row, runs it, and gives the rows back as records. A key name is checked and becomes
 * either an indexed column or a JSON expression; filters become a WHERE text plus its arguments in
 * order. The query functions build their SQL first, call prepare, then step the statement inside a
 * reader or writer callback. Functions returning a StoreResult turn exceptions into a logged
 * failure, while patchRow, countWhere, queryPlan, execute and selectRows let them through to the
 * caller. Reads of a few keys take shown columns when there are some for all of them, and
 * otherwise scan the document text without decoding it whole.
 */
#include <app/store/document_model.h>
#include <app/store/picked_members.h>

#include <app/core/json_parse.h>
#include <app/store/json_members.h>

#include <QDebug>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

namespace store::detail {

namespace {

// Every statement of this file runs through these two: reads on a pooled
// read-only connection, writes on the one writer.
template <class F>
decltype(auto) withReader(F&& f) {
  return Database::read(std::forward<F>(f));
}
template <class F>
decltype(auto) withWriter(F&& f) {
  return Database::write(std::forward<F>(f));
}

// Meant for a catch block: the exception becomes a result with its message and problem kind,
// logged under the table's class name and the operation.
template <class T>
StoreResult<T> failed(const TableSlot& slot, const char* op, const std::exception& e) {
  StoreResult<T> r;
  r.failed = true;
  r.error = QString::fromUtf8(e.what());
  r.problem = problemOf(e);
  logFailure(slot.className, op, r.error);
  return r;
}

// Accepts ASCII letters, digits and underscores with no digit in front: "total_2" passes, while
// "2nd", "a.b" and an empty key throw. The empty test comes first because front() needs at least
// one character.
void checkKey(std::string_view key) {
  // Keys go into the JSON path literally: only plain names.
  bool ok = !key.empty() && !(key.front() >= '0' && key.front() <= '9');
  for (char c : key)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  if (!ok) throw std::invalid_argument("not a key that can be queried: " + std::string(key));
}

// The SQL quotes are part of the result: total gives '$.total'. The check must come first, since a
// quote in the key would end the SQL literal and a dot would reach into a nested object.
std::string path(std::string_view key) {
  checkKey(key);
  return "'$." + std::string(key) + "'";
}
// Both expressions are needed to tell values apart: for a missing key json_type is SQL NULL, for a
// JSON null it is the text 'null', and json_extract gives SQL NULL for both.
std::string typeOf(std::string_view key) { return "json_type(data," + path(key) + ")"; }
std::string valueOf(std::string_view key) { return "json_extract(data," + path(key) + ")"; }

// A key without an index counts as Value, the same form keyExpression uses when it falls back to
// the JSON text.
KeyForm formOf(const TableSlot& slot, std::string_view key) {
  for (const IndexedKey& k : slot.indexes)
    if (key == k.key) return k.form;
  return KeyForm::Value;
}

const IndexedKey* indexedKey(const TableSlot& slot, std::string_view key) {
  for (const IndexedKey& k : slot.indexes)
    if (key == k.key) return &k;
  return nullptr;
}

// A value to compare with a key expression: a number, a text, or nothing
// (null) when it can match no stored value.
struct Bound {
  // None is the default and is bound as SQL NULL. A comparison "= NULL" is never true, so such a
  // filter matches no row.
  enum { None, Number, Text } kind = None;
  double number = 0;
  std::string text;
};

// Picks the kind of argument that fits the key's form. A folded key is compared as text, even for
// a number. Otherwise whatever numberOf can read, be it a number or a text, is bound as a number
// and other texts as they are. Booleans, nulls, arrays and objects give None.
Bound boundFor(KeyForm form, const Record& value) {
  Bound b;
  if (!value.is_number() && !value.is_string()) return b;
  if (form == KeyForm::Folded) {
    b.kind = Bound::Text;
    b.text = textOf(value);
    return b;
  }
  if (const auto n = numberOf(value)) {
    b.kind = Bound::Number;
    b.number = *n;
  } else {
    b.kind = Bound::Text;
    b.text = value.get<std::string>();
  }
  return b;
}

// Parameter numbers start at 1 in SQLite. The last branch binds NULL explicitly, which is what
// Bound::None relies on.
void bind(SQLite::Statement& q, int i, const Bound& b) {
  if (b.kind == Bound::Number)
    q.bind(i, b.number);
  else if (b.kind == Bound::Text)
    q.bind(i, b.text);
  else
    q.bind(i);
}

// The right side of "key = ?" for the key's form.
std::string placeholder(KeyForm form) {
  // For a folded key the argument is trimmed and lowercased by SQLite itself, so callers may bind
  // it raw: " Ab " is compared as "ab". This has to stay in step with how the folded column is
  // filled, or equal values stop matching.
  return form == KeyForm::Folded ? std::string("lower(trim(?,char(32,9,10,13,12,11)))") : "?";
}

// The WHERE text of the filters and their arguments in order.
struct Where {
  // Either empty or starting with " WHERE ", so it can follow a table name directly and take a
  // further " AND " when it is not empty.
  std::string sql;
  // One entry for each ? in sql, in the same order. Parameters that a caller adds after this text
  // must be bound after these.
  std::vector<Bound> args;
};

// Joins the filters with AND. An equality on a and a range on b from 10 give "a = ? AND b BETWEEN
// ? AND ?", with the value, 10 and the largest double as arguments. A filter that has from or to
// is a range, and its value is then ignored.
Where where(const TableSlot& slot, const Filters& filters) {
  Where w;
  for (const Filter& f : filters) {
    w.sql += w.sql.empty() ? " WHERE " : " AND ";
    const KeyForm form = formOf(slot, f.key);
    if (f.from || f.to) {
      // Range bounds are bound as numbers, while a folded key holds lowercased text, so the two
      // cannot be compared usefully.
      if (form == KeyForm::Folded) throw std::invalid_argument("a range on a folded key: " + f.key);
      w.sql += keyExpression(slot, f.key) + " BETWEEN ? AND ?";
      w.args.push_back({Bound::Number, f.from.value_or(-std::numeric_limits<double>::max()), {}});
      // An open end becomes the largest finite double. SQLite sorts every text after every number,
      // so text values fall outside the range even when no upper bound was given.
      w.args.push_back({Bound::Number, f.to.value_or(std::numeric_limits<double>::max()), {}});
    } else {
      w.sql += keyExpression(slot, f.key) + " = " + placeholder(form);
      w.args.push_back(boundFor(form, f.value));
    }
  }
  return w;
}

// Runs before a connection is taken for the query: a read-only connection could not create a
// table.
void prepare(TableSlot& slot) { ensureTable(slot); }

// Expects the id in column 0 and the document text in column 1. One row without data fails the
// whole read instead of being left out silently.
std::vector<std::pair<std::string, std::string>> readRows(SQLite::Statement& q) {
  std::vector<std::pair<std::string, std::string>> rows;
  while (q.executeStep()) {
    if (q.getColumn(1).isNull())
      throw std::runtime_error("row " + q.getColumn(0).getString() + ": the stored data is missing");
    rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
  }
  return rows;
}

// The chosen top-level members of a stored document, read from its text in
// one pass without decoding the rest: a list read wants a few keys of
// documents whose bulk (a bill's lines) it never shows, and SQLite's
// json_extract parses the whole text into nodes before it looks a key up.
// Only the picked values are decoded (through core::parseJson where they
// are not plain texts, numbers or literals, so the depth limit holds for
// them); the rest is skipped by its brackets and quotes. The first member
// of a name counts, as json_extract takes it; a text that is not an object
// has none of the keys.
using json::detail::malformedJson;
using json::detail::plainNumber;
using json::detail::skipSpace;
using json::detail::stringEnd;
using json::detail::valueEnd;

// Decodes one value whose text has no space around it and is not empty, since front() is read at
// once. Plain strings, literals and numbers take a short way; whatever does not fit it exactly
// drops to parseJson at the end.
Record pickedValue(std::string_view v) {
  const char first = v.front();
  if (first == '"') {
    if (v.find('\\') == std::string_view::npos) {
      const std::string_view inner = v.substr(1, v.size() - 2);
      // JSON allows no raw control characters in a string, so a text with one is left to the
      // parser. The cast matters where char is signed: bytes of UTF-8 letters would be negative
      // and look like control characters.
      if (std::none_of(inner.begin(), inner.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return std::string(inner);
    }
  } else if (v == "true") {
    return true;
  } else if (v == "false") {
    return false;
  } else if (v == "null") {
    return nullptr;
  } else if (const std::optional<bool> whole = plainNumber(v)) {
    // A number is taken only if from_chars used every character and it fits. 9223372036854775808
    // is one too large for int64, so it is not returned here but goes on to parseJson.
    const char* end = v.data() + v.size();
    if (*whole) {
      std::int64_t n = 0;
      const auto r = std::from_chars(v.data(), end, n);
      if (r.ec == std::errc() && r.ptr == end) return n;
    } else {
      double d = 0;
      const auto r = std::from_chars(v.data(), end, d);
      if (r.ec == std::errc() && r.ptr == end && std::isfinite(d)) return d;
    }
  }
  return core::parseJson<Record>(v);
}

// The text of each of `keys` in the document `t`; empty for a key it does
// not hold (or for every key, when `t` is not a map).
std::vector<std::string_view> pickTexts(std::string_view t, const std::vector<std::string>& keys) {
  // Runs parallel to keys. A JSON value has at least one character, so an empty view can stand for
  // "not found". The views point into t and are good only as long as its text is.
  std::vector<std::string_view> found(keys.size());
  std::size_t i = skipSpace(t, 0);
  if (i >= t.size() || t[i] != '{') return found;
  i = skipSpace(t, i + 1);
  if (i < t.size() && t[i] == '}') return found;
  // At the top of each round i must stand on the quote that opens a member name. A comma followed
  // by the closing brace therefore ends in malformedJson, as does a text that breaks off.
  for (;;) {
    if (i >= t.size() || t[i] != '"') malformedJson();
    bool escaped = false;
    // nameEnd is one past the closing quote. For "ab" with its opening quote at 5 it is 9, so the
    // name starts at 6 and has 9 - 5 - 2 = 2 characters.
    const std::size_t nameEnd = stringEnd(t, i, escaped);
    std::string decoded;
    std::string_view name = t.substr(i + 1, nameEnd - i - 2);
    if (escaped) {
      decoded = core::parseJson<Record>(t.substr(i, nameEnd - i)).get<std::string>();
      name = decoded;
    }
    i = skipSpace(t, nameEnd);
    if (i >= t.size() || t[i] != ':') malformedJson();
    i = skipSpace(t, i + 1);
    const std::size_t end = valueEnd(t, i);
    // Only the first of equal keys is ever found: each found key is then a
    // member of its own.
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (keys[k] == name) {
        if (found[k].empty()) found[k] = t.substr(i, end - i);
        break;
      }
    i = skipSpace(t, end);
    if (i < t.size() && t[i] == ',') {
      i = skipSpace(t, i + 1);
      continue;
    }
    // The scan goes on to this brace even when all keys are found, so a missing comma or brace
    // further on still counts as malformed.
    if (i < t.size() && t[i] == '}') break;
    malformedJson();
  }
  return found;
}

// Members come out in the order of keys, and missing ones are left out. Keys b, c, a over
// {"a":1,"b":null} give {"b":null,"a":1}: a stored null stays, c does not appear.
Record pickKeys(std::string_view t, const std::vector<std::string>& keys) {
  Record row = Record::object();
  const std::vector<std::string_view> found = pickTexts(t, keys);
  // Appended in the keys' order without a look-up.
  auto& members = row.get_ref<Record::object_t&>();
  members.reserve(static_cast<std::size_t>(
      std::count_if(found.begin(), found.end(), [](std::string_view v) { return !v.empty(); })));
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (!found[k].empty()) members.emplace_back(keys[k], pickedValue(found[k]));
  return row;
}

// A column as a JSON value, given SQLite's json_type of it.
Record jsonOf(const SQLite::Column& type, const SQLite::Column& value) {
  // The type has to be asked for separately because json_extract returns true and false as 1 and
  // 0, and null just like a missing key.
  const std::string t = type.getString();
  if (t == "null") return nullptr;
  if (t == "true") return true;
  if (t == "false") return false;
  if (t == "integer") return value.getInt64();
  if (t == "real") return value.getDouble();
  if (t == "text") return value.getString();
  return core::parseJson<Record>(value.getString());  // array or object: its JSON text
}

// A compared value (a key expression's result) as a JSON value.
Record comparedValue(const SQLite::Column& c) {
  // Goes by SQLite's storage class alone, so the result is the value as it was compared, not
  // necessarily as the document has it. NULL becomes a JSON null.
  if (c.isInteger()) return c.getInt64();
  if (c.isFloat()) return c.getDouble();
  if (c.isText()) return c.getString();
  return nullptr;
}

// `filterSql` is the filters' WHERE text, or empty.
std::string pageSql(const TableSlot& slot, std::string_view orderBy, bool descending, bool after,
                    const std::string& filterSql) {
  // Rows without a value for the order key are left out: a comparison with NULL is never true, so
  // a page after a cursor could not reach them. Parameters are bound in this order: filters,
  // cursor value and id, limit, offset.
  const std::string e = keyExpression(slot, orderBy);
  const char* dir = descending ? " DESC" : "";
  std::string sql = "SELECT id, data, " + e + " FROM " + slot.table +
                    (filterSql.empty() ? " WHERE " : filterSql + " AND ") + e + " IS NOT NULL";
  // Continues behind the last row seen, with the id breaking ties. Descending after (5, "k") come
  // rows below 5 and rows with 5 whose id is below "k". This works only because id is sorted in
  // the same direction as the key.
  if (after) sql += std::string(" AND (") + e + ", id) " + (descending ? "<" : ">") + " (?, ?)";
  return sql + " ORDER BY " + e + dir + ", id" + dir + " LIMIT ? OFFSET ?";
}

std::string sumSql(const TableSlot& slot, std::string_view key, const std::optional<std::string>& groupBy,
                   const std::string& whereSql) {
  // The key is read once per row in the inner query (LIMIT keeps SQLite from
  // folding it into the outer one, which would parse the document again for
  // every use of the value).
  const std::string group = groupBy ? keyExpression(slot, *groupBy) : std::string("NULL");
  // TOTAL gives 0.0 where SUM would give NULL. Numeric texts are added as numbers and everything
  // else adds 0, yet COUNT(*) counts those rows too: 10, true and a missing key give a total of 10
  // and a count of 3.
  std::string sql = "SELECT g, TOTAL(CASE WHEN t IN ('integer','real') THEN v WHEN t='text' AND " +
                    numericText("v") + " THEN " + numberOfText("v") + " ELSE 0 END), COUNT(*) FROM (SELECT " +
                    group + " AS g, " + typeOf(key) + " AS t, " + valueOf(key) + " AS v FROM " + slot.table +
                    whereSql + " LIMIT -1)";
  if (groupBy) sql += " GROUP BY g ORDER BY g";
  return sql;
}

}  // namespace

// An indexed key is read from its own column, another one from the JSON text of each row. Filters,
// order and groups all come through here, so they see the same value for a key. Either way the
// name is checked.
std::string keyExpression(const TableSlot& slot, std::string_view key) {
  if (const IndexedKey* k = indexedKey(slot, key)) {
    checkKey(key);
    return keyColumn(*k);
  }
  return keyOver(KeyForm::Value, typeOf(key), valueOf(key));
}

std::string numberExpression(std::string_view key) { return numberExpression(key, "data"); }

// A SQL expression for the key's number, with 0 for a missing key or a value that is not numeric,
// so it can be added up without a NULL case. The json argument is SQL text and goes in unchanged.
std::string numberExpression(std::string_view key, const std::string& json) {
  const std::string type = "json_type(" + json + "," + path(key) + ")";
  const std::string value = "json_extract(" + json + "," + path(key) + ")";
  return "(CASE WHEN " + type + " IN ('integer','real') THEN " + value + " WHEN " + type + "='text' AND " +
         numericText(value) + " THEN " + numberOfText(value) + " ELSE 0 END)";
}

// The table must exist before its key columns can be made. A model with its own createSql replaces
// the plain table of id and data.
bool createIndexes(SQLite::Database& db, const TableSlot& slot) {
  db.exec(slot.createSql ? std::string(slot.createSql)
                         : std::string("CREATE TABLE IF NOT EXISTS ") + slot.table +
                               " (id TEXT PRIMARY KEY, data TEXT)");
  return createKeyColumns(db, slot);
}

// Builds the statements for one key without filters. findBy, findRange, maxOf and foldedValues run
// these texts; page and sumBy call pageSql and sumSql themselves because their text depends on
// filters, direction and cursor.
QueryText queryText(const TableSlot& slot, std::string_view key) {
  const std::string e = keyExpression(slot, key);
  const std::string from = std::string(" FROM ") + slot.table;
  QueryText t;
  t.findBy = "SELECT id, data" + from + " WHERE " + e + " = " + placeholder(formOf(slot, key));
  t.findRange = "SELECT id, data" + from + " WHERE " + e + " BETWEEN ? AND ? ORDER BY " + e + ", id";
  t.page = pageSql(slot, key, true, false, {});
  t.keysetPage = pageSql(slot, key, true, true, {});
  t.sum = sumSql(slot, key, std::nullopt, " WHERE " + e + " BETWEEN ? AND ?");
  // The bound is the largest finite double. Texts sort above all numbers, so without it a single
  // text value would come first in descending order and be taken for the maximum. It drops NULL as
  // well.
  t.maxOf =
      "SELECT " + e + from + " WHERE " + e + " <= 1.7976931348623157e308 ORDER BY " + e + " DESC LIMIT 1";
  // The bounds are plain parameters, not folded in SQL as in findBy, so a caller has to pass them
  // already trimmed and lowercased. Both ends are included.
  t.foldedValues = "SELECT DISTINCT " + e + from + " WHERE " + e + " BETWEEN ? AND ? ORDER BY " + e;
  return t;
}

// One line per step of the plan, taken from column 3, which holds SQLite's description of it.
// Parameters in the statement can stay unbound, as it is only explained and not run.
std::string queryPlan(TableSlot& slot, const std::string& sql) {
  prepare(slot);
  return withReader([&](SQLite::Database& db) {
    SQLite::Statement q(db, "EXPLAIN QUERY PLAN " + sql);
    std::string plan;
    while (q.executeStep()) plan += q.getColumn(3).getString() + "\n";
    return plan;
  });
}

StoreResult<RecordList> findBy(TableSlot& slot, std::string_view key, const Record& value) {
  try {
    const Bound b = boundFor(formOf(slot, key), value);
    const std::string sql = queryText(slot, key).findBy;
    // The SQL is built before this return on purpose of the key check: a bad key name still fails,
    // while a value that can match nothing gives an empty list without a query.
    if (b.kind == Bound::None) return {RecordList{}};
    prepare(slot);
    auto rows = withReader([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      bind(q, 1, b);
      return readRows(q);
    });
    return {decodeRows(rows)};
  } catch (const std::exception& e) {
    return failed<RecordList>(slot, "FindBy", e);
  }
}

// Both ends are included and rows come sorted by value, then id. A from above to gives an empty
// list, not an error.
StoreResult<RecordList> findRange(TableSlot& slot, std::string_view key, double from, double to) {
  try {
    if (formOf(slot, key) == KeyForm::Folded)
      throw std::invalid_argument("a range on a folded key: " + std::string(key));
    const std::string sql = queryText(slot, key).findRange;
    prepare(slot);
    auto rows = withReader([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      q.bind(1, from);
      q.bind(2, to);
      return readRows(q);
    });
    return {decodeRows(rows)};
  } catch (const std::exception& e) {
    return failed<RecordList>(slot, "FindRange", e);
  }
}

StoreResult<Page> page(TableSlot& slot, std::string_view orderBy, bool descending, int limit, int offset,
                       const std::optional<PageCursor>& after, const Filters& filters) {
  try {
    // SQLite takes a negative LIMIT as no limit at all, so it must be stopped here.
    if (limit < 0 || offset < 0) throw std::invalid_argument("a negative page size or offset");
    const Where w = where(slot, filters);
    const std::string sql = pageSql(slot, orderBy, descending, after.has_value(), w.sql);
    prepare(slot);
    // Overwritten with each row, so after the loop it holds the order value of the last one, which
    // the next cursor needs. It is filled inside the callback, while the statement's columns can
    // still be read.
    Record lastValue;
    auto rows = withReader([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      int i = 1;
      for (const Bound& b : w.args) bind(q, i++, b);
      if (after) {
        // The cursor value comes from comparedValue and is bound by its kind, number or text. A
        // number bound as text would sort after all numbers and shift the page.
        if (after->value.is_number())
          q.bind(i++, after->value.get<double>());
        else
          q.bind(i++, textOf(after->value));
        q.bind(i++, after->id.toStdString());
      }
      q.bind(i++, limit);
      q.bind(i++, offset);
      std::vector<std::pair<std::string, std::string>> out;
      while (q.executeStep()) {
        if (q.getColumn(1).isNull())
          throw std::runtime_error("row " + q.getColumn(0).getString() + ": the stored data is missing");
        out.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
        lastValue = comparedValue(q.getColumn(2));
      }
      return out;
    });
    Page p;
    // Only a full page gets a cursor. With 20 rows and a limit of 10 the second page is full too,
    // so it has one, and the third page comes back empty without one.
    if (int(rows.size()) == limit && limit > 0) p.next = PageCursor{lastValue, toQString(rows.back().first)};
    p.rows = decodeRows(rows);
    return {std::move(p)};
  } catch (const std::exception& e) {
    return failed<Page>(slot, "Page", e);
  }
}

Record pickMembers(std::string_view json, const std::vector<std::string>& keys) {
  return pickKeys(json, keys);
}

// One view per key, in the order of keys and pointing into json, so json must outlive the result.
// An empty view means the key is missing.
std::vector<std::string_view> pickMemberTexts(std::string_view json, const std::vector<std::string>& keys) {
  return pickTexts(json, keys);
}

// The text must not be empty: entries of pickMemberTexts that stand for missing keys have to be
// skipped first, as pickKeys does.
Record pickedMember(std::string_view text) { return pickedValue(text); }

// Calls visit once per row while the statement is still open, so a slow visit holds the reader.
// Rows come in no promised order and without their id. If something throws midway, the result is a
// failure although earlier rows were already visited.
StoreResult<std::int64_t> eachSelectedKeys(TableSlot& slot, const std::vector<std::string>& keys,
                                           const std::function<void(Record&&)>& visit,
                                           const Filters& filters) {
  try {
    // Checked up front so that a bad name is refused alike on both paths below; the second one
    // never puts the keys into SQL.
    for (const std::string& k : keys) checkKey(k);
    // Keys the model keeps as shown are read from their columns, and the
    // rows' documents are not read at all.
    const auto shown = [&](const std::string& column) {
      return std::any_of(slot.derivedKeys.begin(), slot.derivedKeys.end(),
                         [&](const DerivedKey& d) { return column == d.column; });
    };
    // all_of is true for an empty list, which would make a SELECT without columns. With no keys
    // the second path runs instead and gives an empty object per row.
    const bool allShown = !keys.empty() && std::all_of(keys.begin(), keys.end(), [&](const std::string& k) {
      return shown(shownTypeColumn(k)) && shown(shownValueColumn(k));
    });
    const Where w = where(slot, filters);
    if (allShown) {
      std::string columns;
      for (const std::string& k : keys)
        columns += (columns.empty() ? "" : ", ") + shownTypeColumn(k) + ", " + shownValueColumn(k);
      const std::string sql = "SELECT " + columns + " FROM " + slot.table + w.sql;
      prepare(slot);
      return {withReader([&](SQLite::Database& db) {
        SQLite::Statement q(db, sql);
        for (size_t i = 0; i < w.args.size(); ++i) bind(q, int(i) + 1, w.args[i]);
        std::int64_t rows = 0;
        while (q.executeStep()) {
          Record row = Record::object();
          for (size_t i = 0; i < keys.size(); ++i) {
            // Key i has its type in column 2i and its value in 2i + 1. A NULL type means the
            // document lacks the key, so it is left out of the row; a stored null has the type
            // "null" and is kept.
            const SQLite::Column type = q.getColumn(int(2 * i));
            if (!type.isNull()) row[keys[i]] = jsonOf(type, q.getColumn(int(2 * i + 1)));
          }
          visit(std::move(row));
          ++rows;
        }
        return rows;
      })};
    }
    // Otherwise each document is read once and only the keys asked are
    // picked out of its text.
    const std::string sql = std::string("SELECT data FROM ") + slot.table + w.sql;
    prepare(slot);
    return {withReader([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      for (size_t i = 0; i < w.args.size(); ++i) bind(q, int(i) + 1, w.args[i]);
      std::int64_t rows = 0;
      while (q.executeStep()) {
        const SQLite::Column data = q.getColumn(0);
        const char* text = data.getText();  // before its length, as SQLite asks
        const auto bytes = static_cast<std::size_t>(data.getBytes());
        // The view is valid only until the next step of the statement. pickKeys copies what it
        // takes, so the record may be kept longer.
        visit(pickKeys(std::string_view(text, bytes), keys));
        ++rows;
      }
      return rows;
    })};
  } catch (const std::exception& e) {
    return failed<std::int64_t>(slot, "SelectKeys", e);
  }
}

StoreResult<RecordList> selectKeys(TableSlot& slot, const std::vector<std::string>& keys,
                                   const Filters& filters) {
  RecordList out;
  StoreResult<std::int64_t> read = eachSelectedKeys(
      slot, keys, [&](Record&& row) { out.push_back(std::move(row)); }, filters);
  if (read.failed) {
    // The failure is copied by hand instead of through failed(), since eachSelectedKeys has
    // already logged it. Rows collected before the error are dropped.
    StoreResult<RecordList> failure;
    failure.failed = true;
    failure.error = read.error;
    failure.problem = read.problem;
    return failure;
  }
  return {std::move(out)};
}

StoreResult<std::optional<double>> maxOf(TableSlot& slot, std::string_view key) {
  try {
    if (formOf(slot, key) == KeyForm::Folded)
      throw std::invalid_argument("the largest value of a folded key: " + std::string(key));
    const std::string sql = queryText(slot, key).maxOf;
    prepare(slot);
    return {withReader([&](SQLite::Database& db) -> std::optional<double> {
      SQLite::Statement q(db, sql);
      // No number stored under the key is a successful result without a value, distinct from a
      // failed query.
      if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
      return q.getColumn(0).getDouble();
    })};
  } catch (const std::exception& e) {
    return failed<std::optional<double>>(slot, "MaxOf", e);
  }
}

StoreResult<std::vector<std::string>> foldedValues(TableSlot& slot, std::string_view key,
                                                   const std::string& from, const std::string& to) {
  try {
    if (formOf(slot, key) != KeyForm::Folded)
      throw std::invalid_argument("the folded values of a key that is not folded: " + std::string(key));
    const std::string sql = queryText(slot, key).foldedValues;
    prepare(slot);
    return {withReader([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      q.bind(1, from);
      q.bind(2, to);
      std::vector<std::string> out;
      while (q.executeStep()) out.push_back(q.getColumn(0).getString());
      return out;
    })};
  } catch (const std::exception& e) {
    return failed<std::vector<std::string>>(slot, "FoldedValues", e);
  }
}

// Without groupBy there is one total with a null group, even when no row matches. With groupBy
// there is one per value, none when nothing matches, and rows lacking the group key are summed
// together under null, which sorts first.
StoreResult<std::vector<GroupTotal>> sumBy(TableSlot& slot, std::string_view key,
                                           const std::optional<std::string>& groupBy,
                                           const Filters& filters) {
  try {
    const Where w = where(slot, filters);
    const std::string sql = sumSql(slot, key, groupBy, w.sql);
    prepare(slot);
    return {withReader([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      for (size_t i = 0; i < w.args.size(); ++i) bind(q, int(i) + 1, w.args[i]);
      std::vector<GroupTotal> out;
      while (q.executeStep())
        out.push_back({comparedValue(q.getColumn(0)), q.getColumn(1).getDouble(), q.getColumn(2).getInt64()});
      return out;
    })};
  } catch (const std::exception& e) {
    return failed<std::vector<GroupTotal>>(slot, "Sum", e);
  }
}

StoreResult<std::int64_t> count(TableSlot& slot, const Filters& filters) {
  try {
    const Where w = where(slot, filters);
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + slot.table + w.sql;
    prepare(slot);
    return {withReader([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      for (size_t i = 0; i < w.args.size(); ++i) bind(q, int(i) + 1, w.args[i]);
      // COUNT(*) without GROUP BY gives exactly one row, so the result of the step needs no test.
      q.executeStep();
      return q.getColumn(0).getInt64();
    })};
  } catch (const std::exception& e) {
    return failed<std::int64_t>(slot, "Count", e);
  }
}

// The condition becomes part of the statement as it is and no parameters are bound, so it must be
// complete SQL text.
std::int64_t countWhere(TableSlot& slot, const std::string& condition) {
  prepare(slot);
  const std::string sql = std::string("SELECT COUNT(*) FROM ") + slot.table + " WHERE " + condition;
  return withReader([&](SQLite::Database& db) {
    SQLite::Statement q(db, sql);
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

// Sets the given top-level keys and keeps the rest; returns the new document, or nothing when no
// row has the id. An id among the keys is accepted only if it reads the same as the row's own.
std::optional<Record> patchRow(TableSlot& slot, const QString& id, const Record& keys) {
  if (id.isEmpty()) throw std::invalid_argument("document has no id");
  if (!keys.is_object()) throw std::invalid_argument("the keys to patch are not a map");
  if (const Record* given = find(keys, "id"); given && toQString(textOf(*given)) != id)
    throw std::invalid_argument("a patch cannot change the id");
  prepare(slot);
  return withWriter([&](SQLite::Database& db) -> std::optional<Record> {
    // The read and the write in one transaction: a change made meanwhile by
    // another caller is not lost.
    Transaction tx;
    // Both statements are kept prepared: compiling an UPDATE of a keyed
    // table, with its triggers, costs about half a millisecond, which a
    // pass of patches (a staff rename over its orders) would pay per row.
    const std::string sel = std::string("SELECT data FROM ") + slot.table + " WHERE id = ?";
    CachedStatement read(db, sel);
    read->bind(1, id.toStdString());
    if (!read->executeStep()) return std::nullopt;
    if (read->getColumn(0).isNull()) throw std::runtime_error("the stored data is missing");
    Record doc = decodeDocument(read->getColumn(0).getString());
    // The document is already copied into doc, so the cached statement is finished with before the
    // same row is updated.
    read->reset();
    // A value replaces the old one whole, nested objects included, and null is stored rather than
    // removing the key: {"note":null} on {"note":"x","total":5} gives {"note":null,"total":5}.
    for (auto it = keys.begin(); it != keys.end(); ++it) doc[it.key()] = it.value();
    updateRow(db, slot, id.toStdString(), encodeDocument(doc), doc);
    tx.commit();
    return doc;
  });
}

// The rule sees the document inside the write transaction, so its decision and the write belong to
// the same state. It may leave, remove or merge; an exception from it skips the commit and becomes
// a failed result.
StoreResult<ConditionalOutcome> patchIf(TableSlot& slot, const QString& id, const ConditionalRule& rule) {
  try {
    if (id.isEmpty()) throw std::invalid_argument("document has no id");
    prepare(slot);
    return {withWriter([&](SQLite::Database& db) -> ConditionalOutcome {
      Transaction tx;
      const std::string sel = std::string("SELECT data FROM ") + slot.table + " WHERE id = ?";
      CachedStatement read(db, sel);
      read->bind(1, id.toStdString());
      // A missing row gives the default outcome, and the rule is not called.
      if (!read->executeStep()) return {};
      if (read->getColumn(0).isNull()) throw std::runtime_error("the stored data is missing");
      Record doc = decodeDocument(read->getColumn(0).getString());
      read->reset();
      ConditionalChange change = rule(doc);
      switch (change.kind) {
        case ConditionalChange::Leave:
          return {ConditionalOutcome::Left, std::move(doc)};
        case ConditionalChange::Remove: {
          CachedStatement del(db, std::string("DELETE FROM ") + slot.table + " WHERE id = ?");
          del->bind(1, id.toStdString());
          del->exec();
          Database::noteWrite(slot.writes);
          tx.commit();
          // Hands back the document as it was before the delete, since its row can no longer be
          // read.
          return {ConditionalOutcome::Removed, std::move(doc)};
        }
        case ConditionalChange::Merge:
          break;
      }
      // Checked only now because Leave and Remove have returned already and never look at
      // change.keys.
      if (!change.keys.is_object()) throw std::invalid_argument("the keys to patch are not a map");
      if (const Record* given = find(change.keys, "id"); given && toQString(textOf(*given)) != id)
        throw std::invalid_argument("a patch cannot change the id");
      for (auto it = change.keys.begin(); it != change.keys.end(); ++it) doc[it.key()] = it.value();
      updateRow(db, slot, id.toStdString(), encodeDocument(doc), doc);
      tx.commit();
      return {ConditionalOutcome::Merged, std::move(doc)};
    })};
  } catch (const std::exception& e) {
    return failed<ConditionalOutcome>(slot, "Patch", e);
  }
}

// A missing document is logged but is not a failure: the result succeeds and holds no value, so
// callers must test both.
StoreResult<std::optional<Record>> patch(TableSlot& slot, const QString& id, const Record& keys) {
  try {
    auto doc = patchRow(slot, id, keys);
    if (!doc) logFailure(slot.className, "Patch", "no document with id " + id);
    return {std::move(doc)};
  } catch (const std::exception& e) {
    return failed<std::optional<Record>>(slot, "Patch", e);
  }
}

void execute(TableSlot& slot, const std::string& sql, const std::vector<std::string>& args) {
  prepare(slot);
  withWriter([&](SQLite::Database& db) {
    SQLite::Statement q(db, sql);
    for (size_t i = 0; i < args.size(); ++i) q.bind(int(i) + 1, args[i]);
    // exec() returns the number of changed rows, so a statement that matched nothing is not noted
    // as a write. All arguments were bound as text.
    if (q.exec() > 0) Database::noteWrite(slot.writes);
  });
}

// The statement must select the id first and the document text second, as readRows takes them by
// position and throws on a row without data.
std::vector<std::pair<std::string, std::string>> selectRows(TableSlot& slot, const std::string& sql) {
  prepare(slot);
  return withReader([&](SQLite::Database& db) {
    SQLite::Statement q(db, sql);
    return readRows(q);
  });
}

}  // namespace store::detail
