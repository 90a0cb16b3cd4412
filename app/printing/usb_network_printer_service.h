#pragma once
// The receipt printer reached over USB (by its name in the system's printer
// list) or over the local network (raw TCP): its configuration in the
// preferences, how a ticket travels to it and within which limits, the cut,
// the cash drawer's pulse and pin, the test print and the drawer test.
//
// Printing never raises errors to its callers: every job answers a text for
// the cashier, "success" in it when the ticket went out.

#include <app/printing/esc_pos_ticket.h>
#include <app/printing/printer_connection.h>
#include <app/printing/receipt_ticket.h>
#include <app/printing/summary_receipt.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace printing {

struct UsbNetworkPrinterConfig {
  QString connectionType;  // "usb" or "network"
  QString name;
  QString address;  // trimmed, never empty
  int port = 9100;
  int paperWidth = 80;
  bool fullCut = false;

  bool isUsb() const { return connectionType == QLatin1String("usb"); }
  // HPRT and TP80NB printers draw QR codes with their own command.
  bool isHprtTp80() const;
  // A kitchen's own printer map; none unless its type is "usb" or "network"
  // and its address is not blank.
  static std::optional<UsbNetworkPrinterConfig> fromMap(const store::Record& value);

  bool operator==(const UsbNetworkPrinterConfig&) const = default;
};

// The time limits of a print job. Tests shorten them.
struct PrintLimits {
  int connectMs = 15000;
  int writeMs = 30000;
  int settleMs = 300;  // between the write and the disconnect
  int disconnectMs = 5000;
  int disposeMs = 5000;
};

// What one kind of job answers.
struct PrintJobTexts {
  QString success;
  QString failurePrefix;  // followed by the error's text
  QString logPrefix;      // empty: nothing is logged
};

class UsbNetworkPrinterService {
 public:
  UsbNetworkPrinterService() = delete;

  // ---- configuration (preferences)
  static std::optional<UsbNetworkPrinterConfig> loadConfig();
  // The six printer keys, in order; the drawer pin is not one of them.
  static void saveConfig(const UsbNetworkPrinterConfig& config);
  static void clearConfig();

  // 0 = drawer connector pin 2, 1 = pin 5. Throws std::invalid_argument
  // ("pin: Use 0 (pin 2) or 1 (pin 5)") for any other value.
  static void setCashDrawerPin(int pin);
  static int _cashDrawerPin();
  // ESC p m 50 250 (on 100 ms, off 500 ms).
  static QByteArray _drawerPulse(int pin);
  static PaperSize _paperSize(int paperWidthMm) { return paperSizeFor(paperWidthMm); }
  static PrinterDevice _deviceFor(const UsbNetworkPrinterConfig& config);

  // Connect within the connect limit, then write within the write limit.
  static QCoro::Task<> _sendTicket(PrinterConnectionManager* manager, UsbNetworkPrinterConfig config,
                                   QByteArray bytes);
  // Full cut: ESC 2, LF, ESC d 2, GS V 0 as one raw chunk; else GS V 1.
  static void _finishCut(EscPosTicket& ticket, const UsbNetworkPrinterConfig& config);

  // One print job: builds the ticket, sends it, waits, disconnects, and
  // answers the job's success text, "Printer error: " + the printer's
  // message, or the failure prefix + the error. The connection is let go in
  // every case; a release that overruns its limit answers the failure prefix
  // + the time-out.
  using TicketBuilder = std::function<std::unique_ptr<EscPosTicket>()>;
  static QCoro::Task<QString> printJob(UsbNetworkPrinterConfig config, TicketBuilder build,
                                       PrintJobTexts texts);

  // A test receipt for a configuration that need not be saved yet.
  static QCoro::Task<QString> printTest(UsbNetworkPrinterConfig config);
  // The drawer pulse of `pin` alone on the saved printer.
  static QCoro::Task<QString> testCashDrawer(int pin);

  // ---- the sale receipt
  // Prints the receipt of a sale or credit note on the configured printer
  // in the receipt language of `languageCode`: the bilingual design on 80 mm
  // paper when the account chooses it, else the standard layout. The cash
  // drawer opens only when `openCashDrawer` asks for it and the order is a
  // paid cash sale printed for the first time (_cashDrawerAllowed). None
  // when no printer is configured; else "Printed successfully via USB
  // printer" / "... via network printer", or why it did not print.
  static QCoro::Task<std::optional<QString>> printReceiptIfConfigured(store::Record account,
                                                                      QString languageCode,
                                                                      store::Record order,
                                                                      bool openCashDrawer = false);
  // The ticket of that receipt. Throws what painting throws.
  static std::unique_ptr<ReceiptTicket> _buildReceipt(const UsbNetworkPrinterConfig& config,
                                                      const store::Record& order,
                                                      const store::Record& account, const QString& language,
                                                      bool openDrawer);
  static bool _cashDrawerAllowed(const store::Record& order);
  static bool _splitIncludesCash(const store::Record& order, const QString& paymentMethod);
  static QString _receiptPaymentMethod(const store::Record& order, const QString& language);
  static QString _customerAddressFromOrder(const store::Record& order);
  static QString _itemRow(const QString& serial, const QString& item, const QString& quantity,
                          const QString& price, const QString& amount, int charsPerLine);
  static QString _fit(const QString& text, int width, bool right = false);
  static QString _leftRight(const QString& left, const QString& right, int width);

  // ---- kitchen and summary tickets
  // A kitchen order ticket on the kitchen's own printer (the first kitchen
  // whose trimmed name matches without regard to case), else on the receipt
  // printer; none when neither is configured. Lines are in the receipt
  // language of `languageCode`; an empty table or staff name leaves its
  // line out.
  static QCoro::Task<std::optional<QString>> printKitchenIfConfigured(
      store::Record items, QString kitchenName, QString languageCode, QString orderType,
      std::optional<QString> tableName = std::nullopt, std::optional<QString> staffName = std::nullopt);
  // The kitchen ticket for a paper width. Throws std::runtime_error when an
  // item is not a map.
  static std::unique_ptr<ReceiptTicket> _buildKitchenTicket(
      const UsbNetworkPrinterConfig& config, const store::Record& items, const QString& kitchenName,
      const QString& language, const QString& orderType, const QString& tableName, const QString& staffName);
  // A kitchen quantity: its text form without a trailing ".0…", "0" when
  // absent.
  static QString _kitchenQuantity(const store::Record& item);
  // The summary on the receipt printer; none when no printer is configured.
  static QCoro::Task<std::optional<QString>> printSummaryIfConfigured(SummaryReceipt receipt);

  static PrintLimits limits();
  static void setLimitsForTesting(const PrintLimits& limits);
};

}  // namespace printing
