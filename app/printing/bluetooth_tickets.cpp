// The kitchen, payment, split and summary prints of the dispatcher: their
// printer choice, their Bluetooth layouts and their result texts.
#include <app/core/calculations.h>
#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/printing/amount_words.h>
#include <app/printing/payment_receipt.h>
#include <app/printing/print_invoice.h>
#include <app/printing/print_localizations.h>
#include <app/printing/receipt_logo.h>
#include <app/printing/receipt_parts.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/store/catalog_models.h>
#include <app/store/order_view.h>
#include <app/store/printer_model.h>
#include <app/ui_base/background_work.h>
#include <app/users/account_record.h>
#include <app/zatca/zatca_qr_service.h>

#include <QBuffer>
#include <QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

#include <QCoroTimer>

#include <cmath>
#include <stdexcept>
#include <variant>

// Each awaited command is named before it is awaited: g++ 12 mishandles
// temporaries inside a co_await expression.
#define ORBAY_STEP(expr)    \
  do {                      \
    auto orbayStep_ = expr; \
    co_await orbayStep_;    \
  } while (false)

// A command the layout does not wait for: it is handed to the service at
// once and keeps its place in the service's queue.
#define ORBAY_SEND(expr) sent.push_back(expr)

namespace printing {

namespace {

using L10n = PrintLocalizations;

const QString kTicketDashRule(42, QLatin1Char('-'));
const QString kHeavyRule(42, QLatin1Char('='));
const QString kSummaryRule(32, QLatin1Char('-'));

QString ticketTextOf(const store::Record& r, const char* key) { return store::text(r, key); }

QCoro::Task<> ticketPause(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  auto waiting = qCoro(timer).waitForTimeout();
  co_await waiting;
}

// Commands sent without waiting still belong to the print: they are
// finished before the print answers, so a failure among them is the
// print's failure and none outlives the print.
QCoro::Task<> finish(std::vector<QCoro::Task<>>& sent) {
  for (QCoro::Task<>& task : sent) co_await task;
  sent.clear();
}

QStringList pieces(const QString& s, int width) {
  QStringList out;
  const QList<uint> points = s.toUcs4();
  for (qsizetype at = 0; at < points.size(); at += width) {
    const QList<uint> run = points.mid(at, width);
    out << QString::fromUcs4(reinterpret_cast<const char32_t*>(run.constData()), run.size());
  }
  return out;
}

QString fitLeft(const QString& text, int width) {
  return text.left(width).leftJustified(width, QLatin1Char(' '));
}
QString fitRight(const QString& text, int width) {
  return text.left(width).rightJustified(width, QLatin1Char(' '));
}

QByteArray ticketPngOf(const QImage& picture) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return png;
}

// A quantity as a Bluetooth row shows it: empty when absent, whole numbers
// without decimals. Throws for anything that is not a number.
QString shownQuantity(const store::Record& item) {
  const store::Record* q = store::find(item, "quantity");
  if (!q || q->is_null()) return {};
  if (!q->is_number()) throw std::runtime_error("The quantity is not a number");
  return core::Calculations::compressDoubleToString(q->get<double>());
}

// A share of the waiting a Bluetooth print does between steps; tests
// shorten it.
int& pausePercent() {
  static int percent = 100;
  return percent;
}
int scaled(int ms) { return ms * pausePercent() / 100; }

struct SavedPrinters {
  bool failed = false;
  store::RecordList rows;
};
QCoro::Task<SavedPrinters> savedPrinters() {
  auto listing = ui::runInBackground([] { return store::Printer::getAllChecked(); });
  const auto printers = co_await listing;
  if (printers.failed || printers.value.failed) {
    qWarning().noquote() << "Printing: saved printers lookup failed: " +
                                (printers.failed ? printers.error : printers.value.error);
    co_return SavedPrinters{true, {}};
  }
  co_return SavedPrinters{false, printers.value.value};
}

// The address of a saved printer: `address`, else `mac`, as stored.
const store::Record* addressOf(const store::Record& printer) {
  const store::Record* address = store::find(printer, "address");
  return address ? address : store::find(printer, "mac");
}
QString addressText(const store::Record& printer) {
  const store::Record* a = addressOf(printer);
  return a && !a->is_null() ? store::toQString(store::textOf(*a)) : QString();
}

// The first saved printer as a device, or the result text that ends the
// print: `emptyTable` when there is none, the missing-address text, or the
// connection error for an address that is not text.
using FirstPrinter = std::variant<BluetoothDevice, QString>;
QCoro::Task<FirstPrinter> firstSavedPrinter(QString emptyTable) {
  auto listing = savedPrinters();
  const SavedPrinters saved = co_await listing;
  if (saved.rows.empty()) co_return FirstPrinter(emptyTable);
  const store::Record& first = saved.rows.front();
  const store::Record* address = addressOf(first);
  if (!address || address->is_null() || (address->is_string() && address->get<std::string>().empty()))
    co_return FirstPrinter(QString::fromLatin1(kPrinterMacMissing));
  if (!address->is_string()) co_return FirstPrinter(QString::fromLatin1(kPrinterConnectionError));
  const QString name =
      store::find(first, "name") ? ticketTextOf(first, "name") : QStringLiteral("POS_Printer");
  co_return FirstPrinter(BluetoothDevice{name, store::toQString(address->get<std::string>()), 0, false});
}

// A live connection is closed before the printer is connected.
QCoro::Task<> connectTo(BluetoothDevice device) {
  BluetoothPrinterService& bt = PrintInvoice::printerManager();
  auto asking = bt.isConnected();
  if (co_await asking) ORBAY_STEP(bt.disconnect());
  ORBAY_STEP(bt.connect(device));
}

QCoro::Task<std::optional<store::Record>> companyRecord() {
  auto reading = ui::runInBackground([] { return users::companyProfile(); });
  const auto profile = co_await reading;
  if (profile.failed || profile.value.failed) {
    qWarning().noquote() << "Printing: company profile lookup failed: " +
                                (profile.failed ? profile.error : profile.value.error);
    co_return std::nullopt;
  }
  co_return profile.value.value;
}

QString taxNumbers(const store::Record& account) {
  QStringList parts;
  if (const QString taxNo = ticketTextOf(account, "taxNo").trimmed(); !taxNo.isEmpty()) {
    const QString taxName = ticketTextOf(account, "taxName").trimmed();
    parts << (taxName.isEmpty() ? QStringLiteral("VAT") : taxName) + QStringLiteral(": ") + taxNo;
  }
  if (const QString fssai = ticketTextOf(account, "foodLicenseNo").trimmed(); !fssai.isEmpty())
    parts << QStringLiteral("FSSAI: ") + fssai;
  return parts.join(QStringLiteral(", "));
}

QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

}  // namespace

