/*
 * Reads loosely keyed account and order records and turns them into the texts, amounts, times,
 * images and fonts that an invoice page prints. The readers built on _get and _number answer bad
 * or missing data with an empty text or 0, so callers test results instead of catching errors.
 * Moments travel as microseconds since the epoch: invoiceTime fills them, isoUtc and isoAsHeld
 * print them, and _invoiceQr joins both with the amounts. The logo and font loaders are coroutines
 * over the asset bundle; a failed logo gives none, a failed font throws.
 */
#include <app/a4/a4_frame.h>

#include <app/core/file_names.h>
#include <app/core/number_text.h>
#include <app/platform/asset_bundle.h>
#include <app/zatca/qr_generator.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace a4 {

namespace {

// Rounds down where C++ division rounds toward zero: for -1500 and 1000, q is first -1, then the
// remainder and differing signs make it -2. `b` must not be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t nowMicros() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

// A number as a whole count; NaN and out-of-range values read as 0.
std::int64_t wholeOf(const store::Record& value) {
  // Whole numbers skip the double below, which cannot hold every integer above 2^53.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const double d = value.get<double>();
  // The bound lies just under 2^63. It has to be tested before the cast, because converting a
  // double outside the 64-bit range is undefined.
  if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return 0;
  return std::int64_t(d);
}

// An ISO-8601 text as a moment, with its zone when it has one.
std::optional<InvoiceTime> parseIso(const QString& text) {
  const QString t = text.trimmed();
  QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
  if (!dt.isValid()) return std::nullopt;
  InvoiceTime out;
  out.micros = dt.toMSecsSinceEpoch() * 1000;
  // Microseconds beyond the milliseconds Qt keeps: ".123456".
  static const QRegularExpression fraction(QStringLiteral("[.,]([0-9]{4,6})"));
  // Fewer than four digits add nothing. With ".1234" the digits are padded to 123400; 123 is
  // already in the milliseconds, so 400 is added.
  if (const auto m = fraction.match(t); m.hasMatch()) {
    const QString digits = m.captured(1).leftJustified(6, QLatin1Char('0'));
    out.micros += digits.mid(3, 3).toLongLong();
  }
  // A text with an offset counts as UTC too: "2024-01-01T03:00:00+03:00" is later printed by
  // isoAsHeld as midnight with "Z", and the offset itself is not kept.
  out.utc = dt.timeSpec() != Qt::LocalTime;
  return out;
}

QString isoText(std::int64_t micros, bool utc) {
  // Flooring keeps `rest` within 0..999 even before 1970: -1 microsecond gives ms -1 and rest 999.
  // Plain division would give a negative rest and a broken text.
  const std::int64_t ms = floorDiv(micros, 1000);
  const int rest = int(micros - ms * 1000);
  QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, utc ? Qt::UTC : Qt::LocalTime);
  QString s = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (rest != 0) s += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
  if (utc) s += QLatin1Char('Z');
  return s;
}

}  // namespace

QString _get(const store::Record& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const store::Record* v = store::find(record, key);
    if (!v || v->is_null()) continue;
    const QString candidate = store::toQString(store::textOf(*v)).trimmed();
    // A blank or "null" value does not end the search, so a later key in the list can still
    // answer.
    if (!candidate.isEmpty() && candidate.toLower() != QLatin1String("null")) return candidate;
  }
  return {};
}

double _number(const store::Record& value) { return store::numberOf(value).value_or(0.0); }

double _number(const store::Record& record, const char* key) { return store::num(record, key); }

QString _fixed(double amount) { return core::fixed2(amount); }

