#pragma once
// The cloud store link: the store's slug and private token (cloud_token.h),
// the two request forms through which it reaches the cloud gateway, and the
// online order receiver with its inbox. A background service
// (app/platform/service.h): the start-up starts and stops the receiver.

#include <app/cloud/cloud_inbox.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace cloud {

// Tells the listeners of the cloud inbox counter of each change.
class PendingOrderCounter : public QObject {
  Q_OBJECT
 public:
  int value() const { return value_; }
  void set(int value);

 Q_SIGNALS:
  void changed(int value);

 private:
  int value_ = 0;
};

class RetailCloudSync {
 public:
  RetailCloudSync() = delete;

  // ---- the store link
  // Stores the slug (lower-cased, trimmed) and then the token (trimmed) and
  // starts one receiving run without waiting for it. Raises core::Failure
  // (BadInput) "Enter a valid Retail store slug and private token." for a
  // slug off the pattern or a token of fewer than 32 or more than 256
  // characters, and "Use a separate Retail slug, such as <pilot slug>." for
  // a valid slug without "retail-"; nothing is stored then. A secure store
  // that cannot take the token raises core::Failure (Failed).
  static QCoro::Task<> configure(QString slug, QString token);
  // The stored slug preference as stored ("" when none).
  static QString slug();

  // ---- the request forms (each raises its failure; none retries)
  // A JSON object exchanged with the orders service: the reply of status
  // 200 as a map. Fails with "Retail order sync HTTP <status>: <first 200
  // characters of the body>" for any other status, and "Invalid cloud
  // response" for a reply that is not a JSON object.
  static QCoro::Task<store::Record> requestOrders(QByteArray method, QString path, QString token,
                                                  std::optional<store::Record> body);
  // An upload: the reply body of status 200 as text. Fails with "<path>
  // HTTP <status>: <first 180 characters of the body>" otherwise.
  static QCoro::Task<QString> post(QString path, QString token, store::Record body);
  // The same for a body already written as JSON text (a large one is
  // written off the UI thread).
  static QCoro::Task<QString> postBytes(QString path, QString token, QByteArray bytes);

  // ---- the order receiver
  // Starts the 30 s poll unless it already runs (one timer per process) and
  // polls once at once. Failures stay inside the receiver.
  static void startOrderReceiver();
  // Stops the poll; startOrderReceiver may start it again.
  static void stopOrderReceiver();
  static bool receiverRunning();
  static int pollCount();
  // Whether a receiving run is under way (a caller about to end waits for it).
  static bool pollRunning();

  // One receiving run: fetches the store's orders, stores the cash and the
  // verified paid ones in the inbox once each and acknowledges each, then
  // settles the paid ones. Gives the number of orders newly stored. A second
  // caller while one runs gets 0 at once. Never raises: a failure becomes
  // lastOrderError().
  static QCoro::Task<int> pollCloudOrders();
  // The outcome of the last run: "" after a clean one, else the
  // not-configured sentence, the settlement's notice or the failure's text.
  static QString lastOrderError();
  // How a settlement notice begins: a paid order that could not be settled
  // yet, beside which the orders still stand.
  static inline const QString kSettlementNotice = QStringLiteral("Auto-paid invoice needs attention: ");

  // The store's inbox rows still "new", refreshed by every completed run
  // and by markReviewed.
  static PendingOrderCounter& pendingOrderCount();
  // The count itself, read now (0 while the stored slug is not valid).
  static QCoro::Task<int> countPending();
  // The store's inbox entries, newest first, whatever their review status;
  // none while the stored slug is not a store slug of this edition. Raises
  // when a stored payload is not a JSON object.
  static QCoro::Task<std::vector<CloudInboxEntry>> getCloudInbox();
  // Marks the store's entry reviewed (no entry: nothing changes) and then
  // refreshes the pending count.
  static QCoro::Task<> markReviewed(QString orderId);

  // Publishes the shop: the catalogue with the next batch of pictures
  // (the batch's cursor moves on by four after its upload), then the sales
  // report snapshot. Both are built on the thread pool. "Sync already in
  // progress" while one runs; "Configure Retail Cloud first" while the store
  // link is not configured. A failed catalogue upload raises (the cursor
  // stays); a failed report upload is told in the returned text.
  static QCoro::Task<QString> syncAll();

  // Tests only: forget the last run's outcome.
  static void resetForTesting();

 private:
  static void poll();
};

}  // namespace cloud
