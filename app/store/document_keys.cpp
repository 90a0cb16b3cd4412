#include <app/store/document_keys.h>

#include <app/core/json_parse.h>
#include <app/store/document_model.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

namespace store::detail {

namespace {

// The blanks parseNumber() trims: space, tab, newline, return, form feed,
// vertical tab; in SQL, and as the C++ rule tests them.
constexpr const char* kBlanks = "char(32,9,10,13,12,11)";
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view t, bool (*blank)(char)) {
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  return t;
}

// SQLite's lower(): ASCII letters only.
std::string lowered(std::string_view t) {
  std::string out(t);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

void replaceAll(std::string& s, std::string_view from, char to) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += s[i++];
    }
  }
  s.swap(out);
}

// A real as SQLite's text of it, for a folded key stored as a number.
std::string realText(double v) {
  char buffer[64];
  sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", v);
  return buffer;
}

// CAST(t AS REAL) of a text the syntax test passed: too small a number
// reads as zero, too large a one as infinity.
double realOf(std::string_view t) {
  const bool negative = !t.empty() && t.front() == '-';
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  double v = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec == std::errc()) return negative ? -v : v;
  if (ec != std::errc::result_out_of_range) return std::numeric_limits<double>::quiet_NaN();
  // The decimal exponent of the first significant digit tells an underflow
  // from an overflow.
  const size_t e = t.find_first_of("eE");
  const std::string_view mantissa = t.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view x = t.substr(e + 1);
    const bool down = !x.empty() && x.front() == '-';
    if (!x.empty() && (x.front() == '+' || x.front() == '-')) x.remove_prefix(1);
    for (char c : x) exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
    if (down) exponent = -exponent;
  }
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return negative ? -0.0 : 0.0;
  const long long position = first < point ? (long long)(point - first) - 1 : -(long long)(first - point);
  const double magnitude = position + exponent < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  return negative ? -magnitude : magnitude;
}

