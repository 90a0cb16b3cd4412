#pragma once
// The print dispatcher: the one entry point through which a sale receipt, a
// kitchen ticket, a customer payment, a split bill or a summary is printed.
// Each operation picks the printer (the USB or network receipt printer when
// the document can go there and one is configured, else a saved Bluetooth
// printer; for a kitchen ticket the one its kitchen names) and ends with a
// text for the cashier instead of failing: "success" is in it when the
// ticket went out.
//
//   auto printing = PrintInvoice::printReceipt(company, order, {.languageCode = "ar", .openCashDrawer =
//   true}); ui::Toast::show(co_await printing);

#include <app/printing/bluetooth_printer_service.h>
#include <app/printing/summary_receipt.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace printing {

// Print results the callers compare with.
inline constexpr const char* kPrintedSuccessfully = "Printed successfully";
inline constexpr const char* kPrinterNotConfigured = "Printer not configured";
inline constexpr const char* kPrinterMacMissing = "Printer MAC address is missing";
inline constexpr const char* kPrinterConnectionError = "Printer Connection Error";
inline constexpr const char* kNoDefaultPrinter = "No Default Printer Configured! Save one in Settings.";
inline constexpr const char* kSplitCountRefused = "Split count must be between 1 and 20";
// The most copies a split bill prints; a larger count (it can come from a
// device on the network) prints nothing.
inline constexpr int kMaxSplitCopies = 20;

struct ReceiptPrintOptions {
  // A receipt language; none takes PrintLocalizations::receiptLanguageCode().
  std::optional<QString> languageCode;
  // Only the sale completion that has just saved the sale asks for the
  // drawer; a reprint or a print asked over the network never does. Even
  // then it opens only for a paid cash sale.
  bool openCashDrawer = false;
};

class PrintInvoice {
 public:
  PrintInvoice() = delete;

  // Prints a summary receipt on the configured receipt printer, else on the
  // first saved Bluetooth printer, and answers the result text: "Printed
  // successfully", or the reason it did not print.
  static QCoro::Task<QString> printSummaryOverview(SummaryReceipt receipt);

  // A kitchen order ticket for one kitchen: on the kitchen's or the receipt
  // USB/network printer, else on the Bluetooth printer the kitchen record
  // names (a saved printer by name or address, or a MAC address), else on
  // the first saved printer. `items` maps line keys to cart lines.
  static QCoro::Task<QString> printKOT(store::Record items, QString kitchenName,
                                       std::optional<QString> languageCode, QString orderType,
                                       std::optional<QString> tableName = std::nullopt,
                                       std::optional<QString> waiterName = std::nullopt);
  // A customer's payment receipt on the first saved Bluetooth printer.
  static QCoro::Task<QString> printPayment(store::Record customer, store::Record transaction);
  // One ticket per share of the bill (the order's splitCount, 1 to 20) on
  // the first saved Bluetooth printer.
  static QCoro::Task<QString> printSplit(store::Record account, store::Record order);

  // Prints the sale receipt of `order` and answers the result text. The
  // shop's own fields (header, tax numbers, currency, logo, design) come
  // from the company profile whoever `account` is; `account` stands in only
  // when there is no profile. Never throws.
  static QCoro::Task<QString> printReceipt(store::Record account, store::Record order,
                                           ReceiptPrintOptions options = {});

  // The Bluetooth layout of a sale receipt on the connected printer. Throws
  // what the service or the painting throws.
  static QCoro::Task<> generateReceipt(store::Record order, store::Record account, QString languageCode);

  // ---- the one Bluetooth printer service of the process
  static BluetoothPrinterService& printerManager();
  // Tests only: a service of their own; null goes back to the built-in one.
  static void setPrinterManagerForTesting(std::shared_ptr<BluetoothPrinterService> service);
  // Tests only: the share (in percent) of the pauses a Bluetooth print
  // makes between steps.
  static void setPausePercentForTesting(int percent);

  // ---- Bluetooth output the layouts are written in
  // One line: painted when it needs a picture (needsTextBitmap), else the
  // service's own text line. size 0..3, align 0 left, 1 centre, 2 right.
  static QCoro::Task<> _printBluetoothText(QString text, QString languageCode, int size, int align = 0);
  // ESC ! 0, ESC a 0 and the bytes, as one write.
  static QCoro::Task<> _printBluetoothTextBytes(QByteArray bytes);
  static QCoro::Task<> _printBluetoothLeftRight(QString left, QString right, int size, QString languageCode);

  // The Bluetooth layouts of the connected printer. Each throws what the
  // service or the painting throws.
  static QCoro::Task<> kitchenTicket(store::Record items, QString kitchenName, QString language,
                                     QString orderType, QString tableName, QString waiterName);
  static QCoro::Task<> paymentTicket(store::Record customer, store::Record transaction,
                                     std::optional<store::Record> company);
  static QCoro::Task<> splitTicket(store::Record account, store::Record order, int copies);
  static QCoro::Task<> summaryTicket(SummaryReceipt receipt);
  // The number of split copies an order asks for: below 1 or unreadable 1,
  // none above kMaxSplitCopies.
  static std::optional<int> splitCopies(const store::Record& order);

  // A 42-character kitchen row: serial 3, item 30, quantity 7 (right).
  static QString formatKOTRow(const QString& serial, const QString& item, const QString& quantity);
  // A 42-character item row: serial 3, item 16, quantity 5, price 7, amount 7.
  static QString formatRow(const QString& serial, const QString& item, const QString& quantity,
                           const QString& price, const QString& amount);
  // The invoice number without a trailing "-dddd-dd".
  static QString _displayBillNumber(const store::Record* id);
};

}  // namespace printing
