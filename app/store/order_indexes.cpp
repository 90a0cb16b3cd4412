#include <app/store/order_indexes.h>

#include <app/store/document_query.h>
#include <app/store/order.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace store {

std::string orderTimeExpression() {
  // The expression the timestamp's own queries compare, taken from the
  // query that reads its largest value: "SELECT <expression> FROM orders ...".
  const std::string sql = Order::queryText("timestamp").maxOf;
  const std::string head = "SELECT ", tail = " FROM orders";
  const std::size_t end = sql.find(tail);
  if (sql.rfind(head, 0) != 0 || end == std::string::npos)
    throw std::logic_error("unexpected timestamp query: " + sql);
  return sql.substr(head.size(), end - head.size());
}

namespace detail {

// A `waiter` that is text, trimmed of spaces; nothing for any other value.
KeyValue orderWaiterNameKey(const Record& doc) {
  const Record* waiter = find(doc, "waiter");
  if (!waiter || !waiter->is_string()) return {};
  if (cutShortBySql(waiter->get_ref<const std::string&>())) return KeyValue::fromSql();
  std::string_view name = waiter->get_ref<const std::string&>();
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return KeyValue::ofText(std::string(name));
}

std::string orderWaiterNameSql(const std::string& data) {
  return "(CASE json_type(" + data + ",'$.waiter') WHEN 'text' THEN trim(json_extract(" + data +
         ",'$.waiter')) END)";
}

}  // namespace detail

// A key column the writer fills (Order::derivedKeys).
std::string orderWaiterName() { return "key_waiter_name"; }

void createOrderWaiterTimeIndex(SQLite::Database& db) {
  Order::createIndexes(db);
  db.exec("CREATE INDEX IF NOT EXISTS idx_orders_waiter_time ON orders (" + orderWaiterName() + ", " +
          orderTimeExpression() + ") WHERE " + kOrderWaiterCondition);
}

