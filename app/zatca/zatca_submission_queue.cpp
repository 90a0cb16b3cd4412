/*
 * Sends waiting orders to the ZATCA service one at a time and records the progress of each on its
 * stored row. The timer, a connectivity change, initialize() and sendNow() all lead to
 * processPending(), whose running flag keeps runs from overlapping. A run picks and sorts its
 * orders on a worker thread, then saves "sending", calls the service and saves the outcome for one
 * order after the other. prepareInvoice() stands apart: it marks an order before it is stored, so
 * that a later run finds it. The shared QueueState has no lock, so these methods belong on the UI
 * thread.
 */
#include <app/zatca/zatca_submission_queue.h>

#include <app/core/failure.h>
#include <app/platform/tasks.h>
#include <app/store/order.h>
#include <app/zatca/zatca_phase2_service.h>
#include <app/zatca/zatca_secure_store.h>

#include <engine/plugin_registry.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroSignal>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace zatca {

namespace {

// QTimer counts in milliseconds: 120 * 1000 = 120000, one tick every two minutes.
constexpr int kIntervalMs = 120 * 1000;

// One instance serves the whole process. stop() resets only the flag, the handle and the timer, so
// runs and changes keep counting when initialize() is called again.
struct QueueState {
  // Set by initialize() and cleared by stop(). The connectivity callback tests it too, so a
  // notification that arrives after stop() starts nothing.
  bool initialized = false;
  bool running = false;
  int runs = 0;
  int changes = 0;
  // -1 means no subscription; stop() unsubscribes for a handle of 0 or more.
  int connectivityHandle = -1;
  QTimer* timer = nullptr;  // owned by the application object, or deleted by stop()
  // While set, prepareInvoice() takes this text as the environment name and runOnce() returns
  // before it loads an order.
  std::optional<QString> testPhaseTwo;
  std::optional<QString> testPrepareFailure;
};

QueueState& state() {
  static QueueState s;
  return s;
}

// Starts an unforced run without waiting for it. During a run the call only waits for that run, so
// a burst of timer ticks and connectivity changes does not pile up runs.
void runSoon() {
  platform::fireAndForget(ZatcaSubmissionQueue::processPending(), QStringLiteral("ZATCA queue run"));
}

QString nowUtcText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// An empty list counts as offline, since any_of over nothing is false; one kind other than None is
// enough to count as online.
bool anyConnection(const std::vector<engine::ConnectivityKind>& kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [](auto k) { return k != engine::ConnectivityKind::None; });
}

// Without the plug-in nothing can tell: an attempt costs one request, and
// its failure is a transient one.
bool online() {
  auto* net = engine::plugins().get<engine::ConnectivityPlugin>("connectivity");
  return !net || anyConnection(net->check());
}

// Yields 0 when no number can be read and drops a fraction. A first attempt therefore counts 0 + 1
// = 1, and an order without a timestamp sorts ahead of those with a positive one.
qint64 integerAt(const store::Record& order, const char* key) {
  const std::optional<double> n = store::numberOf(order.value(key, store::Record()));
  return n ? qint64(*n) : 0;
}

// Every zatca* key of the map is written; a state key the map no longer
// holds is removed from the row.
store::Record stateOf(const store::Record& order) {
  store::Record keys = store::Record::object();
  for (auto it = order.begin(); it != order.end(); ++it)
    if (store::isEInvoiceKey(it.key())) keys[it.key()] = it.value();
  // After a success zatcaError has been erased from the order; an explicit null takes its place in
  // the map that is saved.
  if (!keys.contains("zatcaError")) keys["zatcaError"] = nullptr;
  return keys;
}

// The count goes up before the signal, so a slot that reads changeCounter() gets the same number
// as the signal carries.
void raiseChange() {
  QueueState& s = state();
  ++s.changes;
  Q_EMIT ZatcaSubmissionQueue::events().changeCounter(s.changes);
}

