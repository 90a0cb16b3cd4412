/*
 * Cancels a sale in two background steps: a read that fetches the stored invoice, then
 * writeCancellation with the note built from it. Inside the transaction the helpers report trouble
 * by throwing, since an exception that skips tx.commit() is what leaves the writes undone.
 * cancelSale turns what comes back into a CancellationOutcome through outcomeOf, which tells a
 * refusal from a failure by the error's text. The stock and ledger steps read the note, not the
 * invoice, so the note must carry the cart and the customer.
 */
#include <app/sales/sale_cancellation_work.h>

#include <app/core/crash_point.h>
#include <app/core/time_util.h>
#include <app/customers/customer_record.h>
#include <app/platform/tasks.h>
#include <app/sales/order_rules.h>
#include <app/store/catalog_models.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
#include <app/store/party_models.h>
#include <app/ui_base/background_work.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QCoroFuture>

#include <algorithm>
#include <string>

namespace sales {

namespace {

using store::Record;

// Turns a failed store answer into an exception that keeps both its text and its storage problem,
// so a failure in the middle of the transaction unwinds before the commit.
template <class T>
T storedOrRaise(store::StoreResult<T> r) {
  if (r.failed) throw store::DatabaseError(r.error.toStdString(), r.problem);
  return std::move(r.value);
}

// The sales rules' refusals of a note are the user's "already cancelled";
// every other error is a failure of the write.
bool isRefusal(const QString& error) {
  // The whole text is compared, so a message with anything added to it counts as a failure.
  return error == QLatin1String(kAlreadyCancelled) || error == QLatin1String(kInvoiceGone);
}

// A map held under `key`: none when absent or null; raises when it is of
// another kind, since guessing would restore or remove the wrong things.
const Record* mapOrNone(const Record& doc, const char* key, const char* what) {
  const Record* v = store::find(doc, key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_object()) throw std::runtime_error(std::string(what) + " cannot be read");
  return v;
}
const Record* listOrNone(const Record& doc, const char* key, const std::string& what) {
  const Record* v = store::find(doc, key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_array()) throw std::runtime_error(what + " cannot be read");
  return v;
}

// A ratio that is absent or not readable as a number counts as 1. A stored 0 stays 0, and such a
// line gives nothing back.
double ratioOf(const Record& r) {
  const Record* v = store::find(r, "stockRatio");
  if (!v) return 1.0;
  return store::numberOf(*v).value_or(1.0);
}

// Adds each line's units to its product and journals them. The cart's key is the product id unless
// the line names a baseProductId. A product that is no longer stored is skipped without a journal
// row, so it does not block the cancellation.
void restoreStock(const QString& billNo, const Record& note, const QString& date) {
  const Record* cart = mapOrNone(note, "cart", "the bill's lines");
  if (!cart) return;
  const QString narration = store::Invstock::saleDeletedNarration(billNo);
  for (const auto& [key, line] : cart->items()) {
    const Record* base = store::find(line, "baseProductId");
    const QString productId = base ? store::toQString(store::textOf(*base)) : store::toQString(key);
    // Read again for every line, inside the transaction: two lines of one
    // product add up.
    const auto product = storedOrRaise(store::Product::getChecked(productId));
    if (!product) continue;
    const double restored = restoredUnits(line, *product);
    // Written as a negation so that NaN is skipped too, along with zero and negative amounts.
    if (!(restored > 0)) continue;
    // With 10 in stock and two lines restoring 24 and 3, the first pass writes 34 and the second
    // reads 34 and writes 37. A quantity read once before the loop would end at 13.
    const Record keys = {{"quantity", store::num(*product, "quantity") + restored}};
    if (!storedOrRaise(store::Product::patchChecked(productId, keys)))
      throw std::runtime_error("the product " + productId.toStdString() + " was not saved");
    QString name = store::text(line, "name");
    if (name.isEmpty()) name = store::text(*product, "name");
    Record row = store::Invstock::makeRow(productId, name, restored, 0.0, narration, date);
    if (!storedOrRaise(store::Invstock::addChecked(row)))
      throw std::runtime_error("the stock journal row was not saved");
  }
}

// Takes the bill's entries out of the customer's list and lowers the totals by what those entries
// held. Walk-in sales and customers not found have nothing to back out, which is no error.
void reverseLedger(const QString& billNo, const Record& note) {
  const store::OrderView view(note);
  const QString name = view.customerName().trimmed();
  if (view.isWalkInSale()) return;
  // The customer the sale posted to, by the same rule.
  const auto customer = customers::findSaleCustomer(name, view.customerPhone());
  if (!customer) return;
  const QString id = store::text(*customer, "id");
  const store::LedgerWithoutBill ledger = store::withoutEntriesOfBill(
      listOrNone(*customer, "transactions", "the ledger of customer " + id.toStdString()), billNo);
  const Record& kept = ledger.kept;
  const double removedDebit = ledger.removedDebit, removedCredit = ledger.removedCredit;
  // The totals stop at zero: a debit of 100 with 150 removed is stored as 0, not -50.
  const double debit = std::max(0.0, store::num(*customer, "debit") - removedDebit);
  const double credit = std::max(0.0, store::num(*customer, "credit") - removedCredit);
  // Both totals and the remaining entries go into one patch, so they change together.
  const Record keys = {{"debit", debit}, {"credit", credit}, {"transactions", kept}};
  if (!storedOrRaise(store::Customer::patchChecked(id, keys)))
    throw std::runtime_error("the customer " + id.toStdString() + " was not saved");
}

// The one way to an unsuccessful outcome, so refusals are logged as well as failures.
CancellationOutcome outcomeOf(const QString& error, store::StorageProblem problem) {
  store::detail::logFailure("Order", "Delete", error);
  CancellationOutcome out;
  out.kind = isRefusal(error) ? CancellationOutcome::Kind::Refused : CancellationOutcome::Kind::Failed;
  out.error = error;
  out.problem = problem;
  return out;
}

}  // namespace

bool keepsNoLedger(const QString& customerName) { return store::isWalkInCustomer(customerName); }

// A line of quantity 3 named "Cola (Box)" with isVariant set, on a product whose variant "Box" has
// stockRatio 12, gives back 3 * 12 = 36. When no variant matches, the line's own ratio stays in
// use.
double restoredUnits(const Record& line, const Record& product) {
  double ratio = ratioOf(line);
  const Record* variants =
      listOrNone(product, "variants", "the variants of " + store::text(product, "id").toStdString());
  if (variants && store::isTrue(line, "isVariant")) {
    const QString name = store::text(line, "name");
    for (const Record& v : *variants) {
      const QString variantName = store::text(v, "name");
      // An empty variant name would otherwise match any line name ending in "()".
      if (variantName.isEmpty()) continue;
      // The opening parenthesis is part of the match, so variant "Box" does not claim a line named
      // "Cola (Big Box)".
      if (name.endsWith(QLatin1Char('(') + variantName + QLatin1Char(')'))) {
        ratio = ratioOf(v);
        break;
      }
    }
  }
  return store::num(line, "quantity") * ratio;
}

void writeCancellation(const QString& invoiceId, const Record& creditNote, const QString& date) {
  // The tables are ensured before the transaction begins, so the work inside it is the
  // cancellation's own.
  store::Order::ensureTable();
  store::Product::ensureTable();
  store::Invstock::ensureTable();
  store::Customer::ensureTable();
  store::Transaction tx;
  try {
    Order::createCreditNote(invoiceId, creditNote);
  } catch (const std::exception& e) {
    // The type changes but the text must not: outcomeOf later recognises the refusal by this same
    // text.
    if (isRefusal(QString::fromUtf8(e.what()))) throw CancellationRefused(e.what());
    throw;
  }
  restoreStock(invoiceId, creditNote, date);
  core::crashPoint(kCrashBeforeCancelLedger);
  reverseLedger(invoiceId, creditNote);
  tx.commit();
}

// The id is taken by value because the coroutine can outlive the caller's argument while it is
// suspended.
QCoro::Task<CancellationOutcome> cancelSale(QString invoiceId) {
  Record note;
  try {
    auto reading =
        ui::runInBackground([invoiceId] { return storedOrRaise(store::Order::getChecked(invoiceId)); });
    store::StoreResult<std::optional<Record>> stored = co_await reading;
    if (stored.failed) co_return outcomeOf(stored.error, stored.problem);
    // A read that worked but found nothing is a refusal, unlike the failed read above.
    if (!stored.value) co_return outcomeOf(QString::fromLatin1(kInvoiceGone), {});
    note = Order::buildCreditNote(*stored.value);
    // The queue reads the secure store: awaited here, before the
    // transaction, never inside it.
    auto preparing = zatca::ZatcaSubmissionQueue::prepareInvoice(note);
    (void)co_await preparing;
  } catch (const std::exception& e) {
    co_return outcomeOf(QString::fromUtf8(e.what()), store::problemOf(e));
  }

  // Taken once, so all journal rows of this cancellation bear the same time.
  const QString date = core::isoLocalFromMicros(core::nowMicros());
  auto writing = ui::runInBackground([invoiceId, note, date] {
    writeCancellation(invoiceId, note, date);
    return true;
  });
  store::StoreResult<bool> written = co_await writing;
  if (written.failed) co_return outcomeOf(written.error, written.problem);
  zatca::ZatcaSubmissionQueue::announceWaiting();
  CancellationOutcome out;
  out.kind = CancellationOutcome::Kind::Cancelled;
  co_return out;
}

}  // namespace sales
