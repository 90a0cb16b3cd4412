#pragma once
// A Bluetooth printer service for tests that records every call, in order,
// as one short line ("connect POS_Printer AA:BB:CC:DD:EE:FF", "text 1 1 [
// INVOICE ]", "leftRight 0 Date: ...|Status: Paid", "bytes 1234", "image",
// "newLine", "cut", "qr ..."), and can be told to fail from a given call on.
//
//   auto bt = std::make_shared<test_support::RecordingBluetoothPrinter>();
//   printing::PrintInvoice::setPrinterManagerForTesting(bt);
//   ... print ...
//   EXPECT_EQ(bt->calls.front(), "isConnected");

#include <app/printing/bluetooth_printer_service.h>

#include <QStringList>

#include <map>

namespace test_support {

class RecordingBluetoothPrinter : public printing::BluetoothPrinterService {
 public:
  QStringList calls;
  bool connected = false;
  bool bluetoothOn = true;
  bool connectSucceeds = true;                    // false: connect answers false and stays disconnected
  std::vector<printing::BluetoothDevice> paired;  // what pairedDevices() lists
  bool pairedFails = false;                       // pairedDevices() throws
  int failFromCall = -1;                          // the index of the first call that throws; -1: none does
  std::map<int, StateListener> listeners;

  // Tells every subscriber that Bluetooth turned on (12) or off (10).
  void emitState(int state) {
    const auto copy = listeners;
    for (const auto& [handle, listener] : copy) listener(state);
  }

  QCoro::Task<bool> isBluetoothOn() override {
    record(QStringLiteral("isBluetoothOn"));
    co_return bluetoothOn;
  }
  int subscribeState(StateListener listener) override {
    calls << QStringLiteral("subscribe");
    listeners[++lastHandle_] = std::move(listener);
    return lastHandle_;
  }
  void unsubscribeState(int handle) override {
    calls << QStringLiteral("unsubscribe");
    listeners.erase(handle);
  }
  std::vector<QByteArray> images;
  std::vector<QByteArray> writes;

  QCoro::Task<bool> isConnected() override {
    record(QStringLiteral("isConnected"));
    co_return connected;
  }
  QCoro::Task<std::vector<printing::BluetoothDevice>> pairedDevices() override {
    record(QStringLiteral("pairedDevices"));
    if (pairedFails) throw printing::BluetoothPrinterError("The recording printer lists no devices.");
    // A copy: co_return would move the member away.
    std::vector<printing::BluetoothDevice> listed = paired;
    co_return listed;
  }
  QCoro::Task<bool> connect(printing::BluetoothDevice device) override {
    record(QStringLiteral("connect ") + device.name + QLatin1Char(' ') + device.address);
    connected = connectSucceeds;
    co_return connected;
  }
  QCoro::Task<> disconnect() override {
    record(QStringLiteral("disconnect"));
    connected = false;
    co_return;
  }
  QCoro::Task<> printCustom(QString text, int size, int align) override {
    record(QStringLiteral("text %1 %2 ").arg(size).arg(align) + text);
    co_return;
  }
  QCoro::Task<> printLeftRight(QString left, QString right, int size) override {
    record(QStringLiteral("leftRight %1 ").arg(size) + left + QLatin1Char('|') + right);
    co_return;
  }
  QCoro::Task<> printNewLine() override {
    record(QStringLiteral("newLine"));
    co_return;
  }
  QCoro::Task<> paperCut() override {
    record(QStringLiteral("cut"));
    co_return;
  }
  QCoro::Task<> writeBytes(QByteArray bytes) override {
    record(QStringLiteral("bytes %1").arg(bytes.size()));
    writes.push_back(bytes);
    co_return;
  }
  QCoro::Task<> printQrCode(QString text) override {
    record(QStringLiteral("qr ") + text);
    co_return;
  }
  QCoro::Task<> printImageBytes(QByteArray png) override {
    record(QStringLiteral("image"));
    images.push_back(png);
    co_return;
  }

 private:
  int lastHandle_ = 0;
  void record(const QString& call) {
    if (failFromCall >= 0 && calls.size() >= failFromCall) {
      calls << call + QStringLiteral(" (failed)");
      throw printing::BluetoothPrinterError("The recording printer was told to fail.");
    }
    calls << call;
  }
};

}  // namespace test_support
