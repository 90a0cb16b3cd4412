/*
 * Takes one paid cloud order through its checks, fetches the token, renders the English and then
 * the Arabic PDF, wraps both in a JSON body and posts it to the gateway. The retry run reads the
 * account and the eligible orders on a worker and hands the orders to the same publish path one
 * after another. In-flight references, counters, the retry flag and the token source are
 * process-wide statics used without a lock, while worker lambdas get copies. A success is only
 * logged, so a later retry sends that order again.
 */
#include <app/cloud/completed_invoice_sync.h>

#include <app/cloud/cloud_worker.h>
#include <app/core/failure.h>
#include <app/core/json_parse.h>
#include <app/platform/gateway_request.h>
#include <app/store/account.h>
#include <app/store/database.h>

#include <QDebug>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace cloud {

namespace {

using std::chrono::milliseconds;

// Built at first use and empty until setTokenSource runs; publish tests it before calling it.
CloudCompletedInvoiceSync::TokenSource& tokenSourceSlot() {
  static CloudCompletedInvoiceSync::TokenSource source;
  return source;
}
// The references being published now. publish adds one and its scope guard takes it out, so an
// entry lasts as long as that coroutine's work.
QSet<QString>& publishing() {
  static QSet<QString> ids;
  return ids;
}
// Counted before the token is fetched, so a publish that stops for want of a token is in the
// number too.
int g_attempts = 0;
int g_retries = 0;
bool g_retrying = false;

void publishLog(const QString& line) { qInfo().noquote() << QStringLiteral("[CLOUD-INVOICE] ") + line; }

QString publishError(const std::exception& e) {
  if (const auto* f = dynamic_cast<const core::Failure*>(&e)) return f->message();
  return QString::fromUtf8(e.what());
}

// 12 s to connect, 22 s from sending to the answer; the answer's content
// is used for nothing but the log, so it need not be large.
platform::GatewayLimits invoicePublishLimits() {
  platform::GatewayLimits l;
  l.connect = milliseconds(12'000);
  l.open = milliseconds(22'000);
  l.headers = milliseconds(22'000);
  l.gap = milliseconds(22'000);
  l.body = milliseconds(22'000);
  l.maxBytes = 1024 * 1024;
  return l;
}

// The tail needs 16 to 120 letters, digits or hyphens: "cloud-pay-" with 15 characters behind it
// does not match, with 16 it does.
const QRegularExpression& orderRefPattern() {
  static const QRegularExpression re(QStringLiteral("^cloud-(cash|pay)-[a-zA-Z0-9-]{16,120}$"));
  return re;
}

// Points into `doc`, so the result is good only while that record lives unchanged. A stored JSON
// null gives a pointer to the null, not nullptr; safe() treats both as missing.
const store::Record* orderMember(const store::Record& doc, const char* key) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find(key);
  return it == doc.end() ? nullptr : &*it;
}

// The eligible orders, in table order. Those whose `cloudOrderId` begins
// with "cloud-" come by its index. An order whose reference is its
// `cloudQrOrderId` has no `cloudOrderId` to speak of (none, null or empty)
// and names that key in its text: SQLite looks for the name without
// decoding the text, and only those rows are read and decoded.
store::RecordList eligibleCloudInvoices() {
  std::vector<std::string> texts = store::Database::read([](SQLite::Database& db) {
    std::vector<std::pair<std::int64_t, std::string>> rows;
    // '.' is the character right after '-', so the half-open range holds just the texts that begin
    // with "cloud-". The two conditions exclude each other, so no row comes twice.
    for (const char* sql :
         {"SELECT rowid, data FROM orders WHERE key_cloudOrderId >= 'cloud-' AND key_cloudOrderId < 'cloud.'",
          "SELECT rowid, data FROM orders WHERE (key_cloudOrderId IS NULL OR key_cloudOrderId = '') AND "
          "instr(data, '\"cloudQrOrderId\"') > 0"}) {
      SQLite::Statement q(db, sql);
      while (q.executeStep()) rows.emplace_back(q.getColumn(0).getInt64(), q.getColumn(1).getString());
    }
    // The two queries each bring their own order. Sorting by rowid merges them, and retryPending
    // relies on it when it walks the list backwards for newest first.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (auto& row : rows) out.push_back(std::move(row.second));
    return out;
  });
  store::RecordList out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    store::Record doc;
    // One row that cannot be parsed is left out without ending the scan for the others.
    try {
      doc = core::parseJson<store::Record>(text);
    } catch (const std::exception&) {
      continue;
    }
    if (!doc.is_object()) continue;
    // The default selection: neither credit notes nor cancelled invoices.
    const store::Record* type = orderMember(doc, "documentType");
    const store::Record* deleted = orderMember(doc, "isDeleted");
    if (type && type->is_string() && type->get<std::string>() == "creditNote") continue;
    if (deleted && deleted->is_boolean() && deleted->get<bool>()) continue;
    // The SQL is only a coarse sieve: instr finds the key name anywhere in the text, even with an
    // empty value, so the full rule is applied to the decoded order.
    if (CloudCompletedInvoiceSync::_eligible(doc)) out.push_back(std::move(doc));
  }
  return out;
}

// The body, its keys in the gateway's order.
QByteArray invoicePublicationBody(const QString& ref, const QString& invoice, const QByteArray& english,
                                  const std::optional<QByteArray>& arabic) {
  nlohmann::ordered_json body;
  body["cloudOrderId"] = ref.toStdString();
  body["invoiceNumber"] = invoice.toStdString();
  body["paymentStatus"] = "Paid";
  body["invoiceFinalized"] = true;
  // Encoded once for the two keys that carry the English version. A PDF at the limit of 3,000,000
  // bytes becomes 4,000,000 characters of Base64 in each key.
  const std::string englishText = english.toBase64().toStdString();
  body["pdfBase64"] = englishText;
  body["pdfEnglishBase64"] = englishText;
  // Without an Arabic version the key is absent, not null.
  if (arabic) body["pdfArabicBase64"] = arabic->toBase64().toStdString();
  return QByteArray::fromStdString(body.dump());
}

}  // namespace

void CloudCompletedInvoiceSync::setTokenSource(TokenSource given) { tokenSourceSlot() = std::move(given); }

CloudCompletedInvoiceSync::TokenSource CloudCompletedInvoiceSync::tokenSource() { return tokenSourceSlot(); }

int CloudCompletedInvoiceSync::retries() { return g_retries; }

int CloudCompletedInvoiceSync::attempts() { return g_attempts; }

// Text comes without quotes; other values come as their JSON text, so the number 42 gives "42" and
// an object gives its whole dump.
QString CloudCompletedInvoiceSync::safe(const store::Record* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(value->dump());
}

// A `cloudOrderId` that is not empty wins even when it does not fit the pattern; the other key is
// then not looked at.
QString CloudCompletedInvoiceSync::orderRef(const store::Record& order) {
  const QString cloud = safe(orderMember(order, "cloudOrderId"));
  return cloud.isEmpty() ? safe(orderMember(order, "cloudQrOrderId")) : cloud;
}

// The status is compared without regard to case, so "PAID" passes. The document type and the
// cancelled mark are tested in eligibleCloudInvoices, not here.
bool CloudCompletedInvoiceSync::_eligible(const store::Record& order) {
  if (!orderRefPattern().match(orderRef(order)).hasMatch()) return false;
  if (safe(orderMember(order, "paymentStatus")).toLower() != QLatin1String("paid")) return false;
  if (safe(orderMember(order, "id")).isEmpty()) return false;
  const store::Record* cart = orderMember(order, "cart");
  return cart && cart->is_object();
}

QCoro::Task<> CloudCompletedInvoiceSync::retryPending() {
  // Tested and set with no suspension between, so a call that arrives during one of the awaits
  // below finds the flag up.
  if (g_retrying) co_return;
  g_retrying = true;
  auto release = qScopeGuard([] { g_retrying = false; });
  try {
    auto reading = detail::onWorker([] {
      store::StoreResult<store::RecordList> accounts = store::Account::getAllChecked();
      // Raised so that a failed read is logged as a failure and not taken for a till without an
      // account.
      if (accounts.failed) throw std::runtime_error(accounts.error.toStdString());
      std::optional<store::Record> first;
      if (!accounts.value.empty()) first = accounts.value.front();
      return std::make_pair(first, first ? eligibleCloudInvoices() : store::RecordList{});
    });
    auto [account, orders] = co_await reading;
    if (!account) co_return;
    ++g_retries;
    publishLog(QStringLiteral("retryPending: scanned %1 local invoices").arg(orders.size()));
    // Each publish is awaited before the next begins, which keeps one order's PDFs and one request
    // in hand at a time. The orders are moved out, since the list is not used again.
    for (auto it = orders.rbegin(); it != orders.rend(); ++it) {
      auto publishing = publish(std::move(*it), *account);
      co_await publishing;
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Cloud invoice retry: ") + publishError(e);
  }
}

// Both records are taken by value because the coroutine reads them after it has suspended, when
// the caller's own may be gone.
QCoro::Task<> CloudCompletedInvoiceSync::publish(store::Record order, store::Record account) {
  const QString ref = orderRef(order);
  const QString invoice = safe(orderMember(order, "id"));
  const store::Record* cart = orderMember(order, "cart");
  publishLog(QStringLiteral("publish called: cloudId=%1, invoiceId=%2, status=%3, cartIsMap=%4")
                 .arg(ref.isEmpty() ? QStringLiteral("MISSING") : ref, invoice,
                      safe(orderMember(order, "paymentStatus")),
                      cart && cart->is_object() ? QStringLiteral("true") : QStringLiteral("false")));
  if (!_eligible(order)) {
    publishLog(
        QStringLiteral("SKIPPED: order is not a finalized paid cloud order (check cloud ID, paid status, "
                       "invoice ID, cart)."));
    co_return;
  }
  // Nothing suspends between the look-up and the insert, so two calls for one reference cannot
  // both pass.
  if (publishing().contains(ref)) co_return;
  publishing().insert(ref);
  auto release = qScopeGuard([ref] { publishing().remove(ref); });
  ++g_attempts;
  try {
    QString token;
    // Without a source the token stays empty and fails the length test below, which ends the
    // publish as a skip, not an error.
    if (tokenSourceSlot()) {
      auto reading = tokenSourceSlot()();
      token = co_await reading;
    }
    if (token.size() < kShortestTokenLength) {
      publishLog(
          QStringLiteral("SKIPPED: Retail Cloud private token is unavailable or too short (secure-store "
                         "key %1).")
              .arg(QString::fromLatin1(kCloudTokenKey)));
      co_return;
    }
    publishLog(QStringLiteral("Credentials found; generating PDF for ") + ref);
    // Passed as copies, since the Arabic version needs the same order and account again.
    auto english = _pdf(order, account, false);
    const QByteArray englishPdf = co_await english;
    // Without the English PDF there is nothing to send, so this ends the publish. Exactly
    // 3,000,000 bytes still pass.
    if (englishPdf.size() > kLargestInvoicePdf)
      throw core::Failure(core::FailureKind::Refused, QStringLiteral("English invoice PDF is over 3MB"));
    std::optional<QByteArray> arabicPdf;
    QString arabicError;
    // A try of its own: a failed or oversized Arabic version must not reach the outer catch, as
    // the English one is sent alone.
    try {
      auto arabic = _pdf(order, account, true);
      QByteArray bytes = co_await arabic;
      if (bytes.size() > kLargestInvoicePdf)
        arabicError = QStringLiteral("Arabic invoice PDF is over 3MB");
      else
        arabicPdf = std::move(bytes);
    } catch (const std::exception& e) {
      arabicError = publishError(e);
    }
    if (!arabicPdf) publishLog(QStringLiteral("Arabic PDF unavailable; will retry later: ") + arabicError);
    publishLog(QStringLiteral("PDF versions English=%1, Arabic=%2 bytes; sending to gateway")
                   .arg(englishPdf.size())
                   .arg(arabicPdf ? arabicPdf->size() : 0));
    // Base64 and JSON of several megabytes are built off the calling thread. The captured byte
    // arrays share their data, so no PDF is copied.
    auto building = detail::onWorker([ref, invoice, englishPdf, arabicPdf] {
      return invoicePublicationBody(ref, invoice, englishPdf, arabicPdf);
    });
    QByteArray body = co_await building;
    const QUrl url =
        platform::gatewayUrl(platform::gatewayBase(), QStringLiteral("/internal/v1/invoices/complete"));
    auto request = platform::gatewayRequest("POST", url, token, std::move(body), invoicePublishLimits());
    const platform::GatewayAnswer answer = co_await request;
    // Other 2xx answers count as refusals too. The outcome goes to the log alone and the order is
    // not marked.
    if (answer.status == 200) {
      publishLog(QStringLiteral("SUCCESS: gateway accepted PDF for ") + ref);
    } else {
      const QString text = platform::strictText(answer);
      publishLog(QStringLiteral("HTTP %1: %2").arg(answer.status).arg(text.left(320)));
    }
  } catch (const std::exception& e) {
    publishLog(QStringLiteral("FAILED: ") + publishError(e));
  }
}

}  // namespace cloud
