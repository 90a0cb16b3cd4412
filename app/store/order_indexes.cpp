#include <app/store/order_indexes.h>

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

}  // namespace store
