#pragma once

#include <app/store/record.h>

#include <QCoroTask>
#include <QObject>
#include <QTimer>

namespace zatca {

// The process-wide queue that reports sale documents to the tax authority's
// e-invoicing gateway. E-invoicing itself (onboarding, signing, reporting) is
// not part of this build yet: the queue keeps its schedule, but a run reports
// nothing and says so, and no document is ever prepared for reporting.
class ZatcaSubmissionQueue : public QObject {
  Q_OBJECT
 public:
  static ZatcaSubmissionQueue& instance();

  // Once per queue: follows connectivity changes, runs every 120 s and runs
  // once now. Reports no failure to the caller.
  QCoro::Task<> initialize();

  // Marks a new sale or credit note for reporting when phase-2 e-invoicing is
  // enabled. No device can be onboarded in this build, so it never is: the
  // document stays unchanged and the answer is false.
  QCoro::Task<bool> prepareInvoice(store::Record& order);

  // One run over the pending documents; a call during a run does nothing
  // more than that run. Without `force` nothing runs while offline.
  QCoro::Task<> processPending(bool force = false);

  bool initialized() const { return initialized_; }
  int runCount() const { return runs_; }

 private:
  ZatcaSubmissionQueue() = default;
  bool online() const;

  bool initialized_ = false;
  bool busy_ = false;
  int runs_ = 0;
  int connectivityHandle_ = -1;
  QTimer timer_;
};

}  // namespace zatca
