#pragma once
// A Bluetooth printer service whose printer is a TCP listener on 127.0.0.1
// (a LoopbackPrinter): connect() opens a real socket whatever the device's
// address, every print call writes its text or bytes and waits until they
// have left, disconnect() closes. The socket lives on the thread that
// connected, so a print that resumes on another thread trips Qt's own
// checks, as a real printer connection would.
//
//   test_support::LoopbackPrinter printer;
//   printing::PrintInvoice::setPrinterManagerForTesting(
//       std::make_shared<test_support::SocketBluetoothPrinter>(printer.port()));

#include <app/printing/bluetooth_printer_service.h>

#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

namespace test_support {

class SocketBluetoothPrinter : public printing::BluetoothPrinterService {
 public:
  explicit SocketBluetoothPrinter(quint16 port) : port_(port) {}

  QCoro::Task<bool> isBluetoothOn() override { co_return true; }
  int subscribeState(StateListener) override { return 0; }
  void unsubscribeState(int) override {}
  QCoro::Task<bool> isConnected() override {
    co_return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
  }
  QCoro::Task<std::vector<printing::BluetoothDevice>> pairedDevices() override { co_return {}; }
  QCoro::Task<bool> connect(printing::BluetoothDevice) override {
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(QHostAddress::LocalHost, port_);
    auto connecting = qCoro(*socket_).waitForConnected(5000);
    if (!co_await connecting) throw printing::BluetoothPrinterError("The loopback printer did not answer.");
    co_return true;
  }
  QCoro::Task<> disconnect() override {
    if (!socket_) co_return;
    socket_->disconnectFromHost();
    if (socket_->state() != QAbstractSocket::UnconnectedState) {
      auto closing = qCoro(*socket_).waitForDisconnected(5000);
      (void)co_await closing;
    }
    socket_.reset();
  }
  QCoro::Task<> printCustom(QString text, int, int) override { return send(text.toUtf8() + '\n'); }
  QCoro::Task<> printLeftRight(QString left, QString right, int) override {
    return send((left + QStringLiteral("  ") + right).toUtf8() + '\n');
  }
  QCoro::Task<> printNewLine() override { return send("\n"); }
  QCoro::Task<> paperCut() override { return send(QByteArray("\x1d\x56\x01", 3)); }
  QCoro::Task<> writeBytes(QByteArray bytes) override { return send(std::move(bytes)); }
  QCoro::Task<> printQrCode(QString text) override { return send("QR " + text.toUtf8() + '\n'); }
  QCoro::Task<> printImageBytes(QByteArray png) override { return send(std::move(png)); }

 private:
  QCoro::Task<> send(QByteArray bytes) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
      throw printing::BluetoothPrinterError("Not connected to the loopback printer.");
    socket_->write(bytes);
    while (socket_->bytesToWrite() > 0) {
      auto writing = qCoro(*socket_).waitForBytesWritten(5000);
      if (!co_await writing) throw printing::BluetoothPrinterError("The loopback printer took nothing.");
    }
  }

  quint16 port_;
  std::unique_ptr<QTcpSocket> socket_;
};

}  // namespace test_support
