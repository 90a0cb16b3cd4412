// The numbers the file keeps for the next free unit barcode stay true to
// the stored products whoever writes them and however (add, replace,
// update, patch, remove, a plain statement), and a file written before
// they were kept gets them from its products.

#include <app/store/barcode_numbers.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

using store::Product;
using store::Record;

// The rule as stated, over every stored product: the smallest number from
// 101 whose plain text no product has as its trimmed unit barcode.
std::optional<int> freeByTheRule() {
  std::set<std::string> taken;
  for (const Record& p : Product::getAll()) taken.insert(store::text(p, "barcode").trimmed().toStdString());
  for (int n = store::kFirstBarcodeNumber; n <= store::kLastBarcodeNumber; ++n)
    if (!taken.count(std::to_string(n))) return n;
  return std::nullopt;
}

class BarcodeNumbers : public test_support::DataTest {};

TEST_F(BarcodeNumbers, FollowEveryKindOfWrite) {
  // Barcodes that count and some that look alike but do not.
  const Record pool[] = {"101", " 102 ", 103,    "104",  "105",    "106",    "0107", "107.0", 108.0,  "abc",
                         "",    "1024",  "1023", "1025", "100000", "100001", "-109", "10 9",  nullptr};
  std::mt19937 rnd(48);
  const auto some = [&] { return pool[rnd() % std::size(pool)]; };
  for (int step = 0; step < 400; ++step) {
    const std::string id = "P" + std::to_string(rnd() % 12);
    switch (rnd() % 5) {
      case 0:  // add, or replace a row of the same id
        Product::add(Record{{"id", id}, {"barcode", some()}, {"boxBarcode", some()}});
        break;
      case 1:
        Product::update(Record{{"id", id}, {"barcode", some()}});
        break;
      case 2:
        Product::patch(QString::fromStdString(id), Record{{"barcode", some()}});
        break;
      case 3:
        Product::remove(QString::fromStdString(id));
        break;
      default:  // a statement of another writer of the file
        store::Database::write([&](SQLite::Database& db) {
          SQLite::Statement q(db, "UPDATE products SET data = json_remove(data, '$.barcode') WHERE id = ?");
          q.bind(1, id);
          q.exec();
        });
        break;
    }
    ASSERT_EQ(store::smallestFreeBarcodeNumber(), freeByTheRule()) << "after step " << step;
  }
}

TEST_F(BarcodeNumbers, CrossBlocksAndRunOut) {
  const auto fill = [](int from, int to) {
    store::Database::write([&](SQLite::Database& db) {
      db.exec("WITH RECURSIVE c(n) AS (SELECT " + std::to_string(from) +
              " UNION ALL SELECT n + 1 FROM c WHERE n < " + std::to_string(to) +
              ") INSERT INTO products (id, data) SELECT 'P' || n, json_object('barcode', "
              "CAST(n AS TEXT)) FROM c");
    });
  };
  Product::ensureTable();
  fill(101, 5000);
  EXPECT_EQ(store::smallestFreeBarcodeNumber(), 5001);
  ASSERT_TRUE(Product::remove("P1023"));
  EXPECT_EQ(store::smallestFreeBarcodeNumber(), 1023) << "the last number of the first block";
  fill(5001, 100000);
  ASSERT_TRUE(Product::add(Record{{"id", "Again"}, {"barcode", "1023"}}));
  EXPECT_EQ(store::smallestFreeBarcodeNumber(), std::nullopt) << "every number taken";
  ASSERT_TRUE(Product::remove("P100000"));
  EXPECT_EQ(store::smallestFreeBarcodeNumber(), 100000);
}

TEST_F(BarcodeNumbers, AFileWithoutThemGetsThemFromItsProducts) {
  for (const char* b : {"101", "102", " 104 ", "0103"}) Product::add(Record{{"barcode", b}});
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        "DROP TRIGGER product_barcode_replaced; DROP TRIGGER product_barcode_added; DROP TRIGGER "
        "product_barcode_removed; DROP TRIGGER product_barcode_changed; DROP TABLE product_barcode_numbers; "
        "DROP TABLE product_barcode_blocks");
    db.exec("INSERT INTO products (id, data) VALUES ('old', '{\"barcode\":\"103\"}')");
    store::detail::createBarcodeNumbers(db);
  });
  EXPECT_EQ(store::smallestFreeBarcodeNumber(), 105);
  ASSERT_TRUE(Product::remove("old"));
  EXPECT_EQ(store::smallestFreeBarcodeNumber(), 103) << "and keeps them from then on";
}

}  // namespace
