#pragma once
// What the benchmarks that run the application's own stores share: a fresh
// data root of their own and work run off the UI thread the way the pages
// run it, its CPU counted as the worker's.

#include <app/platform/data_paths.h>
#include <bench/bench_support.h>

#include <QString>
#include <QTemporaryDir>
#include <QtConcurrent>

namespace bench {

// A fresh folder the application's files and databases go to, removed when
// the benchmark ends.
class TempDataRoot {
 public:
  TempDataRoot() {
    platform::setExecutableFolderForTesting(dir_.path());
    platform::setDatabasesPath(dir_.path());
  }
  QString path() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

// Runs f on a pool thread and waits for it; the side's CPU is that thread's.
template <class F>
void offThread(F f) {
  QtConcurrent::run([&] {
    const double c0 = threadCpuMs();
    f();
    noteWorkerCpu(threadCpuMs() - c0);
  }).waitForFinished();
}

}  // namespace bench
