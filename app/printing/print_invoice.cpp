/*
 * Prints a sale receipt or credit note and reports the outcome as a message string. printReceipt
 * loads the company profile, offers the job to the USB/network service and, if that declines,
 * connects to the first saved Bluetooth printer and runs generateReceipt. That function sends
 * either the alternative 80 mm layout or the BluetoothReceipt parts in paper order, each part
 * writing straight to the shared printer service. Text goes out as printer characters or as a
 * painted bitmap, depending on its content and language. Errors travel as exceptions up to
 * printReceipt, which logs them and returns a connection error.
 */
#include <app/printing/print_invoice.h>

#include <app/core/calculations.h>
#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/printing/amount_words.h>
#include <app/printing/print_localizations.h>
#include <app/printing/receipt_80mm2.h>
#include <app/printing/receipt_logo.h>
#include <app/printing/receipt_parts.h>
#include <app/printing/receipt_ticket.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/store/order_view.h>
#include <app/store/printer_model.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/theme.h>
#include <app/users/account_record.h>
#include <app/zatca/zatca_qr_service.h>

#include <QBuffer>
#include <QDebug>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <QCoroFuture>
#include <QCoroTimer>

#include <stdexcept>
#include <utility>
#include <vector>

// Every command is awaited before the next, so lines reach the printer in
// order. The task is named before it is awaited: g++ 12 mishandles
// temporaries inside a co_await expression.
#define ORBAY_STEP(expr)    \
  do {                      \
    auto orbayStep_ = expr; \
    co_await orbayStep_;    \
  } while (false)

namespace printing {

namespace {

using L10n = PrintLocalizations;

// Holds the one service that all printing shares. The slot starts empty and is filled by
// printerManager or by the testing setter.
std::shared_ptr<BluetoothPrinterService>& managerSlot() {
  static std::shared_ptr<BluetoothPrinterService> service;
  return service;
}

// Its length of 42 is also taken as the number of characters in a line when the bill number is
// laid out, so changing it moves those limits too.
const QString kInvoiceDashRule(42, QLatin1Char('-'));

// Maps the numeric size and align codes used for printCustom to bitmap styles, so both output
// paths take the same arguments. Size 0 is plain, 1 bold, 2 double height, 3 both; align 1 is
// centre, 2 right, and other values mean left.
TextStyles styleOfSize(int size, int align) {
  TextStyles s;
  s.bold = size == 1 || size == 3;
  s.doubleHeight = size == 2 || size == 3;
  s.align = align == 1 ? Align::center : align == 2 ? Align::right : Align::left;
  return s;
}

QString invoiceTextOf(const store::Record& r, const char* key) { return store::text(r, key); }

// A picture that cannot be encoded, such as a null image, gives an empty array instead of an
// exception; rightToLeftRowPng checks for that itself.
QByteArray invoicePngOf(const QImage& picture) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return png;
}

// The painted five-cell row of a right-to-left receipt, cells from the
// left: amount, price, quantity, item, serial. Its geometry is the
// printer's, not the screen's: 576 x 52 dots, text 23 dots high.
constexpr int kRowTextDots = 23;
QByteArray rightToLeftRowPng(const QStringList& cells) {
  installReceiptFont();
  QImage row(576, 52, QImage::Format_ARGB32_Premultiplied);
  if (row.isNull()) throw std::runtime_error("Could not render Arabic invoice row");
  // A new QImage holds uninitialised pixels. Zero makes each one fully transparent, so only the
  // drawn text carries ink.
  row.fill(0);
  QFont font;
  font.setFamilies(
      {QStringLiteral("ReceiptArabic"), QStringLiteral("Noto Naskh Arabic"), QStringLiteral("sans-serif")});
  font.setPixelSize(kRowTextDots);
  font.setWeight(QFont::Bold);
  const QFontMetricsF metrics(font);
  // The widths add up to 554 dots; with the starting margin of 11 that leaves another 11 at the
  // right edge of the 576-dot row. Change one width and another must give way.
  const int widths[] = {106, 92, 66, 232, 58};
  {
    // The inner scope ends the painter before the image is encoded below.
    QPainter p(&row);
    p.setFont(font);
    p.setPen(ui::Palette::receiptInk);
    double x = 11;
    for (int i = 0; i < 5; ++i) {
      // Missing cells count as empty, so a short list still keeps its columns in place. Text wider
      // than its column is cut with an ellipsis and cannot run into the next one.
      const QString text =
          metrics.elidedText(i < cells.size() ? cells[i] : QString(), Qt::ElideRight, widths[i]);
      const double y = (52 - metrics.height()) / 2;
      const QRectF cell(x, y, widths[i], metrics.height());
      // The item name is laid out right to left so that mixed Arabic and Latin text is ordered
      // properly. AlignAbsolute keeps it at the right edge, since Qt otherwise mirrors AlignRight
      // under that direction. The direction is then put back for the remaining cells.
      if (i == 3) {
        p.setLayoutDirection(Qt::RightToLeft);
        p.drawText(cell, int(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter), text);
        p.setLayoutDirection(Qt::LeftToRight);
      } else {
        p.drawText(cell, int(Qt::AlignHCenter | Qt::AlignVCenter), text);
      }
      x += widths[i];
    }
  }
  const QByteArray png = invoicePngOf(row);
  if (png.isEmpty()) throw std::runtime_error("Could not render Arabic invoice row");
  return png;
}

// Suspends the coroutine without blocking the thread, so the event loop keeps running; the timer
// needs that loop to fire. The timer lives in the coroutine frame and is started before it is
// awaited.
QCoro::Task<> invoicePause(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  auto waiting = qCoro(timer).waitForTimeout();
  co_await waiting;
}

// The shop's fields come from the company profile: a staff user's own
// record carries none of them.
QCoro::Task<store::Record> companyOr(store::Record account) {
  // There are two failures to tell apart: the background run itself and the lookup inside it.
  // Either one is logged and the given account is used instead, as it is, without a log entry,
  // when the lookup finds no profile.
  auto reading = ui::runInBackground([] { return users::companyProfile(); });
  const auto profile = co_await reading;
  if (profile.failed || profile.value.failed) {
    qWarning().noquote() << "Receipt: company profile lookup failed: " +
                                (profile.failed ? profile.error : profile.value.error);
    co_return account;
  }
  co_return profile.value.value ? *profile.value.value : account;
}

}  // namespace

