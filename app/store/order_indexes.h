#pragma once
// Indexes of the order table over more than one key, and the expressions a
// query must repeat to be served by them.
//
// The staff names on the orders, each with the time of its newest order: an
// index over the trimmed name of the orders whose `waiter` is text, then
// the timestamp, so the names and each one's newest order are found without
// reading the table.
//
// The records screen's list: an index over key columns of all that its
// filters, its order and its count and total compare, after the list's mode
// and the timestamp. The writers fill those columns with the order's other
// key columns (Order::derivedKeys), so a page, a count or a search that
// matches nothing walks the index alone, never the documents (an order is
// about 12 KB, its entry here about a hundred bytes), and a write parses no
// JSON for them.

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

// The key columns of the list index, as the screen's filters read them.
namespace order_list {
// 0: a sale that is listed, 1: a credit note, 2: a cancelled sale.
inline constexpr const char* mode = "list_mode";
inline constexpr int kSale = 0, kCreditNote = 1;
inline constexpr const char* id = "list_id";          // the document's `id`, as stored
inline constexpr const char* name = "list_name";      // `customerName`, as stored
inline constexpr const char* phone = "list_phone";    // `customerPhone`, as stored
inline constexpr const char* status = "list_status";  // text; "Unpaid" when missing or null
inline constexpr const char* method = "list_method";  // text; "None" when missing
inline constexpr const char* cash = "list_cash";      // the amounts by the one number rule
inline constexpr const char* upi = "list_upi";
inline constexpr const char* card = "list_card";
inline constexpr const char* total = "list_total";    // `finalTotal`
inline constexpr const char* waiter = "list_waiter";  // text; "" when missing
inline constexpr const char* series = "list_series";  // the saved `taxSeries` as text; null when none
// `taxTotal` exactly as the order view reads it (store::num): the one number
// rule, and a text holding a NUL character 0.
inline constexpr const char* tax = "list_tax";
}  // namespace order_list
inline constexpr const char* kOrderListIndex = "idx_orders_list";
// For a schema step: the order table's key columns and listed indexes,
// then this one.
void createOrderListIndex(SQLite::Database& db);
// For a schema step: the tax column of a file made before it (added, and
// filled from the stored documents by the rule the triggers use), the
// triggers that keep it, and the list index over it.
void addOrderListTax(SQLite::Database& db);

}  // namespace store
