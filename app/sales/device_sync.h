#pragma once
// What every caller of the cloud gateway's device-sync service shares: the
// device token, the identities of the pilot store and its two devices, the
// request form with each caller's body limit and refusal text, the checks
// of the service's status reply, and the pilot screen's status keys.
//
// The callers are the automatic catalogue publisher, the invoice exchange,
// the device sync pilot screen and the invoice-device registration. Each
// call goes through the gateway's request layer (app/platform/
// gateway_request.h): https with the certificate verified, no redirect
// followed, the token in the authorization header only.

#include <app/core/failure.h>
#include <app/sales/invoice_numbering.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace sales::device_sync {

// The device token lives in the secure store under this key (the pilot
// screen's own state is a preference of the same name; the two are unrelated).
inline constexpr const char* kTokenKey = numbering::kDeviceTokenKey;

// The pilot identities: preferences, so a store other than the pilot one
// can be set up without a new build; the defaults are the pilot's.
inline constexpr const char* kSlugPreference = numbering::kDeviceSyncSlugPreference;
inline constexpr const char* kDefaultSlug = numbering::kDefaultDeviceSyncSlug;
inline constexpr const char* kDevicePreference = "orbay_retail_device_sync_device";
inline constexpr const char* kDefaultDevice = "retail-windows-101";
inline constexpr const char* kPeerPreference = "orbay_retail_device_sync_peer";
inline constexpr const char* kDefaultPeer = "retail-android-101";

// Every endpoint's path is appended to the gateway's base address after this.
inline constexpr const char* kServicePath = "/internal/v1/device-sync/";

// The largest reply each caller reads before it gives up with
// "Response too large".
inline constexpr qint64 kPublisherReplyLimit = 5'242'880;
inline constexpr qint64 kExchangeReplyLimit = 4'194'304;
// The longest the publisher and the exchange read one reply's body, however
// steadily it comes: 5 MiB in this time is about 44 KB/s.
inline constexpr std::chrono::milliseconds kStreamedReplyTime{120'000};
// The pilot screen and the registration read their reply whole; no valid
// reply comes near this, and an endless one would exhaust memory.
inline constexpr qint64 kWholeReplyLimit = 16LL * 1024 * 1024;

enum class Caller { Publisher, Exchange, Pilot, Registration };

// A reply the caller cannot use: a status other than 200 (status() holds
// it), or a body that is too large, not UTF-8 or not a JSON object
// (status() 200). The message is the caller's own text for it.
class DeviceSyncFailure : public core::Failure {
 public:
  enum class Why { Status, Format };
  DeviceSyncFailure(Why why, int status, const QString& message)
      : core::Failure(why == Why::Status ? core::FailureKind::Refused : core::FailureKind::BadInput, message),
        why_(why),
        status_(status) {}
  Why why() const { return why_; }
  int status() const { return status_; }

 private:
  Why why_;
  int status_;
};

// The trimmed preference, or its default when blank.
QString pilotSlug();
QString peerDeviceId();
// This device's id: the device of the numbering's registration once there
// is one, so the exchange and the invoice numbers cannot name two devices;
// the preference (or its default) until then. The first form reads the
// secure store asynchronously (UI thread), the second blocking (a worker).
// A secure store that fails raises core::Failure.
QCoro::Task<QString> thisDeviceId();
QString thisDeviceIdOnWorker();

// The stored device token, "" when none. A secure store that fails raises
// core::Failure (Failed) with the store's reason, never the token.
QCoro::Task<QString> readDeviceToken();

// One call: base address + kServicePath + `path` (a query after "?" is kept),
// GET without a body, POST with one. The reply of status 200 as a map.
// Raises DeviceSyncFailure for a status other than 200 (the caller's text:
// "HTTP <code>", "Server HTTP <code>", "sync", or the registration's
// sentence) and for a body over the caller's limit ("Response too large"),
// not UTF-8 or not a JSON object; platform::GatewayUnreachable when no
// answer came; core::Failure (Refused) while the base address is unset or
// not https.
QCoro::Task<store::Record> request(Caller caller, QString token, QString path,
                                   std::optional<store::Record> body = std::nullopt);
// The same with the body already written as JSON text (a large one is
// written off the UI thread).
QCoro::Task<store::Record> requestJson(Caller caller, QString token, QString path,
                                       std::optional<QByteArray> json);

// Checks of the status reply, each caller's in its order: the first that
// fails decides.
enum class StatusCheck { Publisher, PilotSync, PilotPublish, Exchange };
// The failure's text ("Wrong store or device", "Wrong store", "Unsupported
// device", "Wrong store or device token", or the status key "auth" for the
// pilot's test-record sync); none when the reply passes. `remembered` is
// the device the pilot screen remembered, "" when none.
std::optional<QString> statusMismatch(StatusCheck check, const store::Record& reply,
                                      const QString& thisDevice, const QString& remembered = QString());

// The pilot screen's status key for a refusal's HTTP status: "disabled"
// (503), "auth" (401), "conflict" (409), else "failed".
QString statusKeyForHttp(int status);
// The English text of a status key; a key outside the table reads "Ready".
QString statusKeyText(const QString& key);

}  // namespace sales::device_sync
