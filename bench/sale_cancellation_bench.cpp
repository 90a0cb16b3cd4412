// Cancelling a 200-line sale in a shop-scale store (50,000 orders of about
// 3 KB, 2,000 products, 500 customers with ledgers): the whole cancellation
// as the records screen runs it (the invoice read, the credit note built and
// prepared, the one transaction of note, invoice mark, 200 stock changes with
// their journal rows and the ledger reversal, on a worker thread), the
// transaction alone, and a bare SQLite transaction writing the same rows on
// a connection with the store's pragmas (what the disk allows). Target: under 500 ms for the whole.
// A timed program; run it by hand:
//   build/bin/sale_cancellation_bench [orders=50000] [cancellations=20]

#include <app/core/time_util.h>
#include <app/platform/data_paths.h>
#include <app/sales/order_rules.h>
#include <app/sales/sale_cancellation_work.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace sale_cancellation_bench {

using bench::Clock;
using bench::msSince;
using bench::percentile;
using store::Record;

// The step of 7 in saleOf shares no factor with 2000, so the lines of a sale fall on 200 different
// products. A count divisible by 7 could make lines meet on one cart key and leave the sale with
// fewer lines than kLines.
constexpr int kProducts = 2000;
constexpr int kCustomers = 500;
constexpr int kLines = 200;

Record productOf(int n) {
  // The id has to stay "P" plus the number: saleOf builds each line's baseProductId the same way,
  // and bareOnce reads the product back by it.
  return {{"id", "P" + std::to_string(n)},
          {"name", "Product " + std::to_string(n)},
          {"category", "Cat " + std::to_string(n % 40)},
          {"barcode", std::to_string(6291041500000ull + std::uint64_t(n))},
          {"price", 12.5},
          {"as", n % 2 ? "item" : "dish"},
          {"unit", "Pcs"},
          {"quantity", 1000},
          {"variants", Record::array({Record{{"name", "Box"}, {"stockRatio", 12}}})},
          {"description", "A product of the shop's own range, kept in pieces"}};
}

// A 200-line credit sale of customer `c`, as the checkout stores it.
Record saleOf(int sale, int c) {
  Record cart = Record::object();
  for (int i = 0; i < kLines; ++i) {
    // Sale 1 starts at product 37 and goes on to 44, 51 and so on; sale 30 starts at 1110 and
    // wraps past 1999, ending at 503. The modulo keeps each number within the loaded products.
    const int n = (sale * 37 + i * 7) % kProducts;
    // Every fifth line is a box, 40 of the 200. Only the cart key and the name change;
    // baseProductId still names the plain product, whose stock the line moves.
    const bool box = i % 5 == 0;
    cart["P" + std::to_string(n) + (box ? "_box" : "")] = {
        {"name", "Product " + std::to_string(n) + (box ? " (Box)" : "")},
        {"price", 12.5},
        {"tax", 15},
        {"taxType", "inclusive"},
        {"quantity", 1 + i % 3},
        {"customizations", Record::array()},
        {"baseProductId", "P" + std::to_string(n)},
        {"isVariant", box},
        {"stockRatio", 1}};
  }
  // The "C" before the number keeps these ids apart from the loaded orders, which run INV-W1-1,
  // INV-W1-2 and so on. Name and phone are derived from `c` exactly as customerOf derives them, so
  // both must change together.
  return {{"id", "INV-W1-C" + std::to_string(sale)},
          {"timestamp", core::nowMicros()},
          {"paymentStatus", "Credit"},
          {"paymentMethod", "Credit"},
          {"customerName", "Customer " + std::to_string(c)},
          {"customerPhone", "0500" + std::to_string(100000 + c)},
          {"finalTotal", 2500},
          {"creditAmount", 2500},
          {"cart", std::move(cart)}};
}

