#include <app/sales/device_sync_post.h>

#include <app/platform/preferences.h>
#include <app/sales/invoice_numbering.h>

#include <QDeadlineTimer>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <chrono>
#include <memory>

namespace sales::detail {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kConnect{10'000};
constexpr milliseconds kOpen{15'000};
constexpr milliseconds kHeaders{20'000};
constexpr milliseconds kBody{20'000};

// Holds each stage of one reply to its time limit and aborts the reply when
// a limit passes. The stages follow the reply's own signals: opening (until
// the TLS session stands; connecting itself may take 10 s of the 15),
// waiting for the headers, reading the body.
class StageClock {
 public:
  explicit StageClock(QNetworkReply* reply) : reply_(reply), open_(kOpen) {
    timer_.setSingleShot(true);
    // The timer is the context of every connection: none outlives the clock.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      expired_ = true;
      reply_->abort();
    });
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &timer_,
                     [this] { arm(std::min(kConnect, remaining(open_))); });
    QObject::connect(reply, &QNetworkReply::encrypted, &timer_, [this] { arm(kHeaders); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer_, [this] { arm(kBody); });
    arm(kOpen);
  }
  bool expired() const { return expired_; }

 private:
  static milliseconds remaining(const QDeadlineTimer& t) {
    return milliseconds(std::max<qint64>(0, t.remainingTime()));
  }
  void arm(milliseconds limit) { timer_.start(limit); }

  QNetworkReply* reply_;
  QDeadlineTimer open_;
  QTimer timer_;
  bool expired_ = false;
};

}  // namespace

QUrl gatewayBase() {
  const QString text =
      platform::Preferences::getString(QString::fromLatin1(numbering::kGatewayUrlPreference), QString())
          .trimmed();
  if (text.isEmpty())
    throw std::invalid_argument(
        "The cloud gateway address is not set. Enter its https address in the settings "
        "(orbay_retail_cloud_gateway_url).");
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasQuery() ||
      url.hasFragment())
    throw std::invalid_argument(
        "The cloud gateway address must be an https address (orbay_retail_cloud_gateway_url).");
  return url;
}

QUrl gatewayUrl(const QUrl& base, const QString& path) {
  QUrl url = base;
  QString basePath = base.path();
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  url.setPath(basePath + path);
  return url;
}

QCoro::Task<GatewayAnswer> postJson(QUrl url, QString token, QByteArray body) {
  // A client of its own: its connections close with it, at the end of this
  // call whatever the outcome.
  QNetworkAccessManager client;
  client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("authorization", "Bearer " + token.toUtf8());
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
  request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());

  std::unique_ptr<QNetworkReply> reply(client.post(request, body));
  StageClock clock(reply.get());
  QNetworkReply* pending = reply.get();
  co_await pending;

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  // An HTTP status other than 200 is an answer even when Qt calls it an
  // error; a 200 whose body broke off is not.
  const bool answered = status.isValid() && (status.toInt() != 200 || error == QNetworkReply::NoError);
  if (!answered || clock.expired()) {
    // Qt's text names the address and the reason, never the request's headers.
    qWarning().noquote() << QStringLiteral("Invoice numbering: gateway request to %1 failed: %2")
                                .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
                                     clock.expired() ? QStringLiteral("time limit passed")
                                                     : reply->errorString());
    if (clock.expired())
      throw GatewayUnreachable("The cloud gateway did not answer in time. Try again later.");
    if (error == QNetworkReply::SslHandshakeFailedError)
      throw GatewayUnreachable("The cloud gateway's certificate is not trusted. Nothing was registered.");
    throw GatewayUnreachable("The cloud gateway could not be reached. Check the connection and try again.");
  }
  GatewayAnswer answer;
  answer.status = status.toInt();
  answer.body = reply->readAll();
  reply->abort();
  co_return answer;
}

}  // namespace sales::detail
