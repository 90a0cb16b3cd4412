#pragma once
// Publishing of completed invoices: once a paid cloud order's sale is saved,
// its invoice goes back to the cloud gateway as an 80 mm PDF in English and
// in Arabic (completed_invoice_pdf.cpp), so the online shop can hand the
// customer the final invoice. Background work: every step writes one
// "[CLOUD-INVOICE] " line, nothing reaches the caller, and the sale itself
// is only read.

#include <app/printing/pdf_text_support.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace cloud {

// The secure-store entry of the cloud link's token.
inline constexpr const char* kCloudTokenKey = "orbay_retail_cloud_token";
// Tokens shorter than this are no token: nothing is sent with them.
inline constexpr int kShortestTokenLength = 32;
// Neither PDF may be larger than this before Base64.
inline constexpr qint64 kLargestInvoicePdf = 3'000'000;
// The largest logo file read or logo accepted.
inline constexpr qint64 kLargestLogo = 2'097'152;

// The faces of the invoice PDF, all built into the program: nothing is
// fetched from a web-font service. The Arabic version prints in Noto Naskh
// Arabic with the sans face behind it for Latin letters, the English version
// in the sans face with Noto Naskh Arabic behind it for Arabic names; without
// the Arabic face no Arabic version can be made.
class FontProvider {
 public:
  FontProvider() = delete;
  // The Arabic pair, or none when the face cannot be had.
  static std::optional<printing::PdfFontPair> arabic();
  // The sans pair that stands where a document would name Helvetica.
  static printing::PdfFontPair sans();
  // Tests only: the Arabic face reads as unavailable while set.
  static void setArabicUnavailableForTesting(bool unavailable);
};

class CloudCompletedInvoiceSync {
 public:
  CloudCompletedInvoiceSync() = delete;

  // Gives the cloud token (empty text when there is none). The start-up
  // installs the store link's reader; none set reads as no token.
  using TokenSource = std::function<QCoro::Task<QString>()>;
  static void setTokenSource(TokenSource source);
  // The source in use (empty when none is set).
  static TokenSource tokenSource();

  // Publishes every eligible local invoice again, newest row first, one at
  // a time; nothing without an account. One run at a time (a second call
  // meanwhile returns at once). Never raises: a failure of the run is
  // logged as "Cloud invoice retry: ".
  static QCoro::Task<> retryPending();
  // How many retries got past the account check (tests).
  static int retries();

  // Publishes the invoice when the order is eligible. A second call for a
  // cloud order while one runs for it returns silently. Never raises.
  static QCoro::Task<> publish(store::Record order, store::Record account);
  // How many publishes got as far as the token (tests).
  static int attempts();

  // ---- the rules publish reads
  // `cloudOrderId` as text when not empty, else `cloudQrOrderId` as text.
  static QString orderRef(const store::Record& order);
  // A paid cloud order with an invoice id and a cart map.
  static bool _eligible(const store::Record& order);
  // The text form of a value; "" for a missing one.
  static QString safe(const store::Record* value);

  // ---- the PDF (completed_invoice_pdf.cpp)
  // The value's text read as a number; 0 when missing or not a number.
  static double n(const store::Record* value);
  // n() with exactly two decimals.
  static QString money(const store::Record* value);
  // The payment method as the document shows it in the chosen language.
  static QString paymentLabel(const QString& method, bool arabic);
  // The invoice document in one language, rendered on a worker. Raises
  // "Arabic PDF font unavailable. …" when the Arabic version is asked for
  // and the Arabic face is not there.
  static QCoro::Task<QByteArray> _pdf(store::Record order, store::Record account, bool arabic);
  // The same, on the calling thread (the worker's body; benches).
  static QByteArray renderPdf(const store::Record& order, const store::Record& account, bool arabic);
  // The company logo (PNG or JPEG bytes) of the account's `logo` value, or
  // none. A stored path is opened only inside the managed images folder;
  // the other folders are tried by the file name alone. Never raises;
  // blocking (files).
  static std::optional<QByteArray> _companyLogo(const QString& value);

  // Tests only: the English PDF is replaced by one of this many bytes
  // (0 restores the real one), to reach the size limit.
  static void setEnglishPdfSizeForTesting(qint64 bytes);
};

}  // namespace cloud
