#include <app/finance/finance_sync.h>

#include <QCoroSignal>

#include <memory>
#include <utility>

namespace finance {

namespace {
std::shared_ptr<FinanceImportRun> g_run;
FinanceSync::Import g_import;
int g_runs = 0;

QCoro::Task<QString> importNothing() { co_return FinanceSync::kNotAvailable; }
}  // namespace

void FinanceSync::setImportForTests(Import import) { g_import = std::move(import); }

int FinanceSync::runs() { return g_runs; }

QCoro::Task<QString> FinanceSync::sync() {
  if (std::shared_ptr<FinanceImportRun> run = g_run) {
    if (!run->done) {
      auto ending = qCoro(run.get(), &FinanceImportRun::finished);
      co_await ending;
    }
    if (run->error) std::rethrow_exception(run->error);
    co_return run->result;
  }
  auto run = std::make_shared<FinanceImportRun>();
  g_run = run;
  ++g_runs;
  try {
    auto importing = g_import ? g_import() : importNothing();
    run->result = co_await importing;
  } catch (...) {
    run->error = std::current_exception();
  }
  run->done = true;
  g_run.reset();
  Q_EMIT run->finished();
  if (run->error) std::rethrow_exception(run->error);
  co_return run->result;
}

}  // namespace finance
