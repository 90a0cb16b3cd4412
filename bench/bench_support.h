#pragma once
// What the benchmarks share: timing, percentiles, the interleaved comparison
// of a measured case against its baseline, and a sale-sized order.
//
// An absolute time on a shared machine moves 2-3x between runs; a ratio to a
// baseline measured in the same run, with A and B interleaved so that a change
// of load falls on both, does not. Every benchmark reports through compare().

#include <app/store/record.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

namespace bench {

// The benchmarks are cases of a few shared programs (bench_main.cpp), so the
// build links the application into those few and not into one program per
// benchmark. A case is reached by its name as the program's first argument,
// or by the program's name: build/bin/<case> is a link to its program.
using CaseMain = int (*)(int argc, char** argv);

inline std::map<std::string, CaseMain>& cases() {
  static std::map<std::string, CaseMain> table;
  return table;
}

// The running case's name: a case that starts its own program again (a
// second process of the same benchmark) passes it as the first argument.
inline std::string& caseName() {
  static std::string name;
  return name;
}

struct CaseRegistration {
  CaseRegistration(const char* name, CaseMain run) { cases()[name] = run; }
};

// A field of /proc/self/status in kB ("VmHWM:", "VmRSS:"), or -1.
inline long statusKb(const char* field) {
  std::ifstream f("/proc/self/status");
  const std::size_t n = std::strlen(field);
  for (std::string line; std::getline(f, line);)
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  return -1;
}

// Starts the peak (VmHWM) again from the present size.
inline void resetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The calling thread's CPU time, for writes measured beside their wall time.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One side's samples: wall time and the calling thread's CPU time of each run.
struct Series {
  std::vector<double> wall, cpu;

  void add(double wallMs, double cpuMs) {
    wall.push_back(wallMs);
    cpu.push_back(cpuMs);
  }
  double median() const { return percentile(wall, 0.5); }
  double cpuMedian() const { return percentile(cpu, 0.5); }

  // min / median / max of the wall time, p99 where there are samples enough
  // for it to mean something, and the thread CPU beside it.
  void print(const char* side, const char* what) const {
    if (wall.empty()) return;
    std::printf("  %s %-46s wall min %9.3f / median %9.3f / max %9.3f ms", side, what, percentile(wall, 0),
                percentile(wall, 0.5), percentile(wall, 1));
    if (wall.size() >= 1000) std::printf(" / p99 %9.3f ms", percentile(wall, 0.99));
    std::printf("; thread CPU median %9.3f ms\n", percentile(cpu, 0.5));
  }
};

// For a side that runs its work on another thread: the CPU time of that
// thread, reported from inside the side, taken in place of the caller's.
inline double& workerCpuMs() {
  static double ms = -1;
  return ms;
}
inline void noteWorkerCpu(double ms) { workerCpuMs() = ms; }

struct Comparison {
  Series a, b;
  double wallRatio() const { return b.median() > 0 ? a.median() / b.median() : 0; }
  double cpuRatio() const { return b.cpuMedian() > 0 ? a.cpuMedian() / b.cpuMedian() : 0; }
};

// Times f into s: wall time and the calling thread's CPU (or the worker's,
// where f notes it).
inline void timeInto(Series& s, const std::function<void()>& f) {
  workerCpuMs() = -1;
  const auto t0 = Clock::now();
  const double c0 = threadCpuMs();
  f();
  const double own = threadCpuMs() - c0, wall = msSince(t0);
  s.add(wall, workerCpuMs() >= 0 ? workerCpuMs() : own);
}

// Runs `a` and `b` `rounds` times each, interleaved A B B A A B ..., so a
// change of load in the middle of the run falls on both sides alike; the
// first `warmup` rounds are run and dropped. Each side is called with its
// round number (0 up to warmup + rounds - 1, warm-up included) and times
// only itself (the setup a round needs goes in
// `prepare`, called before each pair, untimed). pairRound() is the same for
// a loop of its own.
//
// One round of an interleaved comparison whose rounds carry state of their
// own: A then B on even rounds, B then A on odd ones (A B B A A B ...).
inline void pairRound(Comparison& c, int round, const std::function<void()>& a,
                      const std::function<void()>& b) {
  if ((round & 1) == 0) {
    timeInto(c.a, a);
    timeInto(c.b, b);
  } else {
    timeInto(c.b, b);
    timeInto(c.a, a);
  }
}

inline Comparison interleave(int rounds, const std::function<void(int)>& a, const std::function<void(int)>& b,
                             int warmup = 0, const std::function<void(int)>& prepare = {}) {
  Comparison c, dropped;
  for (int r = 0; r < warmup + rounds; ++r) {
    if (prepare) prepare(r);
    pairRound(
        r < warmup ? dropped : c, r, [&] { a(r); }, [&] { b(r); });
  }
  return c;
}

// The report of one comparison: both sides and the ratio of their medians.
// The ratio is the figure to read; the absolute times are for orientation.
inline void report(const char* title, const char* aWhat, const char* bWhat, const Comparison& c,
                   const char* aim = nullptr) {
  std::printf("%s (%zu runs each, interleaved)\n", title, c.a.wall.size());
  c.a.print("A", aWhat);
  c.b.print("B", bWhat);
  std::printf("  A / B at the median: wall %.2fx, thread CPU %.2fx%s%s\n", c.wallRatio(), c.cpuRatio(),
              aim ? "; aim: " : "", aim ? aim : "");
  std::fflush(stdout);
}

inline Comparison compare(const char* title, int rounds, const char* aWhat, const std::function<void(int)>& a,
                          const char* bWhat, const std::function<void(int)>& b, const char* aim = nullptr,
                          int warmup = 2) {
  const Comparison c = interleave(rounds, a, b, warmup);
  report(title, aWhat, bWhat, c, aim);
  return c;
}

// A connection of its own to the store's file, set up as the store sets up
// its writer (WAL, FULL commits, secure delete), with every statement
// prepared once: the baseline for what the store does in SQL, so the ratio
// shows what the store adds above SQLite doing the same reads and writes.
class BareDb {
 public:
  explicit BareDb(const std::string& path) : db_(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA synchronous = FULL");
    db_.exec("PRAGMA secure_delete = ON");
    db_.setBusyTimeout(5000);
  }
  SQLite::Database& db() { return db_; }
  // The statement, prepared on first use and reset for the next.
  SQLite::Statement& st(const std::string& sql) {
    auto& q = cache_[sql];
    if (!q) q = std::make_unique<SQLite::Statement>(db_, sql);
    q->reset();
    q->clearBindings();
    return *q;
  }
  // The first column of the first row of `sql` as a 64-bit number.
  std::int64_t scalar(const std::string& sql) {
    auto& q = st(sql);
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
  }
  // Steps through every row of `sql`, reading each row's columns as text
  // (what a caller that turns rows into values has to do at the least).
  std::int64_t rows(const std::string& sql, const std::vector<std::string>& binds = {}) {
    auto& q = st(sql);
    for (std::size_t i = 0; i < binds.size(); ++i) q.bind(int(i) + 1, binds[i]);
    std::int64_t n = 0;
    std::size_t bytes = 0;
    while (q.executeStep()) {
      for (int c = 0; c < q.getColumnCount(); ++c) bytes += q.getColumn(c).getString().size();
      ++n;
    }
    sink_ += bytes;
    return n;
  }

