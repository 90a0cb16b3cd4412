/*
 * Makes the order inbox and its status index, leaving existing ones untouched.
 */
#include <app/store/cloud_inbox_table.h>

#include <SQLiteCpp/SQLiteCpp.h>

namespace store {

void createCloudInboxTable(SQLite::Database& db) {
  // The primary key refuses a second plain insert of an order for the same slug.
  db.exec(
      "CREATE TABLE IF NOT EXISTS retail_cloud_inbox (slug TEXT NOT NULL, order_id TEXT NOT NULL, "
      "payload TEXT NOT NULL, received_at INTEGER NOT NULL, review_status TEXT NOT NULL DEFAULT 'new', "
      "PRIMARY KEY (slug, order_id))");
  db.exec(
      "CREATE INDEX IF NOT EXISTS retail_cloud_inbox_by_status ON retail_cloud_inbox (slug, review_status)");
}

}  // namespace store