void PrintInvoice::setPausePercentForTesting(int percent) { pausePercent() = percent; }

QString PrintInvoice::formatKOTRow(const QString& serial, const QString& item, const QString& quantity) {
  return fitLeft(serial, 3) + QLatin1Char(' ') + fitLeft(item, 30) + QLatin1Char(' ') + fitRight(quantity, 7);
}

std::optional<int> PrintInvoice::splitCopies(const store::Record& order) {
  static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]{1,9}\\s*$"));
  const QString text = ticketTextOf(order, "splitCount");
  if (!whole.match(text).hasMatch()) return 1;
  const int n = text.trimmed().toInt();
  if (n < 1) return 1;
  if (n > kMaxSplitCopies) return std::nullopt;
  return n;
}

// ---- the kitchen ticket

QCoro::Task<> PrintInvoice::kitchenTicket(store::Record items, QString kitchenName, QString k,
                                          QString orderType, QString tableName, QString waiterName) {
  BluetoothPrinterService& bt = printerManager();
  std::vector<QCoro::Task<>> sent;
  auto text = [&k](const char* key) { return L10n::text(QString::fromLatin1(key), k); };
  ORBAY_SEND(bt.printCustom(kHeavyRule, 1, 1));
  ORBAY_STEP(_printBluetoothText(text("kitchenTicket"), k, 3, 1));
  ORBAY_STEP(_printBluetoothText(kitchenName.toUpper(), k, 1, 1));
  ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
  ORBAY_STEP(_printBluetoothLeftRight(text("orderType") + QLatin1Char(':'), L10n::value(orderType, k), 1, k));
  if (!tableName.trimmed().isEmpty())
    ORBAY_STEP(_printBluetoothLeftRight(text("table") + QLatin1Char(':'), tableName, 1, k));
  if (!waiterName.trimmed().isEmpty())
    ORBAY_STEP(_printBluetoothLeftRight(
        (k == QLatin1String("ar") ? QStringLiteral("المستخدم") : QStringLiteral("User")) + QLatin1Char(':'),
        waiterName, 0, k));
  ORBAY_STEP(_printBluetoothLeftRight(
      text("date") + QLatin1Char(':'),
      core::formatDate(QDateTime::currentDateTime(), QStringLiteral("dd/MM/yyyy hh:mm a"), k), 0, k));
  ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
  ORBAY_STEP(_printBluetoothText(formatKOTRow(text("sn"), text("item"), text("qty")), k, 1, 0));
  ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
  if (items.is_object()) {
    int serial = 0;
    for (const auto& [key, item] : items.items()) {
      ++serial;
      if (!item.is_object()) throw std::runtime_error("The kitchen item " + key + " is not a map");
      const store::Record* name = store::find(item, "name");
      if (name && !name->is_null() && !name->is_string())
        throw std::runtime_error("The kitchen item " + key + " has a name that is not text");
      const QString quantity = shownQuantity(item);
      const QStringList parts = pieces(ticketTextOf(item, "name"), 30);
      for (qsizetype i = 0; i < parts.size(); ++i)
        ORBAY_STEP(_printBluetoothText(i == 0 ? formatKOTRow(QString::number(serial), parts[i], quantity)
                                              : formatKOTRow(QString(), parts[i], QString()),
                                       k, 1, 0));
      if (const QString note = receipt_parts::lineNote(item); !note.isEmpty())
        for (const QString& piece : pieces(
                 QStringLiteral("** ") + L10n::label(QStringLiteral("note"), note, k) + QStringLiteral(" **"),
                 38))
          ORBAY_STEP(_printBluetoothText(QStringLiteral("    ") + piece, k, 1, 0));
    }
  } else if (!items.is_null()) {
    throw std::runtime_error("The kitchen items are not a map");
  }
  ORBAY_SEND(bt.printCustom(kHeavyRule, 1, 1));
  ORBAY_SEND(bt.printNewLine());
  ORBAY_SEND(bt.paperCut());
  ORBAY_STEP(finish(sent));
}

