#pragma once
// The printer driver's connection manager: one per print job. It opens the
// printer through the ESC/POS plug-in's USB or network connector (sending
// ESC @ first), writes a whole ticket in one write, disconnects and lets go.
// Each step may be given a time limit; a limit that runs out ends the step
// with a PrintTimeout, and a late answer of the plug-in is dropped.

#include <app/printing/esc_pos_ticket.h>

#include <engine/plugins.h>

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace printing {

// The printer's own error; shown as "Printer error: " + message.
class PrinterError : public std::runtime_error {
 public:
  explicit PrinterError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A time limit of a print job that ran out.
class PrintTimeout : public std::runtime_error {
 public:
  explicit PrintTimeout(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The sentence of a job on a machine without the ESC/POS plug-in.
inline constexpr const char* kNoPrinterDriver = "No receipt printer driver is installed on this computer.";

struct PrinterDevice {
  bool usb = false;
  QString name;
  QString address;  // USB: the printer's name in the system's list; network: the host
  int port = 9100;
};

// A limit for one step: its length, and the sentence of its time-out.
struct StepLimit {
  int ms = 0;
  QString timeoutText;
};

class PrinterConnectionManager {
 public:
  PrinterConnectionManager();
  ~PrinterConnectionManager();
  PrinterConnectionManager(const PrinterConnectionManager&) = delete;
  PrinterConnectionManager& operator=(const PrinterConnectionManager&) = delete;

  // Closes any connection held, opens the device and sends ESC @.
  QCoro::Task<> connect(PrinterDevice device, std::optional<StepLimit> limit = std::nullopt);
  // The ticket's bytes in one write.
  QCoro::Task<> printTicket(QByteArray bytes, std::optional<StepLimit> limit = std::nullopt);
  QCoro::Task<> disconnect(std::optional<StepLimit> limit = std::nullopt);
  // Disconnects and releases every connector.
  QCoro::Task<> dispose(std::optional<StepLimit> limit = std::nullopt);

  bool connected() const { return bool(connection_); }

 private:
  std::shared_ptr<engine::EscPosConnection> connection_;
};

}  // namespace printing

namespace printing {

// The USB printers the driver finds; throws PrinterError with the driver's
// message when the scan fails or no driver is installed.
QCoro::Task<std::vector<engine::EscPosDevice>> scanUsbPrinters();

}  // namespace printing
