#include <app/zatca/zatca_submission_queue.h>

#include <app/platform/tasks.h>

#include <engine/plugin_registry.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace zatca {

namespace {

constexpr int kIntervalMs = 120 * 1000;

struct QueueState {
  bool initialized = false;
  bool busy = false;
  int runs = 0;
  int connectivityHandle = -1;
  QTimer* timer = nullptr;  // owned by the application object, or deleted by stop()
  std::optional<QString> testPhaseTwo;
  std::optional<QString> testPrepareFailure;
};

QueueState& state() {
  static QueueState s;
  return s;
}

void runSoon() {
  platform::fireAndForget(ZatcaSubmissionQueue::processPending(), QStringLiteral("ZATCA queue run"));
}

}  // namespace

QCoro::Task<> ZatcaSubmissionQueue::initialize() {
  QueueState& s = state();
  if (s.initialized) co_return;
  s.initialized = true;
  try {
    if (auto* net = engine::plugins().get<engine::ConnectivityPlugin>("connectivity")) {
      s.connectivityHandle = net->subscribe([](const std::vector<engine::ConnectivityKind>& kinds) {
        const bool connected = std::any_of(kinds.begin(), kinds.end(),
                                           [](auto k) { return k != engine::ConnectivityKind::None; });
        if (connected && state().initialized) runSoon();
      });
    }
    s.timer = new QTimer(QCoreApplication::instance());
    s.timer->setInterval(kIntervalMs);
    QObject::connect(s.timer, &QTimer::timeout, [] { runSoon(); });
    s.timer->start();
    runSoon();
  } catch (const std::exception& e) {
    qWarning().noquote() << "ZATCA queue processing error: " + QString::fromUtf8(e.what());
  }
}

void ZatcaSubmissionQueue::stop() {
  QueueState& s = state();
  if (!s.initialized) return;
  s.initialized = false;
  delete s.timer;
  s.timer = nullptr;
  if (s.connectivityHandle >= 0) {
    if (auto* net = engine::plugins().get<engine::ConnectivityPlugin>("connectivity"))
      net->unsubscribe(s.connectivityHandle);
    s.connectivityHandle = -1;
  }
}

QCoro::Task<bool> ZatcaSubmissionQueue::prepareInvoice(store::Record& order) {
  const QueueState& s = state();
  if (s.testPrepareFailure) throw std::runtime_error(s.testPrepareFailure->toStdString());
  if (!s.testPhaseTwo) co_return false;
  order["zatcaPhase"] = 2;
  order["zatcaEnvironment"] = s.testPhaseTwo->toStdString();
  order["zatcaQueueStatus"] = "pending";
  order["zatcaQueuedAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  order.erase("zatcaError");
  co_return true;
}

void ZatcaSubmissionQueue::setPhaseTwoForTesting(std::optional<QString> environment) {
  state().testPhaseTwo = std::move(environment);
}

void ZatcaSubmissionQueue::setPrepareFailureForTesting(std::optional<QString> error) {
  state().testPrepareFailure = std::move(error);
}

bool ZatcaSubmissionQueue::initialized() { return state().initialized; }

int ZatcaSubmissionQueue::runCount() { return state().runs; }

bool ZatcaSubmissionQueue::online() {
  auto* net = engine::plugins().get<engine::ConnectivityPlugin>("connectivity");
  if (!net) return true;  // unknown: let the run decide
  const auto kinds = net->check();
  return std::any_of(kinds.begin(), kinds.end(), [](auto k) { return k != engine::ConnectivityKind::None; });
}

QCoro::Task<> ZatcaSubmissionQueue::processPending(bool force) {
  QueueState& s = state();
  if (s.busy) co_return;
  if (!force && !online()) co_return;
  s.busy = true;
  auto release = qScopeGuard([] { state().busy = false; });
  ++s.runs;
  qDebug().noquote() << "ZATCA queue: e-invoicing is not available in this build; no invoice was reported";
}

}  // namespace zatca
