// One sale of ten lines into a shop-scale store (50,000 orders, 2,000
// products, 500 customers), timed from after the invoice number is reserved:
// the checkout's reads of the lines' products and the customer, the order
// document, and the one transaction that writes the order, ten stock changes
// with their journal rows and the customer's ledger. Against one bare SQLite
// transaction writing the same rows on a connection with the same pragmas.
// A timed program; run it by hand:
//   build/bin/sale_bench [orders=50000] [sales=300]

#include <app/platform/data_paths.h>
#include <app/pos/checkout_totals.h>
#include <app/pos/order_document.h>
#include <app/pos/sale_writer.h>
#include <app/sales/order_rules.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;
using store::Record;

constexpr int kProducts = 2000;
constexpr int kCustomers = 500;
constexpr int kLines = 10;

Record productOf(int n) {
  return {{"id", "P" + std::to_string(n)},
          {"name", "Product " + std::to_string(n)},
          {"category", "Cat " + std::to_string(n % 40)},
          {"barcode", std::to_string(6291041500000ull + std::uint64_t(n))},
          {"price", 12.5},
          {"tax", 15},
          {"taxType", "inclusive"},
          {"unit", "Pcs"},
          {"quantity", 1000000},
          {"description", "A product of the shop's own range, kept in pieces"}};
}

Record cartOf(int sale) {
  Record cart = Record::object();
  for (int i = 0; i < kLines; ++i) {
    const int n = (sale * 7 + i * 131) % kProducts;
    cart["P" + std::to_string(n)] = {{"name", "Product " + std::to_string(n)},
                                     {"description", nullptr},
                                     {"price", 12.5},
                                     {"originalPrice", 12.5},
                                     {"originalDineIn", 12.5},
                                     {"tax", 15},
                                     {"taxType", "inclusive"},
                                     {"quantity", 1 + i % 3},
                                     {"customizations", Record::array()},
                                     {"baseProductId", "P" + std::to_string(n)},
                                     {"isVariant", false},
                                     {"stockRatio", 1}};
  }
  return cart;
}

// What the checkout does after the reservation: read the customer and the
// lines' products, build the document, write the sale.
void sellOnce(int sale, const QString& id) {
  const Record cart = cartOf(sale);
  const QString name = "Customer " + QString::number(sale % kCustomers);
  const QString phone = "0500" + QString::number(100000 + sale % kCustomers);
  const auto totals = pos::computeTotals(cart, {});
  const auto customer = pos::findCustomer(name, phone);
  Record stored = Record::object();
  for (const auto& [key, line] : cart.items()) {
    const auto product = store::Product::getChecked(pos::stockProductId(key, line)).value;
    Record s = pos::storedLine(line, totals.linePricing[key], "VAT");
    s["stockRatio"] = pos::stockRatio(key, line, product);
    s["baseProductId"] = key;
    stored[key] = std::move(s);
  }
  pos::DocumentHead head;
  head.id = id;
  head.customerName = name;
  head.customerPhone = phone;
  head.customer = customer;
  head.timestamp = 1767225600000000 + std::int64_t(sale) * 60'000'000;
  const auto payment = pos::paymentParts("Credit", "Cash", totals.finalTotal, {}, {}, {}, {});
  pos::SalePlan plan{
      pos::buildOrderDocument(head, stored, totals, payment), false, name, phone, {}, head.timestamp,
      customer ? store::text(*customer, "id") : QString()};
  (void)pos::writeSale(plan);
}

