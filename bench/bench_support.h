#pragma once
// What the store benchmarks share: timing, percentiles and a sale-sized order.

#include <app/store/record.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <time.h>

namespace bench {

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