// ---- the service

BluetoothPrinterService& PrintInvoice::printerManager() {
  // An empty slot gets the unavailable printer, so callers can use the reference without a null
  // check. Setting a null service therefore leads back to this default on the next call.
  std::shared_ptr<BluetoothPrinterService>& slot = managerSlot();
  if (!slot) slot = std::make_shared<UnavailableBluetoothPrinter>();
  return *slot;
}

void PrintInvoice::setPrinterManagerForTesting(std::shared_ptr<BluetoothPrinterService> service) {
  // Replacing the pointer may destroy the previous service, while the receipt parts keep plain
  // references to it across their awaits. Swap it only when no receipt is being printed.
  managerSlot() = std::move(service);
}

// ---- Bluetooth output

QCoro::Task<> PrintInvoice::_printBluetoothTextBytes(QByteArray bytes) {
  // The preamble and the data go out in one write, so no other command can come between them.
  ORBAY_STEP(printerManager().writeBytes(ReceiptTicket::rasterPreamble() + bytes));
}

// Decides for each text whether the printer's own characters will do or the line has to be
// painted.
QCoro::Task<> PrintInvoice::_printBluetoothText(QString text, QString languageCode, int size, int align) {
  if (ReceiptTicket::needsTextBitmap(text, languageCode)) {
    // Painted for 80 mm paper whatever the printer's: the service scales.
    ORBAY_STEP(_printBluetoothTextBytes(ReceiptTicket::textBytes(text, 80, styleOfSize(size, align))));
  } else {
    ORBAY_STEP(printerManager().printCustom(text, size, align));
  }
}

QCoro::Task<> PrintInvoice::_printBluetoothLeftRight(QString left, QString right, int size,
                                                     QString languageCode) {
  // Both halves are tested as one string, so one half that needs painting is enough. They then
  // become a single right-aligned bitmap line with two spaces between them, instead of two
  // columns.
  if (ReceiptTicket::needsTextBitmap(left + QLatin1Char(' ') + right, languageCode)) {
    ORBAY_STEP(_printBluetoothText(left + QStringLiteral("  ") + right, languageCode, size, 2));
  } else {
    ORBAY_STEP(printerManager().printLeftRight(left, right, size));
  }
}

