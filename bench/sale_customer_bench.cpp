// The checkout's customer look-up (customers::findSaleCustomer: the index
// probe over the folded name and trimmed phone, then the record read whole)
// at 2,000 and 10,000 customers, each with a ledger of `entries` entries,
// against two baselines in the same run, A and B interleaved: bare SQLite on
// its own connection reading the same record by the same index and parsing
// it, and the sale's own write floor, one durable transaction of a
// sale-sized order row on that connection (what the look-up precedes). A
// timed program; run it by hand:
//   build/bin/sale_customer_bench [entries=40] [rounds=400]

#include <app/customers/customer_record.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QCoreApplication>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <random>
#include <string>

namespace sale_customer_bench {

using store::Record;

std::string nameOf(int n) { return "Customer " + std::to_string(n); }
std::string phoneOf(int n) { return "0500" + std::to_string(100000 + n); }

void fill(int from, int to, int entries) {
  store::Transaction tx;
  for (int n = from; n < to; ++n) {
    Record ledger = Record::array();
    for (int e = 0; e < entries; ++e)
      ledger.push_back(Record{{"date", 1767225600000LL + e * 3600000LL},
                              {"debit", 12.5},
                              {"credit", 0.0},
                              {"voucher", "Bill"},
                              {"ref", "INV-W1-" + std::to_string(n * entries + e)}});
    Record c{{"id", "C" + std::to_string(n)},
             {"name", nameOf(n)},
             {"phone", phoneOf(n)},
             {"debit", 12.5 * entries},
             {"credit", 0.0},
             {"transactions", ledger},
             {"address", "Olaya Street"},
             {"vatNo", "300000000000003"}};
    store::Customer::add(c);
  }
  tx.commit();
}

void run(int customers, int rounds, bench::BareDb& bare, std::mt19937& rnd, int& serial) {
  const std::string probe = std::string("SELECT data FROM customers WHERE ") + store::kCustomerSalePhone +
                            " = ?1 AND " + store::kCustomerSaleName + " = ?2 ORDER BY rowid LIMIT 1";
  const std::string order(9000, 'x');  // an order's text is about this long
  std::uniform_int_distribution<int> pick(0, customers - 1);
  std::vector<int> chosen;
  for (int r = 0; r < rounds + 2; ++r) chosen.push_back(pick(rnd));
  char title[128];
  std::snprintf(title, sizeof title, "the sale's customer at %d customers", customers);
  bench::compare(
      title, rounds, "findSaleCustomer",
      [&](int r) {
        const int n = chosen[std::size_t(r)];
        const auto c = customers::findSaleCustomer(QString::fromStdString(" " + nameOf(n) + " ").toUpper(),
                                                   QString::fromStdString(phoneOf(n)));
        if (!c) std::abort();
      },
      "bare SQLite by the same index, parsed",
      [&](int r) {
        const int n = chosen[std::size_t(r)];
        auto& q = bare.st(probe);
        q.bind(1, phoneOf(n));
        std::string folded = nameOf(n);
        for (char& ch : folded) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        q.bind(2, folded);
        if (!q.executeStep()) std::abort();
        if (Record::parse(q.getColumn(0).getString()).empty()) std::abort();
      });
  std::snprintf(title, sizeof title, "the look-up beside the sale's write floor at %d customers", customers);
  bench::compare(
      title, rounds, "findSaleCustomer",
      [&](int r) {
        const int n = chosen[std::size_t(r)];
        if (!customers::findSaleCustomer(QString::fromStdString(nameOf(n)),
                                         QString::fromStdString(phoneOf(n))))
          std::abort();
      },
      "bare durable commit of one order row",
      [&](int) {
        bare.db().exec("BEGIN IMMEDIATE");
        auto& q = bare.st("INSERT INTO bare_orders (id, data) VALUES (?1, ?2)");
        q.bind(1, "B" + std::to_string(++serial));
        q.bind(2, order);
        q.exec();
        bare.db().exec("COMMIT");
      });
}

ORBAY_BENCH_CASE(sale_customer_bench) {
  QCoreApplication app(argc, argv);
  const int entries = bench::argOr(argc, argv, 1, 40);
  const int rounds = bench::argOr(argc, argv, 2, 400);
  bench::TempDataRoot root;
  store::Customer::ensureTable();
  std::mt19937 rnd(7);
  fill(0, 2000, entries);
  bench::BareDb bare(store::Database::openPath().toStdString());
  bare.db().exec("CREATE TABLE IF NOT EXISTS bare_orders (id TEXT PRIMARY KEY, data TEXT)");
  int serial = 0;
  run(2000, rounds, bare, rnd, serial);
  fill(2000, 10000, entries);
  run(10000, rounds, bare, rnd, serial);
  return 0;
}

}  // namespace sale_customer_bench