QCoro::Task<QString> PrintInvoice::printKOT(store::Record items, QString kitchenName,
                                            std::optional<QString> languageCode, QString orderType,
                                            std::optional<QString> tableName,
                                            std::optional<QString> waiterName) {
  const QString k = languageCode ? L10n::language(*languageCode) : L10n::kitchenReceiptLanguageCode();
  try {
    qDebug().noquote() << "" << kHeavyRule;
    auto usb = UsbNetworkPrinterService::printKitchenIfConfigured(items, kitchenName, k, orderType, tableName,
                                                                  waiterName);
    const std::optional<QString> viaUsb = co_await usb;
    if (viaUsb) co_return *viaUsb;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Kitchen printing failed: " + QString::fromUtf8(e.what());
    co_return QStringLiteral("Print Error: ") + QString::fromUtf8(e.what());
  }

  qDebug().noquote() << "🖨️ STARTING KOT PRINT FOR KITCHEN: " + kitchenName << kHeavyRule;
  auto listing = savedPrinters();
  const SavedPrinters saved = co_await listing;
  qDebug().noquote() << "Total configured printers found in DB: " + QString::number(saved.rows.size());
  auto kitchensReading = ui::runInBackground([] { return store::Kitchen::getAllChecked(); });
  const auto kitchens = co_await kitchensReading;
  if (kitchens.failed || kitchens.value.failed)
    qWarning().noquote() << "Kitchen printing: kitchens lookup failed: " +
                                (kitchens.failed ? kitchens.error : kitchens.value.error);
  QString printerText;
  const QString wanted = kitchenName.trimmed().toLower();
  for (const store::Record& kitchen : kitchens.value.value)
    if (ticketTextOf(kitchen, "name").trimmed().toLower() == wanted) {
      printerText = ticketTextOf(kitchen, "printer").trimmed();
      break;
    }
  if (saved.rows.empty() && printerText.isEmpty()) {
    qWarning().noquote() << "❌ ERROR: No printers configured in DB at all.";
    co_return QString::fromLatin1(kPrinterNotConfigured);
  }

  try {
    std::optional<BluetoothDevice> target;
    if (!printerText.isEmpty()) {
      const QString t = printerText.toLower();
      for (const store::Record& p : saved.rows) {
        const QString name = ticketTextOf(p, "name").trimmed().toLower();
        const QString address = addressText(p).trimmed().toLower();
        if (name == t || address == t || (!name.isEmpty() && (name.contains(t) || t.contains(name)))) {
          target = BluetoothDevice{store::find(p, "name") && !ticketTextOf(p, "name").isEmpty()
                                       ? ticketTextOf(p, "name")
                                       : kitchenName,
                                   addressText(p), 0, false};
          break;
        }
      }
      static const QRegularExpression mac(QStringLiteral("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
      if (!target && mac.match(printerText).hasMatch())
        target = BluetoothDevice{kitchenName, printerText, 0, false};
    }
    if (!target || target->address.isEmpty()) {
      if (!printerText.isEmpty())
        co_return QStringLiteral("Bluetooth printer not found for ") + quoted(kitchenName) +
            QStringLiteral(". Select a paired Bluetooth printer or use USB/network setup.");
      if (saved.rows.empty()) co_return QStringLiteral("Printer not configured for ") + quoted(kitchenName);
      qDebug().noquote() << "Still no match. Forcing DEFAULT printer (first in list).";
      const store::Record& first = saved.rows.front();
      const QString name = ticketTextOf(first, "name");
      target = BluetoothDevice{name.isEmpty() ? QStringLiteral("Default_Printer") : name, addressText(first),
                               0, false};
    }
    qDebug().noquote() << "🎯 FINAL TARGET PRINTER: Name='" + target->name + "', Address='" + target->address +
                              "'";
    if (target->address.isEmpty()) {
      qWarning().noquote() << "❌ ERROR: Printer MAC/IP address is empty!";
      co_return QStringLiteral("Printer MAC address is missing for ") + quoted(kitchenName);
    }

    BluetoothPrinterService& bt = printerManager();
    auto asking = bt.isConnected();
    const bool live = co_await asking;
    qDebug().noquote() << "Current Bluetooth Connection Status: " +
                              QString::fromLatin1(live ? "true" : "false");
    if (live) {
      qDebug().noquote() << "Disconnecting existing active printer...";
      ORBAY_STEP(bt.disconnect());
      ORBAY_STEP(ticketPause(scaled(500)));
      qDebug().noquote() << "Disconnection delay complete.";
    }
    try {
      qDebug().noquote() << "Attempting to connect to target device...";
      ORBAY_STEP(bt.connect(*target));
      qDebug().noquote() << "Connection command sent, waiting for socket readiness...";
      ORBAY_STEP(ticketPause(scaled(500)));
    } catch (const std::exception& e) {
      qWarning().noquote() << "❌ CONNECTION EXCEPTION: " + QString::fromUtf8(e.what());
      co_return QStringLiteral("Cannot connect to ") + quoted(target->name) + QStringLiteral(" (") +
          target->address + QStringLiteral("). Is it turned on?");
    }
    qDebug().noquote() << "✅ Printer connected successfully! Sending print layout...";
    ORBAY_STEP(kitchenTicket(items, kitchenName, k, orderType, tableName.value_or(QString()),
                             waiterName.value_or(QString())));
    qDebug().noquote() << "✂️ Print commands sent and paper cut.";
    co_return QStringLiteral("Printed successfully on ") + target->name;
  } catch (const std::exception& e) {
    qWarning().noquote() << "❌ UNEXPECTED KOT PRINT EXCEPTION: " + QString::fromUtf8(e.what());
    co_return QStringLiteral("Print Error: ") + QString::fromUtf8(e.what());
  }
}

// ---- the payment receipt

QCoro::Task<> PrintInvoice::paymentTicket(store::Record customer, store::Record transaction,
                                          std::optional<store::Record> company) {
  BluetoothPrinterService& bt = printerManager();
  const PaymentReceiptFacts f = PaymentReceiptFacts::from(company, customer, transaction);
  std::vector<QCoro::Task<>> sent;
  ORBAY_SEND(bt.printNewLine());
  ORBAY_SEND(bt.printCustom(f.companyName, 2, 1));
  if (!f.companyAddress.isEmpty()) ORBAY_SEND(bt.printCustom(f.companyAddress, 0, 1));
  ORBAY_SEND(bt.printNewLine());
  ORBAY_SEND(bt.printCustom(QStringLiteral("RECEIPT"), 1, 1));
  ORBAY_SEND(bt.printCustom(kTicketDashRule, 0, 1));
  ORBAY_SEND(bt.printLeftRight(QStringLiteral("Receipt No:"), f.receiptNumber, 0));
  ORBAY_SEND(bt.printLeftRight(QStringLiteral("Date:"), f.dateText, 0));
  ORBAY_SEND(bt.printLeftRight(QStringLiteral("Customer:"),
                               store::find(customer, "name") ? f.customerName : QStringLiteral("Customer"),
                               0));
  ORBAY_SEND(bt.printCustom(kTicketDashRule, 0, 1));
  ORBAY_SEND(bt.printLeftRight(QStringLiteral("Received Amount:"), core::fixed2(f.amount), 1));
  ORBAY_SEND(bt.printCustom(QLatin1Char('(') + f.words + QLatin1Char(')'), 0, 2));
  ORBAY_SEND(bt.printLeftRight(QStringLiteral("Payment Mode:"), f.mode, 0));
  if (!f.receivedBy.isEmpty()) ORBAY_SEND(bt.printLeftRight(QStringLiteral("Received By:"), f.receivedBy, 0));
  ORBAY_SEND(bt.printCustom(kTicketDashRule, 0, 1));
  ORBAY_SEND(bt.printCustom(QStringLiteral("Thank You!"), 1, 1));
  ORBAY_SEND(bt.printCustom(QStringLiteral("Visit Again"), 0, 1));
  for (int i = 0; i < 3; ++i) ORBAY_SEND(bt.printNewLine());
  ORBAY_STEP(finish(sent));
}

QCoro::Task<QString> PrintInvoice::printPayment(store::Record customer, store::Record transaction) {
  try {
    auto choosing = firstSavedPrinter(QString::fromLatin1(kNoDefaultPrinter));
    const FirstPrinter first = co_await choosing;
    if (const QString* ended = std::get_if<QString>(&first)) co_return *ended;
    const BluetoothDevice device = std::get<BluetoothDevice>(first);
    auto reading = companyRecord();
    const std::optional<store::Record> company = co_await reading;
    ORBAY_STEP(connectTo(device));
    ORBAY_STEP(paymentTicket(customer, transaction, company));
    co_return QStringLiteral("Printed successfully on ") + device.name;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Bluetooth payment printing failed: " + QString::fromUtf8(e.what());
  }
  co_return QString::fromLatin1(kPrinterConnectionError);
}

// ---- the split ticket

QCoro::Task<> PrintInvoice::splitTicket(store::Record account, store::Record order, int copies) {
  BluetoothPrinterService& bt = printerManager();
  const store::OrderView view(order);
  const double total = view.finalTotal();
  const double share = total / copies;
  const QString currency = ticketTextOf(account, "currencySymbol");
  const std::optional<QImage> logo = ReceiptLogo::load(ticketTextOf(account, "logo"), 80);
  const std::optional<std::int64_t> micros = receipt_parts::orderMicros(order);
  if (!micros) throw std::runtime_error("The order time is not a whole number");
  const std::optional<QString> taxQr = zatca::ZatcaQrService::generate(account, order);
  auto present = [&order](const char* key) {
    const store::Record* v = store::find(order, key);
    return v && !v->is_null() && !ticketTextOf(order, key).isEmpty();
  };

  for (int copy = 0; copy < copies; ++copy) {
    std::vector<QCoro::Task<>> sent;
    if (logo) ORBAY_STEP(bt.printImageBytes(ticketPngOf(*logo)));
    ORBAY_SEND(bt.printCustom(QStringLiteral("[ SPLIT INVOICE ]"), 1, 1));
    const store::Record* shopName = store::find(account, "name");
    ORBAY_SEND(bt.printCustom(
        shopName && !shopName->is_null() ? ticketTextOf(account, "name") : QStringLiteral("Restaurant"), 3,
        1));
    if (const QString numbers = taxNumbers(account); !numbers.isEmpty())
      ORBAY_SEND(bt.printCustom(numbers, 0, 1));
    ORBAY_SEND(bt.printCustom(ticketTextOf(account, "address"), 0, 1));
    ORBAY_SEND(bt.printCustom(
        ticketTextOf(account, "phone") + QStringLiteral(", ") + ticketTextOf(account, "email"), 0, 1));
    ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
    ORBAY_SEND(
        bt.printCustom(QStringLiteral("Bill No: ") + _displayBillNumber(store::find(order, "id")), 1, 1));
    ORBAY_SEND(bt.printLeftRight(
        QStringLiteral("Date: ") + core::formatMicros(*micros, QStringLiteral("dd/MM/yyyy hh:mm a")),
        QStringLiteral("Status: ") + (store::find(order, "paymentStatus")
                                          ? ticketTextOf(order, "paymentStatus")
                                          : QStringLiteral("Unpaid")),
        0));
    if (const QString user = ticketTextOf(order, "User").trimmed(); !user.isEmpty())
      ORBAY_SEND(bt.printLeftRight(QString(), QStringLiteral("User: ") + ticketTextOf(order, "User"), 1));
    ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
    ORBAY_SEND(bt.printCustom(QStringLiteral("Customer Info:"), 1, 0));
    if (present("customerName"))
      ORBAY_SEND(bt.printCustom(QStringLiteral("Name: ") + ticketTextOf(order, "customerName"), 0, 0));
    if (present("customerPhone"))
      ORBAY_SEND(bt.printCustom(QStringLiteral("Contact: ") + ticketTextOf(order, "customerPhone"), 0, 0));
    if (present("tableName"))
      ORBAY_SEND(bt.printCustom(QStringLiteral("Table No: ") + ticketTextOf(order, "tableName"), 1, 0));
    ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
    ORBAY_SEND(bt.printCustom(formatRow(QStringLiteral("SN"), QStringLiteral("ITEM"), QStringLiteral("QTY"),
                                        QStringLiteral("PRICE"), QStringLiteral("AMOUNT")),
                              1, 0));
    ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
    {
      int serial = 0;
      for (const store::OrderLineView line : view.lines()) {
        ++serial;
        const store::Record& item = line.record();
        const double unit = line.unitNet();
        const QString quantity =
            line.hasQuantity() ? core::Calculations::compressDoubleToString(line.quantity()) : QString();
        const QStringList parts = pieces(ticketTextOf(item, "name"), 16);
        for (qsizetype i = 0; i < parts.size(); ++i)
          ORBAY_SEND(bt.printCustom(
              i == 0 ? formatRow(QString::number(serial), parts[i], quantity,
                                 core::fixed2(core::roundTo(unit, 2)), core::fixed2(line.netAmount()))
                     : formatRow(QString(), parts[i], QString(), QString(), QString()),
              1, 0));
        if (const QString note = receipt_parts::lineNote(item); !note.isEmpty())
          for (const QString& piece : pieces(note, 38))
            ORBAY_SEND(bt.printCustom(QStringLiteral("    ") + piece, 0, 0));
        if (const QString description = ticketTextOf(item, "description"); !description.isEmpty())
          for (const QString& raw : description.split(QLatin1Char('\n'))) {
            const QString kept = ReceiptTicket::hideItemTaxNote(raw).trimmed();
            if (kept.isEmpty()) continue;
            for (const QString& piece : pieces(kept, 38))
              ORBAY_SEND(bt.printCustom(QStringLiteral("    ") + piece, 0, 0));
          }
      }
    }
    ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
    const double tax = view.taxTotal();
    ORBAY_SEND(
        bt.printLeftRight(tax > 0 ? QStringLiteral("Taxable Amount") : QStringLiteral("Sub Total Amount"),
                          core::fixed2(view.taxableTotal()), 0));
    if (tax > 0) {
      QString taxName = ticketTextOf(account, "taxName").trimmed();
      if (taxName.toUpper() == QLatin1String("GST")) {
        ORBAY_SEND(bt.printLeftRight(QStringLiteral("CGST Amount"), core::fixed2(tax / 2), 0));
        ORBAY_SEND(bt.printLeftRight(QStringLiteral("SGST Amount"), core::fixed2(tax / 2), 0));
      } else {
        if (taxName.isEmpty()) taxName = QStringLiteral("Tax");
        ORBAY_SEND(bt.printLeftRight(taxName + QStringLiteral(" Amount"), core::fixed2(tax), 0));
      }
    }
    if (view.serviceCharge() > 0)
      ORBAY_SEND(
          bt.printLeftRight(QStringLiteral("Service Charge (+)"), core::fixed2(view.serviceCharge()), 0));
    if (view.writeOffAmount() > 0)
      ORBAY_SEND(bt.printLeftRight(QStringLiteral("Write-off (-)"),
                                   QLatin1Char('-') + core::fixed2(view.writeOffAmount()), 0));
    if (view.roundOff() != 0)
      ORBAY_SEND(bt.printLeftRight(QStringLiteral("Round off (+/-)"), core::fixed2(view.roundOff()), 0));
    ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
    ORBAY_SEND(bt.printLeftRight(QStringLiteral("Grand Total"), core::fixed2(total), 0));
    ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
    ORBAY_SEND(
        bt.printLeftRight(QStringLiteral("AMOUNT DUE (1 OF ") + QString::number(copies) + QLatin1Char(')'),
                          core::fixed2(share), 3));
    ORBAY_SEND(bt.printCustom(
        QLatin1Char('(') + CurrencyToWordsHelper::convertAmountToWords(currency, share) + QLatin1Char(')'), 0,
        2));
    ORBAY_SEND(bt.printCustom(kTicketDashRule, 1, 1));
    if (taxQr) {
      static const QStringList reported{QStringLiteral("sandbox_reported"),
                                        QStringLiteral("simulation_reported"), QStringLiteral("reported"),
                                        QStringLiteral("production_reported")};
      ORBAY_SEND(bt.printCustom(reported.contains(ticketTextOf(order, "zatcaStatus"))
                                    ? QStringLiteral("[OK] ZATCA REPORTED")
                                    : QStringLiteral("ZATCA E-INVOICE"),
                                1, 1));
      ORBAY_SEND(bt.printCustom(QStringLiteral("Scan to verify invoice details"), 0, 1));
      ORBAY_SEND(bt.printNewLine());
      ORBAY_STEP(finish(sent));
      ORBAY_STEP(bt.printQrCode(*taxQr));
      ORBAY_STEP(ticketPause(scaled(600)));
      ORBAY_SEND(bt.printNewLine());
      ORBAY_SEND(bt.printCustom(kTicketDashRule, 0, 1));
    }
    ORBAY_SEND(bt.printCustom(QStringLiteral("Thank you!"), 1, 1));
    ORBAY_SEND(bt.printNewLine());
    ORBAY_SEND(bt.printNewLine());
    ORBAY_STEP(finish(sent));
    if (copy + 1 < copies) ORBAY_STEP(ticketPause(scaled(1000)));
  }
}

QCoro::Task<QString> PrintInvoice::printSplit(store::Record account, store::Record order) {
  const std::optional<int> copies = splitCopies(order);
  if (!copies) co_return QString::fromLatin1(kSplitCountRefused);
  try {
    auto choosing = firstSavedPrinter(QString::fromLatin1(kNoDefaultPrinter));
    const FirstPrinter first = co_await choosing;
    if (const QString* ended = std::get_if<QString>(&first)) co_return *ended;
    ORBAY_STEP(connectTo(std::get<BluetoothDevice>(first)));
    ORBAY_STEP(splitTicket(account, order, *copies));
    co_return QStringLiteral("Printed ") + QString::number(*copies) + QStringLiteral(" cop") +
        (*copies < 2 ? QStringLiteral("y") : QStringLiteral("ies")) + QStringLiteral(" successfully!");
  } catch (const std::exception& e) {
    qWarning().noquote() << "Bluetooth split printing failed: " + QString::fromUtf8(e.what());
  }
  co_return QString::fromLatin1(kPrinterConnectionError);
}

// ---- the summary

QCoro::Task<> PrintInvoice::summaryTicket(SummaryReceipt receipt) {
  BluetoothPrinterService& bt = printerManager();
  const QString l = receipt.language();
  for (const SummaryReceiptLine& line : receipt.lines()) {
    if (line.centered) ORBAY_STEP(bt.printCustom(kSummaryRule, 0, 1));
    const int size = line.bold ? 1 : 0;
    ORBAY_STEP(_printBluetoothText(line.label, l, size, line.centered ? 1 : 0));
    if (line.value) ORBAY_STEP(_printBluetoothText(*line.value, l, size, 2));
  }
  ORBAY_STEP(bt.printNewLine());
  ORBAY_STEP(bt.printNewLine());
  ORBAY_STEP(bt.paperCut());
}

QCoro::Task<QString> PrintInvoice::printSummaryOverview(SummaryReceipt receipt) {
  try {
    auto usb = UsbNetworkPrinterService::printSummaryIfConfigured(receipt);
    const std::optional<QString> viaUsb = co_await usb;
    if (viaUsb) co_return *viaUsb;
    auto choosing = firstSavedPrinter(QString::fromLatin1(kPrinterNotConfigured));
    const FirstPrinter first = co_await choosing;
    if (const QString* ended = std::get_if<QString>(&first)) co_return *ended;
    ORBAY_STEP(connectTo(std::get<BluetoothDevice>(first)));
    ORBAY_STEP(summaryTicket(receipt));
    co_return QString::fromLatin1(kPrintedSuccessfully);
  } catch (const std::exception& e) {
    qWarning().noquote() << "Summary printing failed: " + QString::fromUtf8(e.what());
    co_return QStringLiteral("Printer Connection Error: ") + QString::fromUtf8(e.what());
  }
}

}  // namespace printing

#undef ORBAY_SEND
#undef ORBAY_STEP
