#pragma once
// One HTTPS exchange with the tax authority's e-invoicing gateway: a POST
// with a JSON body, its answer's status and body. Every call of onboarding
// and of invoice reporting goes through here, so they share the rules: https
// only, certificate checks on, no redirect followed, the whole exchange held
// to one time limit, and a failure without an answer phrased in the words
// the submission queue's retry rule reads ("failed host lookup", "timed
// out", "connection"); a refused TLS session is worded as permanent.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace zatca {

// The time limit of one exchange, from sending to the last byte.
inline constexpr std::chrono::milliseconds kGatewayExchangeLimit{30'000};

struct GatewayAnswer {
  int status = 0;
  QByteArray body;
};

using GatewayHeaders = QList<QPair<QByteArray, QByteArray>>;

class GatewayClient {
 public:
  GatewayClient() = delete;

  // Sends the headers in their order. An answer with any HTTP status comes
  // back (a 3xx, 4xx and 5xx included); no answer throws ZatcaFailure of
  // kind transport. A URL that is not https throws kind state before
  // anything is sent.
  static QCoro::Task<GatewayAnswer> post(QUrl url, GatewayHeaders headers, QByteArray body);

  // Tests only: another limit in place of kGatewayExchangeLimit; none
  // restores it.
  static void setExchangeLimitForTesting(std::optional<std::chrono::milliseconds> limit);
  static std::chrono::milliseconds exchangeLimit();
};

// The joined URL of a base address and a path, with exactly one "/" between.
QUrl gatewayUrl(const QString& baseUrl, const QString& path);

}  // namespace zatca
