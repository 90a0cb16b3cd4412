// How commits of the writer reach the disk: a relaxed commit costs no disk
// flush and lowers the durability of no other commit; one flush puts every
// relaxed commit on the disk; a full commit is flushed whatever ran before
// it or runs beside it.

#include <app/store/database.h>
#include <app/store/models.h>
#include <app/store/relaxed_commit.h>

#include <tests/support/disk_sync_count.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using store::Database;
using store::Product;
using store::Record;
using store::Transaction;

constexpr int kFull = 2, kNormal = 1;

class Durabilities : public test_support::DataTest {
 protected:
  static int synchronous(SQLite::Database& db) { return db.execAndGet("PRAGMA synchronous").getInt(); }
  static int synchronous() {
    return Database::write([](SQLite::Database& db) { return synchronous(db); });
  }
  // The id comes from n, so 7 adds P7 named "Product 7"; callers pass a different n each time,
  // which keeps the row counts predictable.
  static void addRelaxed(int n) {
    store::commitRelaxed([n] {
      Product::add(Record{{"id", "P" + std::to_string(n)}, {"name", "Product " + std::to_string(n)}});
    });
  }
};

TEST_F(Durabilities, ARelaxedCommitRelaxesOnlyItself) {
  EXPECT_EQ(synchronous(), kFull);
  int inside = 0;
  store::commitRelaxed([&] {
    // Read through a nested Database::write, so NORMAL here also shows that a write started inside
    // the relaxed commit runs at its level.
    inside = Database::write([](SQLite::Database& db) { return synchronous(db); });
    Product::add(Record{{"name", "Tea"}});
  });
  EXPECT_EQ(inside, kNormal);
  EXPECT_EQ(synchronous(), kFull) << "after a relaxed commit";
  // The throw comes after the insert, so there is a row to undo as well as a level to restore;
  // only Tea is left to count.
  EXPECT_THROW(store::commitRelaxed([] {
                 Product::add(Record{{"name", "Coffee"}});
                 throw std::runtime_error("stop");
               }),
               std::runtime_error);
  EXPECT_EQ(synchronous(), kFull) << "after a relaxed transaction that threw";
  EXPECT_EQ(Product::count(), 1) << "what threw was rolled back";
  {
    Transaction outer;
    store::commitRelaxed([&] { inside = synchronous(outer.db()); });
    outer.commit();
  }
  EXPECT_EQ(inside, kFull) << "a relaxed part of a full transaction commits with it, in full";
}

TEST_F(Durabilities, ASaleCommittedBesideARelaxedImportKeepsFullDurability) {
  Product::ensureTable();
  std::atomic<bool> stop{false};
  std::thread import([&] {
    for (int n = 0; !stop; ++n) addRelaxed(n);
  });
  int relaxedSales = 0;
  for (int sale = 0; sale < 200; ++sale) {
    Transaction tx;
    // Read on the transaction's own connection while the import runs; a level leaking over from
    // the other thread would be counted here.
    if (synchronous(tx.db()) != kFull) ++relaxedSales;
    Product::add(Record{{"name", "Sale " + std::to_string(sale)}});
    tx.commit();
  }
  // Must come before the join, since the import loop ends only when it sees the flag.
  stop = true;
  import.join();
  EXPECT_EQ(relaxedSales, 0);
}

TEST_F(Durabilities, RelaxedCommitsCostNoFlushUntilOneFlushTakesThemAll) {
  test_support::DiskSyncCount syncs;
  Product::add(Record{{"name", "First"}});  // the log exists from here on
  syncs.reset();
  for (int n = 0; n < 300; ++n) addRelaxed(n);
  // The baseline for the flush below: had the 300 commits caused 2 log flushes, exactly 3 are
  // expected after flushCommits.
  const int checkpoints = syncs.wal();
  EXPECT_LT(checkpoints, 10) << "300 relaxed commits: only the log's checkpoints flush it";
  store::flushCommits();
  EXPECT_EQ(syncs.wal(), checkpoints + 1) << "one flush for all of them";
  syncs.reset();
  {
    Transaction sale;
    Product::add(Record{{"name", "Sale"}});
    sale.commit();
  }
  // At least one, not exactly one, because a checkpoint may flush the log as well.
  EXPECT_GE(syncs.wal(), 1) << "a full commit after relaxed ones is flushed";
  syncs.reset();
  addRelaxed(1000);
  Product::add(Record{{"name", "Sale outside a transaction"}});
  EXPECT_GE(syncs.wal(), 1) << "a plain write after a relaxed commit is flushed";
  // First, 300 relaxed, Sale, relaxed P1000 and the last sale: 1 + 300 + 1 + 1 + 1 = 304.
  EXPECT_EQ(Product::count(), 304);
}

}  // namespace
