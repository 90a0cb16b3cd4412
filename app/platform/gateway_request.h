#pragma once
// The one way this program talks to the maker's cloud gateway: an https
// request with the store's or the device's bearer token, as the gateway's
// services expect it. Both the cloud store link and the invoice numbering's
// device registration use it, so it lives below both.
//
// What every call holds to, whatever its caller:
// - https only, with the peer's certificate verified: a base address that is
//   not https is refused before any request, and there is no switch that
//   skips the check;
// - no redirect is followed (a 3xx is an ordinary answer with its status),
//   so a call that carries a token never sends it to another address;
// - time limits per phase (connecting, opening the request until the TLS
//   session stands, waiting for the headers, the gap between two chunks of
//   the body, the whole body) and a cap on the body's bytes: a peer that
//   stalls, trickles or sends without end ends the call with a failure
//   instead of holding its caller;
// - the status is read before Qt's error: any HTTP status is an answer, a
//   200 whose body broke off is not;
// - the token goes into the authorization header only: it is never logged
//   and never part of a failure's text.
//
// Each call has a client of its own, closed (dropping anything pending) when
// the call ends, either way.
//
// The calls run on one network thread of their own: the TLS handshake, the
// body's reads and its decoding never take the UI thread's time, however
// slow the peer or large the answer. The awaiting task resumes on the
// thread it awaited from, which must turn an event loop (the UI thread, a
// QThread, QCoro::waitFor).

#include <app/core/failure.h>

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QThread;

namespace platform {

// The preference holding the gateway's https base address.
inline constexpr const char* kGatewayUrlPreference = "orbay_retail_cloud_gateway_url";

struct GatewayLimits {
  std::chrono::milliseconds connect{12'000};
  std::chrono::milliseconds open{15'000};
  std::chrono::milliseconds headers{20'000};
  std::chrono::milliseconds gap{20'000};
  std::chrono::milliseconds body{60'000};
  qint64 maxBytes = 32LL * 1024 * 1024;
  // Whether a request without a body names the JSON content type all the
  // same: the store link's services expect it, the device-sync service
  // expects a bare GET.
  bool typeWithoutBody = true;
};

struct GatewayAnswer {
  int status = 0;
  QByteArray body;
  // The body as strict UTF-8 text, decoded off the caller's thread; none
  // when it holds an invalid sequence.
  std::optional<QString> text;
};

// A call that got no usable answer: no connection, a time limit passed, an
// untrusted certificate, a body over the cap. Its message is a sentence to
// show; the technical reason has gone to the log.
class GatewayUnreachable : public core::Failure {
 public:
  enum class Why { NoConnection, TooSlow, Untrusted, TooLarge };
  GatewayUnreachable(Why why, const QString& sentence)
      : core::Failure(core::FailureKind::Failed, sentence), why_(why) {}
  Why why() const { return why_; }

 private:
  Why why_;
};

// The gateway's base address from its preference, checked: an https address
// with a host and neither query nor fragment. Throws core::Failure
// (Refused) with one sentence when it is unset or not https.
QUrl gatewayBase();

// base + path, with the base's own path kept ("https://gw/x" + "/a" is
// "https://gw/x/a").
QUrl gatewayUrl(const QUrl& base, const QString& path);

// One request. `method` is "GET" or "POST"; `body` is sent as JSON in UTF-8
// with its byte count when given (a GET carries no body, and the JSON
// content type only while limits.typeWithoutBody holds). Throws GatewayUnreachable, and core::Failure
// (Refused) for an address that is not https.
QCoro::Task<GatewayAnswer> gatewayRequest(QByteArray method, QUrl url, QString token,
                                          std::optional<QByteArray> body, GatewayLimits limits);

// The body as UTF-8, refusing any invalid sequence (a replacement character
// would hide a damaged reply). Throws core::Failure (BadInput).
QString strictUtf8(const QByteArray& bytes);
// The answer's text, with strictUtf8's refusal when it is not valid UTF-8.
QString strictText(const GatewayAnswer& answer);

// Tests only: the time limits of every request are divided by `factor`
// (1 restores them), so a test of a stall ends in milliseconds.
void setGatewayTimeScaleForTesting(int factor);

// Tests and benchmarks only: with `onCaller` true, each call runs on the
// thread that makes it instead of the network thread (false restores it),
// so a benchmark can set the two side by side in one run.
void setGatewayOnCallerThreadForTesting(bool onCaller);
// The thread the calls run on (tests).
QThread* gatewayThread();

}  // namespace platform