Record customerOf(int n) {
  // The refs start at n * 100, so customer 3 holds 300 to 339. With 40 entries each, no two
  // customers share a ref; more than 100 would make them overlap.
  Record ledger = Record::array();
  for (int e = 0; e < 40; ++e)
    ledger.push_back(Record{{"date", 1767225600000 + e},
                            {"debit", 25.0},
                            {"credit", 0.0},
                            {"voucher", "Bill"},
                            {"ref", "INV-W1-" + std::to_string(n * 100 + e)}});
  return {{"id", "C" + std::to_string(n)},
          {"name", "Customer " + std::to_string(n)},
          {"phone", "0500" + std::to_string(100000 + n)},
          {"debit", 1000.0},
          {"credit", 0.0},
          {"transactions", std::move(ledger)}};
}

// The same rows by hand on a connection with the store's pragmas: the note,
// the invoice's mark, each line's product and journal row, the customer.
void bareOnce(SQLite::Database& db, const Record& sale, const Record& customer) {
  // IMMEDIATE takes the write lock at the start, so the product reads below can't be followed by a
  // failed upgrade from reader to writer. An exception before the commit rolls everything back
  // when `tx` is destroyed.
  SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
  const std::string id = sale["id"].get<std::string>();
  Record note = sale;
  // The id inside the JSON text must match the one bound to the id column.
  note["id"] = "CN-" + id;
  // The key columns bound as the store's writer binds them.
  SQLite::Statement insert(db, store::Order::writeText().insert);
  insert.bind(1, "CN-" + id);
  insert.bind(2, note.dump());
  store::Order::bindKeys(insert, note);
  insert.exec();
  Record marked = sale;
  marked["isDeleted"] = true;
  SQLite::Statement mark(db, store::Order::writeText().update);
  mark.bind(1, id);
  mark.bind(2, marked.dump());
  store::Order::bindKeys(mark, marked);
  mark.exec();
  // These three statements are prepared once and reused for each line, so preparing them isn't
  // part of the cost per line.
  SQLite::Statement product(db, "SELECT data FROM products WHERE id = ?");
  SQLite::Statement write(db, store::Product::writeText().update);
  SQLite::Statement row(db, "INSERT INTO invstocks (id, data) VALUES (?, ?)");
  int i = 0;
  for (const auto& [key, line] : sale["cart"].items()) {
    const std::string pid = line["baseProductId"].get<std::string>();
    product.bind(1, pid);
    // The product must exist: with no row, reading the column below throws.
    product.executeStep();
    Record p = Record::parse(product.getColumn(0).getString());
    // getString has already copied the text, so the read can be reset here; without the reset the
    // next line's bind would fail.
    product.reset();
    // Cancelling gives the stock back: a product at 1000 with a line of 3 goes to 1003.
    p["quantity"] = store::num(p, "quantity") + store::num(line, "quantity");
    write.bind(1, pid);
    write.bind(2, p.dump());
    store::Product::bindKeys(write, p);
    write.exec();
    write.reset();
    // The counter makes the journal id unique within the bill, from -0 to -199.
    row.bind(1, "B" + id + "-" + std::to_string(i++));
    row.bind(2, Record{{"itemId", pid},
                       {"itemName", line["name"]},
                       {"addQty", store::num(line, "quantity")},
                       {"minusQty", 0.0},
                       {"narration", "Order Deleted (Bill No: " + id + ")"},
                       {"date", "2026-01-01T00:00:00.000"}}
                    .dump());
    row.exec();
    row.reset();
  }
  // Here the text is parameter 1 and the id parameter 2, the reverse of the updates above.
  SQLite::Statement c(db, "UPDATE customers SET data = ? WHERE id = ?");
  c.bind(1, customer.dump());
  c.bind(2, customer["id"].get<std::string>());
  c.exec();
  tx.commit();
}

