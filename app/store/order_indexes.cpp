#include <app/store/order_indexes.h>

#include <app/store/document_query.h>
#include <app/store/order.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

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

void createOrderListIndex(SQLite::Database& db) {
  Order::createIndexes(db);
  namespace l = order_list;
  // The text of a key, or `otherwise` when it is missing or null.
  const auto text = [](const char* key, const char* otherwise, bool nullToo) {
    std::string type = "json_type(data,'$.";
    type += key;
    type += "')";
    std::string value = "CAST(json_extract(data,'$.";
    value += key;
    value += "') AS TEXT)";
    std::string e = "CASE WHEN ";
    e += type;
    e += " IS NULL";
    if (nullToo) {
      e += " OR ";
      e += type;
      e += " = 'null'";
    }
    e += " THEN ";
    e += otherwise;
    e += " ELSE ";
    e += value;
    e += " END";
    return e;
  };
  // The one number rule without its IN list: inside a generated column
  // SQLite would build the list's table again for every row it computes.
  const auto number = [](const char* key) {
    std::string e = detail::numberExpression(key);
    std::string type = "json_type(data,'$.";
    type += key;
    type += "')";
    const std::string list = type + " IN ('integer','real')";
    const std::size_t at = e.find(list);
    if (at == std::string::npos) throw std::logic_error("unexpected number rule: " + e);
    std::string either = "(";
    either += type;
    either += " = 'integer' OR ";
    either += type;
    either += " = 'real')";
    e.replace(at, list.size(), either);
    return e;
  };
  std::vector<std::pair<std::string, std::string>> columns;
  const auto add = [&columns](const char* name, const std::string& expression) {
    columns.emplace_back(std::string(name), expression);
  };
  std::string mode = "CASE WHEN json_extract(data,'$.documentType') IS 'creditNote' THEN 1 ";
  mode += "WHEN json_type(data,'$.isDeleted') IS 'true' THEN 2 ELSE 0 END";
  add(l::mode, mode);
  add(l::id, std::string("json_extract(data,'$.id')"));
  add(l::name, std::string("json_extract(data,'$.customerName')"));
  add(l::phone, std::string("json_extract(data,'$.customerPhone')"));
  add(l::status, text("paymentStatus", "'Unpaid'", true));
  add(l::method, text("paymentMethod", "'None'", true));
  add(l::cash, number("cashAmount"));
  add(l::upi, number("upiAmount"));
  add(l::card, number("cardAmount"));
  add(l::total, number("finalTotal"));
  add(l::waiter, text("waiter", "''", true));
  add(l::series, text("taxSeries", "NULL", true));
  std::set<std::string> have;
  {
    SQLite::Statement q(db, "SELECT name FROM pragma_table_xinfo('orders')");
    while (q.executeStep()) have.insert(q.getColumn(0).getString());
  }
  std::string indexed = columns.front().first;
  indexed += ", ";
  indexed += orderTimeExpression();
  indexed += ", id";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto& [name, expression] = columns[i];
    // Without a declared type, so that numbers and texts keep their kind.
    if (!have.count(name)) {
      std::string sql = "ALTER TABLE orders ADD COLUMN ";
      sql += name;
      sql += " AS (";
      sql += expression;
      sql += ") VIRTUAL";
      db.exec(sql);
    }
    if (i > 0) {
      indexed += ", ";
      indexed += name;
    }
  }
  std::string sql = "CREATE INDEX IF NOT EXISTS ";
  sql += kOrderListIndex;
  sql += " ON orders (";
  sql += indexed;
  sql += ")";
  db.exec(sql);
}

}  // namespace store
