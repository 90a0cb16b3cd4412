/*
 * Carries JSON calls to the device-sync service and tells its callers whose device and store they
 * concern. The caller value travels with each call and picks its limits and its refusal sentence.
 * request() writes a record as JSON and passes it to requestJson(), which filters the answer by
 * status, size, encoding and shape before handing out a record; statusMismatch() then holds such a
 * record against the expected identities. Those come from preferences with defaults, except that a
 * registration in the secure store decides this device's id first.
 */
#include <app/sales/device_sync.h>

#include <app/core/json_parse.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/platform/secure_store.h>

#include <QDebug>

#include <chrono>
#include <string>

namespace sales::device_sync {

namespace {

using std::chrono::milliseconds;

// A key that was never set and one holding only spaces both end up empty after trimming, so both
// take the fallback; " shop-1 " is returned as "shop-1".
QString preferenceOr(const char* key, const char* fallback) {
  const QString value = platform::Preferences::getString(QString::fromLatin1(key), QString()).trimmed();
  return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// The device of a stored registration, "" when there is none or it names none.
QString registeredDevice(const engine::SecureResult& stored) {
  if (!stored.found) return {};
  // Damaged text parses to a discarded value, which is not an object, so it leaves at the next
  // check as "" and the callers fall back to the preference. The numbering's readRegistered()
  // raises for the same text instead.
  const store::Record state = core::parseJsonOrDiscarded<store::Record>(stored.value.toStdString());
  if (!state.is_object()) return {};
  const store::Record* device = store::find(state, "device");
  if (!device || !device->is_string()) return {};
  return store::toQString(device->get<std::string>()).trimmed();
}

// A failed read must not look like "nothing stored": the callers would fall back to the preference
// and could name another device than the registered one.
[[noreturn]] void secureStoreFailed(const QString& error) {
  throw core::Failure(core::FailureKind::Failed, QStringLiteral("Secure storage failed: ") + error);
}

platform::GatewayLimits limitsFor(Caller caller) {
  platform::GatewayLimits l;
  l.connect = milliseconds(10'000);
  l.open = milliseconds(15'000);
  l.headers = milliseconds(20'000);
  l.gap = milliseconds(20'000);
  l.typeWithoutBody = false;
  switch (caller) {
    case Caller::Publisher:
    case Caller::Exchange:
      // A stream held to the gap between chunks, to its byte limit, and to a
      // bound on the whole answer: a gateway that sends a byte just inside
      // every gap would otherwise hold each later run behind this one for
      // hours before the byte limit came. The bound still lets a full-size
      // answer through on a slow line.
      l.body = kStreamedReplyTime;
      // Over the full 120 s the exchange's 4,194,304 bytes need about 35 KB/s, a little less than
      // the publisher's limit asks of the line.
      l.maxBytes = caller == Caller::Publisher ? kPublisherReplyLimit : kExchangeReplyLimit;
      break;
    case Caller::Pilot:
    case Caller::Registration:
      l.body = milliseconds(20'000);
      l.maxBytes = kWholeReplyLimit;
      break;
  }
  return l;
}

QString refusalText(Caller caller, int status) {
  const QString code = QString::number(status);
  switch (caller) {
    case Caller::Publisher:
      return QStringLiteral("HTTP ") + code;
    case Caller::Exchange:
      return QStringLiteral("Server HTTP ") + code;
    case Caller::Pilot:
      // The text leaves the code out, but requestJson() also puts the status into the failure,
      // where statusKeyForHttp() can be applied to it.
      return QStringLiteral("sync");
    case Caller::Registration:
      return QStringLiteral("Registration HTTP ") + code +
             QStringLiteral(". Verify token; do not reuse a device prefix.");
  }
  return code;
}

// Splits at the first "?", so that gatewayUrl() is given a path alone: "events?after=5" becomes
// the path ".../device-sync/events" with the query "after=5". A later "?" stays part of the query.
QUrl endpoint(const QString& path) {
  const qsizetype query = path.indexOf(QLatin1Char('?'));
  QUrl url = platform::gatewayUrl(platform::gatewayBase(),
                                  QString::fromLatin1(kServicePath) + (query < 0 ? path : path.left(query)));
  if (query >= 0) url.setQuery(path.mid(query + 1));
  return url;
}

// A missing field or one of another type counts as a mismatch, and the comparison is exact, case
// and spaces included.
bool isText(const store::Record& reply, const char* key, const QString& expected) {
  const store::Record* v = store::find(reply, key);
  return v && v->is_string() && store::toQString(v->get<std::string>()) == expected;
}

// Compared as a double, so 1 and 1.0 both pass while the string "1" does not.
bool speaksProtocolOne(const store::Record& reply) {
  const store::Record* v = store::find(reply, "protocol");
  return v && v->is_number() && v->get<double>() == 1.0;
}

}  // namespace

QString pilotSlug() { return preferenceOr(kSlugPreference, kDefaultSlug); }

QString peerDeviceId() { return preferenceOr(kPeerPreference, kDefaultPeer); }

QCoro::Task<QString> thisDeviceId() {
  auto reading = platform::SecureStore::read(QString::fromLatin1(numbering::kRegisteredStateKey));
  const engine::SecureResult stored = co_await reading;
  if (!stored.ok) secureStoreFailed(stored.error);
  const QString registered = registeredDevice(stored);
  co_return registered.isEmpty() ? preferenceOr(kDevicePreference, kDefaultDevice) : registered;
}

// Must choose the id by the same steps as thisDeviceId(), or the UI thread and a worker could name
// different devices.
QString thisDeviceIdOnWorker() {
  const engine::SecureResult stored =
      platform::SecureStore::readBlocking(QString::fromLatin1(numbering::kRegisteredStateKey));
  if (!stored.ok) secureStoreFailed(stored.error);
  const QString registered = registeredDevice(stored);
  return registered.isEmpty() ? preferenceOr(kDevicePreference, kDefaultDevice) : registered;
}

QCoro::Task<QString> readDeviceToken() {
  auto reading = platform::SecureStore::read(QString::fromLatin1(kTokenKey));
  const engine::SecureResult stored = co_await reading;
  if (!stored.ok) secureStoreFailed(stored.error);
  // Returned as stored, without trimming; a stored empty token and no token look the same to the
  // caller.
  co_return stored.found ? stored.value : QString();
}

QCoro::Task<store::Record> request(Caller caller, QString token, QString path,
                                   std::optional<store::Record> body) {
  std::optional<QByteArray> bytes;
  // Without a body `bytes` stays unset, which makes the call a GET; an empty object is still
  // written as "{}" and posted.
  if (body) bytes = QByteArray::fromStdString(body->dump());
  auto call = requestJson(caller, std::move(token), std::move(path), std::move(bytes));
  store::Record reply = co_await call;
  co_return reply;
}

QCoro::Task<store::Record> requestJson(Caller caller, QString token, QString path,
                                       std::optional<QByteArray> bytes) {
  const QUrl url = endpoint(path);
  platform::GatewayAnswer answer;
  try {
    auto call = platform::gatewayRequest(bytes ? "POST" : "GET", url, token, bytes, limitsFor(caller));
    answer = co_await call;
  } catch (const platform::GatewayUnreachable& e) {
    // Only an oversized body becomes a format failure. The other reasons pass on unchanged, so
    // callers can tell "no usable answer" from "no answer".
    if (e.why() != platform::GatewayUnreachable::Why::TooLarge) throw;
    throw DeviceSyncFailure(DeviceSyncFailure::Why::Format, 200, QStringLiteral("Response too large"));
  }
  if (answer.status != 200) {
    // Logs the path alone, which keeps the query and the token out of the log.
    qWarning().noquote()
        << QStringLiteral("Device sync: %1 answered HTTP %2").arg(url.path(), QString::number(answer.status));
    throw DeviceSyncFailure(DeviceSyncFailure::Why::Status, answer.status,
                            refusalText(caller, answer.status));
  }
  QString text;
  try {
    text = platform::strictUtf8(answer.body);
  } catch (const core::Failure& f) {
    // Wrapped because callers treat the types differently: registerDevice() gives its
    // invalid-reply sentence for a format failure but would show a plain core::Failure's own text.
    throw DeviceSyncFailure(DeviceSyncFailure::Why::Format, 200, f.message());
  }
  store::Record reply = core::parseJsonOrDiscarded<store::Record>(text.toStdString());
  // Valid JSON such as [] or 5 is refused too, so callers can look up fields without checking the
  // shape first.
  if (reply.is_discarded() || !reply.is_object())
    throw DeviceSyncFailure(DeviceSyncFailure::Why::Format, 200,
                            QStringLiteral("The device sync service's answer is not a JSON object."));
  co_return reply;
}

std::optional<QString> statusMismatch(StatusCheck check, const store::Record& reply,
                                      const QString& thisDevice, const QString& remembered) {
  const QString slug = pilotSlug();
  switch (check) {
    case StatusCheck::Publisher:
      if (!isText(reply, "slug", slug) || !speaksProtocolOne(reply) || !isText(reply, "device", thisDevice))
        return QStringLiteral("Wrong store or device");
      return std::nullopt;
    case StatusCheck::PilotSync: {
      const store::Record* device = store::find(reply, "device");
      // With nothing remembered, any device string passes; afterwards it must be the same one.
      // `thisDevice` plays no part here.
      if (!speaksProtocolOne(reply) || !isText(reply, "mode", QStringLiteral("pilot-only")) ||
          !isText(reply, "slug", slug) || !device || !device->is_string() ||
          (!remembered.isEmpty() && store::toQString(device->get<std::string>()) != remembered))
        return QStringLiteral("auth");
      return std::nullopt;
    }
    case StatusCheck::PilotPublish:
      // The store is checked first, so a reply wrong in both fields reads "Wrong store".
      if (!isText(reply, "slug", slug)) return QStringLiteral("Wrong store");
      if (!isText(reply, "device", thisDevice)) return QStringLiteral("Unsupported device");
      return std::nullopt;
    case StatusCheck::Exchange:
      if (!isText(reply, "slug", slug) || !isText(reply, "device", thisDevice))
        return QStringLiteral("Wrong store or device token");
      return std::nullopt;
  }
  return std::nullopt;
}

QString statusKeyForHttp(int status) {
  switch (status) {
    case 503:
      return QStringLiteral("disabled");
    case 401:
      return QStringLiteral("auth");
    case 409:
      return QStringLiteral("conflict");
    // A format failure carries status 200 and therefore lands here as well.
    default:
      return QStringLiteral("failed");
  }
}

QString statusKeyText(const QString& key) {
  static const std::pair<const char*, const char*> kTexts[] = {
      {"idle", "Ready"},
      {"connecting", "Connecting"},
      {"connected", "Connected"},
      {"failed", "Offline or request failed"},
      {"disabled", "Pilot disabled on server"},
      {"auth", "Authentication failed"},
      {"conflict", "Conflict — pending record retained"},
      {"saved", "Saved"},
      {"storage", "Storage error"},
  };
  // The texts are decoded as UTF-8 because the conflict text holds a dash outside Latin-1.
  for (const auto& [k, text] : kTexts)
    if (key == QLatin1String(k)) return QString::fromUtf8(text);
  return QStringLiteral("Ready");
}

}  // namespace sales::device_sync
