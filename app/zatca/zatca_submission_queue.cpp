#include <app/zatca/zatca_submission_queue.h>

#include <engine/plugin_registry.h>

#include <QDebug>
#include <QScopeGuard>

#include <algorithm>
#include <exception>

namespace zatca {

ZatcaSubmissionQueue& ZatcaSubmissionQueue::instance() {
  static ZatcaSubmissionQueue* queue = new ZatcaSubmissionQueue;  // lives until the process ends
  return *queue;
}

QCoro::Task<> ZatcaSubmissionQueue::initialize() {
  if (initialized_) co_return;
  initialized_ = true;
  try {
    if (auto* net = engine::plugins().get<engine::ConnectivityPlugin>("connectivity")) {
      connectivityHandle_ = net->subscribe([this](const std::vector<engine::ConnectivityKind>& kinds) {
        const bool connected = std::any_of(kinds.begin(), kinds.end(), [](auto k) {
          return k != engine::ConnectivityKind::None;
        });
        if (connected) processPending();
      });
    }
    timer_.setInterval(120 * 1000);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { processPending(); });
    timer_.start();
    processPending();
  } catch (const std::exception& e) {
    qWarning().noquote() << "ZATCA queue processing error: " + QString::fromUtf8(e.what());
  }
}

QCoro::Task<bool> ZatcaSubmissionQueue::prepareInvoice(store::Record& order) {
  (void)order;
  co_return false;
}

bool ZatcaSubmissionQueue::online() const {
  auto* net = engine::plugins().get<engine::ConnectivityPlugin>("connectivity");
  if (!net) return true;  // unknown: let the run decide
  const auto kinds = net->check();
  return std::any_of(kinds.begin(), kinds.end(),
                     [](auto k) { return k != engine::ConnectivityKind::None; });
}

QCoro::Task<> ZatcaSubmissionQueue::processPending(bool force) {
  if (busy_) co_return;
  if (!force && !online()) co_return;
  busy_ = true;
  auto release = qScopeGuard([this] { busy_ = false; });
  ++runs_;
  qDebug().noquote() << "ZATCA queue: e-invoicing is not available in this build; no invoice was reported";
}

}  // namespace zatca
