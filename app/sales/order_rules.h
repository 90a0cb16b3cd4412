#pragma once
// The rules that protect issued invoices, over the store's order table
// (store::Order, a plain document family):
//  - no invoice is saved while no work period is open;
//  - an issued invoice number is never overwritten, nor a cancelled invoice
//    or a credit note;
//  - the work period an invoice belongs to never changes once stored;
//  - a later save never undoes a cancellation, and never rewrites the
//    e-invoicing state the queue keeps, nor what makes a credit note one;
//  - cancelling never deletes: it writes a credit note and marks the invoice
//    cancelled in one transaction, after the e-invoicing queue has prepared
//    the note.
//
// Failure convention of the family: add, update, getAll and remove catch
// every error (a refused rule included), log "SQLite Order <Op> Error: <text>"
// and answer no value, false or an empty list; the *Checked forms also say
// that it failed, with the sentence. buildCreditNote and createCreditNote
// raise their errors.
//
// Operations run on the calling thread and hold the store's writer only for
// their transaction; a screen runs them off the UI thread.

#include <app/store/order.h>

#include <QCoroTask>
#include <QString>

#include <optional>

namespace SQLite {
class Database;
}

namespace sales {

// The rules' sentences.
inline constexpr const char* kNoOpenWorkPeriod = "Start a work period before saving an invoice.";
inline constexpr const char* kInvoiceExists = "Invoice reference already exists. No invoice was overwritten.";
inline constexpr const char* kAlreadyCancelled = "This invoice has already been cancelled.";
inline constexpr const char* kInvoiceGone = "Invoice no longer exists.";
inline constexpr const char* kCreditNoteReason = "Cancellation of invoice";
inline constexpr const char* kCreditNotePrefix = "CN-";

// The crash point between the two writes of a cancellation: the credit note
// is inserted, the invoice not yet marked, nothing committed.
inline constexpr const char* kCrashBetweenCancelWrites =
    "cancel: credit note written, invoice not yet marked";

// Which orders getAll lists.
struct OrderListing {
  bool creditNotes = false;  // only the credit notes
  bool fiscal = false;       // everything: invoices, cancelled ones and credit notes (wins over creditNotes)
};

class Order {
 public:
  Order() = delete;

  // Stores a new invoice (or replaces an unprotected stored one) in the open
  // work period. The id is the document's, or 8 random characters written
  // into `invoice`; a new invoice takes the open period's id as its
  // `workPeriodId` (written into `invoice` too), a replaced one keeps the
  // stored one's. Refused: no open period; a stored row under an issued
  // number, a cancelled invoice or a credit note.
  static store::StoreResult<std::optional<QString>> addChecked(store::Record& invoice);
  static std::optional<QString> add(store::Record& invoice) { return addChecked(invoice).value; }

  static std::optional<store::Record> get(const QString& id) { return store::Order::get(id); }

  // In table order: by default the live invoices (no credit notes, no
  // cancelled invoices).
  static store::StoreResult<store::RecordList> getAllChecked(OrderListing listing = {});
  static store::RecordList getAll(OrderListing listing = {}) { return getAllChecked(listing).value; }

  // Saves a stored order again; true when its row changed, false when none
  // has its id. Kept whatever the caller gives: the stored `workPeriodId`;
  // a cancellation (isDeleted, creditNoteId, deletedAt); the e-invoicing
  // state when the stored order holds any (else the caller's stays: the
  // save that settles a bill carries what prepareInvoice set); a credit
  // note's documentType, originalInvoiceId and originalInvoiceTimestamp.
  // With `requireWorkPeriod` refused while no work period is open.
  static store::StoreResult<bool> updateChecked(const store::Record& order, bool requireWorkPeriod = false);
  static bool update(const store::Record& order, bool requireWorkPeriod = false) {
    return updateChecked(order, requireWorkPeriod).value;
  }

  // Cancels an invoice into its credit note: the note is built, prepared by
  // the e-invoicing queue (awaited), then stored with the invoice's mark in
  // one transaction, and the queue is started without waiting. False, with
  // nothing written, when no invoice has that id, it is already cancelled or
  // is a credit note, or a step fails.
  static QCoro::Task<bool> remove(QString invoiceId);

  // The credit note of `invoice`: a deep copy without e-invoicing state, id
  // "CN-" + the invoice's id, documentType "creditNote", the original's id
  // and timestamp, a fresh timestamp (microseconds) and the reason. Throws
  // kAlreadyCancelled for a cancelled invoice or a credit note.
  static store::Record buildCreditNote(const store::Record& invoice);
  // In one transaction: checks the invoice again, inserts the note (an
  // existing row of its id fails the whole), marks the invoice cancelled.
  // Throws the rule's sentence or the store's error; nothing is kept then.
  static void createCreditNote(const QString& invoiceId, const store::Record& creditNote);

  // ---- the rules, for writers with a transaction of their own (the cloud
  // settlement): call them on the transaction's connection.
  // The open work period's id; none when no period is open.
  static std::optional<QString> openWorkPeriodId(SQLite::Database& db);
  // The same, or throws std::runtime_error(kNoOpenWorkPeriod).
  static QString requireOpenWorkPeriod(SQLite::Database& db);
  // An issued invoice number: "INV-" W or A, digits, "-", digits; or the
  // numbering's local form "INV-LW" 32 upper-case hex digits "-" digits.
  static bool isProtectedInvoiceId(const QString& id);
  // Throws std::runtime_error(kInvoiceExists) when a stored order under `id`
  // may not be overwritten: an issued number, a cancelled invoice, a credit
  // note.
  static void refuseOverwrite(const QString& id, const store::Record& stored);

  static bool isCreditNote(const store::Record& order);
  static bool isCancelled(const store::Record& order);
};

}  // namespace sales
