/*
 * Posts a JSON body through the gateway's request layer and restates that layer's failures as
 * standard exceptions, so callers handle std::invalid_argument for a bad base address and this
 * namespace's GatewayUnreachable for a failed call. The HTTP status is not judged here: a 404
 * comes back with its body like a 200.
 */
#include <app/sales/device_sync_post.h>

#include <app/platform/gateway_request.h>

#include <chrono>
#include <optional>

namespace sales::detail {

QUrl gatewayBase() {
  try {
    return platform::gatewayBase();
  } catch (const core::Failure& f) {
    throw std::invalid_argument(f.message().toStdString());
  }
}

QUrl gatewayUrl(const QUrl& base, const QString& path) { return platform::gatewayUrl(base, path); }

QCoro::Task<GatewayAnswer> postJson(QUrl url, QString token, QByteArray body) {
  using std::chrono::milliseconds;
  platform::GatewayLimits limits;
  limits.connect = milliseconds(10'000);
  limits.open = milliseconds(15'000);
  limits.headers = milliseconds(20'000);
  limits.gap = milliseconds(20'000);
  limits.body = milliseconds(20'000);
  limits.maxBytes = 1024 * 1024;
  platform::GatewayAnswer answer;
  try {
    auto request = platform::gatewayRequest("POST", url, token, std::optional<QByteArray>(body), limits);
    answer = co_await request;
  } catch (const platform::GatewayUnreachable& e) {
    // Registration tells what did not happen in its own words.
    if (e.why() == platform::GatewayUnreachable::Why::Untrusted)
      throw GatewayUnreachable("The cloud gateway's certificate is not trusted. Nothing was registered.");
    // The type caught is the platform's and the type thrown is this namespace's own; they share
    // only the name, so a handler must name the right one.
    throw GatewayUnreachable(e.message().toStdString());
  } catch (const core::Failure& f) {
    throw GatewayUnreachable(f.message().toStdString());
  }
  co_return GatewayAnswer{answer.status, answer.body};
}

}  // namespace sales::detail