// The SQL rule's test of a trimmed text (numericText below), and its
// number: only digits, points, e/E and signs; one optional sign, then a
// digit or a point and a digit; the exponent (e, e+ or e-, each one 'x')
// at most once, after any point and followed by digits; at most one point;
// a finite value.
std::optional<double> numberOfTrimmed(std::string_view t) {
  for (char c : t)
    if (!isDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') return std::nullopt;
  std::string x = lowered(t);
  replaceAll(x, "e+", 'x');
  replaceAll(x, "e-", 'x');
  replaceAll(x, "e", 'x');
  std::string_view w = x;
  if (!w.empty() && (w.front() == '+' || w.front() == '-')) w.remove_prefix(1);
  if (!(!w.empty() && isDigit(w[0])) && !(w.size() >= 2 && w[0] == '.' && isDigit(w[1]))) return std::nullopt;
  if (w.find_first_of("+-") != std::string_view::npos) return std::nullopt;
  const size_t ex = w.find('x');
  if (ex != std::string_view::npos && w.find('.', ex) != std::string_view::npos) return std::nullopt;
  if (w.back() == 'x') return std::nullopt;
  if (std::count(w.begin(), w.end(), 'x') > 1 || std::count(w.begin(), w.end(), '.') > 1) return std::nullopt;
  const double v = realOf(t);
  if (!(std::fabs(v) <= DBL_MAX)) return std::nullopt;
  return v;
}

// The SQL parts of one key: its JSON type and value, the value trimmed of
// blanks, and the trimmed text with its exponent as one 'x' and without its
// sign.
struct KeyParts {
  std::string type, value, trim, w;
};

std::string exponentAsX(const std::string& trim) {
  return "replace(replace(replace(lower(" + trim + "),'e+','x'),'e-','x'),'e','x')";
}
std::string withoutSign(const std::string& x) {
  return "(CASE WHEN substr(" + x + ",1,1) GLOB '[+-]' THEN substr(" + x + ",2) ELSE " + x + " END)";
}

std::string numericOver(const std::string& t, const std::string& w) {
  return "(" + t + " NOT GLOB '*[^0-9.eE+-]*' AND (" + w + " GLOB '[0-9]*' OR " + w +
         " GLOB '.[0-9]*') AND " + w + " NOT GLOB '*[+-]*' AND " + w + " NOT GLOB '*x*.*' AND " + w +
         " NOT GLOB '*x' AND length(" + w + ")-length(replace(" + w + ",'x',''))<=1 AND length(" + w +
         ")-length(replace(" + w + ",'.',''))<=1 AND abs(CAST(" + t + " AS REAL))<=1.7976931348623157e308)";
}

// No IN list: inside a trigger or a generated column SQLite builds the
// list's temporary table again for every row it computes.
std::string keyFrom(KeyForm form, const KeyParts& p) {
  if (form == KeyForm::Folded) {
    const std::string folded = "lower(" + p.trim + ")";
    return "(CASE " + p.type + " WHEN 'text' THEN " + folded + " WHEN 'integer' THEN " + folded +
           " WHEN 'real' THEN " + folded + " END)";
  }
  return "(CASE " + p.type + " WHEN 'integer' THEN " + p.value + " WHEN 'real' THEN " + p.value +
         " WHEN 'text' THEN CASE WHEN " + numericOver(p.trim, p.w) + " THEN CAST(" + p.trim +
         " AS REAL) ELSE " + p.value + " END END)";
}

KeyParts inlineParts(const std::string& type, const std::string& value) {
  const std::string t = "trim(" + value + "," + kBlanks + ")";
  return {type, value, t, withoutSign(exponentAsX(t))};
}

std::string keyPath(std::string_view key) { return "'$." + std::string(key) + "'"; }

// A key column of a table: an indexed key's or a derived one's.
struct Column {
  std::string name;
  const IndexedKey* key = nullptr;
  const DerivedKey* derived = nullptr;
};

std::vector<Column> columnsOf(const TableSlot& slot) {
  std::vector<Column> out;
  for (const IndexedKey& k : slot.indexes) out.push_back({keyColumn(k), &k, nullptr});
  for (const DerivedKey& d : slot.derivedKeys) out.push_back({d.column, nullptr, &d});
  return out;
}

// A derived column's rule in SQL over `data`. A shown key (ORBAY_SHOWN_KEY)
// of a stored text that is not JSON is missing, as the C++ rule reads such
// a row (fillKeyColumns leaves it to this rule): a raw write of it is kept,
// not refused.
std::string derivedSql(const DerivedKey& d, const std::string& data) {
  const std::string column = d.column;
  if (column.rfind("shown_", 0) != 0) return d.sql(data);
  return "(CASE WHEN json_valid(" + data + ") THEN " + d.sql(data) + " END)";
}

KeyValue valueOf(const Column& c, const Record& doc) {
  if (c.derived) return c.derived->of(doc);
  return keyValueOf(c.key->form, find(doc, c.key->key));
}

// Every key column of a row computed in SQL from its document `data`, in
// the table's column order, then the SQL `then`: one subquery that reads each key's path once
// and names each part, so that the trigger that runs it is compiled from a
// short text (LIMIT keeps SQLite from folding the parts back into copies).
// The one number rule (numberExpression) over a key's parts.
std::string numberFrom(const KeyParts& p) {
  return "(CASE " + p.type + " WHEN 'integer' THEN " + p.value + " WHEN 'real' THEN " + p.value +
         " WHEN 'text' THEN CASE WHEN " + numericOver(p.trim, p.w) + " THEN CAST(" + p.trim +
         " AS REAL) ELSE 0 END ELSE 0 END)";
}

}  // namespace

std::string zeroForNulText(const std::string& data, std::string_view key, const std::string& rule) {
  // The key's JSON text, as the document writes it, holds a NUL character
  // only as the escape \u0000; a text with a backslash reads as no number
  // either, so the test needs no more care.
  return "(CASE WHEN instr(" + data + " -> " + keyPath(key) + ", '\\u0000') THEN 0 ELSE " + rule + " END)";
}