ORBAY_BENCH_CASE(sale_cancellation_bench) {
  QCoreApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  QTemporaryDir dir;
  // Both paths are set before the first use of the store, so that its files land in the temporary
  // folder, which is removed when `dir` is destroyed.
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  std::mt19937 rnd(42);

  {
    const auto t0 = Clock::now();
    // One transaction holds the whole load; a commit for each row would make loading far slower.
    store::Transaction tx;
    for (int n = 0; n < orders; ++n) {
      Record o = bench::syntheticOrder(n, rnd);
      o["id"] = "INV-W1-" + std::to_string(n + 1);
      store::Order::add(o);
    }
    for (int n = 0; n < kProducts; ++n) store::Product::add(productOf(n));
    for (int n = 0; n < kCustomers; ++n) store::Customer::add(customerOf(n));
    store::Invstock::ensureTable();
    tx.commit();
    sales::WorkPeriod::start("Owner");
    std::printf("loaded %d orders, %d products, %d customers in %.0f ms\n", orders, kProducts, kCustomers,
                msSince(t0));
  }

  std::vector<double> whole, transaction, bare;
  // With 20 runs, sales 0 to 19 time the whole cancellation and 20 to 39 the direct write. Each
  // one cancels a fresh sale.
  for (int s = 0; s < 2 * runs; ++s) {
    Record sale = saleOf(s, (s * 13) % kCustomers);
    const QString id = QString::fromStdString(sale["id"].get<std::string>());
    // The customer's entry of this bill, as the sale wrote it.
    const QString cid = "C" + QString::number((s * 13) % kCustomers);
    Record c = *store::Customer::get(cid);
    c["transactions"].push_back(Record{{"debit", 2500}, {"credit", 0}, {"ref", id.toStdString()}});
    store::Customer::update(c);
    if (!sales::Order::add(sale)) {
      std::printf("the sale was not stored\n");
      return 1;
    }
    // The clock starts only after the ledger entry and the sale are stored, so the setup isn't
    // measured.
    const auto t0 = Clock::now();
    if (s < runs) {
      // waitFor runs an event loop on this thread until the coroutine finishes, which is why the
      // application object must exist.
      const auto out = QCoro::waitFor(sales::cancelSale(id));
      whole.push_back(msSince(t0));
      if (!out.cancelled()) {
        std::printf("not cancelled: %s\n", qPrintable(out.error));
        return 1;
      }
    } else {
      // This span covers reading the invoice and building the note as well as the write, all on
      // this thread.
      const Record note = sales::Order::buildCreditNote(*store::Order::get(id));
      sales::writeCancellation(id, note, core::isoLocalFromMicros(core::nowMicros()));
      transaction.push_back(msSince(t0));
    }
  }

  {
    SQLite::Database db(store::Database::openPath().toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode = WAL");
    // synchronous and secure_delete belong to the connection, not the file, so they must be set
    // again here. In WAL mode FULL syncs the log at each commit, which bareOnce's time includes.
    db.exec("PRAGMA synchronous = FULL");
    db.exec("PRAGMA secure_delete = ON");
    db.setBusyTimeout(5000);
    const Record customer = *store::Customer::get("C0");
    for (int s = 0; s < runs; ++s) {
      // Numbers from 1000 up keep the ids clear of the loop above as long as runs is at most 500.
      Record sale = saleOf(1000 + s, 0);
      const auto t0 = Clock::now();
      bareOnce(db, sale, customer);
      bare.push_back(msSince(t0));
    }
  }

  // The target is only printed; a slower median doesn't change the exit code.
  std::printf("cancel a %d-line sale among %d orders: whole median %.1f ms, p99 %.1f ms (target < 500 ms)\n",
              kLines, orders, percentile(whole, 0.5), percentile(whole, 0.99));
  std::printf("the transaction alone: median %.1f ms, p99 %.1f ms\n", percentile(transaction, 0.5),
              percentile(transaction, 0.99));
  std::printf("bare SQLite transaction of the same rows: median %.1f ms, p99 %.1f ms\n",
              percentile(bare, 0.5), percentile(bare, 0.99));
  return 0;
}

}  // namespace sale_cancellation_bench
