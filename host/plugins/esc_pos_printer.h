#pragma once

#include <engine/plugins.h>

#include <QObject>

namespace host {

// The ESC/POS printer driver's native side: network printers over raw TCP,
// USB printers as raw jobs of the system's spooler by printer name (the
// Windows spooler, CUPS elsewhere), whose printer list is the USB scan.
class EscPosPrinter : public engine::EscPosPrinterPlugin {
 public:
  EscPosPrinter();
  ~EscPosPrinter() override;

  void openUsb(const QString& printerName, Opened done) override;
  void openNetwork(const QString& host, int port, Opened done) override;
  void scanUsb(Scanned done) override;

  // The driver's own limit on opening a network connection.
  static constexpr int kConnectMs = 10000;

 private:
  QObject context_;  // answers of worker threads arrive through it
};

}  // namespace host
