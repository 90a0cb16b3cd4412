#pragma once

#include <QObject>
#include <QTimer>

namespace cloud {

// The cloud store link. Only the online order receiver's schedule exists in
// this build: no cloud link can be configured yet, so each poll says so and
// fetches nothing.
class RetailCloudSync {
 public:
  // Starts the 30 s poll unless it already runs (one timer per process) and
  // polls once at once. Failures stay inside the receiver.
  static void startOrderReceiver();

  static bool receiverRunning();
  static int pollCount();

 private:
  static void poll();
};

}  // namespace cloud
