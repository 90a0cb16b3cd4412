/*
 * Holds the table of background services and drives each one through start, resume and stop. The
 * table gives every service its start, stop and optional resume calls plus the moment it belongs
 * to; a start walks it forwards for one such moment, a stop walks it backwards. One flag per
 * entry, shared by all these walks, decides which services they touch. The announcement wiring is
 * separate from the table and static, so it needs no instance.
 */
#include <app/startup/background_services.h>
#include <app/startup/startup_trace.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/tasks.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <exception>
#include <utility>

namespace startup {

using platform::ServiceLife;

namespace {
void runEInvoiceQueue() {
  // A sale may be stored from a worker; the queue's run, its network
  // requests and timers, belongs to the application's thread all the same.
  QCoreApplication* app = QCoreApplication::instance();
  // From another thread the function queues itself to the application's thread, where the second
  // pass fails this test and goes on to the run. Without an application object it runs on the
  // calling thread.
  if (app && QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(
        app, [] { runEInvoiceQueue(); }, Qt::QueuedConnection);
    return;
  }
  platform::fireAndForget(zatca::ZatcaSubmissionQueue::processPending(), QStringLiteral("ZATCA queue run"));
}
}  // namespace

void BackgroundServices::wireAnnouncements() {
  zatca::ZatcaSubmissionQueue::setWorkStarter(&runEInvoiceQueue);
  // The publisher reads the token where the cloud settings keep it: the
  // secure store, never the preferences.
  cloud::CloudCompletedInvoiceSync::setTokenSource(&cloud::readCloudToken);
}

std::vector<ServiceLife> BackgroundServices::programServices() {
  std::vector<ServiceLife> list;
  list.push_back({QStringLiteral("LAN order server"),
                  ServiceLife::When::AtLaunch,
                  [] { return lan_server::LocalPOSServer::startServer(); },
                  [] { lan_server::LocalPOSServer::stopServer(); },
                  {},
                  QStringLiteral("LAN order server could not start: ")});
  list.push_back({QStringLiteral("E-invoice submission queue"), ServiceLife::When::AtLaunch,
                  [] { return zatca::ZatcaSubmissionQueue::initialize(); },
                  [] { zatca::ZatcaSubmissionQueue::stop(); }, &runEInvoiceQueue,
                  QStringLiteral("ZATCA queue processing error: ")});
  // Resuming calls the same start function again, so that function has to bear repeated calls.
  list.push_back({QStringLiteral("Cloud order receiver"), ServiceLife::When::WithAccounts,
                  []() -> QCoro::Task<> {
                    cloud::RetailCloudSync::startOrderReceiver();
                    co_return;
                  },
                  [] { cloud::RetailCloudSync::stopOrderReceiver(); },
                  [] { cloud::RetailCloudSync::startOrderReceiver(); },
                  QStringLiteral("Cloud order receiver could not start: ")});
  return list;
}

// Both vectors share their index: started_[i] speaks for services_[i], so neither may change size
// or order alone.
BackgroundServices::BackgroundServices(std::vector<ServiceLife> services)
    : services_(std::move(services)), started_(services_.size(), false) {}

BackgroundServices::~BackgroundServices() { stopAll(); }

QCoro::Task<> BackgroundServices::start(ServiceLife::When when) {
  const std::weak_ptr<bool> alive = alive_;
  for (size_t i = 0; i < services_.size(); ++i) {
    if (services_[i].when != when || started_[i]) continue;
    // Marked first: a second start() while this one waits does not start
    // the service twice.
    started_[i] = true;
    try {
      auto starting = services_[i].start();
      co_await starting;
      // The owner may have been destroyed during the wait; members may be touched only after this
      // check, here and in the handler below.
      if (alive.expired()) co_return;
      traceMark(QStringLiteral("started: ") + services_[i].name);
    } catch (const std::exception& e) {
      if (alive.expired()) co_return;
      // Clearing the mark lets a later start() try this service again; the loop goes on with the
      // next one.
      started_[i] = false;
      qWarning().noquote() << services_[i].failurePrefix + QString::fromUtf8(e.what());
    }
  }
}

void BackgroundServices::resume() {
  for (size_t i = 0; i < services_.size(); ++i)
    if (started_[i] && services_[i].resume) services_[i].resume();
}

void BackgroundServices::stopAll() {
  // The test decrements the unsigned index: three services give 2, 1, 0, and an empty table ends
  // at once.
  for (size_t i = services_.size(); i-- > 0;) {
    if (!started_[i]) continue;
    // Cleared so that the destructor's stopAll() after an explicit one stops nothing twice.
    started_[i] = false;
    services_[i].stop();
  }
}

// Already true while a start is still waiting; an unknown name gives false.
bool BackgroundServices::started(const QString& name) const {
  for (size_t i = 0; i < services_.size(); ++i)
    if (services_[i].name == name) return started_[i];
  return false;
}

}  // namespace startup
