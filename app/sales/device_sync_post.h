#pragma once
// One POST of a JSON body to the cloud gateway's device-sync service, through
// the gateway's request layer (app/platform/gateway_request.h): a bearer
// token, JSON in UTF-8 with its byte count, no redirect followed (a redirect
// is an ordinary non-200 answer), TLS verified, and time limits per phase:
// 10 s to connect, 15 s to open the request, 20 s for the reply's headers
// and 20 s for its body, which may not pass 1 MiB.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace sales::detail {

struct GatewayAnswer {
  int status = 0;
  QByteArray body;
};

// A transport failure or a time limit passed; what() is a sentence to show.
// The technical reason has gone to the log (never the token).
class GatewayUnreachable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The gateway's base address from its preference, checked: an https address
// with a host. Throws std::invalid_argument with a sentence to show when it
// is unset or not https.
QUrl gatewayBase();

// base + path, with the base's own path kept ("https://gw/x" + "/a" is
// "https://gw/x/a").
QUrl gatewayUrl(const QUrl& base, const QString& path);

// Throws GatewayUnreachable; any HTTP status is an answer.
QCoro::Task<GatewayAnswer> postJson(QUrl url, QString token, QByteArray body);

}  // namespace sales::detail
