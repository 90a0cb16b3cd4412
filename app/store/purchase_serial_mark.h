#pragma once
// The highest purchase serial ever numbered, kept in a one-row table beside
// the purchases and raised by every save in its own transaction. The next
// bill number is one above the larger of this mark and the largest stored
// serial, so deleting the newest bill never hands its number to the next.

#include <cstdint>

namespace SQLite {
class Database;
}

namespace store {

inline constexpr const char* kPurchaseSerialMarkTable = "purchase_serial_mark";

// The table when missing (a schema step, a restored file).
void createPurchaseSerialMark(SQLite::Database& db);
// The mark, 0 when none was raised yet. Throws on a store failure.
std::int64_t purchaseSerialMark(SQLite::Database& db);
// The mark raised to `serial` (never lowered), on the writer inside the
// caller's transaction. Throws on a store failure.
void raisePurchaseSerialMark(SQLite::Database& db, std::int64_t serial);

}  // namespace store
