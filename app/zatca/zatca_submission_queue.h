#pragma once

#include <app/store/record.h>

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

#include <optional>

namespace zatca {

// What the screens that show e-invoice states listen to.
class ZatcaQueueSignals : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  // Raised after every finished attempt, with the new count.
  void changeCounter(int counter);
  // A run of processPending ended (its own or one it waited for).
  void runFinished();
};

// The process-wide queue that reports sale documents and credit notes to
// the tax authority's e-invoicing gateway, oldest first, one at a time,
// saving each order's e-invoicing state after every attempt. A transient
// failure (no network, a time-out, an overloaded gateway) leaves the order
// pending and ends the run; a permanent one marks it failed and the run
// goes on.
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

  // Marks a new sale or credit note for reporting when phase-2 e-invoicing
  // is enabled for the active environment: zatcaPhase 2, zatcaEnvironment,
  // zatcaQueueStatus "pending", zatcaQueuedAt (UTC, ISO-8601), no
  // zatcaError; answers true. On a device that holds its production
  // credential the document is also signed now (ZatcaPhase2Service::
  // issueAtSale), so the sale's write stores it and its receipt carries the
  // nine-field QR; the queue reports that document later. Otherwise the document stays unchanged and the
  // answer is false, as it is on a computer without a secure-storage
  // service. Reads the secure store (and raises its failure), so a caller
  // awaits it before its write transaction, never inside one.
  static QCoro::Task<bool> prepareInvoice(store::Record& order);

  // A sale or credit note now waits to be reported. Whoever stored it says
  // so here and starts nothing itself: the program decides what runs
  // (setWorkStarter, set by the start-up). Without a starter the order
  // waits for the queue's own schedule.
  static void announceWaiting();
  static void setWorkStarter(std::function<void()> starter);

  // One run over the queued orders. A call during a run waits for that run
  // and starts none of its own. Without `force` nothing is sent while every
  // connection kind is none.
  static QCoro::Task<> processPending(bool force = false);

  // Reports one stored invoice now and answers it as stored afterwards.
  // Raises "Invoice X was not found on this device." and, for an invoice
  // not yet reported while phase 2 is off, the refusal to send it.
  static QCoro::Task<store::Record> sendNow(QString invoiceId);

  // The order's zatcaStatus is a reported one.
  static bool isReported(const store::Record& order);
  // Whether an error text names a failure worth trying again.
  static bool isRetryable(const QString& error);

  // The count of finished attempts since start; its changes are signalled.
  static int changeCounter();
  static ZatcaQueueSignals& events();

  // Tests only, and the sale engine's tests: stands in for an onboarded
  // device without a secure store. With an environment name ("sandbox",
  // "simulation", "production") prepareInvoice marks every document for
  // phase-2 reporting in it, and runs leave the queued orders alone (no
  // credential stands behind the mode); none restores the real answer.
  static void setPhaseTwoForTesting(std::optional<QString> environment);
  // Tests only: prepareInvoice raises this error (as a failing read of the
  // credential store would); none stops it.
  static void setPrepareFailureForTesting(std::optional<QString> error);

  static bool initialized();
  static bool running();
  // Runs started since the process began (waiting calls not counted).
  static int runCount();
};

}  // namespace zatca
