#pragma once
// The secure store: secrets kept by the platform's secret service through the
// "secure_storage" plug-in. There is no clear-text fallback: without the
// plug-in or the service every call reports an error and nothing is written.

#include <engine/plugins.h>

#include <QString>

#include <QCoroTask>

namespace platform {

inline constexpr const char* kSecureStoreMissing =
    "Secure storage is not available: no secure storage service is installed";

class SecureStore {
 public:
  SecureStore() = delete;

  // Asynchronous forms for the UI thread. A read of a missing key is ok with
  // found == false. Arguments are taken by value: the task may outlive them.
  static QCoro::Task<engine::SecureResult> read(QString key);
  static QCoro::Task<engine::SecureResult> write(QString key, QString value);
  static QCoro::Task<engine::SecureResult> remove(QString key);

  // Blocking forms for worker threads (for example inside a transaction that
  // runs whole off the UI thread). They assert they are not called on the UI
  // thread.
  static engine::SecureResult readBlocking(const QString& key);
  static engine::SecureResult writeBlocking(const QString& key, const QString& value);
  static engine::SecureResult removeBlocking(const QString& key);

  // Whether a secure-storage plug-in is registered at all.
  static bool available();
};

}  // namespace platform
