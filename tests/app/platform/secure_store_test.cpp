#include <app/platform/secure_store.h>

#include <app/store/models.h>
#include <engine/plugin_registry.h>
#include <host/plugins/secure_storage.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using platform::SecureStore;
using test_support::runTask;

// Every file under `root` that holds `secret` in clear.
QStringList filesHolding(const QString& root, const QByteArray& secret) {
  QStringList hits;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret)) hits << f.fileName();
  }
  return hits;
}

class SecureStoreTest : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    engine::plugins().unregisterPlugin("secure_storage");
    secret_ = "s3cr3t-" + store::getRandomString(16) + "-é";
    key_ = "orbay_test_" + store::getRandomString(10);
  }
  void TearDown() override {
    engine::plugins().unregisterPlugin("secure_storage");
    DataTest::TearDown();
  }
  void registerRealPlugin() {
    ASSERT_TRUE(engine::plugins().registerPlugin("secure_storage", std::make_shared<host::SecureStorage>()));
  }
  void expectNoClearText() {
    const QByteArray needle = secret_.toUtf8();
    EXPECT_TRUE(filesHolding(data().root(), needle).isEmpty());
    EXPECT_TRUE(filesHolding(QDir::homePath() + "/.config", needle).isEmpty());
  }
  QString secret_, key_;
};

TEST_F(SecureStoreTest, WithoutThePlugInEveryCallReportsAClearError) {
  EXPECT_FALSE(SecureStore::available());
  engine::SecureResult results[] = {runTask(SecureStore::write(key_, secret_)),
                                    runTask(SecureStore::read(key_)),
                                    runTask(SecureStore::remove(key_)),
                                    {},
                                    {},
                                    {}};
  // The blocking forms belong to worker threads.
  std::thread worker([&] {
    results[3] = SecureStore::writeBlocking(key_, secret_);
    results[4] = SecureStore::readBlocking(key_);
    results[5] = SecureStore::removeBlocking(key_);
  });
  worker.join();
  for (const auto& r : results) {
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.error, QString(platform::kSecureStoreMissing));
  }
  expectNoClearText();
}

TEST_F(SecureStoreTest, RoundTripsInsideTheSecretService) {
  registerRealPlugin();
  const auto written = runTask(SecureStore::write(key_, secret_));
  if (!written.ok) {
    // No usable secret service here: the error is reported and nothing is
    // kept in clear.
    EXPECT_FALSE(written.error.isEmpty());
    expectNoClearText();
    GTEST_SKIP() << "no secret service: " << written.error.toStdString();
  }
  const auto read = runTask(SecureStore::read(key_));
  EXPECT_TRUE(read.ok) << read.error.toStdString();
  EXPECT_TRUE(read.found);
  EXPECT_EQ(read.value, secret_);
  expectNoClearText();

  EXPECT_TRUE(runTask(SecureStore::remove(key_)).ok);
  const auto gone = runTask(SecureStore::read(key_));
  EXPECT_TRUE(gone.ok) << gone.error.toStdString();
  EXPECT_FALSE(gone.found);
}

TEST_F(SecureStoreTest, BlockingFormsWorkOnAWorkerThread) {
  registerRealPlugin();
  engine::SecureResult written, read, removed;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    written = SecureStore::writeBlocking(key_, secret_);
    read = SecureStore::readBlocking(key_);
    removed = SecureStore::removeBlocking(key_);
    done = true;
  });
  // Keep this thread's event loop running meanwhile, as the UI thread would.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
  worker.join();
  if (!written.ok) {
    EXPECT_FALSE(written.error.isEmpty());
    expectNoClearText();
    GTEST_SKIP() << "no secret service: " << written.error.toStdString();
  }
  EXPECT_TRUE(read.found);
  EXPECT_EQ(read.value, secret_);
  EXPECT_TRUE(removed.ok);
}

}  // namespace
