#pragma once
// The cloud store link's inbox of online orders: one row per order and
// store, the order as received, when it was stored and whether it has been
// dealt with. Made by a schema step; the cloud rules read and write it.

namespace SQLite {
class Database;
}

namespace store {

inline constexpr const char* kCloudInboxTable = "retail_cloud_inbox";

// The table and its index of each store's orders by review status (the
// pending count and the settlement's pass over the paid orders read it),
// when missing.
void createCloudInboxTable(SQLite::Database& db);

}  // namespace store
