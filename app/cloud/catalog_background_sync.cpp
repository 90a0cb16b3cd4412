/*
 * One run of tick() passes its gates, reads the device token, checks the service's status, exports
 * the catalogue and posts it if it differs from the last accepted post. The run's state sits in
 * variables shared by the whole process. The busy flag keeps two runs from overlapping while one
 * is suspended at a co_await, and scope guards lower the flags on every way out. Status and
 * writing changes pass through setters that signal only a real change.
 */
#include <app/cloud/catalog_background_sync.h>

#include <app/cloud/master_catalog.h>
#include <app/core/failure.h>
#include <app/platform/preferences.h>
#include <app/sales/device_sync.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QScopeGuard>

#include <exception>

namespace cloud {

namespace {

namespace ds = sales::device_sync;

bool g_publisherBusy = false;
bool g_publisherWriting = false;
QString g_publisherStatus = CatalogBackgroundSync::kNotStartedText;
QDateTime g_publisherLastRun;
// Text and token are set together, and only after the service has accepted a post, so a failed
// publish stays different from them and is sent again by a later run.
std::optional<QByteArray> g_publishedText;
std::optional<QString> g_publishedToken;
std::optional<Qt::ApplicationState> g_publisherStateForTesting;

// Ignoring an unchanged value lets the guards of both exportWhileWriting() and tick() lower the
// flag while listeners hear of it once.
void setPublisherWriting(bool writing) {
  if (g_publisherWriting == writing) return;
  g_publisherWriting = writing;
  Q_EMIT CatalogBackgroundSync::changes().writingChanged(writing);
}

QString publisherFailureText(const std::exception& e) {
  if (const auto* f = dynamic_cast<const core::Failure*>(&e)) return f->message();
  return QString::fromUtf8(e.what());
}

bool publisherStillSafe(const std::function<bool()>& safeScreen) {
  return safeScreen() && CatalogBackgroundSync::foreground();
}

// A missing key or a value that is not a JSON boolean, such as the text "true" or the number 1,
// counts as no.
bool replySaysYes(const store::Record& reply, const char* key) {
  auto it = reply.find(key);
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

CatalogSyncSignals& CatalogBackgroundSync::changes() {
  // Created on first use and never deleted, so no static destructor can take it away while
  // something still emits.
  static CatalogSyncSignals* hub = new CatalogSyncSignals;
  return *hub;
}

void CatalogBackgroundSync::report(const QString& status) {
  if (status == g_publisherStatus) return;
  g_publisherStatus = status;
  Q_EMIT changes().statusChanged(g_publisherStatus);
}

QString CatalogBackgroundSync::status() { return g_publisherStatus; }

bool CatalogBackgroundSync::writing() { return g_publisherWriting; }

// Without a QGuiApplication instance there is no state to ask for, and the answer is yes.
bool CatalogBackgroundSync::foreground() {
  std::optional<Qt::ApplicationState> state = g_publisherStateForTesting;
  if (!state && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    state = QGuiApplication::applicationState();
  return !state || *state == Qt::ApplicationActive;
}

bool CatalogBackgroundSync::takeBusy() {
  if (g_publisherBusy) return false;
  g_publisherBusy = true;
  return true;
}

void CatalogBackgroundSync::releaseBusy() { g_publisherBusy = false; }

bool CatalogBackgroundSync::busy() { return g_publisherBusy; }

// An invalid time skips the interval check in tick(), and an empty optional never equals an
// export, so the comparison there fails.
void CatalogBackgroundSync::forgetPublished() {
  g_publisherLastRun = QDateTime();
  g_publishedText.reset();
  g_publishedToken.reset();
}

QCoro::Task<MasterCatalog::Exported> CatalogBackgroundSync::exportWhileWriting() {
  setPublisherWriting(true);
  // The guard belongs to the coroutine's frame, so it runs on the normal return and when the
  // export throws.
  auto clear = qScopeGuard([] { setPublisherWriting(false); });
  auto exporting = MasterCatalog::exportCatalog();
  MasterCatalog::Exported exported = co_await exporting;
  co_return exported;
}

QCoro::Task<> CatalogBackgroundSync::tick(std::function<bool()> safeScreen) {
  // takeBusy() stands last, so a tick refused by an earlier test never holds the run guard. A
  // refused tick leaves the status text alone.
  if (!safeScreen || !foreground() || !safeScreen() || !takeBusy()) co_return;
  auto release = qScopeGuard([] {
    setPublisherWriting(false);
    releaseBusy();
  });
  try {
    if (!publisherStillSafe(safeScreen)) co_return;
    if (!platform::Preferences::getBool(kAutoPreference, false)) {
      report(kOffText);
      co_return;
    }
    const qint64 interval = platform::Preferences::getInt(kIntervalPreference, kDefaultIntervalSeconds);
    const QDateTime now = QDateTime::currentDateTime();
    // With the default of 30, a run begun at 12:00:00 makes a tick at 12:00:29 return with the old
    // status kept; one at 12:00:30 goes on.
    if (g_publisherLastRun.isValid() && g_publisherLastRun.secsTo(now) < interval) co_return;
    // A run that fails further on waits a whole interval too.
    g_publisherLastRun = now;

    auto readingToken = ds::readDeviceToken();
    const QString token = co_await readingToken;
    if (token.isEmpty()) {
      report(kNoTokenText);
      co_return;
    }
    report(kConnectingText);
    auto asking = ds::request(ds::Caller::Publisher, token, QStringLiteral("status"));
    const store::Record status = co_await asking;
    auto readingDevice = ds::thisDeviceId();
    const QString thisDevice = co_await readingDevice;
    // Thrown instead of reported, so a mismatch ends in the same retry text as any other failure
    // of the run.
    if (const auto mismatch = ds::statusMismatch(ds::StatusCheck::Publisher, status, thisDevice))
      throw core::Failure(core::FailureKind::Refused, *mismatch);
    if (!publisherStillSafe(safeScreen)) {
      report(kWaitingText);
      co_return;
    }

    auto exporting = exportWhileWriting();
    MasterCatalog::Exported exported = co_await exporting;
    // The screen may have changed while the export was awaited. The exported text is dropped here,
    // and the next attempt waits for the interval.
    if (!publisherStillSafe(safeScreen)) {
      report(kWaitingText);
      co_return;
    }

    if (!(g_publishedText && *g_publishedText == exported.json && g_publishedToken == token)) {
      auto publishing =
          ds::requestJson(ds::Caller::Publisher, token, QStringLiteral("master-catalog"), exported.json);
      const store::Record reply = co_await publishing;
      if (!replySaysYes(reply, "ok"))
        throw core::Failure(core::FailureKind::Refused, QStringLiteral("Publish failed"));
      // After this move only exported.products may be read, not the text.
      g_publishedText = std::move(exported.json);
      g_publishedToken = token;
    }
    QString ready = QStringLiteral("Windows catalog ready · %1 products").arg(exported.products);
    const QStringList warnings = MasterCatalog::exportWarnings();
    if (!warnings.isEmpty()) ready += QLatin1Char('\n') + warnings.join(QLatin1Char('\n'));
    report(ready);
  } catch (const std::exception& e) {
    report(kRetryPrefix + publisherFailureText(e));
  }
}

void CatalogBackgroundSync::setWritingForTesting(bool writing) { setPublisherWriting(writing); }

void CatalogBackgroundSync::setApplicationStateForTesting(std::optional<Qt::ApplicationState> state) {
  g_publisherStateForTesting = state;
}

// Lowering the writing flag signals its listeners if it was raised, while the status text is put
// back without a signal.
void CatalogBackgroundSync::resetForTests() {
  g_publisherBusy = false;
  setPublisherWriting(false);
  g_publisherStatus = kNotStartedText;
  forgetPublished();
  g_publisherStateForTesting.reset();
}

}  // namespace cloud
