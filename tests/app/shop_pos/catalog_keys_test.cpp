// What the compact pages read of the catalogue: the search keys made once
// per load of the full list, and the products a scanned code may mean.

#include <tests/support/temp_data_root.h>

#include <app/pos/search_lookup.h>
#include <app/pos/sell_catalog.h>
#include <app/store/catalog_models.h>

#include <gtest/gtest.h>

namespace {

using store::Record;

// Checks the search index and the code lookup against products written to a test data root. The
// index outlives a single call, so it is forgotten once the base fixture is set up and again
// before that is torn down; otherwise keys made from one test's products could be met by the next.
class CatalogKeys : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    pos::SellCatalog::forget();
  }
  void TearDown() override {
    pos::SellCatalog::forget();
    DataTest::TearDown();
  }
  // A failed ASSERT here leaves only this helper, not the test that called it.
  static void add(Record p) { ASSERT_TRUE(store::Product::add(p)); }
  static QStringList idsOf(const store::RecordList& list) {
    QStringList ids;
    for (const Record& p : list) ids << store::text(p, "id");
    return ids;
  }
};

TEST_F(CatalogKeys, KeysAreMadeOncePerLoadAndAgainAfterAWrite) {
  add({{"id", "b"}, {"name", "Banana"}, {"barcode", "ABC"}});
  add({{"id", "a"}, {"name", "apple"}, {"secondName", "Tuffah"}, {"boxBarcode", "BX"}});
  auto first = pos::SellCatalog::searchIndex();
  ASSERT_FALSE(first.failed);
  EXPECT_EQ(pos::SellCatalog::searchIndex().value, first.value) << "no write: the same keys";
  const pos::SearchIndex& ix = *first.value;
  ASSERT_EQ(ix.keys.size(), 2u);
  EXPECT_EQ(ix.keys[0].name, "banana");
  EXPECT_EQ(ix.keys[0].barcode, "abc");
  EXPECT_EQ(ix.keys[1].secondName, "tuffah");
  EXPECT_EQ(ix.keys[1].boxBarcode, "bx");
  // The numbers are positions in keys, not ids. Keys stand in the order b, a, so the name order
  // apple, Banana reads 1, 0.
  EXPECT_EQ(ix.byName, (std::vector<std::uint32_t>{1, 0})) << "apple before Banana";
  add({{"id", "c"}, {"name", "Apricot"}});
  auto second = pos::SellCatalog::searchIndex();
  EXPECT_NE(second.value, first.value);
  EXPECT_EQ(second.value->keys.size(), 3u);
}

TEST_F(CatalogKeys, ACodesCandidatesAreItsExactBarcodeAndMatchingBoxes) {
  add({{"id", "A"}, {"barcode", "111"}, {"boxBarcode", "BX1"}, {"boxUnits", 6}, {"boxRetailPrice", 30}});
  add({{"id", "B"}, {"barcode", "abc"}});
  add({{"id", "C"}, {"barcode", "ABC"}});
  add({{"id", "D"}, {"barcode", "999"}, {"boxBarcode", "bx1"}, {"boxUnits", 1}, {"boxRetailPrice", 30}});
  add({{"id", "E"}, {"barcode", "BX1"}, {"boxBarcode", "BX1"}, {"boxUnits", 2}, {"boxRetailPrice", 3}});
  struct Case {
    QString code;
    QStringList ids;
  };
  // Barcodes match by exact case, box barcodes in either case. So "BX1" gives E first, by its own
  // barcode, then A by its box, while "bx1" finds A and E by box alone. D has the same box code
  // but only 1 unit in it, and is left out.
  for (const Case& c : {Case{"111", {"A"}}, Case{"ABC", {"C"}}, Case{"abc", {"B"}}, Case{"bx1", {"A", "E"}},
                        Case{"BX1", {"E", "A"}}, Case{"", {}}, Case{"nothing", {}}}) {
    QStringList ids = idsOf(pos::SearchLookup::codeCandidates(c.code));
    EXPECT_EQ(ids, c.ids) << c.code.toStdString();
  }
}

}  // namespace