 private:
  SQLite::Database db_;
  std::map<std::string, std::unique_ptr<SQLite::Statement>> cache_;
  std::size_t sink_ = 0;
};

// The first argument as a count, or `fallback`; every benchmark takes its
// size on the command line so a quick run can check it works.
inline int argOr(int argc, char** argv, int index, int fallback) {
  return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

// An order of about 3 KB without an id: header fields, eight lines, payment
// parts; 2,000 orders to a work period, one a minute. Every seventh order
// carries its final total as text, as some older writers stored it.
inline store::Record syntheticOrder(int n, std::mt19937& rnd) {
  store::Record o = store::Record::object();
  o["timestamp"] = std::int64_t(1735689600000000) + std::int64_t(n) * 60'000'000;
  o["workPeriodId"] = "WP-" + std::to_string(n / 2000);
  o["paymentStatus"] = n % 5 == 0 ? "Credit" : "Paid";
  o["customerName"] = "Customer " + std::to_string(n % 997);
  o["customerPhone"] = "0500" + std::to_string(100000 + n % 899999);
  o["tableName"] = "T" + std::to_string(n % 30);
  o["waiter"] = "Admin";
  o["orderType"] = "dineIn";
  o["orderTypeText"] = "Dine in";
  store::Record items = store::Record::array();
  double total = 0;
  for (int i = 0; i < 8; ++i) {
    const double price = double(rnd() % 10000) / 100.0;
    const int q = 1 + int(rnd() % 4);
    total += price * q;
    items.push_back(store::Record{{"id", "item-" + std::to_string(rnd() % 5000)},
                                  {"name", "Chicken Burger Deluxe " + std::to_string(i)},
                                  {"name_ar", "برجر دجاج"},
                                  {"price", price},
                                  {"qty", q},
                                  {"unit", "pcs"},
                                  {"taxRate", 15},
                                  {"taxAmount", price * q * 0.15},
                                  {"category", "Burgers"},
                                  {"note", "no onions, extra sauce"},
                                  {"barcode", std::to_string(6281000000000ull + rnd() % 1000000)}});
  }
  o["items"] = std::move(items);
  o["subTotal"] = total;
  o["taxTotal"] = total * 0.15;
  o["finalTotal"] = n % 7 == 0 ? store::Record(std::to_string(total * 1.15)) : store::Record(total * 1.15);
  o["cashAmount"] = total * 1.15;
  o["cardAmount"] = 0;
  o["upiAmount"] = 0;
  o["notes"] = std::string(800, 'x');
  return o;
}

}  // namespace bench

// Opens a benchmark's main function, registered under its case name. The
// case's file keeps it and its helpers in a namespace named after the case:
// the cases are compiled in batches, so file-local names would clash.
#define ORBAY_BENCH_CASE(name)                                                             \
  static int orbayBenchCase(int argc, char** argv);                                        \
  static const bench::CaseRegistration orbayBenchCaseRegistration(#name, &orbayBenchCase); \
  static int orbayBenchCase(int argc, char** argv)