QString PrintInvoice::formatRow(const QString& serial, const QString& item, const QString& quantity,
                                const QString& price, const QString& amount) {
  using S = UsbNetworkPrinterService;
  // The columns take 3 + 16 + 5 + 7 + 7 = 38 characters, and four joining spaces make 42, the
  // length of the dash rule. The item width of 16 must match the width at which items() cuts
  // names.
  return QStringList{S::_fit(serial, 3), S::_fit(item, 16), S::_fit(quantity, 5, true),
                     S::_fit(price, 7, true), S::_fit(amount, 7, true)}
      .join(QLatin1Char(' '));
}

QString PrintInvoice::_displayBillNumber(const store::Record* id) {
  return receipt_parts::displayBillNumber(id);
}

// ---- the Bluetooth sale receipt

namespace {

// The parts of the Bluetooth sale receipt, top to bottom, each printed as
// it is laid out.
struct BluetoothReceipt : PrintInvoice {
  // The parts take their records and language by value, so each coroutine keeps its own copies
  // while it is suspended. The shared signature means some parts leave the account unused.
  // Deriving from PrintInvoice lets them call its print helpers by their plain names.
  static QCoro::Task<> header(store::Record order, store::Record account, QString l);
  static QCoro::Task<> document(store::Record order, store::Record account, QString l);
  static QCoro::Task<> customer(store::Record order, store::Record account, QString l);
  static QCoro::Task<> items(store::Record order, store::Record account, QString l);
  static QCoro::Task<> totals(store::Record order, store::Record account, QString l);
  static QCoro::Task<> payment(store::Record order, store::Record account, QString l);
  static QCoro::Task<> taxQr(store::Record order, store::Record account, QString l);
};

}  // namespace

QCoro::Task<> BluetoothReceipt::header(store::Record order, store::Record account, QString l) {
  BluetoothPrinterService& bt = printerManager();
  const bool cn = store::OrderView(order).isCreditNote();
  auto text = [&l](const char* key) { return L10n::text(QString::fromLatin1(key), l); };
  // Header.
  if (const auto logo = ReceiptLogo::load(invoiceTextOf(account, "logo"), 80))
    ORBAY_STEP(bt.printImageBytes(invoicePngOf(*logo)));
  ORBAY_STEP(_printBluetoothText(
      QStringLiteral("[ ") + text(cn ? "creditNote" : "invoice") + QStringLiteral(" ]"), l, 1, 1));
  // Only a missing or null name is replaced by "Restaurant"; a name that is present is printed as
  // stored.
  ORBAY_STEP(_printBluetoothText(store::find(account, "name") && !store::find(account, "name")->is_null()
                                     ? invoiceTextOf(account, "name")
                                     : QStringLiteral("Restaurant"),
                                 l, 3, 1));
  // Collects the registration numbers so that they share one line, for example "VAT: 123, FSSAI:
  // 456". With neither number the line is left out instead of printing blank.
  QStringList taxParts;
  if (const QString taxNo = invoiceTextOf(account, "taxNo").trimmed(); !taxNo.isEmpty()) {
    const QString taxName = invoiceTextOf(account, "taxName").trimmed();
    taxParts << (taxName.isEmpty() ? QStringLiteral("VAT") : taxName) + QStringLiteral(": ") + taxNo;
  }
  if (const QString fssai = invoiceTextOf(account, "foodLicenseNo").trimmed(); !fssai.isEmpty())
    taxParts << QStringLiteral("FSSAI: ") + fssai;
  if (!taxParts.isEmpty()) ORBAY_STEP(_printBluetoothText(taxParts.join(QStringLiteral(", ")), l, 0, 1));
  ORBAY_STEP(_printBluetoothText(invoiceTextOf(account, "address"), l, 0, 1));
  ORBAY_STEP(_printBluetoothText(
      invoiceTextOf(account, "phone") + QStringLiteral(", ") + invoiceTextOf(account, "email"), l, 0, 1));
  ORBAY_STEP(bt.printCustom(kInvoiceDashRule, 1, 1));
}

