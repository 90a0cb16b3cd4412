#pragma once
// Stand-ins several benchmarks share: secrets kept in memory, so a run times
// the database and network side without a session bus, and the UI thread's
// longest gap between two turns of its event loop.

#include <engine/plugins.h>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>

namespace bench {

class MemorySecrets : public engine::SecureStoragePlugin {
 public:
  void read(const QString& k, Callback done) override { done(readBlocking(k)); }
  void write(const QString& k, const QString& v, Callback done) override { done(writeBlocking(k, v)); }
  void remove(const QString& k, Callback done) override { done(removeBlocking(k)); }
  engine::SecureResult readBlocking(const QString& k) override {
    std::lock_guard g(mutex_);
    engine::SecureResult r;
    r.ok = true;
    if (auto it = values_.find(k); it != values_.end()) {
      r.found = true;
      r.value = it->second;
    }
    return r;
  }
  engine::SecureResult writeBlocking(const QString& k, const QString& v) override {
    std::lock_guard g(mutex_);
    values_[k] = v;
    engine::SecureResult r;
    r.ok = true;
    return r;
  }
  engine::SecureResult removeBlocking(const QString& k) override {
    std::lock_guard g(mutex_);
    values_.erase(k);
    engine::SecureResult r;
    r.ok = true;
    return r;
  }

 private:
  std::mutex mutex_;
  std::map<QString, QString> values_;
};

// A 1 ms timer on the thread that makes it, noting how late each tick comes
// and how much of the thread's own CPU time went by between two ticks: on a
// loaded machine a long gap may be the thread waiting for a core, and the
// busiest gap tells the thread's own work apart.
class StallWatch {
 public:
  StallWatch() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double gap = double(clock_.nsecsElapsed()) / 1e6;
      clock_.restart();
      const double cpu = cpuMs();
      if (gap > worst_) {
        worst_ = gap;
        worstCpu_ = cpu - cpu_;
        worstEnd_ = double(since_.nsecsElapsed()) / 1e6;
      }
      busiest_ = std::max(busiest_, cpu - cpu_);
      cpu_ = cpu;
    });
    clock_.start();
    since_.start();
    cpu_ = cpuMs();
    timer_.start();
  }
  double worstMs() const { return worst_; }
  // The most CPU time the thread spent between two ticks.
  double busiestMs() const { return busiest_; }
  // The thread's own CPU time within the longest gap, and when that gap
  // ended after the watch began: a long gap of little CPU was a wait (for a
  // lock, the disk or a core), not the thread's work.
  double worstCpuMs() const { return worstCpu_; }
  double worstEndMs() const { return worstEnd_; }

 private:
  static double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  QElapsedTimer since_;
  double worst_ = 0;
  double worstCpu_ = 0;
  double worstEnd_ = 0;
  double busiest_ = 0;
  double cpu_ = 0;
};

}  // namespace bench
