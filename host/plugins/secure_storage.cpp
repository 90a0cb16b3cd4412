#include <host/plugins/secure_storage.h>

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace host {

namespace {

enum class Op { Read, Write, Remove };

QString describe(Op op, const QKeychain::Job& job) {
  const char* what = op == Op::Read ? "read" : op == Op::Write ? "write" : "remove";
  QString reason = job.errorString();
  if (reason.isEmpty()) reason = QStringLiteral("error %1").arg(int(job.error()));
  switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
      return QStringLiteral("Secure storage is not available (%1 failed): %2").arg(what, reason);
    default:
      return QStringLiteral("Secure storage %1 failed: %2").arg(what, reason);
  }
}

engine::SecureResult resultOf(Op op, const QKeychain::Job& job) {
  engine::SecureResult r;
  switch (job.error()) {
    case QKeychain::NoError:
      r.ok = true;
      if (op == Op::Read) {
        r.found = true;
        r.value = static_cast<const QKeychain::ReadPasswordJob&>(job).textData();
      }
      break;
    case QKeychain::EntryNotFound:
      // A missing entry is an answer, not a failure: nothing to read or remove.
      r.ok = op != Op::Write;
      if (!r.ok) r.error = describe(op, job);
      break;
    default:
      r.error = describe(op, job);
      break;
  }
  return r;
}

// Makes an unstarted job for the operation; the value is only for writes.
QKeychain::Job* makeJob(Op op, const QString& service, const QString& key, const QString& value) {
  QKeychain::Job* job = nullptr;
  switch (op) {
    case Op::Read:
      job = new QKeychain::ReadPasswordJob(service);
      break;
    case Op::Write: {
      auto* w = new QKeychain::WritePasswordJob(service);
      w->setTextData(value);
      job = w;
      break;
    }
    case Op::Remove:
      job = new QKeychain::DeletePasswordJob(service);
      break;
  }
  job->setKey(key);
  job->setInsecureFallback(false);
  return job;
}

// A blocking caller's answer: given once, by the job or by the shutdown.
class BlockingAnswer {
 public:
  std::future<engine::SecureResult> future() { return promise_.get_future(); }
  void give(engine::SecureResult r) {
    std::lock_guard lock(lock_);
    if (given_) return;
    given_ = true;
    promise_.set_value(std::move(r));
  }

 private:
  std::mutex lock_;
  bool given_ = false;
  std::promise<engine::SecureResult> promise_;
};

engine::SecureResult shuttingDown() {
  engine::SecureResult r;
  r.error = QStringLiteral("Secure storage is not available: the application is shutting down");
  return r;
}

// qtkeychain queues every job through one process-wide executor that is not
// thread-safe and lives on the thread that made the first job. So all jobs are
// made and run on one thread of our own, whatever thread asks.
class KeychainThread {
 public:
  // The object whose thread runs the jobs; null once the application is gone.
  static QObject* context() {
    static KeychainThread* self = new KeychainThread;
    return self->stopped_ ? nullptr : self->context_;
  }

  // A blocking caller waits on a worker thread, and the application waits
  // for its workers as it ends: a job still queued when this thread stops
  // would never answer, so the stop answers every waiting caller itself.
  // False once the stop has answered the callers: then nothing would.
  static bool waiting(const std::shared_ptr<BlockingAnswer>& answer) {
    std::lock_guard lock(waitingLock());
    if (waitingClosed()) return false;
    waitingAnswers().insert(answer);
    return true;
  }
  static void answered(const std::shared_ptr<BlockingAnswer>& answer) {
    std::lock_guard lock(waitingLock());
    waitingAnswers().erase(answer);
  }

 private:
  KeychainThread() {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("secure-storage"));
    context_ = new QObject;
    context_->moveToThread(thread_);
    thread_->start();
    instance_ = this;
    qAddPostRoutine([] {
      instance_->stopped_ = true;
      instance_->thread_->quit();
      instance_->thread_->wait();
      std::set<std::shared_ptr<BlockingAnswer>> left;
      {
        std::lock_guard lock(waitingLock());
        waitingClosed() = true;
        left.swap(waitingAnswers());
      }
      for (const auto& answer : left) answer->give(shuttingDown());
    });
  }
  static std::mutex& waitingLock() {
    static std::mutex lock;
    return lock;
  }
  static bool& waitingClosed() {
    static bool closed = false;
    return closed;
  }
  static std::set<std::shared_ptr<BlockingAnswer>>& waitingAnswers() {
    static std::set<std::shared_ptr<BlockingAnswer>> answers;
    return answers;
  }
  static inline KeychainThread* instance_ = nullptr;
  QThread* thread_ = nullptr;
  QObject* context_ = nullptr;
  std::atomic<bool> stopped_{false};
};

