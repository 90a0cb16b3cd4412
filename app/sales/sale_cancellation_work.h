#pragma once
// The work of cancelling a sale, without a screen: the credit note is built
// and prepared for e-invoicing, then one store transaction stores it with the
// invoice's mark, puts the sold stock back (a journal row per line) and backs
// the bill's entries out of the customer's ledger. A refusal, a failed write
// or a crash anywhere inside leaves all of it undone, so the invoice stays a
// sale and a later try starts afresh. The e-invoicing queue runs after the
// commit.

#include <app/store/database.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace sales {

// The crash point inside a cancellation: the note, the invoice's mark and
// the stock are written, the ledger not yet, nothing committed.
inline constexpr const char* kCrashBeforeCancelLedger = "cancel: note and stock written, ledger not yet";

// The invoice cannot be cancelled: it is gone, already cancelled, or is
// itself a credit note.
class CancellationRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CancellationOutcome {
  enum class Kind { Cancelled, Refused, Failed };
  Kind kind = Kind::Failed;
  QString error;  // the logged text of a refusal or failure
  store::StorageProblem problem = store::StorageProblem::None;
  bool cancelled() const { return kind == Kind::Cancelled; }
};

// A name that keeps no ledger: the walk-in customer of every sale.
bool keepsNoLedger(const QString& customerName);

// The stock units one cart line gives back to `product`: the line's
// quantity times its stockRatio (absent 1), a variant line taking the ratio
// of the product's variant whose name in parentheses ends the line's name.
double restoredUnits(const store::Record& line, const store::Record& product);

// The one transaction, on the calling thread (a worker: it holds the store's
// writer and waits for nothing). `creditNote` is the prepared note of
// `invoiceId`; `date` the journal rows' local ISO-8601 time. Throws
// CancellationRefused for a refused note, the store's error for a failed
// write; nothing is kept then.
void writeCancellation(const QString& invoiceId, const store::Record& creditNote, const QString& date);

// The whole cancellation of the invoice stored under `invoiceId`: reads it
// and builds and prepares its note (the queue's preparation is awaited
// before the transaction), runs writeCancellation on a worker thread, and
// starts the queue once it has committed. Every failure is logged as the
// order model logs a cancellation's.
QCoro::Task<CancellationOutcome> cancelSale(QString invoiceId);

}  // namespace sales
