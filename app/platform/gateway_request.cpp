#include <app/platform/gateway_request.h>

#include <app/platform/preferences.h>

#include <QDeadlineTimer>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTimer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <atomic>
#include <memory>

namespace platform {

namespace {

using std::chrono::milliseconds;

std::atomic<int> g_timeScale{1};

milliseconds scaled(milliseconds limit) { return limit / std::max(1, g_timeScale.load()); }

const char kUnreachable[] = "The cloud gateway could not be reached. Check the connection and try again.";
const char kTooSlow[] = "The cloud gateway did not answer in time. Try again later.";
const char kUntrusted[] = "The cloud gateway's certificate is not trusted. Nothing was sent.";
const char kTooLarge[] = "The cloud gateway's answer is too large.";

// Holds each phase of one reply to its limit and aborts the reply when one
// passes, or when the body grows past the cap. The phases follow the reply's
// own signals: opening until the TLS session stands (connecting itself may
// take its own limit of that), the headers, then each chunk of the body
// within the gap limit and the whole body within its own.
class PhaseClock {
 public:
  PhaseClock(QNetworkReply* reply, const GatewayLimits& limits)
      : reply_(reply), limits_(limits), open_(scaled(limits.open)) {
    phase_.setSingleShot(true);
    whole_.setSingleShot(true);
    // The timers are the context of every connection: none outlives the clock.
    QObject::connect(&phase_, &QTimer::timeout, &phase_, [this] { stop(Outcome::TooSlow); });
    QObject::connect(&whole_, &QTimer::timeout, &whole_, [this] { stop(Outcome::TooSlow); });
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &phase_,
                     [this] { phase_.start(std::min(scaled(limits_.connect), remaining(open_))); });
    QObject::connect(reply, &QNetworkReply::encrypted, &phase_,
                     [this] { phase_.start(scaled(limits_.headers)); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &phase_, [this] {
      if (bodyStarted_) return;
      bodyStarted_ = true;
      phase_.start(scaled(limits_.gap));
      whole_.start(scaled(limits_.body));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &phase_, [this] { take(); });
    phase_.start(scaled(limits.open));
  }

  enum class Outcome { Running, TooSlow, TooLarge };
  Outcome outcome() const { return outcome_; }
  // What arrived, with whatever is left in the reply's buffer.
  QByteArray body() {
    if (outcome_ == Outcome::Running) take();
    return body_;
  }

 private:
  static milliseconds remaining(const QDeadlineTimer& t) {
    return milliseconds(std::max<qint64>(0, t.remainingTime()));
  }
  void take() {
    if (outcome_ != Outcome::Running) return;
    body_ += reply_->readAll();
    if (body_.size() > limits_.maxBytes) {
      body_.clear();
      stop(Outcome::TooLarge);
      return;
    }
    if (bodyStarted_) phase_.start(scaled(limits_.gap));
  }
  void stop(Outcome why) {
    if (outcome_ != Outcome::Running) return;
    outcome_ = why;
    phase_.stop();
    whole_.stop();
    reply_->abort();
  }

  QNetworkReply* reply_;
  GatewayLimits limits_;
  QDeadlineTimer open_;
  QTimer phase_;
  QTimer whole_;
  QByteArray body_;
  bool bodyStarted_ = false;
  Outcome outcome_ = Outcome::Running;
};

bool isHttps(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

}  // namespace

QUrl gatewayBase() {
  const QString text =
      Preferences::getString(QString::fromLatin1(kGatewayUrlPreference), QString()).trimmed();
  if (text.isEmpty())
    throw core::Failure(core::FailureKind::Refused,
                        QStringLiteral("The cloud gateway address is not set. Enter its https address in the "
                                       "settings (orbay_retail_cloud_gateway_url)."));
  const QUrl url(text, QUrl::StrictMode);
  if (!isHttps(url) || url.hasQuery() || url.hasFragment())
    throw core::Failure(
        core::FailureKind::Refused,
        QStringLiteral(
            "The cloud gateway address must be an https address (orbay_retail_cloud_gateway_url)."));
  return url;
}

QUrl gatewayUrl(const QUrl& base, const QString& path) {
  QUrl url = base;
  QString basePath = base.path();
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  url.setPath(basePath + path);
  return url;
}

QString strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    throw core::Failure(core::FailureKind::BadInput,
                        QStringLiteral("The cloud gateway's answer is not valid UTF-8 text."));
  return text;
}

void setGatewayTimeScaleForTesting(int factor) { g_timeScale = std::max(1, factor); }

QCoro::Task<GatewayAnswer> gatewayRequest(QByteArray method, QUrl url, QString token,
                                          std::optional<QByteArray> body, GatewayLimits limits) {
  if (!isHttps(url))
    throw core::Failure(core::FailureKind::Refused,
                        QStringLiteral("The cloud gateway address must be an https address "
                                       "(orbay_retail_cloud_gateway_url)."));
  QNetworkAccessManager client;
  client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  request.setRawHeader("authorization", "Bearer " + token.toUtf8());
  if (body || limits.typeWithoutBody)
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=utf-8"));
  if (body) request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());

  std::unique_ptr<QNetworkReply> reply(body ? client.sendCustomRequest(request, method, *body)
                                            : client.sendCustomRequest(request, method));
  PhaseClock clock(reply.get(), limits);
  QNetworkReply* pending = reply.get();
  co_await pending;

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  const bool answered = status.isValid() && (status.toInt() != 200 || error == QNetworkReply::NoError);
  if (!answered || clock.outcome() != PhaseClock::Outcome::Running) {
    const char* sentence = kUnreachable;
    GatewayUnreachable::Why why = GatewayUnreachable::Why::NoConnection;
    QString reason = reply->errorString();
    if (clock.outcome() == PhaseClock::Outcome::TooSlow) {
      sentence = kTooSlow;
      why = GatewayUnreachable::Why::TooSlow;
      reason = QStringLiteral("time limit passed");
    } else if (clock.outcome() == PhaseClock::Outcome::TooLarge) {
      sentence = kTooLarge;
      why = GatewayUnreachable::Why::TooLarge;
      reason = QStringLiteral("answer over %1 bytes").arg(limits.maxBytes);
    } else if (error == QNetworkReply::SslHandshakeFailedError) {
      sentence = kUntrusted;
      why = GatewayUnreachable::Why::Untrusted;
    }
    // Qt's text names the address and the reason, never the request's headers.
    qWarning().noquote() << QStringLiteral("Cloud gateway: %1 %2 failed: %3")
                                .arg(QString::fromLatin1(method),
                                     url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), reason);
    throw GatewayUnreachable(why, QString::fromLatin1(sentence));
  }
  GatewayAnswer answer;
  answer.status = status.toInt();
  answer.body = clock.body();
  reply->abort();
  co_return answer;
}

}  // namespace platform
