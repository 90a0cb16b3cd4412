#pragma once
// Indexes of the order table over more than one key, and the expressions a
// query must repeat to be served by them.
//
// The staff names on the orders, each with the time of its newest order: an
// index over the trimmed name of the orders whose `waiter` is text, then
// the timestamp, so the names and each one's newest order are found without
// reading the table.

#include <string>

namespace SQLite {
class Database;
}

namespace store {

// The order's timestamp as the timestamp index compares it.
std::string orderTimeExpression();
// The trimmed staff name the index holds, and the index's condition.
std::string orderWaiterName();
inline constexpr const char* kOrderWaiterCondition = "key_waiter_name IS NOT NULL";
// For a schema step: the order table's listed indexes, then this one.
void createOrderWaiterTimeIndex(SQLite::Database& db);

}  // namespace store
