// One credit sale of ten lines through pos::writeSale (the order, ten stock
// changes with their journal rows and the customer's ledger, in one durable
// transaction) against a bare SQLite transaction writing the same rows with
// statements prepared once, on a connection with the same pragmas. First in
// an empty order table, then among `orders` orders of 60 days shaped as the
// sale writer writes them (2,000 products, 500 customers). The two sides
// take turns (A B B A ...), so a change of load on the machine falls on
// both; each prints wall time and the thread's CPU time, min/median/max, and
// the ratios of the medians. A timed program; run it by hand:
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

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sale_bench {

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

// The customer the checkout finds for sale `sale`, looked up once for each
// customer: the fill stores tens of thousands of orders, and the lookup is
// the checkout's, not the writer's.
std::optional<Record> customerOf(int sale) {
  static std::map<int, std::optional<Record>> found;
  const int n = sale % kCustomers;
  auto it = found.find(n);
  if (it == found.end())
    it = found
             .emplace(
                 n, pos::findCustomer("Customer " + QString::number(n), "0500" + QString::number(100000 + n)))
             .first;
  return it->second;
}

// The plan the checkout hands to writeSale for sale `sale`: the customer
// and the lines' products read, the document built.
pos::SalePlan planOf(int sale, const QString& id, std::int64_t timestamp) {
  const Record cart = cartOf(sale);
  const QString name = "Customer " + QString::number(sale % kCustomers);
  const QString phone = "0500" + QString::number(100000 + sale % kCustomers);
  const auto totals = pos::computeTotals(cart, {});
  const auto customer = customerOf(sale);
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
  head.timestamp = timestamp;
  head.tableName = "T" + QString::number(sale % 30);
  const auto payment = pos::paymentParts("Credit", "Cash", totals.finalTotal, {}, {}, {}, {});
  return {pos::buildOrderDocument(head, stored, totals, payment), false, name, phone, {}, head.timestamp,
          customer ? store::text(*customer, "id") : QString()};
}

// The same rows by hand, every statement prepared once: the order, each
// product's stock, its journal row, the customer's ledger entry.
class Bare {
 public:
  explicit Bare(const std::string& path)
      : db_(path, SQLite::OPEN_READWRITE),
        order_(prep(store::Order::writeText().insert.c_str())),
        product_(prep("SELECT data FROM products WHERE id = ?")),
        productWrite_(prep(store::Product::writeText().update.c_str())),
        stock_(prep("INSERT INTO invstocks (id, data) VALUES (?, ?)")),
        customer_(prep("SELECT data FROM customers WHERE id = ?")),
        customerWrite_(prep("UPDATE customers SET data = ? WHERE id = ?")) {}

  void write(const pos::SalePlan& plan, const std::string& id) {
    SQLite::Transaction tx(db_, SQLite::TransactionBehavior::IMMEDIATE);
    Record o = plan.document;
    o["id"] = id;
    o["workPeriodId"] = "WP-bare";
    store::Order::bindKeys(order_, o);  // the key columns, as the store's writer binds them
    run(order_, {id, o.dump()});
    int i = 0;
    for (const auto& [key, line] : o["cart"].items()) {
      product_.bind(1, key);
      product_.executeStep();
      Record p = Record::parse(product_.getColumn(0).getString());
      product_.reset();
      const double minus = store::num(line, "quantity");
      p["quantity"] = store::num(p, "quantity") - minus;
      store::Product::bindKeys(productWrite_, p);
      run(productWrite_, {key, p.dump()});
      run(stock_,
          {id + "-" + std::to_string(i++),
           store::Invstock::makeRow(QString::fromStdString(key), store::text(line, "name"), 0.0, minus,
                                    "Sale / Order Placed (Bill No: " + QString::fromStdString(id) + ")",
                                    "2026-01-01T00:00:00.000")
               .dump()});
    }
    const std::string cid = plan.customerId.toStdString();
    customer_.bind(1, cid);
    customer_.executeStep();
    Record c = Record::parse(customer_.getColumn(0).getString());
    customer_.reset();
    const double amount = store::num(o, "creditAmount");
    c["debit"] = store::num(c, "debit") + amount;
    c["transactions"].push_back(Record{{"date", plan.timestampMicros / 1000},
                                       {"debit", amount},
                                       {"credit", 0.0},
                                       {"voucher", "Bill"},
                                       {"ref", id}});
    run(customerWrite_, {c.dump(), cid});
    tx.commit();
  }

 private:
  SQLite::Statement prep(const char* sql) {
    if (!configured_) {
      db_.exec("PRAGMA journal_mode = WAL");
      db_.exec("PRAGMA synchronous = FULL");
      db_.exec("PRAGMA secure_delete = ON");
      db_.setBusyTimeout(5000);
      configured_ = true;
    }
    return SQLite::Statement(db_, sql);
  }
  static void run(SQLite::Statement& q, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) q.bind(int(i) + 1, args[i]);
    q.exec();
    q.reset();
  }

  SQLite::Database db_;
  bool configured_ = false;  // the pragmas run before the first statement is prepared
  SQLite::Statement order_, product_, productWrite_, stock_, customer_, customerWrite_;
};