namespace detail {

namespace {

// The rule of each list column, in order_list's order: the one number rule,
// a key as json_extract gives it, or its text (CAST .. AS TEXT) with what a
// missing or null key reads as.
struct ListColumn {
  enum Rule { Mode, Extracted, Text, Number, ViewNumber } rule;
  const char* key;
  const char* otherwiseSql = nullptr;  // for Text
  const char* otherwise = nullptr;     // the same as a text; none for NULL
};
constexpr ListColumn kListColumns[] = {
    {ListColumn::Mode, nullptr},
    {ListColumn::Extracted, "id"},
    {ListColumn::Extracted, "customerName"},
    {ListColumn::Extracted, "customerPhone"},
    {ListColumn::Text, "paymentStatus", "'Unpaid'", "Unpaid"},
    {ListColumn::Text, "paymentMethod", "'None'", "None"},
    {ListColumn::Number, "cashAmount"},
    {ListColumn::Number, "upiAmount"},
    {ListColumn::Number, "cardAmount"},
    {ListColumn::Number, "finalTotal"},
    {ListColumn::Text, "waiter", "''", ""},
    {ListColumn::Text, "taxSeries", "NULL", nullptr},
    {ListColumn::ViewNumber, "taxTotal"},
};

// A list or a map in a key the list reads as text is given by SQLite as
// its own rendering of the JSON, which the C++ rule does not reproduce
// (escapes and number texts kept as stored), and a text with a NUL character
// is cut short there: such a row is left to the SQL rule
// (KeyValue::FromSql), which no sale the program writes needs.
KeyValue listKey(const ListColumn& c, const Record& doc) {
  switch (c.rule) {
    case ListColumn::Mode: {
      const Record* type = find(doc, "documentType");
      if (type && type->is_string()) {
        const std::string& text = type->get_ref<const std::string&>();
        if (cutShortBySql(text)) return KeyValue::fromSql();
        if (text == kCreditNoteType) return KeyValue::ofInteger(order_list::kCreditNote);
      }
      const Record* deleted = find(doc, "isDeleted");
      return KeyValue::ofInteger(
          deleted && deleted->is_boolean() && deleted->get<bool>() ? 2 : order_list::kSale);
    }
    case ListColumn::Extracted:
      return extractedValueOf(find(doc, c.key));
    case ListColumn::Text:
      return textValueOf(find(doc, c.key), c.otherwise ? KeyValue::ofText(c.otherwise) : KeyValue{});
    case ListColumn::Number:
      return numberValueOf(find(doc, c.key));
    case ListColumn::ViewNumber: {
      // store::num reads no number in a text with a NUL character.
      const Record* value = find(doc, c.key);
      if (value && value->is_string() && cutShortBySql(value->get_ref<const std::string&>()))
        return KeyValue::ofInteger(0);
      return numberValueOf(value);
    }
  }
  return {};
}

void replaceEvery(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string listSql(const ListColumn& c, const std::string& data) {
  const std::string key = c.key ? c.key : "";
  const std::string type = "json_type(" + data + ",'$." + key + "')";
  const std::string value = "json_extract(" + data + ",'$." + key + "')";
  switch (c.rule) {
    case ListColumn::Mode:
      return "(CASE WHEN json_extract(" + data + ",'$.documentType') IS 'creditNote' THEN 1 WHEN json_type(" +
             data + ",'$.isDeleted') IS 'true' THEN 2 ELSE 0 END)";
    case ListColumn::Extracted:
      return value;
    case ListColumn::Text:
      return "(CASE WHEN " + type + " IS NULL OR " + type + " = 'null' THEN " + c.otherwiseSql +
             " ELSE CAST(" + value + " AS TEXT) END)";
    case ListColumn::ViewNumber:
    case ListColumn::Number: {
      // The one number rule over `data`, without its IN list: inside a
      // trigger SQLite would build the list's table again for every row.
      std::string e = numberExpression(key);
      const std::string list = "json_type(data,'$." + key + "') IN ('integer','real')";
      const std::size_t at = e.find(list);
      if (at == std::string::npos) throw std::logic_error("unexpected number rule: " + e);
      e.replace(at, list.size(),
                "(json_type(data,'$." + key + "') = 'integer' OR json_type(data,'$." + key + "') = 'real')");
      replaceEvery(e, "(data,'$.", "(" + data + ",'$.");
      return c.rule == ListColumn::ViewNumber ? zeroForNulText(data, key, e) : e;
    }
  }
  return {};
}

}  // namespace

template <int Column>
KeyValue orderListKey(const Record& doc) {
  return listKey(kListColumns[Column], doc);
}
template <int Column>
std::string orderListSql(const std::string& data) {
  return listSql(kListColumns[Column], data);
}

template KeyValue orderListKey<0>(const Record&);
template KeyValue orderListKey<1>(const Record&);
template KeyValue orderListKey<2>(const Record&);
template KeyValue orderListKey<3>(const Record&);
template KeyValue orderListKey<4>(const Record&);
template KeyValue orderListKey<5>(const Record&);
template KeyValue orderListKey<6>(const Record&);
template KeyValue orderListKey<7>(const Record&);
template KeyValue orderListKey<8>(const Record&);
template KeyValue orderListKey<9>(const Record&);
template KeyValue orderListKey<10>(const Record&);
template KeyValue orderListKey<11>(const Record&);
template KeyValue orderListKey<12>(const Record&);
template std::string orderListSql<0>(const std::string&);
template std::string orderListSql<1>(const std::string&);
template std::string orderListSql<2>(const std::string&);
template std::string orderListSql<3>(const std::string&);
template std::string orderListSql<4>(const std::string&);
template std::string orderListSql<5>(const std::string&);
template std::string orderListSql<6>(const std::string&);
template std::string orderListSql<7>(const std::string&);
template std::string orderListSql<8>(const std::string&);
template std::string orderListSql<9>(const std::string&);
template std::string orderListSql<10>(const std::string&);
template std::string orderListSql<11>(const std::string&);
template std::string orderListSql<12>(const std::string&);

}  // namespace detail

void createOrderListIndex(SQLite::Database& db) {
  // The columns are key columns of the order (Order::derivedKeys), made and
  // filled with the others.
  Order::createIndexes(db);
  namespace l = order_list;
  std::string indexed = std::string(l::mode) + ", " + orderTimeExpression() + ", id";
  for (const char* column : {l::id, l::name, l::phone, l::status, l::method, l::cash, l::upi, l::card,
                             l::total, l::waiter, l::series, l::tax})
    indexed += std::string(", ") + column;
  db.exec(std::string("CREATE INDEX IF NOT EXISTS ") + kOrderListIndex + " ON orders (" + indexed + ")");
}

void addOrderListTax(SQLite::Database& db) {
  namespace l = order_list;
  const auto any = [&](const std::string& sql, const char* a, const char* b = nullptr) {
    SQLite::Statement q(db, sql);
    q.bind(1, a);
    if (b) q.bind(2, b);
    return q.executeStep();
  };
  // The list's index as it was goes first; it is made again over the tax
  // too, once every row holds its tax.
  if (any("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1 AND instr(sql, ?2) = 0",
          kOrderListIndex, l::tax))
    db.exec(std::string("DROP INDEX ") + kOrderListIndex);
  if (any("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", Order::table) &&
      !any("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", Order::table, l::tax)) {
    // Only this column of each row is written, by the rule the triggers
    // compute it by: no document is decoded, and no other index moves.
    db.exec(std::string("ALTER TABLE orders ADD COLUMN ") + l::tax);
    db.exec(std::string("UPDATE orders SET ") + l::tax + " = " + detail::orderListSql<12>("data"));
  }
  // The table on a file that has none yet; the triggers of a file made
  // before the column compute every key column but this one.
  Order::createIndexes(db);
  Order::remakeKeyTriggers(db);
  createOrderListIndex(db);
}

}  // namespace store
