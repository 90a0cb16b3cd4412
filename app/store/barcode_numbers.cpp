#include <app/store/barcode_numbers.h>

#include <app/store/catalog_models.h>
#include <app/store/database.h>

#include <algorithm>
#include <string>

namespace store {

namespace {

constexpr int kBlock = 1024;

// The plain whole number that a products row's `data` holds as its unit
// barcode, or NULL. A number stored as JSON counts by its text form (101,
// not 101.0), as the barcode rule compares texts.
std::string plainNumberOf(const std::string& data) {
  const std::string text = "trim(json_extract(" + data + ",'$.barcode'),char(32,9,10,13,12,11))";
  return "(SELECT CASE WHEN t GLOB '[1-9]*' AND t NOT GLOB '*[^0-9]*' AND length(t) <= 6 AND "
         "CAST(t AS INTEGER) BETWEEN " +
         std::to_string(kFirstBarcodeNumber) + " AND " + std::to_string(kLastBarcodeNumber) +
         " THEN CAST(t AS INTEGER) END FROM (SELECT CASE WHEN json_type(" + data +
         ",'$.barcode') IN ('text','integer') THEN " + text + " END AS t))";
}

// One more product uses the number `v` (an SQL expression; nothing when it
// is NULL). No conflict clause: inside a trigger the outer statement's
// (INSERT OR REPLACE) would take its place.
std::string take(const std::string& v) {
  const std::string block = "(" + v + ")/" + std::to_string(kBlock);
  return "INSERT INTO product_barcode_blocks (block, taken) SELECT " + block + ", 0 WHERE " + v +
         " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM product_barcode_blocks WHERE block = " + block +
         ");"
         "UPDATE product_barcode_blocks SET taken = taken + 1 WHERE block = " +
         block + " AND NOT EXISTS (SELECT 1 FROM product_barcode_numbers WHERE n = " + v +
         ");"
         "UPDATE product_barcode_numbers SET uses = uses + 1 WHERE n = " +
         v +
         ";"
         "INSERT INTO product_barcode_numbers (n, uses) SELECT " +
         v + ", 1 WHERE " + v +
         " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM product_barcode_numbers WHERE n = " + v + ");";
}

// One product fewer uses `v` (nothing when it is NULL).
std::string release(const std::string& v) {
  const std::string block = "(" + v + ")/" + std::to_string(kBlock);
  return "UPDATE product_barcode_numbers SET uses = uses - 1 WHERE n = " + v +
         ";"
         "UPDATE product_barcode_blocks SET taken = taken - 1 WHERE block = " +
         block + " AND EXISTS (SELECT 1 FROM product_barcode_numbers WHERE n = " + v +
         " AND uses <= 0);"
         "DELETE FROM product_barcode_numbers WHERE n = " +
         v + " AND uses <= 0;";
}

}  // namespace

namespace detail {

void createBarcodeNumbers(SQLite::Database& db) {
  Product::createIndexes(db);  // the products table, when there is none yet
  db.exec(
      "CREATE TABLE IF NOT EXISTS product_barcode_numbers (n INTEGER PRIMARY KEY, uses INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS product_barcode_blocks (block INTEGER PRIMARY KEY, taken INTEGER NOT "
      "NULL);"
      "DELETE FROM product_barcode_numbers; DELETE FROM product_barcode_blocks;");
  db.exec("INSERT INTO product_barcode_numbers (n, uses) SELECT v, count(*) FROM (SELECT " +
          plainNumberOf("data") + " AS v FROM products) WHERE v IS NOT NULL GROUP BY v");
  db.exec("INSERT INTO product_barcode_blocks (block, taken) SELECT n / " + std::to_string(kBlock) +
          ", count(*) FROM product_barcode_numbers GROUP BY n / " + std::to_string(kBlock));
  const std::string oldNumber = plainNumberOf("OLD.data"), newNumber = plainNumberOf("NEW.data");
  // INSERT OR REPLACE takes the old row away without a delete trigger: the
  // number of the row it replaces is released before.
  const std::string replaced = plainNumberOf("(SELECT data FROM products WHERE id = NEW.id)");
  db.exec("CREATE TRIGGER IF NOT EXISTS product_barcode_replaced BEFORE INSERT ON products WHEN " + replaced +
          " IS NOT NULL BEGIN " + release(replaced) + " END");
  db.exec("CREATE TRIGGER IF NOT EXISTS product_barcode_added AFTER INSERT ON products WHEN " + newNumber +
          " IS NOT NULL BEGIN " + take(newNumber) + " END");
  db.exec("CREATE TRIGGER IF NOT EXISTS product_barcode_removed AFTER DELETE ON products WHEN " + oldNumber +
          " IS NOT NULL BEGIN " + release(oldNumber) + " END");
  db.exec("CREATE TRIGGER IF NOT EXISTS product_barcode_changed AFTER UPDATE OF data ON products WHEN " +
          oldNumber + " IS NOT " + newNumber + " BEGIN " + release(oldNumber) + take(newNumber) + " END");
}

std::vector<std::pair<std::string, std::string>> barcodeNumberTriggers() {
  static const std::vector<std::pair<std::string, std::string>> triggers = [] {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    createBarcodeNumbers(db);
    std::vector<std::pair<std::string, std::string>> out;
    SQLite::Statement q(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
    while (q.executeStep()) out.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
    return out;
  }();
  return triggers;
}

}  // namespace detail

std::optional<int> smallestFreeBarcodeNumber() {
  Product::ensureTable();
  return Database::read([](SQLite::Database& db) -> std::optional<int> {
    constexpr int blocks = kLastBarcodeNumber / kBlock + 1;
    int taken[blocks] = {};  // a block without a row has none taken
    {
      CachedStatement q(db, "SELECT block, taken FROM product_barcode_blocks");
      while (q->executeStep()) {
        const int b = q->getColumn(0).getInt();
        if (b >= 0 && b < blocks) taken[b] = q->getColumn(1).getInt();
      }
    }
    CachedStatement q(db, "SELECT n FROM product_barcode_numbers WHERE n BETWEEN ? AND ? ORDER BY n");
    for (int b = kFirstBarcodeNumber / kBlock; b < blocks; ++b) {
      const int lo = std::max(kFirstBarcodeNumber, b * kBlock);
      const int hi = std::min(kLastBarcodeNumber, b * kBlock + kBlock - 1);
      if (taken[b] >= hi - lo + 1) continue;
      q->reset();
      q->bind(1, lo);
      q->bind(2, hi);
      int next = lo;
      while (q->executeStep() && q->getColumn(0).getInt() == next) ++next;
      if (next <= hi) return next;
    }
    return std::nullopt;
  });
}

}  // namespace store