// Saves the order's e-invoicing state over the stored row, so a payment or a
// rename made during the network calls stays. False when the row is gone.
// The write commits on a worker: the queue runs on the UI thread, which must
// not wait for the disk.
QCoro::Task<bool> persist(store::Record& order) {
  const QString id = store::text(order, "id");
  const store::Record keys = stateOf(order);
  // The worker gets its own copies of id and keys and does not touch the order, which belongs to
  // the waiting coroutine.
  auto saving = QtConcurrent::run([id, keys] { return store::Order::saveEInvoiceStateChecked(id, keys); });
  const auto saved = co_await saving;
  // A failed write is thrown on through submitAndPersist() and runOnce(); processPending() logs
  // it, and the run ends there.
  if (saved.failed) throw std::runtime_error(saved.error.toStdString());
  if (!saved.value) co_return false;
  // The caller's record is replaced by the one the save returned, so the following steps work on
  // the row as stored. The reference must stay valid across the wait; runOnce() keeps its list in
  // its own frame for that.
  order = *saved.value;
  co_return true;
}

// One attempt at one order; answers whether the run may go on.
QCoro::Task<bool> submitAndPersist(store::Record& order) {
  order["zatcaQueueStatus"] = "sending";
  order["zatcaLastAttemptAt"] = nowUtcText().toStdString();
  order["zatcaAttemptCount"] = integerAt(order, "zatcaAttemptCount") + 1;
  // "sending" is saved before the network call. If the program ends in between, qualifies()
  // accepts "sending" as well, and a later run takes the order up again.
  auto first = persist(order);
  // The row is gone, so nothing is sent and no change is raised, but the run goes on with the next
  // order.
  if (!co_await first) co_return true;

  auto processing = ZatcaPhase2Service::processAndAttach(order);
  co_await processing;

  // The outcome is read from the order's own fields after the call, not from a returned value.
  if (ZatcaSubmissionQueue::isReported(order)) {
    order["zatcaQueueStatus"] = "sent";
    order.erase("zatcaError");
    auto sent = persist(order);
    co_await sent;
    raiseChange();
    co_return true;
  }
  // The fallback text matches none of the words in isRetryable(), so a failure without an error
  // text ends as "failed".
  const QString error =
      order.contains("zatcaError") ? store::text(order, "zatcaError") : QStringLiteral("Submission failed");
  const bool transient = ZatcaSubmissionQueue::isRetryable(error);
  // "pending" is picked up by a later run. "failed" is passed over by qualifies() until something
  // sets the status again, as sendNow() does.
  order["zatcaQueueStatus"] = transient ? "pending" : "failed";
  auto last = persist(order);
  co_await last;
  raiseChange();
  // A transient failure answers false and ends the run, since the orders behind it would likely
  // meet the same trouble.
  co_return !transient;
}

// A queue status, where there is one, decides alone. Without one the order qualifies by a
// zatcaStatus ending in "_failed" and a retryable error: "HTTP 503" is tried again, "HTTP 400" is
// not.
bool qualifies(const store::Record& order) {
  if (ZatcaSubmissionQueue::isReported(order)) return false;
  if (!store::isNullOrMissing(order, "zatcaQueueStatus")) {
    const QString queue = store::text(order, "zatcaQueueStatus");
    return queue == QLatin1String("pending") || queue == QLatin1String("sending");
  }
  return store::text(order, "zatcaStatus").endsWith(QLatin1String("_failed")) &&
         ZatcaSubmissionQueue::isRetryable(store::text(order, "zatcaError"));
}

// The orders to try, oldest first; read and decoded off the UI thread.
store::RecordList loadQueued() {
  store::RecordList candidates = store::Order::eInvoiceQueueCandidates();
  store::RecordList out;
  for (store::Record& order : candidates)
    if (qualifies(order)) out.push_back(std::move(order));
  // The sort is stable, so orders with equal timestamps keep the sequence in which the store
  // delivered them.
  std::stable_sort(out.begin(), out.end(), [](const store::Record& a, const store::Record& b) {
    return integerAt(a, "timestamp") < integerAt(b, "timestamp");
  });
  return out;
}

// Carries either the orders or the error text from the worker to the UI thread, where runOnce()
// throws the text as an exception.
struct Loaded {
  store::RecordList orders;
  std::optional<QString> error;
};

