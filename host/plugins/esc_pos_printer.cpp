#include <host/plugins/esc_pos_printer.h>

#include <host/plugins/raw_printer.h>

#include <QPointer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <mutex>

namespace host {

namespace {

// Runs `work` on a worker thread and `then` with its answer on the thread of
// `context`, unless the context is gone by then.
template <class Work, class Then>
void offThread(QObject* context, Work work, Then then) {
  QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start([guard, work = std::move(work), then = std::move(then)]() mutable {
    auto answer = work();
    if (!guard) return;
    QMetaObject::invokeMethod(
        guard.data(),
        [then = std::move(then), answer = std::move(answer)]() mutable { then(std::move(answer)); },
        Qt::QueuedConnection);
  });
}

// A raw TCP connection. Callbacks go out through the event loop, never from
// inside a call, so a caller may drop the connection in its callback.
class NetworkConnection : public engine::EscPosConnection {
 public:
  explicit NetworkConnection(std::unique_ptr<QTcpSocket> socket) : socket_(std::move(socket)) {
    QObject::connect(socket_.get(), &QTcpSocket::bytesWritten, &context_, [this] { checkWritten(); });
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, &context_, [this] {
      if (writing_)
        answer(std::exchange(writing_, nullptr), QStringLiteral("Failed to write bytes to printer"));
      if (closing_) answer(std::exchange(closing_, nullptr), QString());
    });
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, &context_, [this] {
      if (closing_) answer(std::exchange(closing_, nullptr), QString());
    });
  }
  ~NetworkConnection() override {
    QObject::disconnect(socket_.get(), nullptr, &context_, nullptr);
    socket_->abort();
  }

  void write(const QByteArray& bytes, Done done) override {
    if (socket_->state() != QAbstractSocket::ConnectedState || socket_->write(bytes) != bytes.size()) {
      answer(std::move(done), QStringLiteral("Failed to write bytes to printer"));
      return;
    }
    writing_ = std::move(done);
    socket_->flush();
    checkWritten();
  }

  void close(Done done) override {
    // Bytes the printer never took are dropped: the job has failed already.
    if (socket_->bytesToWrite() > 0 || socket_->state() != QAbstractSocket::ConnectedState) {
      socket_->abort();
      answer(std::move(done), QString());
      return;
    }
    closing_ = std::move(done);
    socket_->disconnectFromHost();
    if (socket_->state() == QAbstractSocket::UnconnectedState && closing_)
      answer(std::exchange(closing_, nullptr), QString());
  }

 private:
  void checkWritten() {
    if (writing_ && socket_->bytesToWrite() == 0) answer(std::exchange(writing_, nullptr), QString());
  }
  void answer(Done done, QString error) {
    if (!done) return;
    QTimer::singleShot(0, &context_, [done = std::move(done), error] { done(error); });
  }

  QObject context_;
  std::unique_ptr<QTcpSocket> socket_;
  Done writing_;
  Done closing_;
};

// A raw spooler job, its blocking steps on worker threads one at a time.
class UsbConnection : public engine::EscPosConnection {
 public:
  struct Shared {
    std::mutex mutex;
    std::unique_ptr<raw_printer::Job> job;
  };
  explicit UsbConnection(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  void write(const QByteArray& bytes, Done done) override {
    auto shared = shared_;
    offThread(
        &context_,
        [shared, bytes] {
          std::lock_guard lock(shared->mutex);
          std::string error;
          if (!shared->job) return QStringLiteral("Cannot printTicket: not connected to a printer");
          if (!shared->job->write(bytes.constData(), std::size_t(bytes.size()), error))
            return QString::fromStdString(error);
          return QString();
        },
        [done](QString error) { done(error); });
  }

  void close(Done done) override {
    auto shared = shared_;
    offThread(
        &context_,
        [shared] {
          std::lock_guard lock(shared->mutex);
          std::string error;
          bool ok = true;
          if (shared->job) ok = shared->job->finish(error);
          shared->job.reset();
          return ok ? QString() : QString::fromStdString(error);
        },
        [done](QString error) { done(error); });
  }

 private:
  QObject context_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace

EscPosPrinter::EscPosPrinter() = default;
EscPosPrinter::~EscPosPrinter() = default;

void EscPosPrinter::openUsb(const QString& printerName, Opened done) {
  const std::string name = printerName.toStdString();
  offThread(
      &context_,
      [name] {
        auto shared = std::make_shared<UsbConnection::Shared>();
        std::string error;
        shared->job = raw_printer::open(name, "Orbay receipt", error);
        return std::make_pair(shared, QString::fromStdString(error));
      },
      [done](std::pair<std::shared_ptr<UsbConnection::Shared>, QString> opened) {
        if (!opened.first->job) {
          done(nullptr, opened.second);
          return;
        }
        done(std::make_unique<UsbConnection>(opened.first), QString());
      });
}

void EscPosPrinter::openNetwork(const QString& host, int port, Opened done) {
  struct Pending {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    Opened done;
    QTimer timer;
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  const QString where = QStringLiteral("%1:%2").arg(host).arg(port);
  // One answer only, through the event loop of the thread that asked, where
  // the socket and the timer live: the socket goes to the connection or is
  // dropped, on that thread.
  auto finish = [pending](QString error) {
    if (!pending->done) return;
    pending->timer.stop();
    QObject::disconnect(pending->socket.get(), nullptr, nullptr, nullptr);
    QObject::disconnect(&pending->timer, nullptr, nullptr, nullptr);
    QTimer::singleShot(0, &pending->timer, [pending, error] {
      Opened answer = std::exchange(pending->done, nullptr);
      std::unique_ptr<QTcpSocket> socket = std::move(pending->socket);
      if (!error.isEmpty()) {
        socket->abort();
        answer(nullptr, error);
      } else {
        answer(std::make_unique<NetworkConnection>(std::move(socket)), QString());
      }
    });
  };
  QTcpSocket* socket = pending->socket.get();
  QObject::connect(socket, &QTcpSocket::connected, socket, [finish] { finish(QString()); });
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                   [finish, where] { finish(QStringLiteral("Cannot connect to ") + where); });
  pending->timer.setSingleShot(true);
  QObject::connect(&pending->timer, &QTimer::timeout, socket,
                   [finish, where] { finish(QStringLiteral("Connection to %1 timed out").arg(where)); });
  pending->timer.start(kConnectMs);
  socket->connectToHost(host, quint16(std::clamp(port, 0, 65535)));
}

void EscPosPrinter::scanUsb(Scanned done) {
  offThread(
      &context_,
      [] {
        std::vector<std::string> names;
        std::string error;
        const bool ok = raw_printer::listPrinters(names, error);
        return std::make_pair(ok ? names : std::vector<std::string>{},
                              QString::fromStdString(ok ? "" : error));
      },
      [done](std::pair<std::vector<std::string>, QString> found) {
        std::vector<engine::EscPosDevice> devices;
        for (const std::string& n : found.first) {
          const QString name = QString::fromStdString(n);
          devices.push_back({name, name});
        }
        done(std::move(devices), found.second);
      });
}

}  // namespace host
