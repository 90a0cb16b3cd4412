#include <app/zatca/gateway_client.h>
#include <app/zatca/zatca_failure.h>

#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoroTimer>

#include <QCoroNetworkReply>

#include <memory>

namespace zatca {

namespace {

std::optional<std::chrono::milliseconds> limitForTesting;

bool isLoopback(const QUrl& url) {
  if (url.host() == QLatin1String("localhost")) return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

// What a reply without an HTTP status failed of, in fixed words: the queue
// decides from them whether to try again.
QString failureText(QNetworkReply::NetworkError error, bool timedOut, const QString& host) {
  if (timedOut)
    return QStringLiteral("The ZATCA gateway request timed out: no answer within %1 s.")
        .arg(GatewayClient::exchangeLimit().count() / 1000.0);
  switch (error) {
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("The ZATCA gateway could not be reached: failed host lookup for %1.").arg(host);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
      return QStringLiteral("The ZATCA gateway request timed out.");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
      return QStringLiteral("The ZATCA gateway could not be reached: connection refused by %1.").arg(host);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
      return QStringLiteral("The ZATCA gateway closed the connection before it answered.");
    case QNetworkReply::OperationCanceledError:
      // Not our time limit: the application is closing. Worded as a lost
      // connection, so the document waits for the next run.
      return QStringLiteral(
          "The ZATCA gateway request stopped: the connection was closed as the application "
          "quit.");
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
      return QStringLiteral(
          "The ZATCA gateway's TLS certificate was not accepted; nothing was sent. Check the gateway host "
          "setting.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
      return QStringLiteral("The ZATCA gateway could not be reached: the network connection failed.");
    default:
      break;
  }
  return QStringLiteral("The ZATCA gateway request failed (client error %1).").arg(int(error));
}

}  // namespace

void GatewayClient::setExchangeLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
  limitForTesting = limit;
}

std::chrono::milliseconds GatewayClient::exchangeLimit() {
  return limitForTesting.value_or(kGatewayExchangeLimit);
}

QUrl gatewayUrl(const QString& baseUrl, const QString& path) {
  QString base = baseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QString tail = path;
  while (tail.startsWith(QLatin1Char('/'))) tail.remove(0, 1);
  return QUrl(base + QLatin1Char('/') + tail, QUrl::StrictMode);
}

QCoro::Task<GatewayAnswer> GatewayClient::post(QUrl url, GatewayHeaders headers, QByteArray body) {
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
    throw ZatcaFailure(FailureKind::state,
                       QStringLiteral("The ZATCA gateway address must be an https address."));

  // A client of its own: its connections close at the end of this call.
  QNetworkAccessManager client;
  client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  if (isLoopback(url)) client.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);

  std::unique_ptr<QNetworkReply> reply(client.post(request, body));
  bool timedOut = false;
  // Qt's own transfer time-out measures only silence; this one the whole
  // exchange.
  QTimer limit;
  limit.setSingleShot(true);
  QNetworkReply* pending = reply.get();
  QObject::connect(&limit, &QTimer::timeout, &limit, [&timedOut, pending] {
    timedOut = true;
    pending->abort();
  });
  limit.start(exchangeLimit());
  co_await pending;
  limit.stop();
  // The reply may have resumed this call from inside its own signal (an
  // abort emits it at once); the client, the reply and the timer die with
  // this frame, so go on from the event loop, once that signal is done.
  auto settle = QCoro::sleepFor(std::chrono::milliseconds(0));
  co_await settle;

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!timedOut && status.isValid()) {
    GatewayAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    co_return answer;
  }
  const QString text = failureText(reply->error(), timedOut, url.host());
  // The address and the reason only: headers and bodies carry credentials.
  qWarning().noquote() << QStringLiteral("ZATCA gateway: POST %1 failed: %2")
                              .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), text);
  throw ZatcaFailure(FailureKind::transport, text);
}

}  // namespace zatca