QCoro::Task<> BluetoothReceipt::document(store::Record order, store::Record, QString l) {
  BluetoothPrinterService& bt = printerManager();
  const bool arabic = l == QLatin1String("ar");
  const store::OrderView view(order);
  const bool cn = view.isCreditNote();
  auto text = [&l](const char* key) { return L10n::text(QString::fromLatin1(key), l); };
  auto label = [&l](const char* key, const QString& value) {
    return L10n::label(QString::fromLatin1(key), value, l);
  };
  // The document.
  if (!arabic || cn) {
    // Credit notes take this branch in Arabic too and show the order's id as stored, whereas
    // invoices show the display number.
    const QString caption = cn ? text("creditNoteNo") + QStringLiteral(": ") : QStringLiteral("Bill No : ");
    const QString number = cn ? invoiceTextOf(order, "id") : _displayBillNumber(store::find(order, "id"));
    // The number is never split: the printer's own wrapping would cut it
    // at its 42nd character, so a longer pair puts the label on a line of
    // its own, and a number longer than a line is painted to fit.
    const int perLine = int(kInvoiceDashRule.size());
    // With the 10-character caption "Bill No : ", a number of up to 32 characters shares the line,
    // one of 33 to 42 gets a line of its own, and a longer one is painted. Text that needs a
    // bitmap is painted at any length.
    if (ReceiptTicket::needsTextBitmap(caption + number, l) || number.size() > perLine) {
      ORBAY_STEP(
          _printBluetoothTextBytes(ReceiptTicket::numberLineBytes(caption, number, 80, styleOfSize(3, 1))));
    } else if ((caption + number).size() > perLine) {
      ORBAY_STEP(_printBluetoothText(caption.trimmed(), l, 3, 1));
      ORBAY_STEP(_printBluetoothText(number, l, 3, 1));
    } else {
      ORBAY_STEP(_printBluetoothText(caption + number, l, 3, 1));
    }
  } else {
    ORBAY_STEP(_printBluetoothTextBytes(
        ReceiptTicket::centeredArabicBillBytes(_displayBillNumber(store::find(order, "id")), 80)));
  }
  if (cn) {
    // A credit note names the invoice it cancels, with "-" when none is recorded. The standard
    // reason is used only if the order has no creditNoteReason key; a stored reason is printed
    // even if it is empty.
    const QString original = invoiceTextOf(order, "originalInvoiceId");
    ORBAY_STEP(_printBluetoothText(
        label("originalInvoice", original.isEmpty() ? QStringLiteral("-") : original), l, 0, 0));
    ORBAY_STEP(_printBluetoothText(
        label("reason", store::find(order, "creditNoteReason") ? invoiceTextOf(order, "creditNoteReason")
                                                               : text("cancellationReason")),
        l, 0, 0));
  }
  // The header and number have already been sent by now. The exception ends the receipt and
  // reaches printReceipt, which answers with the connection error.
  const std::optional<std::int64_t> micros = receipt_parts::orderMicros(order);
  if (!micros) throw std::runtime_error("The order time is not a whole number");
  // A credit note is shown as cancelled whatever payment status its order carries; an invoice
  // without a paymentStatus key counts as unpaid. The English word is passed through L10n::value
  // when it is printed.
  const QString status = cn ? QStringLiteral("Cancelled")
                            : (store::find(order, "paymentStatus") ? invoiceTextOf(order, "paymentStatus")
                                                                   : QStringLiteral("Unpaid"));
  ORBAY_STEP(_printBluetoothLeftRight(
      label("date", core::formatMicros(*micros, QStringLiteral("dd/MM/yyyy hh:mm a"), l)),
      label("status", L10n::value(status, l)), 0, l));
  if (const QString user = invoiceTextOf(order, "User").trimmed(); !user.isEmpty())
    ORBAY_STEP(_printBluetoothLeftRight(
        QString(),
        (arabic ? QStringLiteral("المستخدم") : QStringLiteral("User")) + QStringLiteral(": ") + user, 1, l));
  if (!cn) {
    if (QString method = invoiceTextOf(order, "paymentMethod").trimmed(); !method.isEmpty()) {
      // The comparison is exact, so only "UPI" in capitals is renamed; other methods are printed
      // as stored, after trimming.
      if (method == QLatin1String("UPI")) method = QStringLiteral("Transfer");
      ORBAY_STEP(
          _printBluetoothText((arabic ? QStringLiteral("طريقة الدفع") : QStringLiteral("Payment Method")) +
                                  QStringLiteral(": ") + method,
                              l, 1, 0));
    }
  }
  ORBAY_STEP(bt.printCustom(kInvoiceDashRule, 1, 1));
}

