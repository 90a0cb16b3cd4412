#pragma once

#include <engine/plugins.h>

#include <QString>

namespace host {

// The service under which every entry of this installation is kept.
inline constexpr const char* kSecureStorageService = "OrbayRetailPOS";

// Secure storage on the platform's secret service (qtkeychain). There is no
// clear-text fallback: without a usable secret service every call fails with
// an error the application can show. The asynchronous forms answer on the
// calling thread's event loop.
class SecureStorage : public engine::SecureStoragePlugin {
 public:
  explicit SecureStorage(QString service = QString::fromLatin1(kSecureStorageService));

  const QString& service() const { return service_; }

  void read(const QString& key, Callback done) override;
  void write(const QString& key, const QString& value, Callback done) override;
  void remove(const QString& key, Callback done) override;

  // Each waits on the calling thread until the secret service answers (the
  // work itself runs on the storage thread); meant for worker threads.
  engine::SecureResult readBlocking(const QString& key) override;
  engine::SecureResult writeBlocking(const QString& key, const QString& value) override;
  engine::SecureResult removeBlocking(const QString& key) override;

 private:
  QString service_;
};

}  // namespace host