namespace {

std::string keysFromDocument(const std::vector<Column>& columns, const std::string& data,
                             const std::string& then, KeyTriggerForm form) {
  std::string l1, l2, l3, l4, out;
  auto add = [](std::string& to, const std::string& part) { to += (to.empty() ? "" : ", ") + part; };
  int i = 0;
  for (const Column& c : columns) {
    const char* number = c.derived && form == KeyTriggerForm::Current ? c.derived->number : nullptr;
    if (c.derived && !number) {
      add(out, derivedSql(*c.derived, data));
      continue;
    }
    const std::string key = number ? number : c.key->key;
    const std::string n = std::to_string(i++);
    const std::string y = "y" + n, v = "v" + n, t = "t" + n, x = "x" + n, w = "w" + n;
    add(l1, "json_type(" + data + "," + keyPath(key) + ") AS " + y + ", json_extract(" + data + "," +
                keyPath(key) + ") AS " + v);
    add(l2, y + ", " + v + ", trim(" + v + "," + kBlanks + ") AS " + t);
    add(l3, y + ", " + v + ", " + t + ", " + exponentAsX(t) + " AS " + x);
    add(l4, y + ", " + v + ", " + t + ", " + withoutSign(x) + " AS " + w);
    std::string rule = number ? numberFrom({y, v, t, w}) : keyFrom(c.key->form, {y, v, t, w});
    if (number && c.derived->nulTextIsZero) rule = zeroForNulText(data, key, rule);
    add(out, rule);
  }
  add(out, then);
  if (l1.empty()) return "(SELECT " + out + ")";
  return "(SELECT " + out + " FROM (SELECT " + l4 + " FROM (SELECT " + l3 + " FROM (SELECT " + l2 +
         " FROM (SELECT " + l1 + ") LIMIT -1) LIMIT -1) LIMIT -1) LIMIT -1)";
}

std::string names(const std::vector<Column>& columns) {
  std::string out;
  for (const Column& c : columns) out += (out.empty() ? "" : ", ") + c.name;
  return out;
}

WriteText makeWriteText(const TableSlot& slot) {
  const std::vector<Column> columns = columnsOf(slot);
  const std::string table = slot.table;
  WriteText t;
  if (columns.empty()) {
    t.insert = "INSERT INTO " + table + " (id, data) VALUES (?1, ?2)";
    t.replace = "INSERT OR REPLACE INTO " + table + " (id, data) VALUES (?1, ?2)";
    t.update = "UPDATE " + table + " SET data = ?2 WHERE id = ?1";
    return t;
  }
  std::string values, sets, stale;
  for (size_t i = 0; i < columns.size(); ++i) {
    values += ", ?" + std::to_string(i + 3);
    sets += ", " + columns[i].name + " = ?" + std::to_string(i + 3);
    const std::string rule = columns[i].derived ? derivedSql(*columns[i].derived, "data")
                                                : keySql(columns[i].key->form, columns[i].key->key, "data");
    stale += (stale.empty() ? "" : " OR ") + columns[i].name + " IS NOT " + rule;
  }
  // The stamp's argument: 0 on an insert, a move on an update; null leaves
  // the stamp as it was, so that the table's triggers compute the keys.
  const std::string stamp = "?" + std::to_string(columns.size() + 3);
  const std::string into = table + " (id, data, " + names(columns) + ", " + kKeysStamp + ") VALUES (?1, ?2" +
                           values + ", " + stamp + ")";
  // With a trigger on the table, an INSERT that may abort (a taken id)
  // makes SQLite keep a statement journal: every page the INSERT changes
  // is copied aside first, which cost an order's INSERT about a quarter of
  // its CPU. Failing there instead of aborting changes nothing for one
  // row: its checks run before any of it is written, so a taken id leaves
  // nothing to undo. What could fail after them (the SQL rule over the
  // writer's own JSON, a full disk) fails the writer's transaction, or its
  // savepoint, which is rolled back whole. A table with a trigger that runs
  // before the checks keeps the journal, which undoes that trigger's work
  // when the id is taken.
  t.insert = std::string(slot.triggersBeforeInsert ? "INSERT INTO " : "INSERT OR FAIL INTO ") + into;
  t.replace = "INSERT OR REPLACE INTO " + into;
  t.update = "UPDATE " + table + " SET data = ?2" + sets + ", " + kKeysStamp + " = CASE WHEN " + stamp +
             " IS NULL THEN " + kKeysStamp + " ELSE coalesce(" + kKeysStamp + ", 0) + 1 END WHERE id = ?1";
  t.staleKeys = "SELECT id FROM " + table + " WHERE " + stale + " ORDER BY id";
  return t;
}

const WriteText& cachedWriteText(const TableSlot& slot) {
  static std::mutex mutex;
  static std::map<const TableSlot*, std::unique_ptr<const WriteText>> texts;
  std::lock_guard g(mutex);
  auto& text = texts[&slot];
  if (!text) text = std::make_unique<const WriteText>(makeWriteText(slot));
  return *text;
}

void bindValue(SQLite::Statement& q, int at, const KeyValue& v) {
  switch (v.kind) {
    case KeyValue::Null:
      q.bind(at);
      break;
    case KeyValue::Integer:
      q.bind(at, static_cast<int64_t>(v.integer));
      break;
    case KeyValue::Real:
      q.bind(at, v.real);
      break;
    case KeyValue::Text:
      q.bind(at, v.text);
      break;
    case KeyValue::FromSql:
      q.bind(at);
      break;
  }
}

std::string triggerName(const TableSlot& slot, const char* what) {
  return std::string(slot.table) + "_keys_" + what;
}

}  // namespace

