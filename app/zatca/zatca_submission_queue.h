#pragma once

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zatca {

// The process-wide queue that reports sale documents to the tax authority's
// e-invoicing gateway. E-invoicing itself (onboarding, signing, reporting) is
// not part of this build yet: the queue keeps its schedule, but a run reports
// nothing and says so, and no document is prepared for reporting outside
// the tests' phase-2 mode.
// A background service (app/platform/service.h): the start-up initializes
// and stops it.
class ZatcaSubmissionQueue {
 public:
  ZatcaSubmissionQueue() = delete;

  // Once until stopped: follows connectivity changes, runs every 120 s and
  // runs once now. Reports no failure to the caller.
  static QCoro::Task<> initialize();
  // Drops the schedule and the connectivity subscription; a run already
  // under way finishes. initialize may run again afterwards.
  static void stop();

  // Marks a new sale or credit note for reporting when phase-2 e-invoicing is
  // enabled: zatcaPhase 2, zatcaEnvironment, zatcaQueueStatus "pending",
  // zatcaQueuedAt (UTC, ISO-8601), no zatcaError; answers true. No device
  // can be onboarded in this build, so outside the tests' phase-2 mode the
  // document stays unchanged and the answer is false. The queue writes its
  // later state with store::Order::saveEInvoiceState.
  static QCoro::Task<bool> prepareInvoice(store::Record& order);

  // Tests only, and the sale engine's tests: stands in for an onboarded
  // device. With an environment name ("sandbox", "simulation",
  // "production") prepareInvoice marks every document for phase-2 reporting
  // in it, as an enabled device would; none restores this build's answer.
  static void setPhaseTwoForTesting(std::optional<QString> environment);
  // Tests only: prepareInvoice raises this error (as a failing read of the
  // credential store would); none stops it.
  static void setPrepareFailureForTesting(std::optional<QString> error);

  // One run over the pending documents; a call during a run does nothing
  // more than that run. Without `force` nothing runs while offline.
  static QCoro::Task<> processPending(bool force = false);

  static bool initialized();
  static int runCount();

 private:
  static bool online();
};

}  // namespace zatca
