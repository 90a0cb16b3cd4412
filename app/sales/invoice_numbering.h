#pragma once
// Invoice numbers: "INV-" + a device prefix + "-" + a counter of at least
// three digits (INV-W12-007, INV-W12-2345). The prefix belongs to one of two
// identities kept in the secure store with the last counter issued:
//  - a registered invoice device, whose prefix ("W" and 2 to 6 digits) the
//    cloud gateway's device-sync service assigns to this installation;
//  - a local identity ("LW" and 32 upper-case hex digits) that an
//    installation outside device sync makes for itself on its first number.
// The counter is mirrored in a one-row table of the database, and the
// invoice ids already stored are scanned before each number, so a number is
// never handed out twice even when a stored counter lags behind. A database
// that carries another identity's sequence is refused.
//
// Both operations run one at a time through one process-wide chain, in the
// order they were asked for; an operation that fails does not hold up the
// ones behind it. Call them from a thread with an event loop (the UI thread).
// Every failure is a NumberingError whose message is the sentence to show.

#include <app/core/failure.h>

#include <QCoroTask>
#include <QString>

#include <string>

namespace sales {

// A refusal of the numbering; its message is the sentence to show.
class NumberingError : public core::Failure {
 public:
  explicit NumberingError(const std::string& sentence)
      : core::Failure(core::FailureKind::Refused, QString::fromStdString(sentence)) {}
};

namespace numbering {

// Secure-store entries.
inline constexpr const char* kRegisteredStateKey = "orbay_retail_invoice_number_state_v5b";
inline constexpr const char* kInstallationKey = "orbay_retail_invoice_installation_v5b";
inline constexpr const char* kLocalStateKey = "orbay_retail_local_invoice_state_v1";
// The device-sync token: written by the device-sync settings, only read here.
inline constexpr const char* kDeviceTokenKey = "orbay_retail_device_sync_pilot_v1";

// Tables of the store's file (made by a schema step).
inline constexpr const char* kRegisteredTable = "invoice_number_sequence_v5b";
inline constexpr const char* kLocalTable = "invoice_number_local_sequence_v1";

// Preferences: the cloud gateway's https base address, and the device-sync
// store identity a registration reply must carry.
inline constexpr const char* kGatewayUrlPreference = "orbay_retail_cloud_gateway_url";
inline constexpr const char* kDeviceSyncSlugPreference = "orbay_retail_device_sync_slug";
inline constexpr const char* kDefaultDeviceSyncSlug = "retail-101";

inline constexpr const char* kRegisterPath = "/internal/v1/device-sync/invoice-device/register";

// The identity forms, as regular expressions.
inline constexpr const char* kRegisteredPrefixPattern = "^W[0-9]{2,6}$";
inline constexpr const char* kLocalPrefixPattern = "^LW[0-9A-F]{32}$";
// A number of the local identity: the form an issued local number has.
inline constexpr const char* kLocalInvoiceNumberPattern = "^INV-LW[0-9A-F]{32}-[0-9]+$";

// "INV-" + prefix + "-" + counter padded with zeros to three digits.
QString invoiceNumber(const QString& prefix, qint64 counter);

// Sentences of failures that are not the rules' own.
inline constexpr const char* kNeedsSecretService =
    "Invoice numbering needs the system's secret service (secure storage), which is not available on "
    "this computer. Nothing was changed.";

}  // namespace numbering

class InvoiceNumbering {
 public:
  InvoiceNumbering() = delete;

  // The next invoice number. The reservation (reading the identity and the
  // sequence, scanning the stored ids, writing the secure store, then the
  // table in one short transaction) runs on a worker thread; the secure
  // store is never called while the transaction is open.
  static QCoro::Task<QString> reserve();

  // Registers this installation as an invoice device with the cloud gateway
  // and answers "Registered: INV-<prefix>", or "Already registered:
  // INV-<prefix>" without contacting anyone when it already is.
  static QCoro::Task<QString> registerDevice();
};

}  // namespace sales
