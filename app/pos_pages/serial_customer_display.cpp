/*
 * Sends the bill amount to the customer display through the serial port plug-in. update() leaves
 * the check for the topmost page to the event loop and then starts send(), which lets one write
 * run at a time and keeps the newest amount that arrives meanwhile. _send() reads the settings,
 * drops repeats, builds the bytes and awaits the plug-in's callback. The state is static and
 * shared by all screens, so a finished write has to clear busy_ before another can start.
 */
#include <app/pos_pages/serial_customer_display.h>

#include <app/core/number_text.h>
#include <app/platform/preferences.h>
#include <app/platform/tasks.h>
#include <app/ui/navigator.h>

#include <engine/plugin_registry.h>

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <coroutine>

namespace pos {

namespace {

using platform::Preferences;

engine::SerialPortPlugin* plugin() { return engine::plugins().get<engine::SerialPortPlugin>("serial_port"); }

// The plug-in's callback as something a coroutine awaits. Awaited by name.
struct Written {
  engine::SerialPortPlugin* port;
  engine::SerialPortSettings settings;
  QByteArray bytes;
  int hold = 0;
  QString error;
  bool await_ready() const noexcept { return false; }
  // The callback writes into this object and then resumes the coroutine, so the object has to stay
  // at the same address until then. A local in the coroutine's frame, as in _send(), meets that.
  void await_suspend(std::coroutine_handle<> waiter) {
    port->write(settings, bytes, hold, [this, waiter](QString e) {
      error = std::move(e);
      waiter.resume();
    });
  }
  QString await_resume() const { return error; }
};

struct Listed {
  engine::SerialPortPlugin* port;
  std::vector<QString> names;
  QString error;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    port->listPorts([this, waiter](std::vector<QString> n, QString e) {
      names = std::move(n);
      error = std::move(e);
      waiter.resume();
    });
  }
  void await_resume() const noexcept {}
};

}  // namespace

QString SerialCustomerDisplay::amountText(double amount) { return core::fixed2(amount); }

QByteArray SerialCustomerDisplay::commandBytes(const QString& format, const QString& text) {
  const QByteArray amount = text.toLatin1();
  if (format == QLatin1String(serial_formats::asciiRaw)) return amount;
  if (format == QLatin1String(serial_formats::asciiCrLf)) return amount + "\r\n";
  if (format == QLatin1String(serial_formats::escPosClear)) return QByteArray("\x0C") + amount + "\r";
  if (format == QLatin1String(serial_formats::qpos))
    return QByteArray("\x1B\x40\x1B\x51\x41") + amount + "\r";
  return amount + "\r";
}

int SerialCustomerDisplay::holdMs(const QString& format) {
  return format == QLatin1String(serial_formats::qpos) ? 1000 : 0;
}

void SerialCustomerDisplay::update(QWidget* screen, double amount) {
  QPointer<QWidget> page(screen);
  // The timer has no context object, so it fires even when the screen is already deleted; the
  // QPointer is null then.
  QTimer::singleShot(0, [page, amount] {
    if (!page) return;
    ui::Navigator* nav = ui::Navigator::of(page);
    if (!nav || !nav->isCurrent(page)) return;
    platform::fireAndForget(send(amount), QStringLiteral("Customer display"));
  });
}

QCoro::Task<> SerialCustomerDisplay::send(double amount, bool test) {
  if (busy_) {
    if (test) throw SerialDisplayError(kBusy);
    // Replaces an amount that is already waiting: if 12 and then 15 arrive during a write, only 15
    // is sent afterwards.
    pending_ = amount;
    co_return;
  }
  busy_ = true;
  QString failure;
  try {
    auto sending = _send(amount, test);
    co_await sending;
  } catch (const SerialDisplayError& e) {
    failure = e.text();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Must come before the follow-up: a QCoro task runs at once up to its first suspension, so
  // send(next) would find busy_ set and put the amount back into pending_.
  busy_ = false;
  if (pending_) {
    const double next = *pending_;
    pending_.reset();
    platform::fireAndForget(send(next), QStringLiteral("Customer display"));
  }
  // The follow-up has started by now, so a failed write does not hold back the waiting amount.
  if (!failure.isEmpty()) {
    if (test) throw SerialDisplayError(failure);
    qWarning().noquote() << "Customer display: " + failure;
  }
}

QCoro::Task<> SerialCustomerDisplay::_send(double amount, bool test) {
  if (!test && !Preferences::getBool(QString::fromLatin1(serial_keys::enabled), false)) co_return;
  engine::SerialPortSettings settings;
  settings.port = Preferences::getString(QString::fromLatin1(serial_keys::port), QString());
  settings.baudRate = int(Preferences::getInt(QString::fromLatin1(serial_keys::baud), 9600));
  settings.dataBits = int(Preferences::getInt(QString::fromLatin1(serial_keys::bits), 8));
  settings.stopBits = int(Preferences::getInt(QString::fromLatin1(serial_keys::stop), 1));
  settings.parity = Preferences::getString(QString::fromLatin1(serial_keys::parity), QStringLiteral("None"));
  const QString format = Preferences::getString(QString::fromLatin1(serial_keys::protocol),
                                                QString::fromLatin1(serial_formats::asciiCr));
  if (!std::isfinite(amount) || amount < 0) throw SerialDisplayError(kInvalidAmount);
  const QString text = amountText(amount);
  // The point does not count as a digit: 999999.99 has 8 and passes, 1000000.00 has 9 and is
  // refused.
  if (QString(text).remove(QLatin1Char('.')).size() > 8) throw SerialDisplayError(kTooLong);
  const QString signature = QStringList{settings.port,
                                        QString::number(settings.baudRate),
                                        QString::number(settings.dataBits),
                                        QString::number(settings.stopBits),
                                        settings.parity,
                                        format,
                                        text}
                                .join(QLatin1Char('/'));
  // The signature holds the settings as well as the text, so a changed baud rate gets through at
  // once. The same signature 9 s after the last write is skipped, at 10 s it is written again. The
  // return comes before the port checks, so a repeat raises no error.
  if (!test && signature == lastSignature_ && lastTime_.secsTo(QDateTime::currentDateTime()) < 10) co_return;
  const QByteArray bytes = commandBytes(format, text);
  engine::SerialPortPlugin* port = plugin();
  if (!port) throw SerialDisplayError(kNoPlugin);
  if (!port->isPortName(settings.port)) throw SerialDisplayError(kChoosePort);
  Written writing{port, settings, bytes, holdMs(format), {}};
  const QString error = co_await writing;
  if (!error.isEmpty()) throw SerialDisplayError(error);
  // Reached only after a write without an error, so a failed amount is not taken for a repeat and
  // can be tried again at once. Test writes are remembered too.
  lastSignature_ = signature;
  lastTime_ = QDateTime::currentDateTime();
}

QCoro::Task<QStringList> SerialCustomerDisplay::ports() {
  engine::SerialPortPlugin* port = plugin();
  if (!port) throw SerialDisplayError(kNoPlugin);
  Listed listing{port, {}, {}};
  co_await listing;
  if (!listing.error.isEmpty()) throw SerialDisplayError(listing.error);
  QStringList names;
  for (const QString& n : listing.names) names << n;
  co_return names;
}

void SerialCustomerDisplay::resetForTesting() {
  busy_ = false;
  pending_.reset();
  // A real signature contains slashes, so the empty one matches none and the next write goes out.
  lastSignature_.clear();
  lastTime_ = QDateTime::fromMSecsSinceEpoch(0);
}

}  // namespace pos
