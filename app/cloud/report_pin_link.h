#pragma once
// Setting the PIN of the store's online reports. The signed-in primary user
// first proves who they are with their own account PIN, compared on this
// device against the stored form only; then only the new reports PIN goes to
// the gateway, over https with the store token in the header. Neither PIN is
// ever logged or put into a failure's text.

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

namespace cloud {

inline constexpr const char* kReportAccountPath = "/internal/v1/report-account";

struct ReportPinOutcome {
  bool linked = false;
  // A translation key, filled with `value` as @arg0 when it has one.
  QString text;
  QString value;
};

// The checks in their order, then the request. Every way it ends is an
// outcome; it never raises.
QCoro::Task<ReportPinOutcome> linkReportPin(store::Record user, QString currentPin, QString newPin,
                                            QString confirmPin);

// The reply's verdict, apart from the request: success only for status 200,
// `ok` true and `restaurant` equal to `slug`.
ReportPinOutcome reportPinReply(int status, const QByteArray& body, const QString& slug);

}  // namespace cloud