QCoro::Task<> runOnce(bool force) {
  // force skips only the connectivity test; the test mode on the next line stops forced runs too.
  if (!force && !online()) co_return;
  if (state().testPhaseTwo) co_return;
  auto loading = QtConcurrent::run([]() -> Loaded {
    try {
      return {loadQueued(), std::nullopt};
    } catch (const std::exception& e) {
      return {{}, QString::fromUtf8(e.what())};
    }
  });
  Loaded loaded = co_await loading;
  if (loaded.error) throw std::runtime_error(loaded.error->toStdString());
  // The list is read once, so an order queued during the run waits for the next one. After a break
  // the remaining orders keep their stored state.
  for (store::Record& order : loaded.orders) {
    order["zatcaQueueStatus"] = "pending";
    auto attempt = submitAndPersist(order);
    if (!co_await attempt) break;
  }
}

}  // namespace

ZatcaQueueSignals& ZatcaSubmissionQueue::events() {
  static ZatcaQueueSignals* s = new ZatcaQueueSignals;  // lives as long as the process
  return *s;
}

namespace {
std::function<void()>& workStarter() {
  static std::function<void()> starter;
  return starter;
}
}  // namespace

// A later call replaces the earlier starter, and an empty function makes announceWaiting() do
// nothing again.
void ZatcaSubmissionQueue::setWorkStarter(std::function<void()> starter) {
  workStarter() = std::move(starter);
}

void ZatcaSubmissionQueue::announceWaiting() {
  if (workStarter()) workStarter()();
}

QCoro::Task<> ZatcaSubmissionQueue::initialize() {
  QueueState& s = state();
  if (s.initialized) co_return;
  // Set before the work below, so a second call returns at once. It stays set when the set-up
  // throws, and stop() can then release whatever part was made; deleting a null timer does
  // nothing.
  s.initialized = true;
  try {
    if (auto* net = engine::plugins().get<engine::ConnectivityPlugin>("connectivity")) {
      s.connectivityHandle = net->subscribe([](const std::vector<engine::ConnectivityKind>& kinds) {
        if (anyConnection(kinds) && state().initialized) runSoon();
      });
    }
    s.timer = new QTimer(QCoreApplication::instance());
    s.timer->setInterval(kIntervalMs);
    QObject::connect(s.timer, &QTimer::timeout, [] { runSoon(); });
    s.timer->start();
    // The timer's first tick comes only after a full interval, so the first run is started by
    // hand.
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
    // The plug-in is looked up again and may be absent by now; the handle is forgotten either way.
    if (auto* net = engine::plugins().get<engine::ConnectivityPlugin>("connectivity"))
      net->unsubscribe(s.connectivityHandle);
    s.connectivityHandle = -1;
  }
}

QCoro::Task<bool> ZatcaSubmissionQueue::prepareInvoice(store::Record& order) {
  const QueueState& s = state();
  if (s.testPrepareFailure) throw std::runtime_error(s.testPrepareFailure->toStdString());
  QString environmentName;
  if (s.testPhaseTwo) {
    environmentName = *s.testPhaseTwo;
  } else if (!engine::plugins().get<engine::SecureStoragePlugin>("secure_storage")) {
    // Without a secure-storage service no device can have been onboarded:
    // phase 2 is off, and a sale or cancellation goes on without it. A
    // service that is there but fails (locked, unreachable) is raised.
    co_return false;
  } else {
    // The state kept since it was last read or changed: no secret read here.
    auto reading = ZatcaPhase2Service::saleEnvironment();
    const std::optional<ZatcaEnvironment> environment = co_await reading;
    if (!environment) co_return false;
    environmentName = wireName(*environment);
  }
  // The order is first changed here, once the environment is known, so an answer of false leaves
  // it as it came.
  order["zatcaPhase"] = 2;
  order["zatcaEnvironment"] = environmentName.toStdString();
  order["zatcaQueueStatus"] = "pending";
  order["zatcaQueuedAt"] = nowUtcText().toStdString();
  order.erase("zatcaError");
  // The test mode has no credential behind it, so the order is marked but not signed.
  if (!s.testPhaseTwo) {
    auto issuing = ZatcaPhase2Service::issueAtSale(order);
    co_await issuing;
  }
  co_return true;
}

QCoro::Task<> ZatcaSubmissionQueue::processPending(bool force) {
  QueueState& s = state();
  if (s.running) {
    auto finished = qCoro(&events(), &ZatcaQueueSignals::runFinished);
    co_await finished;
    co_return;
  }
  s.running = true;
  // Counts runs that return early as well, for example while offline.
  ++s.runs;
  try {
    auto run = runOnce(force);
    co_await run;
  } catch (const std::exception& e) {
    qWarning().noquote() << "ZATCA queue processing error: " + QString::fromUtf8(e.what());
  }
  // Cleared before the signal, so a slot or a resumed caller that calls processPending() again
  // starts a new run instead of waiting for a signal that has already been sent.
  state().running = false;
  Q_EMIT events().runFinished();
}