QCoro::Task<> BluetoothReceipt::customer(store::Record order, store::Record, QString l) {
  BluetoothPrinterService& bt = printerManager();
  const bool rtl = L10n::isRtl(l);
  const bool arabic = l == QLatin1String("ar");
  auto text = [&l](const char* key) { return L10n::text(QString::fromLatin1(key), l); };
  auto label = [&l](const char* key, const QString& value) {
    return L10n::label(QString::fromLatin1(key), value, l);
  };
  // The customer.
  ORBAY_STEP(_printBluetoothText(text("customerInfo") + QLatin1Char(':'), l, 1, 0));
  // The heading above is printed in any case, while each detail takes a line only if it is filled
  // in.
  if (const QString name = invoiceTextOf(order, "customerName"); !name.isEmpty())
    ORBAY_STEP(_printBluetoothText(label("name", name), l, 0, 0));
  if (const QString phone = invoiceTextOf(order, "customerPhone"); !phone.isEmpty())
    ORBAY_STEP(_printBluetoothText(label("contact", phone), l, 0, 0));
  if (const QString table = invoiceTextOf(order, "tableName"); !table.isEmpty())
    ORBAY_STEP(_printBluetoothText(label("tableNo", table), l, 1, 0));
  if (const QString note = invoiceTextOf(order, "billNote").trimmed(); !note.isEmpty()) {
    ORBAY_STEP(_printBluetoothText(arabic ? QStringLiteral("ملاحظة الفاتورة:") : QStringLiteral("Bill Note:"),
                                   l, 1, 0));
    // Free text keeps to the reading side: align 2 is right for right-to-left languages, 0 is left
    // for the others.
    ORBAY_STEP(_printBluetoothText(note, l, 0, rtl ? 2 : 0));
  }
  ORBAY_STEP(bt.printCustom(kInvoiceDashRule, 1, 1));
}

QCoro::Task<> BluetoothReceipt::items(store::Record order, store::Record, QString l) {
  BluetoothPrinterService& bt = printerManager();
  const store::OrderView view(order);
  const bool rtl = L10n::isRtl(l);
  auto text = [&l](const char* key) { return L10n::text(QString::fromLatin1(key), l); };
  // The items.
  auto itemRow = [&](QString serial, QString item, QString quantity, QString price,
                     QString amount) -> QCoro::Task<> {
    // Right-to-left rows are painted from the left edge, so the cells are handed over in reverse
    // and the serial number ends up at the far right. Other languages use the fixed-width text
    // columns of formatRow.
    if (rtl) {
      ORBAY_STEP(bt.printImageBytes(rightToLeftRowPng({amount, price, quantity, item, serial})));
    } else {
      ORBAY_STEP(_printBluetoothText(formatRow(serial, item, quantity, price, amount), l, 1, 0));
    }
  };
  // Cuts a text into runs of at most width code points, so a surrogate pair is never split. With a
  // width of 16, a 20-character name gives pieces of 16 and 4; an empty string gives no pieces.
  auto pieces = [](const QString& s, int width) {
    QStringList out;
    const QList<uint> points = s.toUcs4();
    for (qsizetype at = 0; at < points.size(); at += width) {
      const QList<uint> run = points.mid(at, width);
      out << QString::fromUcs4(reinterpret_cast<const char32_t*>(run.constData()), run.size());
    }
    return out;
  };
  // The column headings go through the same lambda as the items, so they line up with them.
  // Because itemRow is a coroutine, its captures stay in the lambda object; it must remain a local
  // that outlives each awaited call.
  ORBAY_STEP(itemRow(text("sn"), text("item"), text("qty"), text("price"), text("amount")));
  ORBAY_STEP(bt.printCustom(kInvoiceDashRule, 1, 1));
  {
    int serial = 0;
    for (const store::OrderLineView line : view.lines()) {
      ++serial;
      const store::Record& item = line.record();
      const double unit = line.unitNet();
      const double quantity = line.quantity();
      // A line without a quantity is passed on as nullopt, so the formatter can tell it from a
      // quantity of zero.
      const QString shownQty = core::Calculations::compressDoubleToString(
          line.hasQuantity() ? std::optional<double>(quantity) : std::nullopt);
      const QStringList parts = pieces(invoiceTextOf(item, "name"), 16);
      for (qsizetype i = 0; i < parts.size(); ++i) {
        // Only the first piece of a name carries the serial number and the figures; the others are
        // rows with the name alone, so a long name wraps inside its column. The unit price is
        // rounded to two places before it is formatted.
        if (i == 0)
          ORBAY_STEP(itemRow(QString::number(serial), parts[i], shownQty,
                             core::fixed2(core::roundTo(unit, 2)), core::fixed2(line.netAmount())));
        else
          ORBAY_STEP(itemRow(QString(), parts[i], QString(), QString(), QString()));
      }
      // Four spaces of indent and 38 characters fill the 42-character line exactly. The
      // description below is cut to the same width.
      if (const QString note = receipt_parts::lineNote(item); !note.isEmpty())
        for (const QString& piece : pieces(note, 38))
          ORBAY_STEP(_printBluetoothText(QStringLiteral("    ") + piece, l, 0, 0));
      if (const QString description = invoiceTextOf(item, "description"); !description.isEmpty()) {
        for (const QString& raw : description.split(QLatin1Char('\n'))) {
          // Each line of the description is localised first, then stripped of its item tax note,
          // then trimmed. A line left empty by this is skipped, so it costs no paper.
          const QString rewritten =
              ReceiptTicket::hideItemTaxNote(L10n::receiptDescription(raw.trimmed(), l)).trimmed();
          if (rewritten.isEmpty()) continue;
          for (const QString& piece : pieces(rewritten, 38))
            ORBAY_STEP(_printBluetoothText(QStringLiteral("    ") + piece, l, 0, 0));
        }
      }
    }
  }
  ORBAY_STEP(bt.printCustom(kInvoiceDashRule, 1, 1));
}