using bench::threadCpuMs;

struct Samples {
  std::vector<double> wall, cpu;
  template <class F>
  void time(F&& f) {
    const double c0 = threadCpuMs();
    const auto t0 = Clock::now();
    f();
    wall.push_back(msSince(t0));
    cpu.push_back(threadCpuMs() - c0);
  }
};

void print(const char* name, const std::vector<double>& v) {
  std::printf("  %-22s min %7.2f  median %7.2f  max %7.2f ms\n", name, *std::min_element(v.begin(), v.end()),
              percentile(v, 0.5), *std::max_element(v.begin(), v.end()));
}

void compare(int orders, int sales, int& serial) {
  Samples engine, bare;
  Bare by(store::Database::openPath().toStdString());
  const std::int64_t base = 1767225600000000 + std::int64_t(orders) * 60'000'000;
  for (int s = 0; s < sales; ++s) {
    const pos::SalePlan plan =
        planOf(s, "INV-W1-" + QString::number(++serial), base + std::int64_t(s) * 1'000'000);
    const std::string bareId = "BARE-" + std::to_string(serial);
    const auto a = [&] { engine.time([&] { (void)pos::writeSale(plan); }); };
    const auto b = [&] { bare.time([&] { by.write(plan, bareId); }); };
    if (s % 2 == 0) {
      a();
      b();
    } else {
      b();
      a();
    }
  }
  std::printf("%d sales among %d orders (interleaved):\n", sales, orders);
  print("writeSale wall", engine.wall);
  print("writeSale thread CPU", engine.cpu);
  print("bare wall", bare.wall);
  print("bare thread CPU", bare.cpu);
  std::printf("  writeSale / bare, medians: wall %.2fx, thread CPU %.2fx (target at most 1.3x)\n",
              percentile(engine.wall, 0.5) / percentile(bare.wall, 0.5),
              percentile(engine.cpu, 0.5) / percentile(bare.cpu, 0.5));
}

// `orders` orders of 60 days as the sale writer stores them.
void fillOrders(int orders) {
  const auto t0 = Clock::now();
  store::Transaction tx;
  const std::int64_t start = 1767225600000000 - 60LL * 86'400'000'000;
  const std::int64_t step = orders > 0 ? 60LL * 86'400'000'000 / orders : 0;
  for (int n = 0; n < orders; ++n) {
    pos::SalePlan plan = planOf(n, "INV-W1-F" + QString::number(n), start + step * n);
    plan.document["workPeriodId"] = "WP-" + std::to_string(n / std::max(1, orders / 60));
    store::Order::add(plan.document);
  }
  tx.commit();
  std::printf("stored %d orders in %.0f ms\n", orders, msSince(t0));
}

ORBAY_BENCH_CASE(sale_bench) {
  QCoreApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int sales = argc > 2 ? std::atoi(argv[2]) : 300;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  {
    store::Transaction tx;
    for (int n = 0; n < kProducts; ++n) store::Product::add(productOf(n));
    for (int n = 0; n < kCustomers; ++n)
      store::Customer::add(Record{{"id", "C" + std::to_string(n)},
                                  {"name", "Customer " + std::to_string(n)},
                                  {"phone", "0500" + std::to_string(100000 + n)},
                                  {"debit", 0.0},
                                  {"credit", 0.0},
                                  {"transactions", Record::array()}});
    store::Invstock::ensureTable();
    store::Order::ensureTable();
    tx.commit();
  }
  sales::WorkPeriod::start("Owner");
  int serial = 0;
  compare(0, sales, serial);
  fillOrders(orders);
  compare(orders, sales, serial);
  return 0;
}

}  // namespace sale_bench