// The same rows by hand: the order, each product's stock, its journal row,
// the customer's ledger, in one transaction.
void bareOnce(SQLite::Database& db, int sale, const std::string& id, const Record& orderLike,
              const Record& customerLike) {
  SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
  SQLite::Statement order(db, "INSERT INTO orders (id, data) VALUES (?, ?)");
  Record o = orderLike;
  o["id"] = id;
  order.bind(1, id);
  order.bind(2, o.dump());
  order.exec();
  SQLite::Statement product(db, "SELECT data FROM products WHERE id = ?");
  SQLite::Statement write(db, "UPDATE products SET data = ? WHERE id = ?");
  SQLite::Statement row(db, "INSERT INTO invstocks (id, data) VALUES (?, ?)");
  const Record cart = cartOf(sale);
  int i = 0;
  for (const auto& [key, line] : cart.items()) {
    product.bind(1, key);
    product.executeStep();
    Record p = Record::parse(product.getColumn(0).getString());
    product.reset();
    p["quantity"] = store::num(p, "quantity") - store::num(line, "quantity");
    write.bind(1, p.dump());
    write.bind(2, key);
    write.exec();
    write.reset();
    row.bind(1, id + "-" + std::to_string(i++));
    row.bind(2, Record{{"itemId", key},
                       {"itemName", line["name"]},
                       {"addQty", 0.0},
                       {"minusQty", store::num(line, "quantity")},
                       {"narration", "Sale / Order Placed (Bill No: " + id + ")"},
                       {"date", "2026-01-01T00:00:00.000"}}
                    .dump());
    row.exec();
    row.reset();
  }
  SQLite::Statement customer(db, "UPDATE customers SET data = ? WHERE id = ?");
  customer.bind(1, customerLike.dump());
  customer.bind(2, "C" + std::to_string(sale % kCustomers));
  customer.exec();
  tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int sales = argc > 2 ? std::atoi(argv[2]) : 300;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  std::mt19937 rnd(42);

  {
    const auto t0 = Clock::now();
    store::Transaction tx;
    for (int n = 0; n < orders; ++n) {
      Record o = bench::syntheticOrder(n, rnd);
      o["id"] = "INV-W1-" + std::to_string(n + 1);
      store::Order::add(o);
    }
    for (int n = 0; n < kProducts; ++n) store::Product::add(productOf(n));
    for (int n = 0; n < kCustomers; ++n)
      store::Customer::add(Record{{"id", "C" + std::to_string(n)},
                                  {"name", "Customer " + std::to_string(n)},
                                  {"phone", "0500" + std::to_string(100000 + n)},
                                  {"debit", 0.0},
                                  {"credit", 0.0},
                                  {"transactions", Record::array()}});
    store::Invstock::ensureTable();
    tx.commit();
    sales::WorkPeriod::start("Owner");
    std::printf("loaded %d orders, %d products, %d customers in %.0f ms\n", orders, kProducts, kCustomers,
                msSince(t0));
  }

  std::vector<double> engine, bare;
  Record orderLike;
  Record customerLike;
  for (int s = 0; s < sales; ++s) {
    const QString id = "INV-W1-" + QString::number(orders + 1 + s);
    const auto t0 = Clock::now();
    sellOnce(s, id);
    engine.push_back(msSince(t0));
    if (s == 0) {
      orderLike = *store::Order::get(id);
      customerLike = *store::Customer::get("C0");
    }
  }

  {
    SQLite::Database db(store::Database::openPath().toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = FULL");
    db.exec("PRAGMA secure_delete = ON");
    db.setBusyTimeout(5000);
    for (int s = 0; s < sales; ++s) {
      const auto t0 = Clock::now();
      bareOnce(db, s, "BARE-" + std::to_string(s), orderLike, customerLike);
      bare.push_back(msSince(t0));
    }
  }

  const double em = percentile(engine, 0.5), ep = percentile(engine, 0.99);
  const double bm = percentile(bare, 0.5), bp = percentile(bare, 0.99);
  std::printf("10-line sale after the reservation, among %d orders: engine median %.2f ms, p99 %.2f ms\n",
              orders, em, ep);
  std::printf("bare SQLite transaction of the same rows: median %.2f ms, p99 %.2f ms\n", bm, bp);
  std::printf("engine / bare: median %.2fx, p99 %.2fx\n", em / bm, ep / bp);
  return 0;
}