QCoro::Task<> BluetoothReceipt::totals(store::Record order, store::Record account, QString l) {
  BluetoothPrinterService& bt = printerManager();
  const bool rtl = L10n::isRtl(l);
  const store::OrderView view(order);
  const bool cn = view.isCreditNote();
  auto text = [&l](const char* key) { return L10n::text(QString::fromLatin1(key), l); };
  // The totals.
  auto total = [&](QString name, QString value, int size) -> QCoro::Task<> {
    if (rtl) {
      // The value is passed before the name, the reverse of the other branch, so the pair mirrors
      // the item rows. Double height is kept for size 3, the grand total.
      TextStyles style = styleOfSize(size, 0);
      style.doubleHeight = size == 3;
      ORBAY_STEP(_printBluetoothTextBytes(ReceiptTicket::columnsBytes({value, name}, {3, 7}, 80, style)));
    } else {
      ORBAY_STEP(_printBluetoothLeftRight(name, value, size, l));
    }
  };
  const double tax = view.taxTotal();
  // The same taxable figure is printed either way; only its label changes with whether there is
  // any tax.
  ORBAY_STEP(total(text(tax > 0 ? "taxableAmount" : "subTotalAmount"), core::fixed2(view.taxableTotal()), 0));
  if (tax > 0) {
    // This name only decides whether the tax is split; the printed label of a single tax line
    // comes from taxLineLabel. The comparison ignores case, so "gst" also counts.
    QString taxName = invoiceTextOf(account, "taxName").trimmed();
    if (taxName.isEmpty()) taxName = QStringLiteral("TAX");
    if (taxName.toUpper() == QLatin1String("GST")) {
      // GST is shown as two equal halves: a tax of 18.00 prints as 9.00 CGST and 9.00 SGST.
      ORBAY_STEP(total(text("cgstAmount"), core::fixed2(tax / 2), 0));
      ORBAY_STEP(total(text("sgstAmount"), core::fixed2(tax / 2), 0));
    } else {
      ORBAY_STEP(total(receipt_parts::taxLineLabel(account, order, l), core::fixed2(tax), 0));
    }
  }
  // Charges of zero take no line. The write-off is stored as a positive amount and gets its minus
  // sign here, while the round-off can go either way and prints with its own sign.
  if (view.serviceCharge() > 0)
    ORBAY_STEP(total(text("serviceCharge"), core::fixed2(view.serviceCharge()), 0));
  if (view.writeOffAmount() > 0)
    ORBAY_STEP(total(text("writeOff"), QLatin1Char('-') + core::fixed2(view.writeOffAmount()), 0));
  if (view.roundOff() != 0) ORBAY_STEP(total(text("roundOff"), core::fixed2(view.roundOff()), 0));
  ORBAY_STEP(bt.printCustom(kInvoiceDashRule, 1, 1));
  ORBAY_STEP(total(text(cn ? "totalCredit" : "grandTotal"), core::fixed2(view.finalTotal()), 3));
}

