#pragma once
// What every A4 invoice design shares: the forgiving key lookup over the
// company and order records, number and amount texts, the invoice time and
// its texts, the QR payload, the company logo, the invoice font and the file
// name the preview prints and shares under.
//
//   const QString name = a4::_get(account, {"name", "companyName", "restaurantName"});
//   const a4::InvoiceQr qr = a4::_invoiceQr(order, account);
//   const QString file = a4::invoiceFileName(order, "a4_sales_invoice_2.pdf");

#include <app/printing/pdf_text_support.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace a4 {

// What opening an A4 design the build does not know ends with; the checkout
// reports it after the sale is saved.
inline constexpr const char* kA4NotAvailable = "A4 invoices are not available in this version yet.";

// The first key whose value, as text and trimmed, is neither empty nor
// "null" in any letter case; else the empty text. Never fails.
QString _get(const store::Record& record, std::initializer_list<const char*> keys);

// A number as it is; a numeric text (blanks allowed) parsed; anything else 0.
double _number(const store::Record& value);
// The value of `key`, read as _number (missing reads 0).
double _number(const store::Record& record, const char* key);
// Two decimals, halves away from zero, no currency ("12.50").
QString _fixed(double amount);

// An invoice moment to the microsecond, and whether it was given in UTC
// (a text with a zone) or in local time (a number, or a text without one).
struct InvoiceTime {
  std::int64_t micros = 0;  // since the epoch
  bool utc = false;
};
// The QR's reading of `timestamp`: a whole number above 1e14 is
// microseconds, above 1e11 milliseconds, else seconds; a text is ISO-8601;
// anything unreadable is now.
InvoiceTime invoiceTime(const store::Record& timestamp);
// In UTC: "2023-11-14T22:13:20.000Z", the microseconds only when not zero.
QString isoUtc(const InvoiceTime& time);
// As held: local time without a zone mark, or UTC with "Z".
QString isoAsHeld(const InvoiceTime& time);
// "dd/MM/yyyy HH:mm" in local time: a number up to 1e14 is milliseconds,
// larger microseconds; a text is ISO-8601; else now.
QString _formatDate(const store::Record& timestamp);

// The payload of the invoice's QR symbol: the stored e-invoice QR, else the
// simplified tax-invoice TLV in Base64, else the information-only JSON
// (`informationOnly` set).
struct InvoiceQr {
  QString text;
  bool informationOnly = false;
};
InvoiceQr _invoiceQr(const store::Record& order, const store::Record& account);

// "Invoice_<id>.pdf" with the order's id (else billNo) made file-name safe;
// `fallback` when that leaves nothing.
QString invoiceFileName(const store::Record& order, const QString& fallback);
// A cart line's unit price: the first of price, retailPrice and
// dineInPrice that is there and not null, read as _number; 0 when none.
double linePrice(const store::Record& line);
// The payment method as printed: "Transfer" for the stored "UPI", "Cash"
// when none is stored, else as stored.
QString shownPaymentMethod(const QString& stored);
// The parts above 0 of a "split" or "mixed" payment (any letter case): cash,
// card, transfer and credit in that order; none for any other method.
struct PaymentPart {
  QString english, arabic;
  double amount = 0;
};
std::vector<PaymentPart> splitParts(const store::Record& order, const QString& storedMethod);
// customerPhone, else customerMobile (the first that is not null), trimmed.
QString customerPhone(const store::Record& order);
// The maps among the cart's values, in its order; none when the cart is no map.
std::vector<store::Record> cartLines(const store::Record& order);
// True when the text holds a letter of U+0600..U+06FF; `extended` adds
// U+0750..U+077F and U+08A0..U+08FF.
bool hasArabic(const QString& text, bool extended = false);

// The company logo of the account's logo keys: an "assets/" key through the
// asset bundle, else a file that exists; none when there is no path or no
// such file. Any failure is logged as `logPrefix` and the error, and gives
// none.
QCoro::Task<std::optional<QImage>> _companyLogo(store::Record account, QString logPrefix);

// The invoice font from its asset, as the regular and the bold face (one
// file serves both). Fails when the asset is missing or no font.
inline constexpr const char* kInvoiceFontKey = "assets/fonts/NotoSansArabic.ttf";
QCoro::Task<printing::PdfFontPair> invoiceFont();
// Tests only: the asset key the invoice font is read from (empty: the usual).
void setInvoiceFontKeyForTesting(const QString& key);

}  // namespace a4
