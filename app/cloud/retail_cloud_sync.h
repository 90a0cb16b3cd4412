#pragma once

namespace cloud {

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

 private:
  static void poll();
};

}  // namespace cloud