QCoro::Task<> BluetoothReceipt::payment(store::Record order, store::Record account, QString l) {
  BluetoothPrinterService& bt = printerManager();
  const bool arabic = l == QLatin1String("ar");
  const store::OrderView view(order);
  const bool cn = view.isCreditNote();
  // The payment.
  const QString currency = invoiceTextOf(account, "currencySymbol");
  if (!cn) {
    const store::OrderPayment payment = view.payment();
    // Each entry of kPaymentParts holds a pointer to a member of OrderPayment, so one table links
    // an amount to its English and Arabic labels. Both loops below read the amounts through it.
    auto part = [&payment](const receipt_parts::PaymentPart& p) { return payment.*p.amount; };
    const auto& parts = receipt_parts::kPaymentParts;
    // Counts the parts that hold real money. The limit of 0.0001 keeps tiny floating-point
    // remainders from counting as a payment.
    int paid = 0;
    for (const receipt_parts::PaymentPart& p : parts)
      if (part(p) > 0.0001) ++paid;
    const QString method = payment.method.trimmed().toLower();
    // Cash 50 and card 30 make two parts and print a breakdown; cash alone does not, unless the
    // method itself says split or mixed. The comparison ignores case and surrounding spaces.
    if (paid > 1 || method == QLatin1String("split") || method == QLatin1String("mixed")) {
      ORBAY_STEP(_printBluetoothText(
          arabic ? QStringLiteral("تفاصيل الدفع") : QStringLiteral("Payment Breakdown"), l, 1, 0));
      for (const receipt_parts::PaymentPart& p : parts)
        if (const double v = part(p); v > 0.0001)
          ORBAY_STEP(_printBluetoothLeftRight(QString::fromUtf8(arabic ? p.arabic : p.english),
                                              currency + QLatin1Char(' ') + core::fixed2(v), 0, l));
    }
  }
  // The final total in words is printed for credit notes as well, aligned right in every language.
  ORBAY_STEP(_printBluetoothText(
      QLatin1Char('(') + CurrencyToWordsHelper::convertAmountToWords(currency, view.finalTotal(), l) +
          QLatin1Char(')'),
      l, 0, 2));
  ORBAY_STEP(bt.printCustom(kInvoiceDashRule, 1, 1));
}

QCoro::Task<> BluetoothReceipt::taxQr(store::Record order, store::Record account, QString l) {
  BluetoothPrinterService& bt = printerManager();
  auto text = [&l](const char* key) { return L10n::text(QString::fromLatin1(key), l); };
  // The tax QR code.
  const std::optional<QString> taxQr = zatca::ZatcaQrService::generate(account, order);
  // Two results are in play: the printable content decides whether the block appears and what the
  // code holds, while taxQr only affects the heading. With no printable content nothing is sent.
  const QString printable = zatca::ZatcaQrService::generatePrintable(account, order);
  if (!printable.isEmpty()) {
    static const QStringList reported{QStringLiteral("sandbox_reported"),
                                      QStringLiteral("simulation_reported"), QStringLiteral("reported"),
                                      QStringLiteral("production_reported")};
    // Without a tax QR the heading is the plain invoice title. With one, it depends on whether
    // zatcaStatus is among the reported states; a missing or unlisted status gives the general
    // heading.
    ORBAY_STEP(_printBluetoothText(!taxQr ? text("invoice")
                                   : reported.contains(invoiceTextOf(order, "zatcaStatus"))
                                       ? text("zatcaReported")
                                       : text("zatcaInvoice"),
                                   l, 1, 1));
    ORBAY_STEP(_printBluetoothText(text("scanInvoice"), l, 0, 1));
    ORBAY_STEP(bt.printNewLine());
    ORBAY_STEP(bt.printImageBytes(invoicePngOf(ReceiptTicket::qrBitmap(printable, 80))));
    // Holds the next command back for 600 ms after the QR image has been written.
    ORBAY_STEP(invoicePause(600));
    ORBAY_STEP(bt.printNewLine());
    ORBAY_STEP(bt.printCustom(kInvoiceDashRule, 0, 1));
  }
}