using Finished = std::function<void(engine::SecureResult)>;

// Runs the operation on the keychain thread; `finished` runs there too.
void runOnKeychainThread(Op op, const QString& service, const QString& key, const QString& value,
                         Finished finished) {
  QObject* context = KeychainThread::context();
  if (!context) {
    finished(shuttingDown());
    return;
  }
  QMetaObject::invokeMethod(
      context,
      [op, service, key, value, finished = std::move(finished)] {
        QKeychain::Job* job = makeJob(op, service, key, value);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [op, finished](QKeychain::Job* done) { finished(resultOf(op, *done)); });
        job->start();
      },
      Qt::QueuedConnection);
}

// Lives on the calling thread, carries the answer back to it and alone holds
// the caller's callback. The queued call that delivers the answer holds only
// its address: a call still queued when the application ends is destroyed
// under Qt's lock of the posted events, and destroying the callback there
// (the last hold of an awaited promise, which then posts its cancellation)
// would wait for that same lock for ever, so the program would never exit.
class AnswerReceiver : public QObject {
 public:
  explicit AnswerReceiver(engine::SecureStoragePlugin::Callback done) : done_(std::move(done)) {}
  void answer(const engine::SecureResult& r) {
    if (done_) done_(r);
    deleteLater();
  }

 private:
  engine::SecureStoragePlugin::Callback done_;
};

void runAsync(Op op, const QString& service, const QString& key, const QString& value,
              engine::SecureStoragePlugin::Callback done) {
  auto* receiver = new AnswerReceiver(std::move(done));
  runOnKeychainThread(op, service, key, value, [receiver](engine::SecureResult r) {
    QMetaObject::invokeMethod(
        receiver, [receiver, r = std::move(r)] { receiver->answer(r); }, Qt::QueuedConnection);
  });
}

engine::SecureResult runBlocking(Op op, const QString& service, const QString& key, const QString& value) {
  auto answer = std::make_shared<BlockingAnswer>();
  std::future<engine::SecureResult> result = answer->future();
  if (!KeychainThread::waiting(answer)) return shuttingDown();
  runOnKeychainThread(op, service, key, value, [answer](engine::SecureResult r) { answer->give(std::move(r)); });
  engine::SecureResult r = result.get();
  KeychainThread::answered(answer);
  return r;
}

}  // namespace

SecureStorage::SecureStorage(QString service) : service_(std::move(service)) {}

void SecureStorage::read(const QString& key, Callback done) {
  runAsync(Op::Read, service_, key, {}, std::move(done));
}

void SecureStorage::write(const QString& key, const QString& value, Callback done) {
  runAsync(Op::Write, service_, key, value, std::move(done));
}

void SecureStorage::remove(const QString& key, Callback done) {
  runAsync(Op::Remove, service_, key, {}, std::move(done));
}

engine::SecureResult SecureStorage::readBlocking(const QString& key) {
  return runBlocking(Op::Read, service_, key, {});
}

engine::SecureResult SecureStorage::writeBlocking(const QString& key, const QString& value) {
  return runBlocking(Op::Write, service_, key, value);
}

engine::SecureResult SecureStorage::removeBlocking(const QString& key) {
  return runBlocking(Op::Remove, service_, key, {});
}

}  // namespace host