QCoro::Task<store::Record> ZatcaSubmissionQueue::sendNow(QString invoiceId) {
  const auto stored = store::Order::getChecked(invoiceId);
  if (stored.failed) throw std::runtime_error(stored.error.toStdString());
  if (!stored.value)
    throw core::Failure(core::FailureKind::Refused, QStringLiteral("Invoice ") + invoiceId +
                                                        QStringLiteral(" was not found on this device."));
  store::Record order = *stored.value;
  // A reported invoice is answered as it is, before the environment is even looked at, so it is
  // not queued twice.
  if (isReported(order)) co_return order;

  auto loading = ZatcaSecureStore::loadEnvironment();
  const ZatcaEnvironment environment = co_await loading;
  auto checking = ZatcaSecureStore::isEnabled(environment);
  if (!co_await checking)
    throw core::Failure(core::FailureKind::Refused,
                        QStringLiteral("ZATCA Phase 2 is not enabled. Complete ZATCA settings first."));

  store::Record keys = store::Record::object();
  keys["zatcaPhase"] = 2;
  keys["zatcaEnvironment"] = wireName(environment).toStdString();
  // "pending" also brings back an order marked "failed", which qualifies() would otherwise pass
  // over.
  keys["zatcaQueueStatus"] = "pending";
  // An earlier queue time is kept; the present time is used only when there is none.
  keys["zatcaQueuedAt"] = store::isNullOrMissing(order, "zatcaQueuedAt")
                              ? store::Record(nowUtcText().toStdString())
                              : order["zatcaQueuedAt"];
  auto saving = QtConcurrent::run(
      [invoiceId, keys] { return store::Order::saveEInvoiceStateChecked(invoiceId, keys); });
  const auto saved = co_await saving;
  if (saved.failed) throw std::runtime_error(saved.error.toStdString());
  if (saved.value) order = *saved.value;

  // The forced run works through the whole queue, oldest first, and not only this invoice. It logs
  // failures rather than raising them, so the caller learns the outcome from the state in the
  // returned record.
  auto run = processPending(true);
  co_await run;

  // Read again because the run worked on its own copies; if the row cannot be read, the record
  // from before the run is answered.
  const std::optional<store::Record> after = store::Order::get(invoiceId);
  co_return after ? *after : order;
}

bool ZatcaSubmissionQueue::isReported(const store::Record& order) {
  const QString status = store::text(order, "zatcaStatus");
  return status == QLatin1String("sandbox_reported") || status == QLatin1String("simulation_reported") ||
         status == QLatin1String("reported") || status == QLatin1String("production_reported");
}

bool ZatcaSubmissionQueue::isRetryable(const QString& error) {
  // A server error, and also an answer that proves nothing: a redirect, or
  // a success whose body does not read. The document is sent again later.
  static const QRegularExpression serverError(QStringLiteral("http [235]\\d\\d"));
  // Lower-cased because the words and the pattern are in lower case: "HTTP 503" becomes "http 503"
  // and matches the pattern. "HTTP 400" matches neither, while 408 and 429 are let through by the
  // list.
  const QString text = error.toLower();
  for (const char* word : {"socketexception", "clientexception", "failed host lookup", "connection",
                           "network", "timed out", "timeout", "http 408", "http 429"})
    if (text.contains(QLatin1String(word))) return true;
  return text.contains(serverError);
}

int ZatcaSubmissionQueue::changeCounter() { return state().changes; }

void ZatcaSubmissionQueue::setPhaseTwoForTesting(std::optional<QString> environment) {
  state().testPhaseTwo = std::move(environment);
}

void ZatcaSubmissionQueue::setPrepareFailureForTesting(std::optional<QString> error) {
  state().testPrepareFailure = std::move(error);
}

bool ZatcaSubmissionQueue::initialized() { return state().initialized; }

bool ZatcaSubmissionQueue::running() { return state().running; }

int ZatcaSubmissionQueue::runCount() { return state().runs; }

}  // namespace zatca
