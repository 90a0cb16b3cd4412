#pragma once
// The customer pole display on a serial port: it shows one thing, the
// current bill amount. Every selling screen hands it its running total on
// each rebuild; the display writes only for the topmost screen, does not
// write the same amount with the same settings again within 10 s, and folds
// the requests that come in during a write into the latest one. Each write
// opens and closes the port through the "serial_port" plug-in.
//
// Everything runs on the UI thread.

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class QWidget;

namespace pos {

// The settings, in the preferences store; read afresh on every send.
namespace serial_keys {
inline constexpr const char* enabled = "op_serial_enabled";    // bool, false
inline constexpr const char* port = "op_serial_port";          // text, empty
inline constexpr const char* baud = "op_serial_baud";          // 9600
inline constexpr const char* bits = "op_serial_bits";          // 8
inline constexpr const char* stop = "op_serial_stop";          // 1; any other value two
inline constexpr const char* parity = "op_serial_parity";      // "None", "Even", "Odd"
inline constexpr const char* protocol = "op_serial_protocol";  // "ASCII CR"
}  // namespace serial_keys

namespace serial_formats {
inline constexpr const char* asciiRaw = "ASCII raw";
inline constexpr const char* asciiCr = "ASCII CR";
inline constexpr const char* asciiCrLf = "ASCII CR LF";
inline constexpr const char* escPosClear = "ESC/POS clear + CR";
inline constexpr const char* qpos = "QPOS LED Display";
}  // namespace serial_formats

// A failed send or listing; its text is the sentence the caller shows as a
// failure (ui::failureText).
class SerialDisplayError : public std::runtime_error {
 public:
  explicit SerialDisplayError(const QString& text) : std::runtime_error(text.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};

class SerialCustomerDisplay {
 public:
  SerialCustomerDisplay() = delete;

  // After the current frame: when `screen` is still there and is the top of
  // its navigator, sends `amount` without waiting. Returns at once.
  static void update(QWidget* screen, double amount);
  // Writes `amount`. Without `test` it never fails towards the caller (a
  // failure is logged "Customer display: " + error), honours the on/off
  // switch and the repeat rule, and a request during a running send waits
  // as the one pending amount. With `test` it ignores the switch and the
  // repeat rule and throws SerialDisplayError.
  static QCoro::Task<> send(double amount, bool test = false);
  // The port names of the machine; throws SerialDisplayError.
  static QCoro::Task<QStringList> ports();

  // The amount with exactly two decimals and a point, no sign or grouping.
  static QString amountText(double amount);
  // The bytes of a command format for an amount text (an unknown format
  // writes as "ASCII CR").
  static QByteArray commandBytes(const QString& format, const QString& amountText);
  // How long the port stays open after the write, in ms.
  static int holdMs(const QString& format);

  // The texts of the failures.
  static inline const QString kBusy = QStringLiteral("Display busy; retry");
  static inline const QString kInvalidAmount = QStringLiteral("Invalid amount");
  static inline const QString kTooLong = QStringLiteral("Amount exceeds 8 digits");
  static inline const QString kChoosePort = QStringLiteral("Choose a COM port");
  static inline const QString kNoPlugin = QStringLiteral("Serial ports are not available on this computer");

  // Tests only: forgets the last write, the pending amount and the busy flag.
  static void resetForTesting();
  static bool isBusy() { return busy_; }

 private:
  static QCoro::Task<> _send(double amount, bool test);

  static inline bool busy_ = false;
  static inline std::optional<double> pending_;
  static inline QString lastSignature_;
  static inline QDateTime lastTime_ = QDateTime::fromMSecsSinceEpoch(0);
};

}  // namespace pos
