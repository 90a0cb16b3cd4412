#pragma once
// The key columns of a document table: one plain column per indexed key
// (and per key a model derives for an index of its own), written by the
// writer in the same statement as the document, from the document it
// already holds, so that SQLite does not parse the JSON text on a write.
//
// The value of a key column follows the rule of document_query.h, computed
// in C++ (keyValueOf) for the writers, and in SQL over the document
// (keySql) for a statement that writes `data` alone: a trigger of the
// table computes the keys of such a row in SQL, so that an import, a repair
// with another tool or a raw statement of a test leaves no stale key behind.
// The writers' statements mark themselves by moving the row's stamp
// (`keys_stamp`); a write of `data` that leaves the stamp as it was is one
// that did not supply its keys, and its row's keys are computed by the
// table's triggers (setting `keys_due` asks for that too).

#include <app/store/document_query.h>
#include <app/store/record.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace store::detail {

struct TableSlot;

// A key column's value: SQL NULL, an integer, a real or a text, as the
// SQL rule gives it for the same document; or FromSql, for a value the C++
// rule does not render exactly as SQLite does (a list or a map that SQLite
// gives as its own JSON text): the writer then leaves the row's keys to the
// SQL rule, through the table's triggers, rather than write an approximation.
struct KeyValue {
  enum Kind : unsigned char { Null, Integer, Real, Text, FromSql } kind = Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
  static KeyValue ofInteger(std::int64_t v) { return {Integer, v, 0, {}}; }
  static KeyValue ofReal(double v) { return {Real, 0, v, {}}; }
  static KeyValue ofText(std::string v) { return {Text, 0, 0, std::move(v)}; }
  static KeyValue fromSql() { return {FromSql, 0, 0, {}}; }
  bool operator==(const KeyValue&) const = default;
};

// Whether a text holds a NUL character: SQLite's JSON functions give such a
// text cut short before it, which the C++ rules leave to the SQL rule.
inline bool cutShortBySql(const std::string& text) { return text.find('\0') != std::string::npos; }

// The value a key column holds for the key's JSON value (null when the
// document has no such key).
KeyValue keyValueOf(KeyForm form, const Record* value);
// json_extract's value of a key (null when the document has no such key):
// a text, a number, 1 or 0 for true or false; FromSql for a list or a map.
KeyValue extractedValueOf(const Record* value);
// CAST(json_extract(..) AS TEXT) of a key, `otherwise` when the key is
// missing or null.
KeyValue textValueOf(const Record* value, KeyValue otherwise);
// The one number rule (numberExpression): a number, a numeric text's
// number, else the integer 0.
KeyValue numberValueOf(const Record* value);
// The same rule's number of a text: none when the SQL test refuses it.
std::optional<double> numericTextValue(std::string_view text);

// The same rule in SQL: the key `key` of the JSON text `data` (an SQL
// expression) as compared.
std::string keySql(KeyForm form, std::string_view key, const std::string& data);
// The rule over the SQL of the key's JSON type and value.
std::string keyOver(KeyForm form, const std::string& type, const std::string& value);
// The rule's test that the SQL text `v` reads as a number (parseNumber's
// syntax), and the number it reads as.
std::string numericText(const std::string& v);
std::string numberOfText(const std::string& v);
// `rule` (a number rule over the key `key` of the JSON text `data`), but 0
// when the key is a text holding a NUL character (DerivedKey::nulTextIsZero).
std::string zeroForNulText(const std::string& data, std::string_view key, const std::string& rule);

// A column a model fills from its documents for an index over more than one
// plain key: its name, its rule in C++ and the same rule in SQL over the
// JSON text `data` (an SQL expression).
// A column that holds the one number rule over one key (numberValueOf)
// names that key as `number`: the trigger that computes every key column
// of a row at once then reads the key's parts once, as it does an indexed
// key's, instead of the long text of `sql`.
// A number column whose key must read as store::num reads it also when
// the key is a text holding a NUL character (0, where SQLite's JSON
// functions would read the text cut short before that character) says so
// with `nulTextIsZero`.
struct DerivedKey {
  const char* column;
  KeyValue (*of)(const Record& doc);
  std::string (*sql)(const std::string& data);
  const char* number = nullptr;
  bool nulTextIsZero = false;
};

// A key a list reads as stored (selectKeys) without parsing the document:
// two columns, the key's JSON type as json_type names it (null when the
// document has no such key), "shown_type_<key>", and its value as
// json_extract gives it, "shown_<key>". A model lists them in its
// derivedKeys with ORBAY_SHOWN_KEY("key").
KeyValue jsonTypeOf(const Record* value);
std::string shownTypeColumn(std::string_view key);
std::string shownValueColumn(std::string_view key);

