// The completed invoice of a cloud order as an 80 mm receipt-style PDF in
// one language, and the company logo it carries.

#include <app/cloud/cloud_worker.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/core/failure.h>
#include <app/core/number_text.h>
#include <app/platform/data_paths.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/qr_symbol.h>
#include <app/ui_base/theme.h>
#include <app/zatca/zatca_qr_service.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>

namespace cloud {

namespace {

// One inch is 72 points or 25.4 mm, and 72 / 25.4 gives this factor. 80 mm times it is the page
// width below.
constexpr double kPointsPerMm = 2.834645669291339;
constexpr double kPageWidth = 226.7716535433071;  // 80 mm
// In points, like the width: 226.77 less 13 on each side leaves about 200.77 for the content.
constexpr double kMargin = 13;

// Both values are atomic because renderPdf() reads them on a pool thread when it is started
// through _pdf(), while the setters may run on another.
std::atomic<bool> g_arabicUnavailable{false};
std::atomic<qint64> g_englishSizeForTesting{0};

void invoiceLog(const QString& line) { qInfo().noquote() << QStringLiteral("[CLOUD-INVOICE] ") + line; }

// Null stands for a missing key and also for a record that is not an object, so nested values can
// be passed without a check first.
const store::Record* invoiceField(const store::Record& doc, const char* key) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find(key);
  return it == doc.end() ? nullptr : &*it;
}

QString invoiceText(const store::Record& doc, const char* key) {
  return CloudCompletedInvoiceSync::safe(invoiceField(doc, key));
}

// The document's date: microseconds since the epoch, in local time.
QString invoiceDateText(const store::Record& order) {
  bool ok = false;
  // Text that is no whole number becomes 0, so the document shows the epoch instead of failing. A
  // value of 1700000000000000 is divided by 1000 to give the milliseconds Qt expects.
  qint64 micros = CloudCompletedInvoiceSync::safe(invoiceField(order, "timestamp")).trimmed().toLongLong(&ok);
  if (!ok) micros = 0;
  return QDateTime::fromMSecsSinceEpoch(micros / 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// 2 prints as "2" and 1.5 as "1.50". Whole numbers of 1e15 and more take the two-decimal form.
QString invoiceQuantityText(double q) {
  return q == std::floor(q) && std::abs(q) < 1e15 ? QString::number(q, 'f', 0) : QString::number(q, 'f', 2);
}

// Only the leading signature and a minimum length are tested here. Whether the image can be
// decoded is settled by loadFromData() in renderPdf().
bool isPngBytes(const QByteArray& b) { return b.size() >= 9 && b.startsWith("\x89PNG"); }
bool isJpegBytes(const QByteArray& b) { return b.size() >= 4 && b.startsWith("\xFF\xD8"); }

// Whether `path`, resolved through links, lies inside `folder`.
bool insideFolder(const QString& path, const QString& folder) {
  // canonicalFilePath() is empty for a path that does not exist, so a missing file counts as
  // outside.
  const QString file = QFileInfo(path).canonicalFilePath();
  const QString root = QFileInfo(folder).canonicalFilePath();
  // The added slash keeps a sibling folder out: without it "/data/images-old/a.png" would pass as
  // lying inside "/data/images".
  return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

// A file of at most kLargestLogo bytes, read whole; none for a missing or
// longer one. Raises when it exists and cannot be read.
std::optional<QByteArray> smallLogoFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kLargestLogo) return std::nullopt;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
  // Asking for one byte more than the limit lets the size test in _companyLogo() catch a file that
  // grew after the check above.
  return f.read(kLargestLogo + 1);
}

}  // namespace

// ---- the faces

std::optional<printing::PdfFontPair> FontProvider::arabic() {
  if (g_arabicUnavailable) return std::nullopt;
  try {
    // Loaded inside the try, so a failure of either family ends as nullopt with a log line, and
    // renderPdf() decides whether the document can do without it.
    const printing::PdfFontPair latin = sans();
    printing::PdfFontPair pair{printing::builtInFace(QStringLiteral("noto-naskh-arabic")),
                               printing::builtInFace(QStringLiteral("noto-naskh-arabic-bold"))};
    // Each face stands in for the other's missing letters: the Naskh face
    // has no Latin ones, the sans face no Arabic ones, and the system's own
    // fallback may be any font or none.
    static std::once_flag substituted;
    // Qt keeps one substitution table for the whole application, and several renderings may run at
    // once on pool threads, so the pairs are entered a single time.
    std::call_once(substituted, [&] {
      QFont::insertSubstitution(pair.regular.family, latin.regular.family);
      QFont::insertSubstitution(pair.bold.family, latin.bold.family);
      QFont::insertSubstitution(latin.regular.family, pair.regular.family);
      QFont::insertSubstitution(latin.bold.family, pair.bold.family);
    });
    return pair;
  } catch (const std::exception& e) {
    invoiceLog(QStringLiteral("Arabic face unavailable: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

printing::PdfFontPair FontProvider::sans() {
  return {printing::builtInFace(QStringLiteral("noto-sans")),
          printing::builtInFace(QStringLiteral("noto-sans-bold"))};
}

void FontProvider::setArabicUnavailableForTesting(bool unavailable) { g_arabicUnavailable = unavailable; }

void CloudCompletedInvoiceSync::setEnglishPdfSizeForTesting(qint64 bytes) { g_englishSizeForTesting = bytes; }

// ---- numbers and labels

double CloudCompletedInvoiceSync::n(const store::Record* value) {
  if (value && value->is_number()) return value->get<double>();
  const QString text = value ? safe(value) : QStringLiteral("0");
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0;
}

QString CloudCompletedInvoiceSync::money(const store::Record* value) {
  return QString::number(n(value), 'f', 2);
}

// The English label replaces only the exact "UPI" and prints other methods as stored. The Arabic
// one compares without regard to case, and a method it does not know stays as stored.
QString CloudCompletedInvoiceSync::paymentLabel(const QString& method, bool arabic) {
  const QString m = method.trimmed();
  if (!arabic) return m == QLatin1String("UPI") ? QStringLiteral("Transfer") : m;
  const QString lower = m.toLower();
  if (lower == QLatin1String("cash")) return QStringLiteral("نقداً");
  if (lower == QLatin1String("card")) return QStringLiteral("بطاقة");
  if (lower == QLatin1String("upi") || lower == QLatin1String("transfer")) return QStringLiteral("تحويل");
  if (lower == QLatin1String("split")) return QStringLiteral("دفع مقسم");
  if (lower == QLatin1String("moyasar")) return QStringLiteral("ميسر");
  return m;
}

// ---- the logo

std::optional<QByteArray> CloudCompletedInvoiceSync::_companyLogo(const QString& value) {
  const QString text = value.trimmed();
  if (text.isEmpty()) return std::nullopt;
  try {
    std::optional<QByteArray> bytes;
    if (text.startsWith(QLatin1String("data:image/")) && text.contains(QLatin1Char(','))) {
      const QByteArray encoded = text.mid(text.indexOf(QLatin1Char(',')) + 1).toLatin1();
      // The strict option makes a stray character fail the decoding; by default Qt would skip it
      // and return altered bytes.
      auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) throw std::runtime_error("the data address is not Base64");
      bytes = *decoded;
    } else {
      const QString images = platform::AppFileSystem::getResourcesDir();
      // A stored path is sent only from the managed images folder: any
      // record writer can set the value, and this file leaves the PC.
      if (QFileInfo(text).isFile()) {
        if (insideFolder(text, images))
          bytes = smallLogoFile(text);
        else
          invoiceLog(QStringLiteral("Company logo outside the images folder is not sent; choose it again."));
      }
      // The other folders are tried by the file name alone.
      QString name = text;
      // Turning backslashes into slashes first lets one split serve both path styles:
      // "C:\shop\logo.png" and "shop/logo.png" both give "logo.png".
      name.replace(QLatin1Char('\\'), QLatin1Char('/'));
      name = name.section(QLatin1Char('/'), -1);
      // "." and ".." name folders, not files, so they are left out of the search.
      if (!bytes && !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")) {
        QStringList folders{images};
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // The list is in order of preference, and the first folder that delivers the file wins. An
        // empty location is left out because it would turn into "/images" at the root of the disk.
        if (!documents.isEmpty()) folders << documents + QStringLiteral("/images") << documents;
        if (!support.isEmpty()) folders << support + QStringLiteral("/images") << support;
        for (const QString& folder : folders) {
          const QString path = folder + QLatin1Char('/') + name;
          // This passes over a folder without the file and also a link in the folder that leads
          // out of it.
          if (!insideFolder(path, folder)) continue;
          bytes = smallLogoFile(path);
          if (bytes) break;
        }
      }
      // Bare Base64 is the last resort. A short text is more likely a file name that was not
      // found, and a separator marks a path, so neither is decoded.
      if (!bytes && text.size() > 80 && !text.contains(QLatin1Char('/')) &&
          !text.contains(QLatin1Char('\\'))) {
        auto decoded =
            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) bytes = *decoded;
      }
    }
    // Repeated for every source, because decoded Base64 has not passed through the limit in
    // smallLogoFile().
    if (!bytes || bytes->isEmpty() || bytes->size() > kLargestLogo) {
      invoiceLog(QStringLiteral("Company logo not found in local storage; printing invoice without logo."));
      return std::nullopt;
    }
    if (!isPngBytes(*bytes) && !isJpegBytes(*bytes)) {
      invoiceLog(QStringLiteral("Company logo must be PNG or JPEG."));
      return std::nullopt;
    }
    return bytes;
  } catch (const std::exception& e) {
    invoiceLog(QStringLiteral("Company logo load failed: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

// ---- the document

QByteArray CloudCompletedInvoiceSync::renderPdf(const store::Record& order, const store::Record& account,
                                                bool arabic) {
  // Lets a test get an English document of an exact size without any layout. 0 turns this off, and
  // the Arabic version ignores it.
  if (!arabic && g_englishSizeForTesting > 0)
    return QByteArray(qsizetype(g_englishSizeForTesting.load()), 'x');
  // 1. Faces.
  std::optional<printing::PdfFontPair> naskh = FontProvider::arabic();
  // The Arabic face is requested for both languages, because that call also registers the
  // substitutions through which the English version shows Arabic names. Only the Arabic version
  // fails without it.
  if (!naskh && arabic)
    throw core::Failure(core::FailureKind::Failed,
                        QStringLiteral("Arabic PDF font unavailable. Connect to internet to cache the Noto "
                                       "Naskh Arabic font before publishing."));
  // The English version prints its Latin text in the sans face, with the
  // Arabic face behind it for Arabic names; the Arabic version the reverse.
  const printing::PdfFontPair faces = arabic ? *naskh : FontProvider::sans();
  const auto tr = [arabic](const char* english, const char* arabicText) {
    return arabic ? QString::fromUtf8(arabicText) : QString::fromUtf8(english);
  };
  const QString invoiceId = invoiceText(order, "id");

  // 2. The QR text.
  QString qrText;
  bool taxQr = false;
  try {
    // The two generators have different roles: the tax text only sets taxQr, which chooses the
    // caption over the symbol, while the symbol itself is made from the printable text.
    const std::optional<QString> tax = zatca::ZatcaQrService::generate(account, order);
    taxQr = tax && !tax->isEmpty();
    qrText = zatca::ZatcaQrService::generatePrintable(account, order);
    if (!taxQr && !qrText.isEmpty())
      invoiceLog(QStringLiteral("Using the Android printable invoice QR fallback for %1; not claiming ZATCA "
                                "compliance.")
                     .arg(invoiceId));
    if (qrText.isEmpty())
      invoiceLog(
          QStringLiteral("Invoice QR unavailable for %1; check invoice and company data.").arg(invoiceId));
  } catch (const std::exception& e) {
    invoiceLog(QStringLiteral("Invoice QR generation failed for %1: %2")
                   .arg(invoiceId, QString::fromUtf8(e.what())));
    // The exception may come after taxQr was set, so both are cleared together. The invoice is
    // still produced, only without a QR text.
    qrText.clear();
    taxQr = false;
  }
  const printing::QrSymbol symbol = qrText.isEmpty() ? printing::QrSymbol{} : printing::makeQrSymbol(qrText);
  const bool hasQr = symbol.valid();

  // 3. The logo.
  std::optional<QImage> logo;
  if (std::optional<QByteArray> bytes = _companyLogo(invoiceText(account, "logo"))) {
    QImage image;
    // Bytes with the right signature can still fail to decode. The logo then stays empty and the
    // page is laid out as if none were stored.
    if (image.loadFromData(*bytes) && !image.isNull()) logo = image;
  }

  // 5. The page, chosen before the content is laid on it.
  const double heightMm = !hasQr ? 230 : (logo ? 313 : 285);
  printing::PdfPageFormat format{QSizeF(kPageWidth, heightMm * kPointsPerMm),
                                 QMarginsF(kMargin, kMargin, kMargin, kMargin), false};
  printing::PdfLayout doc(format, faces, arabic ? Qt::RightToLeft : Qt::LeftToRight);
  using printing::PdfAlign;
  const auto rule = [&doc] {
    doc.gap(2);
    doc.dashedDivider(kPageWidth, 0);
    doc.gap(2);
  };
  // A value (an invoice number, a signed amount) reads left to right inside
  // a right-to-left line.
  const auto line = [&doc](const QString& label, const QString& value, bool strong = false) {
    doc.row(label, core::leftToRight(value), 8, strong, 8, strong);
  };

  // 4. The content.
  if (logo) {
    // Fits the logo into 75 by 65 points with its proportions kept: 300 by 100 becomes 75 by 25,
    // and a small 50 by 50 grows to 65 by 65.
    const QSizeF fitted = QSizeF(logo->size()).scaled(QSizeF(75, 65), Qt::KeepAspectRatio);
    // The painter holds its own copies of the image and the size, so it does not depend on these
    // locals when the layout calls it.
    doc.block(fitted.height(), [image = *logo, fitted](QPainter& p, const QRectF& box) {
      const QRectF target(box.center().x() - fitted.width() / 2, box.top(), fitted.width(), fitted.height());
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(target, image);
    });
    doc.gap(5);
  }
  const QString name = invoiceText(account, "name");
  doc.text(name.isEmpty() ? QStringLiteral("POS") : name, 13, true, PdfAlign::center);
  const QString address = invoiceText(account, "address");
  if (!address.isEmpty()) doc.text(address, 8, false, PdfAlign::center);
  const QString taxNo = invoiceText(account, "taxNo");
  if (!taxNo.isEmpty())
    doc.text(tr("VAT No.", "الرقم الضريبي") + QStringLiteral(": ") + taxNo, 8, false, PdfAlign::center);
  doc.gap(7);
  doc.text(tr("COMPLETED POS INVOICE", "فاتورة نقاط البيع المكتملة"), 10, true, PdfAlign::center);
  rule();
  line(tr("Invoice", "رقم الفاتورة"), invoiceId, true);
  line(tr("Payment", "طريقة الدفع"), paymentLabel(invoiceText(order, "paymentMethod"), arabic));
  // Printed without looking at the order, so callers must pass only orders that have been paid.
  line(tr("Status", "الحالة"), tr("Paid", "مدفوع"));
  line(tr("Date", "التاريخ"), invoiceDateText(order));
  const QString table = invoiceText(order, "tableName");
  if (!table.isEmpty()) line(tr("Table", "الطاولة"), table);
  const QString customer = invoiceText(order, "customerName");
  if (!customer.isEmpty()) line(tr("Customer", "العميل"), customer);
  rule();
  const store::Record* cart = invoiceField(order, "cart");
  // Unlike the optional fields above, a missing or malformed cart ends the rendering with an
  // exception. An empty map passes and prints no item lines.
  if (!cart || !cart->is_object()) throw std::runtime_error("The order's cart is not a map");
  for (const auto& [key, item] : cart->items()) {
    (void)key;
    if (!item.is_object()) continue;
    doc.text(invoiceText(item, "name"), 9, true);
    const double quantity = n(invoiceField(item, "quantity"));
    const double price = n(invoiceField(item, "price"));
    // A quantity of 1.5 at 10 prints "1.50 x 10.00" and "15.00". The amount is worked out here,
    // whereas the totals further down are read from the order and not summed from these lines.
    line(core::leftToRight(invoiceQuantityText(quantity) + QStringLiteral(" x ") +
                           QString::number(price, 'f', 2)),
         QString::number(price * quantity, 'f', 2));
    // "itemNote" is used only when "note" is empty.
    QString note = invoiceText(item, "note");
    if (note.isEmpty()) note = invoiceText(item, "itemNote");
    if (!note.isEmpty()) doc.text(note, 7);
    doc.gap(4);
  }
  rule();
  line(tr("Taxable", "المبلغ الخاضع للضريبة"), money(invoiceField(order, "taxableTotal")));
  line(tr("VAT", "ضريبة القيمة المضافة"), money(invoiceField(order, "taxTotal")));
  const struct {
    const char* key;
    const char* english;
    const char* arabicText;
  } extras[] = {{"serviceCharge", "Service charge", "رسوم الخدمة"},
                {"writeOffAmount", "Discount", "الخصم"},
                {"roundOff", "Rounding", "التقريب"}};
  // n() turns a missing amount into 0, so absent and zero extras both leave no line. A negative
  // rounding such as -0.25 is printed with its sign.
  for (const auto& o : extras)
    if (n(invoiceField(order, o.key)) != 0)
      line(tr(o.english, o.arabicText), money(invoiceField(order, o.key)));
  rule();
  line(tr("TOTAL SAR", "الإجمالي ر.س"), money(invoiceField(order, "finalTotal")), true);
  if (hasQr) {
    doc.gap(10);
    doc.text(taxQr ? tr("ZATCA E-INVOICE", "فاتورة إلكترونية - زاتكا") : tr("INVOICE QR", "رمز QR للفاتورة"),
             9, true, PdfAlign::center);
    doc.gap(3);
    doc.text(tr("Scan to verify invoice details", "امسح الرمز للتحقق من تفاصيل الفاتورة"), 7, false,
             PdfAlign::center);
    doc.gap(7);
    // The symbol is a square of 118 points, about 41.6 mm, centred by starting 59 points left of
    // the middle. It is captured by value, like the logo.
    doc.block(118, [symbol](QPainter& p, const QRectF& box) {
      const QRectF square(box.center().x() - 59, box.top(), 118, 118);
      printing::paintQrSymbol(p, square, symbol, ui::Palette::documentInk);
    });
  }
  doc.gap(9);
  doc.text(tr("Thank you!", "شكراً لزيارتكم!"), 9, false, PdfAlign::center);
  // 6.
  return doc.toPdf(tr("Completed POS invoice", "فاتورة نقاط البيع المكتملة"));
}

QCoro::Task<QByteArray> CloudCompletedInvoiceSync::_pdf(store::Record order, store::Record account,
                                                        bool arabic) {
  // The records are moved into the worker's function, so the pool thread reads its own data and
  // shares nothing with the caller. A failure in renderPdf(), such as the missing Arabic face,
  // comes back through onWorker() and is raised at the co_await below.
  auto rendering = detail::onWorker([order = std::move(order), account = std::move(account), arabic] {
    return renderPdf(order, account, arabic);
  });
  QByteArray bytes = co_await rendering;
  co_return bytes;
}

}  // namespace cloud
