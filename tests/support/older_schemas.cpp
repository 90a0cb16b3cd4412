#include <tests/support/older_schemas.h>

#include <app/store/models.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <iterator>
#include <span>
#include <string>
#include <utility>

namespace test_support {

void makeGeneratedKeyColumns(SQLite::Database& db) {
  const std::pair<std::string, std::span<const store::detail::IndexedKey>> tables[] = {
      {"orders", store::Order::indexes}, {"products", store::Product::indexes}};
  for (const auto& [table, keys] : tables) {
    db.exec("CREATE TABLE " + table + " (id TEXT PRIMARY KEY, data TEXT)");
    for (const store::detail::IndexedKey& k : keys) {
      const std::string key = k.key, column = store::detail::keyColumn(k);
      db.exec("ALTER TABLE " + table + " ADD COLUMN json_" + key + " AS (json_extract(data,'$." + key +
              "')) VIRTUAL");
      db.exec("ALTER TABLE " + table + " ADD COLUMN type_" + key + " AS (json_type(data,'$." + key +
              "')) VIRTUAL");
      db.exec("ALTER TABLE " + table + " ADD COLUMN " + column + " AS (" +
              store::detail::keyOver(k.form, "type_" + key, "json_" + key) + ") VIRTUAL");
      db.exec("CREATE INDEX idx_" + table + "_" + key + (k.form == store::KeyForm::Folded ? "_folded" : "") +
              " ON " + table + " (" + column + ", id)");
    }
  }
  db.exec(
      "CREATE INDEX idx_orders_waiter_time ON orders (trim(json_waiter), key_timestamp) WHERE type_waiter = "
      "'text'");
  db.exec(
      "CREATE INDEX orders_einvoice_queue ON orders ((CASE WHEN json_type(data,'$.zatcaQueueStatus') = "
      "'text' "
      "THEN CASE WHEN json_extract(data,'$.zatcaQueueStatus') IN ('pending','sending') THEN 1 END WHEN "
      "coalesce(json_type(data,'$.zatcaQueueStatus'),'null') = 'null' AND json_type(data,'$.zatcaStatus') = "
      "'text' AND substr(json_extract(data,'$.zatcaStatus'),-7) = '_failed' THEN 1 END))");
}

}  // namespace test_support