template <std::size_t N>
struct KeyName {
  char text[N];
  constexpr KeyName(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};
template <KeyName K>
KeyValue shownTypeOf(const Record& doc) {
  return jsonTypeOf(find(doc, K.text));
}
template <KeyName K>
KeyValue shownValueOf(const Record& doc) {
  return extractedValueOf(find(doc, K.text));
}
template <KeyName K>
std::string shownTypeSql(const std::string& data) {
  return "json_type(" + data + ",'$." + K.text + "')";
}
template <KeyName K>
std::string shownValueSql(const std::string& data) {
  return "json_extract(" + data + ",'$." + K.text + "')";
}
// clang-format off
#define ORBAY_SHOWN_KEY(key)                                                                          \
  ::store::detail::DerivedKey{"shown_type_" key, &::store::detail::shownTypeOf<key>,                  \
                              &::store::detail::shownTypeSql<key>},                                   \
  ::store::detail::DerivedKey{"shown_" key, &::store::detail::shownValueOf<key>,                      \
                              &::store::detail::shownValueSql<key>}
// clang-format on

// The name of the column an indexed key is kept in.
std::string keyColumn(const IndexedKey& k);
// The name of the writers' stamp column, and of the column a trigger sets
// for a row whose keys it must compute.
inline constexpr const char* kKeysStamp = "keys_stamp";
inline constexpr const char* kKeysDue = "keys_due";

// The statements that write a row of the table with its key columns:
// ?1 the id, ?2 the JSON text, then one argument per key column and last
// the writer's stamp, null when the keys are left to the triggers (bindKeys).
// `staleKeys` selects the ids of the rows whose key columns differ from
// what the SQL rule reads in their documents: for a test.
struct WriteText {
  std::string insert, replace, update, staleKeys;
};
WriteText writeText(const TableSlot& slot);
// Binds the key columns' values of `doc` from ?3 on, and the stamp.
void bindKeys(SQLite::Statement& q, const TableSlot& slot, const Record& doc);
// The same as the writer binds them on its own statements: their texts are
// not copied but read from this thread's buffer of key values, which the
// thread's next write of a row with keys (or its next call of this) fills
// again, so `q` is run, and its bindings cleared, before then. Answers
// whether every key was supplied (the stamp moves), as a statement of
// prepareSupplyingKeys below needs.
bool bindWriterKeys(SQLite::Statement& q, const TableSlot& slot, const Record& doc);

// A statement that writes a table's row with its key columns makes SQLite
// compile the table's key triggers into it, the one that computes the keys
// in SQL too. Its functions may fail, so SQLite then keeps a statement
// journal for every such write inside a transaction: each page the write
// changes is copied aside first, which cost an order's INSERT about a sixth
// of its CPU, although the trigger never runs for a row whose keys are
// supplied. The writer's connection has keysSuppliedAuthorizer installed;
// a statement prepared through prepareSupplyingKeys on it has the functions
// of the key-computing trigger compiled as NULL, and so keeps no journal.
// Such a statement is only for a row whose keys are all supplied (its stamp
// moves); a row with a key left to SQL (KeyValue::FromSql) is written
// through the statement prepared as usual. Prepared again by SQLite (after
// a change of the schema) without the authorizer armed, it is an ordinary
// statement again: slower, never wrong.
int keysSuppliedAuthorizer(void*, int action, const char*, const char*, const char*, const char* trigger);
std::unique_ptr<SQLite::Statement> prepareSupplyingKeys(SQLite::Database& db, const std::string& sql);

// A row and its key columns written in one statement on the writer `db`
// (inside the caller's transaction when one is open); `data` is the JSON
// text of `doc`. The write counter of the table moves.
void insertRow(SQLite::Database& db, TableSlot& slot, const std::string& id, const std::string& data,
               const Record& doc, bool replace);
int updateRow(SQLite::Database& db, TableSlot& slot, const std::string& id, const std::string& data,
              const Record& doc);

// For a schema step: the key columns in the form this program writes
// (key columns of an older form, generated from the document, are dropped
// with every index that reads them), the triggers that keep them for a write
// of `data` alone, and the key indexes. A key column added to a table that
// holds rows is filled from the documents; answers whether that was done.
bool createKeyColumns(SQLite::Database& db, const TableSlot& slot);
// Computes every row's key columns again from its document.
void fillKeyColumns(SQLite::Database& db, const TableSlot& slot);

// The table's key triggers. The program makes them in their current form;
// the form before it wrote each number column out in full (the text was
// four times as long, and every statement that writes the table compiles
// it), and a file or a backup made then still holds them.
enum class KeyTriggerForm { Current, NumbersWrittenOut };
void createKeyTriggers(SQLite::Database& db, const TableSlot& slot,
                       KeyTriggerForm form = KeyTriggerForm::Current);
// For a schema step: the table's key triggers made again in the current form.
void remakeKeyTriggers(SQLite::Database& db, const TableSlot& slot);

}  // namespace store::detail
