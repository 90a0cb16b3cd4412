#include <app/cloud/retail_cloud_sync.h>

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

namespace cloud {

namespace {
QTimer* g_timer = nullptr;
bool g_busy = false;
int g_polls = 0;
}  // namespace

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

}  // namespace cloud
