#pragma once
// The "esc_pos_printer" plug-in for tests, registered for the life of the
// scope: USB printers are a list the test sets, each job's bytes are
// recorded, and an open, a write or a scan can be told to fail. Network
// printers go to the real driver's network connector, so a test can still
// print to a loopback printer. Answers come through the event loop, as the
// real spooler's do.
//
//   test_support::FakeEscPosPrinter driver;
//   driver.devices = {{"POS-80", "POS-80"}};
//   ... print to USB printer "POS-80" ...
//   EXPECT_EQ(driver.jobs.at(0).printer, "POS-80");

#include <app/printing/usb_network_printer_service.h>
#include <host/plugins/esc_pos_printer.h>

#include <engine/plugin_registry.h>

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace test_support {

class FakeEscPosPrinter : public engine::EscPosPrinterPlugin {
 public:
  struct Job {
    QString printer;
    QByteArray bytes;
    bool finished = false;
  };
  std::vector<engine::EscPosDevice> devices;
  QString scanError;   // the scan fails with this printer error
  QString openError;   // opening any USB printer fails with this
  QString writeError;  // every write fails with this
  std::vector<Job> jobs;
  int scans = 0;

  void openUsb(const QString& printerName, Opened done) override {
    if (!openError.isEmpty()) {
      later([done, e = openError] { done(nullptr, e); });
      return;
    }
    jobs.push_back({printerName, {}, false});
    const std::size_t index = jobs.size() - 1;
    later([this, done, index] { done(std::make_unique<Connection>(this, index), QString()); });
  }
  void openNetwork(const QString& host, int port, Opened done) override {
    network_.openNetwork(host, port, std::move(done));
  }
  void scanUsb(Scanned done) override {
    ++scans;
    later([this, done] {
      done(scanError.isEmpty() ? devices : std::vector<engine::EscPosDevice>{}, scanError);
    });
  }

 private:
  class Connection : public engine::EscPosConnection {
   public:
    Connection(FakeEscPosPrinter* owner, std::size_t index) : owner_(owner), index_(index) {}
    void write(const QByteArray& bytes, Done done) override {
      if (owner_->writeError.isEmpty()) owner_->jobs[index_].bytes += bytes;
      later([done, e = owner_->writeError] { done(e); });
    }
    void close(Done done) override {
      owner_->jobs[index_].finished = true;
      later([done] { done(QString()); });
    }

   private:
    FakeEscPosPrinter* owner_;
    std::size_t index_;
  };

  template <class F>
  static void later(F f) {
    QTimer::singleShot(0, std::move(f));
  }

  host::EscPosPrinter network_;
};

// Print limits that end a stuck job in a fraction of a second (writes
// within `writeMs`, no pause before the disconnect), for the life of the
// scope.
class QuickPrintLimits {
 public:
  explicit QuickPrintLimits(int writeMs) : saved_(printing::UsbNetworkPrinterService::limits()) {
    printing::PrintLimits quick;
    quick.settleMs = 0;
    quick.writeMs = writeMs;
    quick.connectMs = 2000;
    printing::UsbNetworkPrinterService::setLimitsForTesting(quick);
  }
  ~QuickPrintLimits() { printing::UsbNetworkPrinterService::setLimitsForTesting(saved_); }
  QuickPrintLimits(const QuickPrintLimits&) = delete;
  QuickPrintLimits& operator=(const QuickPrintLimits&) = delete;

 private:
  printing::PrintLimits saved_;
};

// Registers `plugin` (a fake, or the real driver) as "esc_pos_printer" and
// takes it off again at the end of the scope.
class EscPosPrinterScope {
 public:
  explicit EscPosPrinterScope(std::shared_ptr<engine::EscPosPrinterPlugin> plugin) {
    engine::plugins().registerPlugin("esc_pos_printer", std::move(plugin));
  }
  ~EscPosPrinterScope() { engine::plugins().unregisterPlugin("esc_pos_printer"); }
  EscPosPrinterScope(const EscPosPrinterScope&) = delete;
  EscPosPrinterScope& operator=(const EscPosPrinterScope&) = delete;
};

}  // namespace test_support
