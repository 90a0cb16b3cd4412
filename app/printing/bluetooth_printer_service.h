#pragma once
// The Bluetooth thermal-printer service the dispatcher prints through: the
// operations a Bluetooth receipt, ticket or settings page calls, and nothing
// of how a platform reaches the printer. No platform of this build serves
// it: the built-in instance answers every call with an error, so every
// Bluetooth print ends in its connection-error result and the USB or
// network printer is the working path.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace printing {

struct BluetoothDevice {
  QString name;
  QString address;
  int type = 0;
  bool connected = false;
  bool operator==(const BluetoothDevice&) const = default;
};

// A call the service could not carry out.
class BluetoothPrinterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BluetoothPrinterService {
 public:
  virtual ~BluetoothPrinterService() = default;

  // The state codes of Bluetooth state changes.
  static constexpr int kStateOff = 10;
  static constexpr int kStateOn = 12;
  using StateListener = std::function<void(int state)>;

  virtual QCoro::Task<bool> isBluetoothOn() = 0;
  // Calls `listener` with each state change; answers a handle for
  // unsubscribe().
  virtual int subscribeState(StateListener listener) = 0;
  virtual void unsubscribeState(int handle) = 0;
  virtual QCoro::Task<bool> isConnected() = 0;
  virtual QCoro::Task<std::vector<BluetoothDevice>> pairedDevices() = 0;
  // True when the printer is connected now.
  virtual QCoro::Task<bool> connect(BluetoothDevice device) = 0;
  virtual QCoro::Task<> disconnect() = 0;
  // size: 0 normal, 1 bold, 2 double height, 3 both; align: 0 left, 1
  // centre, 2 right.
  virtual QCoro::Task<> printCustom(QString text, int size, int align) = 0;
  virtual QCoro::Task<> printLeftRight(QString left, QString right, int size) = 0;
  virtual QCoro::Task<> printNewLine() = 0;
  virtual QCoro::Task<> paperCut() = 0;
  virtual QCoro::Task<> writeBytes(QByteArray bytes) = 0;
  // A 200 x 200 code, centred.
  virtual QCoro::Task<> printQrCode(QString text) = 0;
  virtual QCoro::Task<> printImageBytes(QByteArray png) = 0;
};

// The service of a platform without a native side: every call throws
// BluetoothPrinterError, and no state change ever comes.
class UnavailableBluetoothPrinter : public BluetoothPrinterService {
 public:
  QCoro::Task<bool> isBluetoothOn() override;
  int subscribeState(StateListener) override { return 0; }
  void unsubscribeState(int) override {}
  QCoro::Task<bool> isConnected() override;
  QCoro::Task<std::vector<BluetoothDevice>> pairedDevices() override;
  QCoro::Task<bool> connect(BluetoothDevice device) override;
  QCoro::Task<> disconnect() override;
  QCoro::Task<> printCustom(QString text, int size, int align) override;
  QCoro::Task<> printLeftRight(QString left, QString right, int size) override;
  QCoro::Task<> printNewLine() override;
  QCoro::Task<> paperCut() override;
  QCoro::Task<> writeBytes(QByteArray bytes) override;
  QCoro::Task<> printQrCode(QString text) override;
  QCoro::Task<> printImageBytes(QByteArray png) override;
};

}  // namespace printing
