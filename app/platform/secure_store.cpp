#include <app/platform/secure_store.h>

#include <app/platform/wait_rule.h>

#include <engine/plugin_registry.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <QCoroFuture>

#include <memory>

namespace platform {

namespace {

engine::SecureStoragePlugin* plugin() {
  return engine::plugins().get<engine::SecureStoragePlugin>("secure_storage");
}

engine::SecureResult missing() {
  engine::SecureResult r;
  r.ok = false;
  r.error = QString::fromUtf8(kSecureStoreMissing);
  return r;
}

// Starts a plug-in call and hands its answer over as a future a coroutine
// can await. Deliberately not a coroutine itself: the callable stays out of
// any coroutine frame.
template <class Start>
QFuture<engine::SecureResult> startCall(Start&& start) {
  auto promise = std::make_shared<QPromise<engine::SecureResult>>();
  QFuture<engine::SecureResult> future = promise->future();
  promise->start();
  start([promise](engine::SecureResult r) {
    promise->addResult(std::move(r));
    promise->finish();
  });
  return future;
}

// The secret service may take seconds (an unlock prompt): waiting for it on
// the UI thread would freeze every screen.
void assertNotOnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  Q_ASSERT_X(!app || QThread::currentThread() != app->thread(), "SecureStore",
             "a blocking secure-store call on the UI thread");
  checkMayWait("a secure-store call");
}

}  // namespace

bool SecureStore::available() { return plugin() != nullptr; }

QCoro::Task<engine::SecureResult> SecureStore::read(QString key) {
  checkMayWait("a secure-store call");
  auto* p = plugin();
  if (!p) co_return missing();
  QFuture<engine::SecureResult> answer =
      startCall([&](engine::SecureStoragePlugin::Callback done) { p->read(key, std::move(done)); });
  co_return co_await answer;
}

QCoro::Task<engine::SecureResult> SecureStore::write(QString key, QString value) {
  checkMayWait("a secure-store call");
  auto* p = plugin();
  if (!p) co_return missing();
  QFuture<engine::SecureResult> answer =
      startCall([&](engine::SecureStoragePlugin::Callback done) { p->write(key, value, std::move(done)); });
  co_return co_await answer;
}

QCoro::Task<engine::SecureResult> SecureStore::remove(QString key) {
  checkMayWait("a secure-store call");
  auto* p = plugin();
  if (!p) co_return missing();
  QFuture<engine::SecureResult> answer =
      startCall([&](engine::SecureStoragePlugin::Callback done) { p->remove(key, std::move(done)); });
  co_return co_await answer;
}

engine::SecureResult SecureStore::readBlocking(const QString& key) {
  assertNotOnUiThread();
  auto* p = plugin();
  return p ? p->readBlocking(key) : missing();
}

engine::SecureResult SecureStore::writeBlocking(const QString& key, const QString& value) {
  assertNotOnUiThread();
  auto* p = plugin();
  return p ? p->writeBlocking(key, value) : missing();
}

engine::SecureResult SecureStore::removeBlocking(const QString& key) {
  assertNotOnUiThread();
  auto* p = plugin();
  return p ? p->removeBlocking(key) : missing();
}

}  // namespace platform