KeyValue keyValueOf(KeyForm form, const Record* value) {
  if (!value) return {};
  if (value->is_string() && cutShortBySql(value->get_ref<const std::string&>())) return KeyValue::fromSql();
  // A whole number beyond the 64-bit range reads as a real, as SQLite's
  // JSON reads it.
  const bool integer =
      value->is_number_integer() &&
      !(value->is_number_unsigned() &&
        value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()));
  if (form == KeyForm::Folded) {
    if (value->is_string())
      return KeyValue::ofText(lowered(trimmed(value->get_ref<const std::string&>(), isBlank)));
    if (integer) return KeyValue::ofText(std::to_string(value->get<std::int64_t>()));
    if (value->is_number()) return KeyValue::ofText(lowered(realText(value->get<double>())));
    return {};
  }
  if (integer) return KeyValue::ofInteger(value->get<std::int64_t>());
  if (value->is_number()) return KeyValue::ofReal(value->get<double>());
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    if (const auto n = numberOfTrimmed(trimmed(text, isBlank))) return KeyValue::ofReal(*n);
    return KeyValue::ofText(text);
  }
  return {};
}

KeyValue extractedValueOf(const Record* value) {
  if (!value || value->is_null()) return {};
  if (value->is_boolean()) return KeyValue::ofInteger(value->get<bool>() ? 1 : 0);
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    return cutShortBySql(text) ? KeyValue::fromSql() : KeyValue::ofText(text);
  }
  if (value->is_number()) return keyValueOf(KeyForm::Value, value);
  return KeyValue::fromSql();
}

KeyValue textValueOf(const Record* value, KeyValue otherwise) {
  if (!value || value->is_null()) return otherwise;
  KeyValue v = extractedValueOf(value);
  if (v.kind == KeyValue::Integer) return KeyValue::ofText(std::to_string(v.integer));
  if (v.kind == KeyValue::Real) return KeyValue::ofText(realText(v.real));
  return v;
}

KeyValue numberValueOf(const Record* value) {
  const KeyValue v =
      value && (value->is_number() || value->is_string()) ? keyValueOf(KeyForm::Value, value) : KeyValue{};
  return v.kind == KeyValue::Text || v.kind == KeyValue::Null ? KeyValue::ofInteger(0) : v;
}

std::optional<double> numericTextValue(std::string_view text) {
  return numberOfTrimmed(trimmed(text, isBlank));
}

KeyValue jsonTypeOf(const Record* value) {
  if (!value) return {};
  switch (value->type()) {
    case Record::value_t::null:
      return KeyValue::ofText("null");
    case Record::value_t::boolean:
      return KeyValue::ofText(value->get<bool>() ? "true" : "false");
    case Record::value_t::number_integer:
    case Record::value_t::number_unsigned:
      return KeyValue::ofText("integer");
    case Record::value_t::number_float: {
      // A whole number beyond the 64-bit range is parsed as a real whether
      // its text was written as an integer or not, which SQLite tells apart.
      const double v = value->get<double>();
      if (std::fabs(v) >= 9223372036854775808.0 && v == std::floor(v)) return KeyValue::fromSql();
      return KeyValue::ofText("real");
    }
    case Record::value_t::string:
      return KeyValue::ofText("text");
    case Record::value_t::array:
      return KeyValue::ofText("array");
    case Record::value_t::object:
      return KeyValue::ofText("object");
    default:
      return KeyValue::fromSql();
  }
}

