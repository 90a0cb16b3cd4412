#include <app/printing/printer_connection.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QDeadlineTimer>
#include <QTimer>

#include <coroutine>
#include <utility>

namespace printing {

namespace {

engine::EscPosPrinterPlugin* driver() {
  return engine::plugins().get<engine::EscPosPrinterPlugin>("esc_pos_printer");
}

// A plug-in call awaited until its callback runs or the deadline passes,
// whichever comes first. The state outlives the wait, so a late callback
// lands in it and is dropped.
template <class T>
struct CallState {
  std::optional<T> value;
  bool timedOut = false;
  std::coroutine_handle<> waiter;

  void settle() {
    if (auto h = std::exchange(waiter, nullptr)) h.resume();
  }
};

template <class T>
struct CallAwaiter {
  std::shared_ptr<CallState<T>> state;
  bool await_ready() const noexcept { return state->value.has_value() || state->timedOut; }
  void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
  void await_resume() {}
};

// `start` receives the completion to hand to the plug-in.
template <class T, class Start>
QCoro::Task<T> call(Start start, std::optional<QDeadlineTimer> deadline, QString timeoutText) {
  auto state = std::make_shared<CallState<T>>();
  if (deadline) {
    const qint64 left = std::max<qint64>(0, deadline->remainingTime());
    QTimer::singleShot(std::chrono::milliseconds(left), [state] {
      if (state->value || state->timedOut) return;
      state->timedOut = true;
      state->settle();
    });
  }
  start([state](T v) {
    if (state->value || state->timedOut) return;
    state->value = std::move(v);
    state->settle();
  });
  CallAwaiter<T> wait{state};
  co_await wait;
  if (!state->value) throw PrintTimeout(timeoutText);
  co_return std::move(*state->value);
}

std::optional<QDeadlineTimer> deadlineOf(const std::optional<StepLimit>& limit) {
  if (!limit) return std::nullopt;
  return QDeadlineTimer(limit->ms);
}

QString timeoutOf(const std::optional<StepLimit>& limit) { return limit ? limit->timeoutText : QString(); }

struct Opened {
  std::shared_ptr<engine::EscPosConnection> connection;
  QString error;
};

QCoro::Task<QString> writeTo(engine::EscPosConnection* connection, QByteArray bytes,
                             std::optional<QDeadlineTimer> deadline, QString timeoutText) {
  auto wait = call<QString>(
      [connection, bytes](auto done) { connection->write(bytes, [done](QString error) { done(error); }); },
      deadline, timeoutText);
  co_return co_await wait;
}

QCoro::Task<QString> closeOf(engine::EscPosConnection* connection, std::optional<QDeadlineTimer> deadline,
                             QString timeoutText) {
  auto wait =
      call<QString>([connection](auto done) { connection->close([done](QString error) { done(error); }); },
                    deadline, timeoutText);
  co_return co_await wait;
}

}  // namespace

PrinterConnectionManager::PrinterConnectionManager() = default;
PrinterConnectionManager::~PrinterConnectionManager() = default;

QCoro::Task<> PrinterConnectionManager::connect(PrinterDevice device, std::optional<StepLimit> limit) {
  const auto deadline = deadlineOf(limit);
  const QString timeoutText = timeoutOf(limit);
  if (connection_) {
    auto closing = closeOf(connection_.get(), deadline, timeoutText);
    (void)co_await closing;
    connection_.reset();
  }
  engine::EscPosPrinterPlugin* plugin = driver();
  if (!plugin) throw PrinterError(QString::fromUtf8(kNoPrinterDriver));
  auto opening = call<Opened>(
      [plugin, device](auto done) {
        auto opened = [done](std::unique_ptr<engine::EscPosConnection> connection, QString error) {
          done(Opened{std::shared_ptr<engine::EscPosConnection>(std::move(connection)), error});
        };
        if (device.usb)
          plugin->openUsb(device.address, opened);
        else
          plugin->openNetwork(device.address, device.port, opened);
      },
      deadline, timeoutText);
  Opened opened = co_await opening;
  if (!opened.connection) {
    if (opened.error.isEmpty()) {
      opened.error = device.usb
                         ? QStringLiteral("Failed to open printer ") + device.address
                         : QStringLiteral("Cannot connect to %1:%2").arg(device.address).arg(device.port);
    }
    throw PrinterError(opened.error);
  }
  connection_ = std::move(opened.connection);
  auto init = writeTo(connection_.get(), QByteArray("\x1b\x40", 2), deadline, timeoutText);
  const QString error = co_await init;
  if (!error.isEmpty()) throw PrinterError(error);
}

QCoro::Task<> PrinterConnectionManager::printTicket(QByteArray bytes, std::optional<StepLimit> limit) {
  if (!connection_) throw PrinterError(QStringLiteral("Cannot printTicket: not connected to a printer"));
  auto writing = writeTo(connection_.get(), std::move(bytes), deadlineOf(limit), timeoutOf(limit));
  const QString error = co_await writing;
  if (!error.isEmpty()) throw PrinterError(error);
}

QCoro::Task<> PrinterConnectionManager::disconnect(std::optional<StepLimit> limit) {
  if (!connection_) co_return;
  auto closing = closeOf(connection_.get(), deadlineOf(limit), timeoutOf(limit));
  const QString error = co_await closing;
  connection_.reset();
  if (!error.isEmpty()) throw PrinterError(error);
}

QCoro::Task<> PrinterConnectionManager::dispose(std::optional<StepLimit> limit) {
  if (!connection_) co_return;
  // A connection that does not close in time is dropped all the same: its
  // destructor aborts what is left.
  auto closing = closeOf(connection_.get(), deadlineOf(limit), timeoutOf(limit));
  std::shared_ptr<engine::EscPosConnection> held = std::move(connection_);
  (void)co_await closing;
}

QCoro::Task<std::vector<engine::EscPosDevice>> scanUsbPrinters() {
  engine::EscPosPrinterPlugin* plugin = driver();
  if (!plugin) throw PrinterError(QString::fromUtf8(kNoPrinterDriver));
  struct Found {
    std::vector<engine::EscPosDevice> devices;
    QString error;
  };
  auto scanning = call<Found>(
      [plugin](auto done) {
        plugin->scanUsb([done](std::vector<engine::EscPosDevice> devices, QString error) {
          done(Found{std::move(devices), error});
        });
      },
      std::nullopt, QString());
  Found found = co_await scanning;
  if (!found.error.isEmpty()) throw PrinterError(found.error);
  co_return std::move(found.devices);
}

}  // namespace printing
