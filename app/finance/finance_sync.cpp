#include <app/finance/finance_sync.h>

#include <app/finance/on_worker.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace finance {

namespace {
// The import in progress: late callers await its future, which carries the
// result or the error to each of them.
std::optional<QFuture<QString>> g_running;
FinanceSync::Import g_import;
int g_runs = 0;

// The ledger's own import, on the thread pool: the UI thread only awaits it.
QCoro::Task<QString> importOnWorker() {
  auto work = detail::onWorker([] { return FinanceSync::runNow(); });
  co_return co_await work;
}
}  // namespace

void FinanceSync::setImportForTests(Import import) { g_import = std::move(import); }

int FinanceSync::runs() { return g_runs; }

QCoro::Task<QString> FinanceSync::sync() {
  if (g_running) {
    QFuture<QString> shared = *g_running;
    const QString result = co_await shared;  // rethrows the import's error
    co_return result;
  }
  auto promise = std::make_shared<QPromise<QString>>();
  promise->start();
  g_running = promise->future();
  ++g_runs;
  std::exception_ptr error;
  QString result;
  try {
    auto importing = g_import ? g_import() : importOnWorker();
    result = co_await importing;
  } catch (...) {
    error = std::current_exception();
  }
  g_running.reset();
  if (error)
    promise->setException(error);
  else
    promise->addResult(result);
  promise->finish();
  if (error) std::rethrow_exception(error);
  co_return result;
}

}  // namespace finance