QCoro::Task<> PrintInvoice::generateReceipt(store::Record order, store::Record account,
                                            QString languageCode) {
  BluetoothPrinterService& bt = printerManager();
  // Resolved once here, so the parts all receive the same code and can compare it directly with
  // "ar".
  const QString l = L10n::language(languageCode);
  auto text = [&l](const char* key) { return L10n::text(QString::fromLatin1(key), l); };

  if (Receipt80mm2::selected(account)) {
    std::vector<QByteArray> chunks;
    // The callback is an ordinary function and cannot await a write, so the chunks are collected
    // first and then sent one by one in the order they were rendered. This layout is not given the
    // language code.
    Receipt80mm2::render(order, account, [&chunks](const QByteArray& bytes) { chunks.push_back(bytes); });
    for (const QByteArray& chunk : chunks) ORBAY_STEP(_printBluetoothTextBytes(chunk));
    ORBAY_STEP(bt.printNewLine());
    ORBAY_STEP(bt.printNewLine());
    co_return;
  }
  // This order is the order on paper. Nothing is buffered between parts, so an exception in one
  // leaves the earlier ones already sent.
  ORBAY_STEP(BluetoothReceipt::header(order, account, l));
  ORBAY_STEP(BluetoothReceipt::document(order, account, l));
  ORBAY_STEP(BluetoothReceipt::customer(order, account, l));
  ORBAY_STEP(BluetoothReceipt::items(order, account, l));
  ORBAY_STEP(BluetoothReceipt::totals(order, account, l));
  ORBAY_STEP(BluetoothReceipt::payment(order, account, l));
  ORBAY_STEP(BluetoothReceipt::taxQr(order, account, l));
  ORBAY_STEP(_printBluetoothText(text("thankYou"), l, 1, 1));
  ORBAY_STEP(bt.printNewLine());
  ORBAY_STEP(bt.printNewLine());
}

// ---- the dispatcher

QCoro::Task<QString> PrintInvoice::printReceipt(store::Record account, store::Record order,
                                                ReceiptPrintOptions options) {
  // Both handlers only log and return a message: C++ does not allow co_await inside a catch block,
  // so any awaited cleanup would have to come after it.
  try {
    auto reading = companyOr(std::move(account));
    const store::Record company = co_await reading;
    // A language given in the options wins; otherwise the receipt language setting applies.
    const QString language =
        options.languageCode ? L10n::language(*options.languageCode) : L10n::receiptLanguageCode();
    auto usb =
        UsbNetworkPrinterService::printReceiptIfConfigured(company, language, order, options.openCashDrawer);
    // Any value here is the final answer, including an error message, and is returned as it is.
    // Only nullopt lets the job go on to Bluetooth.
    const std::optional<QString> viaUsb = co_await usb;
    if (viaUsb) co_return *viaUsb;

    auto listing = ui::runInBackground([] { return store::Printer::getAll(); });
    const auto printers = co_await listing;
    if (printers.failed) qWarning().noquote() << "Receipt: saved printers lookup failed: " + printers.error;
    if (printers.failed || printers.value.empty()) co_return QString::fromLatin1(kPrinterNotConfigured);
    // Only the first saved printer is used. The "mac" field is read only when there is no
    // "address" key at all; an address that is present but null is reported as missing.
    const store::Record& first = printers.value.front();
    const store::Record* address = store::find(first, "address");
    if (!address) address = store::find(first, "mac");
    if (!address || address->is_null() || (address->is_string() && address->get<std::string>().empty()))
      co_return QString::fromLatin1(kPrinterMacMissing);
    // The type is checked before the string is read further down, so an address of another type
    // gives a plain connection error.
    if (!address->is_string()) co_return QString::fromLatin1(kPrinterConnectionError);
    const QString name =
        store::find(first, "name") ? invoiceTextOf(first, "name") : QStringLiteral("POS_Printer");
    const BluetoothDevice device{name, store::toQString(address->get<std::string>()), 0, false};
    try {
      BluetoothPrinterService& bt = printerManager();
      // A connection left from before may belong to another device, so it is dropped before
      // connecting to the chosen one. The link is not closed after printing; the next receipt
      // finds it here.
      auto asking = bt.isConnected();
      if (co_await asking) ORBAY_STEP(bt.disconnect());
      ORBAY_STEP(bt.connect(device));
      ORBAY_STEP(generateReceipt(order, company, language));
      co_return QString::fromLatin1(kPrintedSuccessfully);
    } catch (const std::exception& e) {
      qWarning().noquote() << "Bluetooth receipt printing failed: " + QString::fromUtf8(e.what());
      co_return QString::fromLatin1(kPrinterConnectionError);
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "Receipt printing failed: " + QString::fromUtf8(e.what());
  }
  // Reached only after the outer handler has logged an exception.
  co_return QString::fromLatin1(kPrinterConnectionError);
}

}  // namespace printing

#undef ORBAY_STEP
