#pragma once
// The real secure-storage plug-in on the session's secret service, under a
// service name of its own for one test, so no test sees another's entries or
// a developer's own. Registered as "secure_storage" while it lives; the
// entries it was told about are removed when it goes.
//
//   if (!test_support::ScratchSecureStorage::serviceReachable()) GTEST_SKIP() << ...;
//   test_support::ScratchSecureStorage secrets({"orbay_retail_device_sync_pilot_v1"});
//   secrets.put("orbay_retail_device_sync_pilot_v1", token);
//
// put, get and remove wait for the secret service on the calling thread
// (the work runs on the plug-in's own thread), for setting up and checking.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace host {
class SecureStorage;
}

namespace test_support {

class ScratchSecureStorage {
 public:
  // `keys`: entries to remove at the end (put adds its own).
  explicit ScratchSecureStorage(QStringList keys = {});
  ~ScratchSecureStorage();
  ScratchSecureStorage(const ScratchSecureStorage&) = delete;
  ScratchSecureStorage& operator=(const ScratchSecureStorage&) = delete;

  // Whether a session bus is there to reach a secret service on (the suite
  // starts one: scripts/test.sh).
  static bool serviceReachable();

  QString service() const;
  // Throws std::runtime_error when the secret service fails.
  void put(const QString& key, const QString& value);
  std::optional<QString> get(const QString& key) const;
  void remove(const QString& key);

 private:
  std::shared_ptr<host::SecureStorage> storage_;
  QStringList keys_;
};

}  // namespace test_support
