#pragma once
// The cloud link's two ticks that the dashboard drives while it is the
// screen on top: the automatic catalogue publisher (catalog_background_sync.h)
// and the invoice exchange between the store's devices. The exchange has no
// store link to work with in this build: while its preference is off a tick
// does nothing; while it is on it says in its status that no store link is
// configured.

#include <app/cloud/catalog_background_sync.h>
#include <app/store/record.h>

#include <QString>

#include <QCoroTask>

#include <functional>

namespace cloud {

class InvoiceExchangeService {
 public:
  static inline const QString kAutoPreference = QStringLiteral("invoice_exchange_auto_v5b2");

  // At most once per 30 s and only while the automatic exchange is on.
  // Never raises.
  static void tick();
  static QString status();
  // Runs that passed the preference and the 30 s spacing.
  static int runs();

  // The invoices received from the store's other devices, newest first,
  // each {seq, origin, invoice}. Without a store link nothing has ever been
  // received, so the list is empty. A failed read of the exchange's cache
  // raises.
  static QCoro::Task<store::RecordList> received();
  // The exchange by hand: it would pull the other devices' invoices; with no
  // store link it notes that in status() and pulls nothing. Never raises.
  static QCoro::Task<> sync();
  // Hand syncs asked for since start.
  static int syncRuns();

  // Tests only: received() answers what `source` gives, or raises what it
  // raises; none restores the empty cache.
  static void setReceivedSourceForTesting(std::function<store::RecordList()> source);
  static void resetForTests();
};

}  // namespace cloud
