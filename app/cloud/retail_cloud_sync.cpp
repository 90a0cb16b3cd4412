#include <app/cloud/retail_cloud_sync.h>

#include <app/cloud/cloud_token.h>

#include <QCoreApplication>
#include <QDebug>
#include <QScopeGuard>
#include <QTimer>

#include <stdexcept>

namespace cloud {

namespace {
QTimer* g_timer = nullptr;
bool g_busy = false;
bool g_pollBusy = false;
bool g_syncBusy = false;
int g_polls = 0;
}  // namespace

void PendingOrderCounter::set(int value) {
  if (value == value_) return;
  value_ = value;
  Q_EMIT changed(value_);
}

void RetailCloudSync::startOrderReceiver() {
  if (!g_timer) {
    g_timer = new QTimer(QCoreApplication::instance());
    g_timer->setInterval(30 * 1000);
    QObject::connect(g_timer, &QTimer::timeout, [] { poll(); });
  }
  if (!g_timer->isActive()) g_timer->start();
  poll();
}

void RetailCloudSync::stopOrderReceiver() {
  delete g_timer;
  g_timer = nullptr;
}

bool RetailCloudSync::receiverRunning() { return g_timer && g_timer->isActive(); }

int RetailCloudSync::pollCount() { return g_polls; }

void RetailCloudSync::poll() {
  if (g_busy) return;
  g_busy = true;
  ++g_polls;
  qDebug().noquote() << "Cloud order receiver: no cloud link is configured; no online orders fetched";
  g_busy = false;
}

QCoro::Task<int> RetailCloudSync::pollCloudOrders() {
  if (g_pollBusy) co_return 0;
  g_pollBusy = true;
  auto release = qScopeGuard([] { g_pollBusy = false; });
  // No inbox exists in this build: nothing new, and the counter keeps the
  // value its owner gave it.
  co_return 0;
}

PendingOrderCounter& RetailCloudSync::pendingOrderCount() {
  static PendingOrderCounter* counter = new PendingOrderCounter;
  return *counter;
}

QCoro::Task<QString> RetailCloudSync::syncAll() {
  if (g_syncBusy) co_return QStringLiteral("Sync already in progress");
  g_syncBusy = true;
  auto release = qScopeGuard([] { g_syncBusy = false; });
  const QString slug = storeSlug();
  auto reading = readCloudToken();
  const QString token = (co_await reading).trimmed();
  if (!isStoreSlug(slug) || token.size() < 32) co_return QStringLiteral("Configure Retail Cloud first");
  throw std::runtime_error("the catalogue upload is not available in this build");
}

}  // namespace cloud