std::string shownTypeColumn(std::string_view key) { return "shown_type_" + std::string(key); }
std::string shownValueColumn(std::string_view key) { return "shown_" + std::string(key); }

std::string keyOver(KeyForm form, const std::string& type, const std::string& value) {
  return keyFrom(form, inlineParts(type, value));
}

std::string keySql(KeyForm form, std::string_view key, const std::string& data) {
  return keyOver(form, "json_type(" + data + "," + keyPath(key) + ")",
                 "json_extract(" + data + "," + keyPath(key) + ")");
}

std::string numericText(const std::string& v) {
  const KeyParts p = inlineParts({}, v);
  return numericOver(p.trim, p.w);
}

std::string numberOfText(const std::string& v) { return "CAST(trim(" + v + "," + kBlanks + ") AS REAL)"; }

std::string keyColumn(const IndexedKey& k) {
  return std::string("key_") + k.key + (k.form == KeyForm::Folded ? "_folded" : "");
}

WriteText writeText(const TableSlot& slot) { return cachedWriteText(slot); }

namespace {

// The key columns' values of `doc` in the table's column order; answers
// whether the C++ rule gave every one (none is left to SQL).
bool keysOf(const TableSlot& slot, const Record& doc, std::vector<KeyValue>& out) {
  out.clear();
  out.reserve(slot.indexes.size() + slot.derivedKeys.size());
  bool exact = true;
  const auto add = [&](KeyValue v) {
    exact = exact && v.kind != KeyValue::FromSql;
    out.push_back(std::move(v));
  };
  for (const IndexedKey& k : slot.indexes) add(keyValueOf(k.form, find(doc, k.key)));
  for (const DerivedKey& d : slot.derivedKeys) add(d.of(doc));
  return exact;
}

// Binds the values from ?3 on, then the stamp: 0 when every key is
// supplied, null when the triggers compute them. `copied`: the texts are
// copied into the statement, else read from `keys` when it runs.
void bindValues(SQLite::Statement& q, const std::vector<KeyValue>& keys, bool exact, bool copied) {
  int at = 3;
  for (const KeyValue& v : keys) {
    if (!copied && v.kind == KeyValue::Text)
      q.bindNoCopy(at++, v.text);
    else
      bindValue(q, at++, v);
  }
  if (exact)
    q.bind(at, 0);
  else
    q.bind(at);
}

// One writer's key values, kept for the next write so that a write does not
// allocate them again.
thread_local std::vector<KeyValue> tlsKeys;

// Set while prepareSupplyingKeys prepares on this thread.
thread_local bool tlsSupplyingKeys = false;

bool isKeyComputingTrigger(std::string_view name) {
  constexpr std::string_view suffix = "_keys_computed";
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

}  // namespace

void bindKeys(SQLite::Statement& q, const TableSlot& slot, const Record& doc) {
  if (slot.indexes.empty() && slot.derivedKeys.empty()) return;
  const bool exact = keysOf(slot, doc, tlsKeys);
  bindValues(q, tlsKeys, exact, true);  // the buffer is the next write's
}

bool bindWriterKeys(SQLite::Statement& q, const TableSlot& slot, const Record& doc) {
  if (slot.indexes.empty() && slot.derivedKeys.empty()) return false;
  const bool exact = keysOf(slot, doc, tlsKeys);
  bindValues(q, tlsKeys, exact, false);
  return exact;
}

int keysSuppliedAuthorizer(void*, int action, const char*, const char*, const char*, const char* trigger) {
  // The function's call is compiled as NULL (SQLite's answer to IGNORE).
  if (action == SQLITE_FUNCTION && tlsSupplyingKeys && trigger && isKeyComputingTrigger(trigger))
    return SQLITE_IGNORE;
  return SQLITE_OK;
}

std::unique_ptr<SQLite::Statement> prepareSupplyingKeys(SQLite::Database& db, const std::string& sql) {
  struct Armed {
    Armed() { tlsSupplyingKeys = true; }
    ~Armed() { tlsSupplyingKeys = false; }
  } armed;
  return std::make_unique<SQLite::Statement>(db, sql);
}

void insertRow(SQLite::Database& db, TableSlot& slot, const std::string& id, const std::string& data,
               const Record& doc, bool replace) {
  const WriteText& text = cachedWriteText(slot);
  const bool keyed = !slot.indexes.empty() || !slot.derivedKeys.empty();
  const bool exact = keyed && keysOf(slot, doc, tlsKeys);
  CachedStatement q(db, replace ? text.replace : text.insert, exact);
  q->bind(1, id);
  q->bind(2, data);
  if (keyed) bindValues(*q, tlsKeys, exact, false);  // run and cleared before the next write
  q->exec();
  Database::noteWrite(slot.writes);
}

int updateRow(SQLite::Database& db, TableSlot& slot, const std::string& id, const std::string& data,
              const Record& doc) {
  const bool keyed = !slot.indexes.empty() || !slot.derivedKeys.empty();
  const bool exact = keyed && keysOf(slot, doc, tlsKeys);
  CachedStatement q(db, cachedWriteText(slot).update, exact);
  q->bind(1, id);
  q->bind(2, data);
  if (keyed) bindValues(*q, tlsKeys, exact, false);
  const int changed = q->exec();
  if (changed > 0) Database::noteWrite(slot.writes);
  return changed;
}

bool createKeyColumns(SQLite::Database& db, const TableSlot& slot) {
  const std::vector<Column> columns = columnsOf(slot);
  if (columns.empty()) return false;
  const std::string table = slot.table;
  std::set<std::string> plain;
  std::vector<std::string> generated;  // in the table's order
  {
    SQLite::Statement q(db, "SELECT name, hidden FROM pragma_table_xinfo('" + table + "')");
    while (q.executeStep()) {
      const std::string name = q.getColumn(0).getString();
      if (q.getColumn(1).getInt() > 1) {
        // The records list's columns ("list_") were generated columns too.
        for (const char* older : {"key_", "json_", "type_", "list_"})
          if (name.rfind(older, 0) == 0) generated.push_back(name);
      } else {
        plain.insert(name);
      }
    }
  }
  if (!generated.empty()) {
    std::vector<std::string> indexes;
    for (const std::string& column : generated) {
      SQLite::Statement q(db,
                          "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
                          "instr(sql, ?2) > 0");
      q.bind(1, table);
      q.bind(2, column);
      while (q.executeStep()) indexes.push_back(q.getColumn(0).getString());
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (const std::string& name : indexes) db.exec("DROP INDEX IF EXISTS \"" + name + "\"");
    // A generated column reads the ones before it: the last goes first.
    for (auto it = generated.rbegin(); it != generated.rend(); ++it)
      db.exec("ALTER TABLE " + table + " DROP COLUMN \"" + *it + "\"");
  }
  bool added = false;
  // Declared without a type: a column then keeps its values as they are
  // given, numbers and texts alike.
  for (const Column& c : columns)
    if (plain.insert(c.name).second) {
      db.exec("ALTER TABLE " + table + " ADD COLUMN " + c.name);
      added = true;
    }
  for (const char* column : {kKeysStamp, kKeysDue})
    if (plain.insert(column).second) db.exec("ALTER TABLE " + table + " ADD COLUMN " + column);

  createKeyTriggers(db, slot);
  for (const IndexedKey& k : slot.indexes)
    db.exec("CREATE INDEX IF NOT EXISTS " + std::string("idx_") + slot.table + "_" + k.key +
            (k.form == KeyForm::Folded ? "_folded" : "") + " ON " + table + " (" + keyColumn(k) + ", id)" +
            (k.sparse ? " WHERE " + keyColumn(k) + " IS NOT NULL" : ""));

  if (!added) return false;
  SQLite::Statement any(db, "SELECT 1 FROM " + table + " LIMIT 1");
  if (!any.executeStep()) return false;
  any.reset();
  fillKeyColumns(db, slot);
  return true;
}

void createKeyTriggers(SQLite::Database& db, const TableSlot& slot, KeyTriggerForm form) {
  const std::vector<Column> columns = columnsOf(slot);
  if (columns.empty()) return;
  const std::string table = slot.table;
  // The triggers a write that supplies its keys runs are small: SQLite sets
  // up room for every register of a trigger's program each time it runs
  // it, even when its condition then stops it. Only the row whose keys are
  // due runs the program that computes them; every statement that writes
  // the table compiles it, so its text is kept short.
  const std::string due =
      std::string(" BEGIN UPDATE ") + table + " SET " + kKeysDue + " = 1 WHERE rowid = NEW.rowid; END";
  db.exec("CREATE TRIGGER IF NOT EXISTS " + triggerName(slot, "added") + " AFTER INSERT ON " + table +
          " WHEN NEW." + kKeysStamp + " IS NULL" + due);
  db.exec("CREATE TRIGGER IF NOT EXISTS " + triggerName(slot, "changed") + " AFTER UPDATE OF data ON " +
          table + " WHEN NEW." + kKeysStamp + " IS OLD." + kKeysStamp + due);
  db.exec("CREATE TRIGGER IF NOT EXISTS " + triggerName(slot, "computed") + " AFTER UPDATE OF " + kKeysDue +
          " ON " + table + " WHEN NEW." + kKeysDue + " IS NOT NULL BEGIN UPDATE " + table + " SET (" +
          names(columns) + ", " + kKeysDue + ") = " + keysFromDocument(columns, "NEW.data", "NULL", form) +
          " WHERE rowid = NEW.rowid; END");
}

void remakeKeyTriggers(SQLite::Database& db, const TableSlot& slot) {
  if (columnsOf(slot).empty()) return;
  for (const char* what : {"added", "changed", "computed"})
    db.exec("DROP TRIGGER IF EXISTS " + triggerName(slot, what));
  createKeyTriggers(db, slot);
}

void fillKeyColumns(SQLite::Database& db, const TableSlot& slot) {
  const std::vector<Column> columns = columnsOf(slot);
  if (columns.empty()) return;
  const std::string table = slot.table;
  std::string sets;
  for (size_t i = 0; i < columns.size(); ++i) sets += columns[i].name + " = ?" + std::to_string(i + 3) + ", ";
  SQLite::Statement write(db, "UPDATE " + table + " SET " + sets + kKeysStamp + " = coalesce(" + kKeysStamp +
                                  ", 0) + 1 WHERE rowid = ?1");
  SQLite::Statement due(db, "UPDATE " + table + " SET " + kKeysDue + " = 1 WHERE rowid = ?1");
  SQLite::Statement read(
      db, "SELECT rowid, id, data FROM " + table + " WHERE rowid > ?1 ORDER BY rowid LIMIT 500");
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    // A batch read whole before it is written: the rows written are not
    // the ones the read walks.
    // A text that is not JSON is left to the SQL rule, which says what such
    // a row holds (or refuses it).
    std::vector<std::pair<std::int64_t, std::optional<Record>>> rows;
    read.bind(1, static_cast<int64_t>(after));
    while (read.executeStep()) {
      const SQLite::Column data = read.getColumn(2);
      std::optional<Record> doc;
      if (data.isNull()) {
        doc = Record::object();
      } else {
        const Record parsed = core::parseJsonOrDiscarded<Record>(data.getString());
        if (!parsed.is_discarded()) doc = parsed.is_object() ? parsed : Record::object();
      }
      rows.emplace_back(read.getColumn(0).getInt64(), std::move(doc));
    }
    read.reset();
    if (rows.empty()) return;
    for (const auto& [rowid, stored] : rows) {
      if (!stored) {
        due.bind(1, static_cast<int64_t>(rowid));
        due.exec();
        due.reset();
        continue;
      }
      const Record& doc = *stored;
      bool exact = true;
      write.bind(1, static_cast<int64_t>(rowid));
      for (size_t i = 0; i < columns.size(); ++i) {
        const KeyValue v = valueOf(columns[i], doc);
        exact = exact && v.kind != KeyValue::FromSql;
        bindValue(write, int(i) + 3, v);
      }
      SQLite::Statement& q = exact ? write : due;
      if (!exact) due.bind(1, static_cast<int64_t>(rowid));
      q.exec();
      q.reset();
    }
    after = rows.back().first;
  }
}

}  // namespace store::detail
