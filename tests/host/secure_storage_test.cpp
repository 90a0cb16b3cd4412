// The secure-storage plug-in against a real secret service, and its refusal
// to store anything when there is none.

#include <host/plugins/secure_storage.h>

#include <tests/support/no_secret_service.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A service name of its own per run, so a developer's real entries are never
// touched and runs do not see each other's entries.
QString testService() {
  // Id128 writes the UUID as 32 hex digits without braces or hyphens. Each fixture object calls
  // this anew, so even two tests of one run use different names.
  return QStringLiteral("OrbayRetailPOS-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Makes an asynchronous call look like a blocking one: it starts the work with a callback that
// stores the result, then runs the event loop here, because the answer is delivered on this
// thread.
engine::SecureResult await(std::function<void(engine::SecureStoragePlugin::Callback)> start) {
  std::optional<engine::SecureResult> result;
  start([&](engine::SecureResult r) { result = std::move(r); });
  // Each round without an answer sleeps for a millisecond, so the loop does not spin, and 3000
  // rounds give the service at least three seconds.
  for (int i = 0; i < 3000 && !result; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!result) QThread::msleep(1);
  }
  if (!result) {
    engine::SecureResult timedOut;
    timedOut.error = "no answer";
    return timedOut;
  }
  return *result;
}

class SecureStorageWithService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp() keeps the test body from running, so a machine without a session bus
    // reports a skip and not a failure.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "no D-Bus session: run the suite through scripts/test.sh";
  }
  host::SecureStorage store{testService()};
};

TEST_F(SecureStorageWithService, AsyncWriteReadRemoveRoundTrip) {
  const QString key = "device-token";
  // The accented letter and the Arabic word take more than one byte each in UTF-8, so a wrong
  // conversion on the way in or out would show.
  const QString secret = QString::fromUtf8("s3cr3t-é-سر");

  // A key that was never written is a successful read with nothing found; "ok" speaks of the
  // service, "found" of the entry.
  auto missing = await([&](auto cb) { store.read(key, cb); });
  ASSERT_TRUE(missing.ok) << missing.error.toStdString();
  EXPECT_FALSE(missing.found);

  auto written = await([&](auto cb) { store.write(key, secret, cb); });
  ASSERT_TRUE(written.ok) << written.error.toStdString();

  auto read = await([&](auto cb) { store.read(key, cb); });
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  EXPECT_TRUE(read.found);
  EXPECT_EQ(read.value, secret);

  auto removed = await([&](auto cb) { store.remove(key, cb); });
  ASSERT_TRUE(removed.ok) << removed.error.toStdString();
  auto gone = await([&](auto cb) { store.read(key, cb); });
  EXPECT_TRUE(gone.ok);
  EXPECT_FALSE(gone.found);

  // Removing what is not there is not a failure.
  auto again = await([&](auto cb) { store.remove(key, cb); });
  EXPECT_TRUE(again.ok) << again.error.toStdString();
}

TEST_F(SecureStorageWithService, AsyncCallbackRunsOnTheCallingThread) {
  // It starts as null so that a callback that never ran cannot pass for one on the right thread.
  QThread* caller = nullptr;
  auto r = await([&](auto cb) {
    // The thread is noted before the result is passed on, since passing it on ends the wait. "cb"
    // is captured by copy because the enclosing lambda has returned by the time it is called.
    store.read("any", [&, cb](engine::SecureResult res) {
      caller = QThread::currentThread();
      cb(std::move(res));
    });
  });
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(caller, QThread::currentThread());
}

TEST_F(SecureStorageWithService, BlockingFormsWorkFromSeveralWorkerThreadsAtOnce) {
  constexpr int kWorkers = 4;
  // The vector has its full size before a thread starts and each worker writes only its own
  // element, so no lock is needed and nothing moves underneath them.
  std::vector<engine::SecureResult> reads(kWorkers);
  std::vector<std::unique_ptr<QThread>> threads;
  for (int i = 0; i < kWorkers; ++i) {
    threads.emplace_back(QThread::create([this, i, &reads] {
      const QString key = QStringLiteral("counter-%1").arg(i);
      auto w = store.writeBlocking(key, QString::number(100 + i));
      // A failed write takes the place of the read result, so its error text is what the main
      // thread reports.
      if (!w.ok) {
        reads[i] = w;
        return;
      }
      reads[i] = store.readBlocking(key);
      store.removeBlocking(key);
    }));
    threads.back()->start();
  }
  // The results are looked at only after every thread has ended.
  for (auto& t : threads) ASSERT_TRUE(t->wait(30000));
  for (int i = 0; i < kWorkers; ++i) {
    EXPECT_TRUE(reads[i].ok) << reads[i].error.toStdString();
    // Each worker stored a different number, 100 to 103, so a value delivered to the wrong thread
    // is noticed.
    EXPECT_EQ(reads[i].value, QString::number(100 + i));
  }
}

// Runs in a child process whose session bus does not exist (see below).
TEST(SecureStorageWithoutService, FailsClearlyAndWritesNothing) {
  if (qEnvironmentVariableIsEmpty("ORBAY_TEST_NO_SECRET_SERVICE"))
    GTEST_SKIP() << "runs only inside NoSecretService.ChildProcessProvesIt";
  host::SecureStorage store(testService());
  const QString secret = "clear-text-must-never-appear";
  // The blocking and the asynchronous form are both tried, as either could leave the secret on
  // disk; the parent process searches for this same text.
  auto w = store.writeBlocking("device-token", secret);
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(w.error.startsWith("Secure storage is not available")) << w.error.toStdString();
  auto a = await([&](auto cb) { store.write("device-token", secret, cb); });
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(a.error.isEmpty());
  auto r = store.readBlocking("device-token");
  EXPECT_FALSE(r.found);
}

TEST(NoSecretService, ChildProcessProvesIt) {
  // The child runs this same program, so the variable also keeps it from starting a child of its
  // own.
  if (!qEnvironmentVariableIsEmpty("ORBAY_TEST_NO_SECRET_SERVICE")) GTEST_SKIP();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcess child;
  child.setProcessEnvironment(test_support::noSecretServiceEnvironment(home));
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecureStorageWithoutService.*"});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QByteArray out = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  // A skipped test leaves the exit code at 0 as well; only this line proves that the child really
  // ran its test.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();

  // Hidden entries are included because settings and data usually lie in directories whose names
  // start with a dot.
  QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("clear-text-must-never-appear")) << f.fileName().toStdString();
  }
}

}  // namespace
