#include <app/printing/bluetooth_printer_service.h>

namespace printing {

namespace {

[[noreturn]] void unavailable() {
  throw BluetoothPrinterError("No Bluetooth printer service on this platform.");
}

}  // namespace

QCoro::Task<bool> UnavailableBluetoothPrinter::isBluetoothOn() {
  unavailable();
  co_return false;
}
QCoro::Task<bool> UnavailableBluetoothPrinter::isConnected() {
  unavailable();
  co_return false;
}
QCoro::Task<std::vector<BluetoothDevice>> UnavailableBluetoothPrinter::pairedDevices() {
  unavailable();
  co_return {};
}
QCoro::Task<bool> UnavailableBluetoothPrinter::connect(BluetoothDevice) {
  unavailable();
  co_return false;
}
QCoro::Task<> UnavailableBluetoothPrinter::disconnect() {
  unavailable();
  co_return;
}
QCoro::Task<> UnavailableBluetoothPrinter::printCustom(QString, int, int) {
  unavailable();
  co_return;
}
QCoro::Task<> UnavailableBluetoothPrinter::printLeftRight(QString, QString, int) {
  unavailable();
  co_return;
}
QCoro::Task<> UnavailableBluetoothPrinter::printNewLine() {
  unavailable();
  co_return;
}
QCoro::Task<> UnavailableBluetoothPrinter::paperCut() {
  unavailable();
  co_return;
}
QCoro::Task<> UnavailableBluetoothPrinter::writeBytes(QByteArray) {
  unavailable();
  co_return;
}
QCoro::Task<> UnavailableBluetoothPrinter::printQrCode(QString) {
  unavailable();
  co_return;
}
QCoro::Task<> UnavailableBluetoothPrinter::printImageBytes(QByteArray) {
  unavailable();
  co_return;
}

}  // namespace printing
