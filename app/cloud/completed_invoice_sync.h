#pragma once
// Publishing of completed invoices: a paid cloud order's invoice goes back to
// the cloud gateway once it is saved. The rendering and the upload are not
// part of this build: publish checks what it is given, says in the log why
// it sends nothing ("[CLOUD-INVOICE] " lines) and never fails its caller.

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <functional>

namespace cloud {

// The secure-store entry of the cloud link's token.
inline constexpr const char* kCloudTokenKey = "orbay_retail_cloud_token";
// Tokens this long or shorter are no token: nothing is sent with them.
inline constexpr int kShortestTokenLength = 64;

class CloudCompletedInvoiceSync {
 public:
  CloudCompletedInvoiceSync() = delete;

  // Gives the cloud token (empty text when there is none). The checkout sets
  // it before each publish; none set reads as no token.
  using TokenSource = std::function<QCoro::Task<QString>()>;
  static void setTokenSource(TokenSource source);
  // The source in use (empty when none is set).
  static TokenSource tokenSource();

  // Publishes the paid cloud orders whose invoice has not gone back yet.
  // One run at a time (a second call meanwhile does nothing); nothing
  // without an account. Publishing is not part of this build, so with an
  // account it says so in the log. Never raises: errors are logged as
  // "Cloud invoice retry: ".
  static QCoro::Task<> retryPending();
  // How many retries got past the account check (tests).
  static int retries();

  // Publishes the invoice of a paid cloud order (a `cloudOrderId` and
  // `paymentStatus` "Paid"); other documents are passed over. A second call
  // for a cloud order while one runs for it is ignored. Never raises.
  static QCoro::Task<> publish(store::Record order, store::Record account);

  // How many publishes got as far as the token (tests).
  static int attempts();
};

}  // namespace cloud
