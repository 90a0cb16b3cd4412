/*
 * Looks a tax number up at a web service and turns whatever comes back into one result struct.
 * fetchGSTDetails checks the configured address, posts the number as a form and waits without
 * blocking; once an HTTP status has arrived it hands status and body to readAnswer, which needs no
 * network and can be called alone. The only state kept here is the time limit, read when a request
 * is made. A caller tests for status 1 first, because the name and address fields are filled only
 * then.
 */
#include <app/purchasing/gst_service.h>

#include <app/core/json_parse.h>
#include <app/platform/preferences.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <memory>

namespace purchasing {

namespace {

int gstTransferTimeoutMs = 30000;

// Missing and null both give an empty text. A value that is no string comes back in its JSON form,
// so the number 27 reads "27".
QString answerText(const nlohmann::ordered_json& answer, const char* key) {
  const auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

}  // namespace

void GstService::setTransferTimeoutForTesting(int ms) { gstTransferTimeoutMs = ms; }

GstDetails GstService::readAnswer(int httpStatus, const QByteArray& body) {
  GstDetails d;
  if (httpStatus < 200 || httpStatus > 299) {
    d.status = -1;
    d.message = QStringLiteral("HTTP Error: ") + QString::number(httpStatus);
    return d;
  }
  nlohmann::ordered_json answer;
  try {
    answer = core::parseJson<nlohmann::ordered_json>(body.toStdString());
  } catch (const std::exception& e) {
    d.status = -1;
    d.message = QString::fromUtf8(e.what());
    return d;
  }
  if (!answer.is_object()) {
    d.status = -1;
    d.message = QStringLiteral("The answer is not a JSON object.");
    return d;
  }
  const auto status = answer.find("status");
  if (status == answer.end() || status->is_null()) {
    d.status = -1;
    d.message = QStringLiteral("Status field not found in the API response.");
    return d;
  }
  // Written as text and read as a whole number: 1.0 is not 1.
  const QString statusText = status->is_string() ? QString::fromStdString(status->get<std::string>())
                                                 : QString::fromStdString(status->dump());
  bool whole = false;
  // The text "1" and the number 1 both give 1; true or "ok" leaves whole false and becomes -1.
  const int n = statusText.toInt(&whole);
  d.status = whole ? n : -1;
  if (d.status != 1) {
    d.message = answerText(answer, "message");
    // The find must come first: operator[] on a missing key would add that key to the object.
    if (answer.find("message") == answer.end() || answer["message"].is_null())
      d.message = QStringLiteral("Unknown API error occurred.");
    return d;
  }
  d.legalName = answerText(answer, "legal_name");
  d.tradeName = answerText(answer, "trade_name");
  d.state = answerText(answer, "state");
  d.address = answerText(answer, "address");
  return d;
}

QCoro::Task<GstDetails> GstService::fetchGSTDetails(QString gstin) {
  const QString number = gstin.trimmed().toUpper();
  QUrl base(platform::Preferences::getString(QString::fromLatin1(kGstinLookupUrlKey), QString()).trimmed());
  if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()) {
    GstDetails d;
    d.status = -1;
    d.message = QString::fromLatin1(kNotConfigured);
    co_return d;
  }
  // Trailing slashes go because the path constant begins with its own.
  QString root = base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  QNetworkRequest request(QUrl(root + QString::fromLatin1(kGstinLookupPath)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  request.setRawHeader("User-Agent",
                       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/120.0.0.0 Safari/537.36");
  request.setRawHeader(
      "Referer", (root + QStringLiteral("/business-tools-templates/gstin-verification-search/")).toUtf8());
  request.setTransferTimeout(gstTransferTimeoutMs);
  // A redirect is not followed, so the number is posted to the configured host only; a 302 ends as
  // "HTTP Error: 302".
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("gstin"), number);
  QNetworkAccessManager network;
  // Declared after network, so the reply is released while its manager still exists.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
      network.post(request, form.toString(QUrl::FullyEncoded).toUtf8()),
      [](QNetworkReply* r) { r->deleteLater(); });
  QNetworkReply* raw = reply.get();
  // Qt's transfer time-out counts silence only; this one counts from the start.
  QTimer whole;
  whole.setSingleShot(true);
  // abort makes the reply finish, which ends the wait below. Without it a server sending a few
  // bytes at a time could hold the caller past the limit.
  QObject::connect(&whole, &QTimer::timeout, raw, &QNetworkReply::abort);
  whole.start(gstTransferTimeoutMs);
  auto done = qCoro(raw).waitForFinished();
  co_await done;
  whole.stop();
  const QVariant code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status code means that no HTTP response began, as with an unknown host or an early abort. A
  // 404 does have one and is reported by readAnswer.
  if (!code.isValid()) {
    GstDetails d;
    d.status = -1;
    d.message = raw->errorString();
    co_return d;
  }
  co_return readAnswer(code.toInt(), raw->readAll());
}

}  // namespace purchasing
