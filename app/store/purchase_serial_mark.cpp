#include <app/store/purchase_serial_mark.h>

#include <app/store/database.h>

#include <string>

namespace store {

void createPurchaseSerialMark(SQLite::Database& db) {
  db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + kPurchaseSerialMarkTable +
          " (slot INTEGER PRIMARY KEY CHECK(slot=1), serial INTEGER NOT NULL)");
}

std::int64_t purchaseSerialMark(SQLite::Database& db) {
  SQLite::Statement q(db, std::string("SELECT serial FROM ") + kPurchaseSerialMarkTable + " WHERE slot = 1");
  return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

void raisePurchaseSerialMark(SQLite::Database& db, std::int64_t serial) {
  SQLite::Statement q(db, std::string("INSERT INTO ") + kPurchaseSerialMarkTable +
                              " (slot, serial) VALUES (1, ?1) ON CONFLICT(slot) DO UPDATE SET serial = "
                              "max(serial, excluded.serial)");
  q.bind(1, static_cast<int64_t>(serial));
  q.exec();
}

}  // namespace store
