#include <tests/support/scratch_secure_storage.h>

#include <engine/plugin_registry.h>
#include <host/plugins/secure_storage.h>

#include <QUuid>

#include <stdexcept>

namespace test_support {

ScratchSecureStorage::ScratchSecureStorage(QStringList keys)
    : storage_(std::make_shared<host::SecureStorage>(QStringLiteral("OrbayRetailPOS-test-") +
                                                     QUuid::createUuid().toString(QUuid::Id128))),
      keys_(std::move(keys)) {
  engine::plugins().unregisterPlugin("secure_storage");
  engine::plugins().registerPlugin("secure_storage", storage_);
}

ScratchSecureStorage::~ScratchSecureStorage() {
  for (const QString& key : keys_) storage_->removeBlocking(key);
  engine::plugins().unregisterPlugin("secure_storage");
}

bool ScratchSecureStorage::serviceReachable() {
  return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

QString ScratchSecureStorage::service() const { return storage_->service(); }

void ScratchSecureStorage::put(const QString& key, const QString& value) {
  if (!keys_.contains(key)) keys_ << key;
  const engine::SecureResult r = storage_->writeBlocking(key, value);
  if (!r.ok) throw std::runtime_error("secure storage write failed: " + r.error.toStdString());
}

std::optional<QString> ScratchSecureStorage::get(const QString& key) const {
  const engine::SecureResult r = storage_->readBlocking(key);
  if (!r.ok) throw std::runtime_error("secure storage read failed: " + r.error.toStdString());
  if (!r.found) return std::nullopt;
  return r.value;
}

void ScratchSecureStorage::remove(const QString& key) {
  const engine::SecureResult r = storage_->removeBlocking(key);
  if (!r.ok) throw std::runtime_error("secure storage remove failed: " + r.error.toStdString());
}

}  // namespace test_support
