#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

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

// The cloud store link. Only the online order receiver's schedule exists in
// this build: no cloud link can be configured yet, so each poll says so and
// fetches nothing. A background service (app/platform/service.h): the
// start-up starts and stops the receiver.
class RetailCloudSync {
 public:
  // Starts the 30 s poll unless it already runs (one timer per process) and
  // polls once at once. Failures stay inside the receiver.
  static void startOrderReceiver();
  // Stops the poll; startOrderReceiver may start it again.
  static void stopOrderReceiver();

  static bool receiverRunning();
  static int pollCount();

  // One poll of the cloud order inbox, giving the number of new orders. A
  // second caller while one runs gets 0 at once. With no inbox in this build
  // it fetches nothing, gives 0 and leaves the counter as it is.
  static QCoro::Task<int> pollCloudOrders();

  // The inbox rows not yet reviewed; 0 in this build, since nothing arrives.
  static PendingOrderCounter& pendingOrderCount();

  // The catalogue and report upload. "Sync already in progress" while one
  // runs; "Configure Retail Cloud first" while the store slug is not valid
  // or the token is shorter than 32 characters. With a link configured it
  // raises: the upload is not part of this build.
  static QCoro::Task<QString> syncAll();

 private:
  static void poll();
};

}  // namespace cloud
