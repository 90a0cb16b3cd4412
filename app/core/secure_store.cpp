/*
 * Offers the secure storage plug-in as awaitable and as blocking calls. Each call looks the
 * plug-in up anew and, when there is none, returns a failed result with the kSecureStoreMissing
 * text. The awaitable calls go through await, which ties the plug-in's callback to a future that
 * the coroutine waits on.
 */
#include "core/secure_store.h"

#include "engine/plugin_registry.h"

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <memory>

namespace core {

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

// Turns the plug-in's callback into something a coroutine can await.
template <class Start>
QCoro::Task<engine::SecureResult> await(Start start) {
  // Shared because QPromise cannot be copied while the callback may be, and because the callback's
  // own reference keeps the promise alive until the result arrives.
  auto promise = std::make_shared<QPromise<engine::SecureResult>>();
  QFuture<engine::SecureResult> future = promise->future();
  // The future is taken and the promise started before the plug-in is called, so a callback that
  // runs at once finds both ready.
  promise->start();
  start([promise](engine::SecureResult r) {
    promise->addResult(std::move(r));
    promise->finish();
  });
  co_return co_await future;
}

}  // namespace

bool SecureStore::available() { return plugin() != nullptr; }

QCoro::Task<engine::SecureResult> SecureStore::read(const QString& key) {
  auto* p = plugin();
  if (!p) co_return missing();
  co_return co_await await([p, key](auto done) { p->read(key, std::move(done)); });
}

QCoro::Task<engine::SecureResult> SecureStore::write(const QString& key, const QString& value) {
  auto* p = plugin();
  if (!p) co_return missing();
  co_return co_await await([p, key, value](auto done) { p->write(key, value, std::move(done)); });
}

QCoro::Task<engine::SecureResult> SecureStore::remove(const QString& key) {
  auto* p = plugin();
  if (!p) co_return missing();
  co_return co_await await([p, key](auto done) { p->remove(key, std::move(done)); });
}

engine::SecureResult SecureStore::readBlocking(const QString& key) {
  auto* p = plugin();
  return p ? p->readBlocking(key) : missing();
}

engine::SecureResult SecureStore::writeBlocking(const QString& key, const QString& value) {
  auto* p = plugin();
  return p ? p->writeBlocking(key, value) : missing();
}

engine::SecureResult SecureStore::removeBlocking(const QString& key) {
  auto* p = plugin();
  return p ? p->removeBlocking(key) : missing();
}

}  // namespace core
