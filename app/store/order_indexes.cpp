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

// Over the generated columns the waiter's key index adds (its JSON value
// and type), so that a write does not read the document's path again.
std::string orderWaiterName() { return "trim(json_waiter)"; }

void createOrderWaiterTimeIndex(SQLite::Database& db) {
  Order::createIndexes(db);
  db.exec("CREATE INDEX IF NOT EXISTS idx_orders_waiter_time ON orders (" + orderWaiterName() + ", " +
          orderTimeExpression() + ") WHERE " + kOrderWaiterCondition);
}

}  // namespace store