InvoiceTime invoiceTime(const store::Record& timestamp) {
  if (timestamp.is_number()) {
    const std::int64_t t = wholeOf(timestamp);
    // The largest unit is tested first. 1700000000 falls through to seconds, 1700000000000 stops
    // at milliseconds, and 1700000000000000 is taken as it is; all three mean the same moment.
    if (t > 100'000'000'000'000LL) return {t, false};
    if (t > 100'000'000'000LL) return {t * 1000, false};
    return {t * 1'000'000, false};
  }
  if (timestamp.is_string())
    if (const auto parsed = parseIso(store::toQString(timestamp.get<std::string>()))) return *parsed;
  return {nowMicros(), false};
}

QString isoUtc(const InvoiceTime& time) { return isoText(time.micros, true); }
QString isoAsHeld(const InvoiceTime& time) { return isoText(time.micros, time.utc); }

QString _formatDate(const store::Record& timestamp) {
  std::int64_t micros = nowMicros();
  if (timestamp.is_number()) {
    const std::int64_t t = wholeOf(timestamp);
    // There is no reading as seconds here, unlike in invoiceTime: 1700000000 is taken as
    // milliseconds and prints a day in January 1970.
    micros = t > 100'000'000'000'000LL ? t : t * 1000;
  } else if (timestamp.is_string()) {
    if (const auto parsed = parseIso(store::toQString(timestamp.get<std::string>()))) micros = parsed->micros;
  }
  return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::LocalTime)
      .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

InvoiceQr _invoiceQr(const store::Record& order, const store::Record& account) {
  const QString stored = _get(order, {"zatcaQrCode", "zatcaQr", "zatcaQrPayload"});
  if (!stored.isEmpty()) return {stored, false};

  const QString seller = _get(account, {"name", "companyName", "restaurantName"});
  const QString vat = _get(account, {"taxNo", "vatNumber", "taxNumber"});
  // Without a timestamp an empty record is passed, for which invoiceTime gives the current time,
  // so the payload then differs from one call to the next.
  const InvoiceTime time = invoiceTime(order.contains("timestamp") ? order["timestamp"] : store::Record());
  const QString total = _fixed(_number(order, "finalTotal"));
  const QString tax = _fixed(_number(order, "taxTotal"));

  // [0-9], not \d: Arabic-Indic digits are no VAT number.
  static const QRegularExpression saudiVat(QStringLiteral("^3[0-9]{13}3$"));
  // The pattern wants 15 digits: a 3, thirteen more, and a 3. _get has already trimmed the number,
  // so blanks around it do no harm, but blanks or dashes inside send the order to the information
  // text.
  if (!seller.isEmpty() && saudiVat.match(vat).hasMatch()) {
    try {
      // The time goes in as UTC however the order held it. Only std::length_error leads on to the
      // information text; any other exception leaves the function.
      const QString hex =
          zatca::generateTlv({{1, seller}, {2, vat}, {3, isoUtc(time)}, {4, total}, {5, tax}});
      return {zatca::tlvToBase64(hex), false};
    } catch (const std::length_error&) {
      // A value the one-byte length cannot tell: the information text.
    }
  }

  store::Record info = store::Record::object();
  info["type"] = "INVOICE_INFORMATION_ONLY_NOT_ZATCA";
  info["invoice"] = store::toStd(_get(order, {"id", "billNo", "invoiceNo"}));
  info["date"] = store::toStd(isoAsHeld(time));
  info["total"] = store::toStd(total);
  info["tax"] = store::toStd(tax);
  info["currency"] = store::toStd(_get(account, {"currencySymbol"}));
  // The seller key is left out when there is no name, while the keys above are written even when
  // their text is empty.
  if (!seller.isEmpty()) info["seller"] = store::toStd(seller);
  return {store::toQString(info.dump()), true};
}

QString invoiceFileName(const store::Record& order, const QString& fallback) {
  const store::Record* id = store::find(order, "id");
  // Only a missing or null id gives way to billNo; a blank id is kept, unlike in _get.
  if (!id || id->is_null()) id = store::find(order, "billNo");
  const QString raw = id && !id->is_null() ? store::toQString(store::textOf(*id)).trimmed() : QString();
  const QString safe = core::fileNameSafe(raw);
  return safe.isEmpty() ? fallback : QStringLiteral("Invoice_") + safe + QStringLiteral(".pdf");
}

QString customerPhone(const store::Record& order) {
  for (const char* key : {"customerPhone", "customerMobile"}) {
    const store::Record* v = store::find(order, key);
    // A blank customerPhone ends the search with an empty text; customerMobile is then not read.
    if (v && !v->is_null()) return store::toQString(store::textOf(*v)).trimmed();
  }
  return {};
}

std::vector<store::Record> cartLines(const store::Record& order) {
  std::vector<store::Record> lines;
  const store::Record* cart = store::find(order, "cart");
  if (!cart || !cart->is_object()) return lines;
  for (const auto& [key, line] : cart->items())
    if (line.is_object()) lines.push_back(line);
  return lines;
}

bool hasArabic(const QString& text, bool extended) {
  for (const QChar c : text) {
    const ushort u = c.unicode();
    // One matching character is enough. The block also holds Arabic digits and punctuation, so a
    // text with only those counts as Arabic.
    if (u >= 0x0600 && u <= 0x06FF) return true;
    if (extended && ((u >= 0x0750 && u <= 0x077F) || (u >= 0x08A0 && u <= 0x08FF))) return true;
  }
  return false;
}

// The parameters are taken by value because the coroutine may be suspended at co_await, when a
// reference to a caller's temporary could dangle.
QCoro::Task<std::optional<QImage>> _companyLogo(store::Record account, QString logPrefix) {
  const QString path =
      _get(account, {"logo", "logoPath", "companyLogo", "companyLogoPath", "restaurantLogo"});
  if (path.isEmpty()) co_return std::nullopt;
  QString error;
  try {
    QByteArray bytes;
    if (path.startsWith(QLatin1String("assets/"))) {
      auto loading = platform::orbayProtectedAssets().load(path);
      bytes = co_await loading;
    } else {
      if (!QFileInfo(path).isFile()) co_return std::nullopt;
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
      bytes = file.readAll();
    }
    QImage image = QImage::fromData(bytes);
    // QImage reports undecodable data with a null image, so it is turned into an exception here to
    // reach the same log line as the other failures.
    if (image.isNull()) throw std::runtime_error("the picture " + path.toStdString() + " cannot be decoded");
    co_return image;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  qDebug().noquote() << logPrefix + error;
  co_return std::nullopt;
}

namespace {
QString& fontKeyOverride() {
  static QString key;
  return key;
}
}  // namespace

void setInvoiceFontKeyForTesting(const QString& key) { fontKeyOverride() = key; }

QCoro::Task<printing::PdfFontPair> invoiceFont() {
  const QString key = fontKeyOverride().isEmpty() ? QString::fromLatin1(kInvoiceFontKey) : fontKeyOverride();
  // Registered once a process: each registration would add another copy
  // of the same family to the font database.
  static QHash<QString, QString> families;
  QString family = families.value(key);
  if (family.isEmpty()) {
    auto loading = platform::orbayProtectedAssets().load(key);
    const QByteArray bytes = co_await loading;
    // Looked up again because another call may have registered the same key while this one was
    // suspended; without it the font would be added twice.
    family = families.value(key);
    if (family.isEmpty()) {
      const int id = QFontDatabase::addApplicationFontFromData(bytes);
      // A negative id means Qt refused the data. Nothing is cached on failure, so the next call
      // loads the asset again.
      const QStringList found = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
      if (found.isEmpty())
        throw std::runtime_error("The invoice font " + key.toStdString() + " is no TrueType font");
      family = found.front();
      families.insert(key, family);
    }
  }
  const printing::PdfFace face{family, QString(), false};
  co_return printing::PdfFontPair{face, {family, QString(), true}};
}

double linePrice(const store::Record& line) {
  for (const char* key : {"price", "retailPrice", "dineInPrice"}) {
    const store::Record* p = store::find(line, key);
    // A price that is there decides even when it is 0 or unreadable text; retailPrice is then not
    // tried.
    if (p && !p->is_null()) return _number(*p);
  }
  return 0;
}

QString shownPaymentMethod(const QString& stored) {
  if (stored == QLatin1String("UPI")) return QStringLiteral("Transfer");
  return stored.isEmpty() ? QStringLiteral("Cash") : stored;
}

std::vector<PaymentPart> splitParts(const store::Record& order, const QString& storedMethod) {
  const QString lower = storedMethod.toLower();
  if (lower != QLatin1String("split") && lower != QLatin1String("mixed")) return {};
  const std::pair<PaymentPart, const char*> parts[] = {
      {{QStringLiteral("Cash"), QStringLiteral("نقداً"), 0}, "cashAmount"},
      {{QStringLiteral("Card"), QStringLiteral("بطاقة"), 0}, "cardAmount"},
      {{QStringLiteral("Transfer"), QStringLiteral("تحويل"), 0}, "upiAmount"},
      {{QStringLiteral("Credit"), QStringLiteral("آجل"), 0}, "creditAmount"}};
  std::vector<PaymentPart> out;
  for (const auto& [part, key] : parts) {
    const double amount = _number(order, key);
    // Missing, zero and negative amounts drop out: cashAmount 60 and cardAmount 40 alone give two
    // parts, Cash 60 and Card 40.
    if (amount > 0) out.push_back({part.english, part.arabic, amount});
  }
  return out;
}

}  // namespace a4
