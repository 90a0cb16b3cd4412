/*
 * Takes a sale from its checks through the save to printing, as a chain of coroutines that share
 * one CheckoutState through a shared_ptr. completeCheckout works out the totals once and hands
 * them by value to the checks, the line pricing, the payment parts and the document, so these
 * agree on the amounts. Store reads and the write run on a background worker. Until the save
 * begins, a closed screen ends the run; from then on the work carries on and its messages are
 * dropped. Failures before the commit travel as exceptions to saveSale, while those of the
 * quotation, preview and receipt steps are logged and shown where they happen.
 */
#include <app/pos_pages/checkout.h>

#include <app/a4/a4_frame.h>
#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/core/failure.h>
#include <app/i18n/app_locale.h>
#include <app/platform/tasks.h>
#include <app/pos/order_document.h>
#include <app/pos/sale_writer.h>
#include <app/pos_pages/checkout_steps.h>
#include <app/printing/print_invoice.h>
#include <app/sales/invoice_numbering.h>
#include <app/sales/order_rules.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
#include <app/store/quotation.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>
#include <app/users/account_record.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

#include <map>
#include <utility>

namespace pos {

namespace {

using store::Record;

// Every message of the completion but a print result is a refusal or a
// failure, and is drawn as one in every language (the toast's own guess
// reads English words only).
void show(const QPointer<QWidget>& screen, const QString& text) {
  // The pointer turns null when the screen is destroyed, so a step that outlives the screen can
  // still call this and the message is dropped.
  if (screen) ui::Toast::show(screen.data(), text, true);
}
QString withArg(const char* key, const QString& arg0) {
  return ui::translate(key, {{QStringLiteral("arg0"), arg0}});
}
// An empty arg0 stands for a sentence without a placeholder, so refusals with and without an
// argument can take the same path.
QString sentence(const QString& key, const QString& arg0) {
  return arg0.isEmpty() ? ui::translate(key) : ui::translate(key, {{QStringLiteral("arg0"), arg0}});
}
// A credit sale counts as settled although money is still owed. The answer decides whether a
// running bill may still be closed, whether an e-invoice is prepared and which result the opener
// gets; the cloud publish asks for "Paid" alone.
bool settled(const QString& status) {
  return status == QLatin1String("Paid") || status == QLatin1String("Credit");
}

// Keeps two cases apart: a failed read throws, while a bill that is missing, cancelled or a credit
// note answers none. A caller can so tell "could not look" from "no longer there".
std::optional<Record> liveBill(const QString& id) {
  const auto stored = store::Order::getChecked(id);
  if (stored.failed) throw SaleStoreError(stored.error, stored.problem);
  if (!stored.value || sales::Order::isCreditNote(*stored.value) || sales::Order::isCancelled(*stored.value))
    return std::nullopt;
  return stored.value;
}

// What the worker answers about a write: the outcome, or the failure in the
// form the checkout tells it.
struct WriteAnswer {
  // Set when the write returned. When it is empty, key and arg0 describe a SaleError, and error
  // and problem describe another failure.
  std::optional<SaleWriteOutcome> outcome;
  bool own = false;  // a rule of the sale
  QString key, arg0, error;
  store::StorageProblem problem = store::StorageProblem::None;
};
// Catches on the worker, inside the background call, because the StoreResult around it is read for
// an error text and a storage problem only; the key and argument of a SaleError would not come
// through it. The general handler stands last so that it does not take the two specific kinds.
template <class F>
WriteAnswer answering(F work) {
  WriteAnswer a;
  try {
    a.outcome = work();
  } catch (const SaleError& e) {
    a.own = true;
    a.key = e.key();
    a.arg0 = e.arg0();
  } catch (const SaleStoreError& e) {
    a.error = QString::fromUtf8(e.what());
    a.problem = e.problem();
  } catch (const std::exception& e) {
    a.error = QString::fromUtf8(e.what());
    a.problem = store::problemOf(e);
  }
  return a;
}
// The counterpart of answering on the awaiting side: it turns the answer back into an exception,
// so that checkoutFailureText can tell a refusal from a storage failure. Call it only for an
// answer without an outcome.
[[noreturn]] void raise(const WriteAnswer& a) {
  if (a.own) throw SaleError(a.key, a.arg0);
  throw SaleStoreError(a.error, a.problem);
}

// The type is compared with the lower-cased printer setting, so a new row needs its type in lower
// case.
struct A4Design {
  const char* type;
  const char* number;  // "" for the first design
  const char* logPrefix;
};
// Types are compared whole, so "a4" does not catch "a4_2" and the order of the rows does not
// matter. The table lives as long as the program, which lets previewA4 keep a pointer to a row
// while it is suspended.
constexpr A4Design kA4Designs[] = {
    {"a4_5", "5", "A4 invoice 5 preview failed: "}, {"a4_4", "4", "A4 invoice 4 preview failed: "},
    {"a4_3", "3", "A4 invoice 3 preview failed: "}, {"a4_2", "2", "A4 invoice 2 preview failed: "},
    {"a4", "", "A4 invoice preview failed: "},
};

// The company profile as saved, else the signed-in account; `what` names
// the read in the log when it fails.
QCoro::Task<Record> companyOr(Record account, const char* what) {
  auto profiling = ui::runInBackground([] { return users::companyProfile(); });
  const auto profile = co_await profiling;
  // Two failures can be reported here: the background run's own and, inside its value, that of the
  // profile read. Both fall back to the account, and a null `what` leaves the fallback unlogged.
  if (profile.failed || profile.value.failed) {
    if (what)
      qWarning().noquote() << QString::fromLatin1(what) +
                                  (profile.failed ? profile.error : profile.value.error);
    co_return account;
  }
  // No saved profile is not a failure, so the account is used without a log line.
  co_return profile.value.value ? *profile.value.value : account;
}

// Goes from cheap to costly: first the amounts, then the name and phone as typed, and last the
// customer lookup in the store. The first refusal shows its message and answers false.
QCoro::Task<bool> retentionAllowed(QPointer<QWidget> screen, std::shared_ptr<CheckoutState> st,
                                   CheckoutTotals totals) {
  CheckoutState& s = *st;
  if (auto f = retentionFailure(s.retention, totals.finalTotal, s.paymentStatus, s.paymentMethod, s.cash,
                                s.card, s.credit)) {
    show(screen, sentence(f->sentence, f->arg0));
    co_return false;
  }
  // The trimmed lower-case name serves both the comparisons below and the lookup.
  const QString name = s.customerName.trimmed().toLower();
  const QString phone = s.customerPhone.trimmed();
  // A retention is held for a saved customer: beyond the walk-in rule, not
  // one named "cash" either.
  if (store::isWalkInCustomer(name) || name == QLatin1String("cash") || phone.isEmpty()) {
    show(screen, ui::translate(kRetentionCustomer));
    co_return false;
  }
  auto looking = ui::runInBackground([name, phone] { return findCustomer(name, phone).has_value(); });
  const store::StoreResult<bool> saved = co_await looking;
  if (!screen) co_return false;
  // A lookup that failed refuses like a customer who was not found: without proof of a saved
  // customer no retention is taken.
  if (saved.failed || !saved.value) {
    show(screen, ui::translate(kRetentionCustomer));
    co_return false;
  }
  co_return true;
}

// Keeps a cloud order from getting a second invoice. A lookup that fails also stops the sale, with
// the storage reason instead of the "already has" message.
QCoro::Task<bool> cloudOrderStillOpen(QPointer<QWidget> screen, QString cloudId) {
  auto checking = ui::runInBackground([cloudId] { return cloudOrderHasInvoice(cloudId); });
  const store::StoreResult<bool> invoiced = co_await checking;
  if (!screen) co_return false;
  if (invoiced.failed) {
    show(screen, withArg(checkout_text::checkoutFailed, ui::failureText(invoiced.error, invoiced.problem)));
    co_return false;
  }
  if (invoiced.value) {
    show(screen, ui::translate(checkout_text::cloudOrderInvoiced));
    co_return false;
  }
  co_return true;
}

QCoro::Task<> removeSourceQuotation(QPointer<QWidget> screen, QString quotation) {
  auto removing = ui::runInBackground([quotation] {
    store::Quotation::remove(quotation);
    // The value is not used; success is read from the result's failed flag.
    return true;
  });
  const store::StoreResult<bool> removed = co_await removing;
  if (removed.failed) {
    qWarning().noquote() << "Quotation deletion failed after invoice save: " + removed.error;
    show(screen, withArg(checkout_text::quotationFailed, ui::failureText(removed.error, removed.problem)));
  }
}

QCoro::Task<> previewA4(QPointer<QWidget> screen, const A4Design* design, QString type, Record printing,
                        Record doc) {
  QString error;
  try {
    const bool arabic = i18n::AppLocale::languageCode() == QLatin1String("ar");
    auto previewing = ui::Routes::run(
        QString::fromLatin1(ui::flows::kA4Preview), screen.data(),
        Record{{"design", type.toStdString()}, {"account", printing}, {"isArabic", arabic}, {"order", doc}});
    // A flow that answers false gives no reason of its own, so it gets the "not available" text
    // and then takes the same path as an exception.
    if (!co_await previewing) error = QString::fromLatin1(a4::kA4NotAvailable);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (error.isEmpty()) co_return;
  qWarning().noquote() << QString::fromLatin1(design->logPrefix) + error;
  // The log above keeps the untranslated reason; the cashier sees the translated one.
  const QString reason = ui::translate(error);
  // The first design has an empty number and takes the message without one. Design "4" fills
  // @arg1, giving "A4 Invoice 4 preview failed".
  show(screen, *design->number
                   ? ui::translate(checkout_text::a4DesignFailed,
                                   {{QStringLiteral("arg0"), reason},
                                    {QStringLiteral("arg1"), QString::fromLatin1(design->number)}})
                   : withArg(checkout_text::a4Failed, reason));
}

QCoro::Task<> printSaleReceipt(QPointer<QWidget> screen, Record printing, Record doc) {
  QString error;
  QString printed;
  try {
    // The sale just saved is the one print that may open the drawer.
    auto printingReceipt = printing::PrintInvoice::printReceipt(
        printing, doc, {.languageCode = std::nullopt, .openCashDrawer = true});
    printed = co_await printingReceipt;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // The exception's text goes to the log, and the screen gets the fixed sentence that the invoice
  // is saved, so the cashier does not take the sale for lost.
  if (!error.isEmpty()) {
    qWarning().noquote() << "Receipt print error after sale saved: " + error;
    show(screen, ui::translate(checkout_text::printFailed));
  } else if (screen) {
    ui::Toast::show(screen.data(), ui::translate(printed));
  }
}

// The A4 preview of the design the company chose, or the receipt when it
// prints on every sale.
QCoro::Task<> printOrPreview(QPointer<QWidget> screen, Record printing, Record doc) {
  const QString type = users::invoicePrinterType(printing).toLower();
  const A4Design* design = nullptr;
  for (const A4Design& d : kA4Designs)
    if (type == QLatin1String(d.type)) design = &d;
  // A chosen A4 design opens its preview whatever the print-on-sale setting says; that setting
  // counts for the receipt alone. With neither, nothing is printed and the sale ends normally.
  if (design) {
    auto previewing = previewA4(screen, design, type, printing, doc);
    co_await previewing;
  } else if (users::autoPrintOnSale(printing)) {
    auto printingReceipt = printSaleReceipt(screen, printing, doc);
    co_await printingReceipt;
  }
}

// The save and what follows it; a failure of the save ends the run with
// "Checkout failed".
QCoro::Task<std::optional<CheckoutResult>> saveSale(QPointer<QWidget> screen,
                                                    std::shared_ptr<CheckoutState> st,
                                                    CheckoutTotals totals) {
  QString failure;
  try {
    auto writing = checkout_steps::writeNewSale(st, totals);
    SaleWriteOutcome saved = co_await writing;
    // The follow-up runs inside the same try as the write. Its print, preview and quotation steps
    // therefore have to keep their failures to themselves: one that escaped would be shown as a
    // failed checkout although the sale is stored. A new step here needs the same care.
    auto finishing = checkout_steps::finishAfterCommit(screen, st, std::move(saved));
    co_return co_await finishing;
  } catch (const std::exception& e) {
    failure = checkout_steps::checkoutFailureText(e);
  }
  show(screen, withArg(checkout_text::checkoutFailed, failure));
  co_return std::nullopt;
}

}  // namespace

namespace checkout_steps {

// Runs the checks that apply to this sale and stops at the first refusal, which has then shown its
// own message. A sale without retention, verified payment or cloud order passes without a store
// read.
QCoro::Task<bool> passesChecks(QPointer<QWidget> screen, std::shared_ptr<CheckoutState> st,
                               CheckoutTotals totals) {
  const CheckoutState& s = *st;
  if (s.retention > 0) {
    auto checking = retentionAllowed(screen, st, totals);
    if (!co_await checking) co_return false;
  }
  // The gateway's amount is in halalas, so the total is multiplied by 100: a total of 115 needs a
  // verified 11500. The sale must also be "Paid" by "Card", as the money has already been taken
  // that way.
  if (s.hasVerifiedCloudPayment() &&
      (s.paymentStatus != QLatin1String("Paid") || s.paymentMethod != QLatin1String("Card") ||
       s.verifiedAmountHalalas != totals.finalTotal * 100)) {
    show(screen, ui::translate(checkout_text::moyasarMismatch));
    co_return false;
  }
  if (!s.cloudOrderId.isEmpty()) {
    auto checking = cloudOrderStillOpen(screen, s.cloudOrderId);
    if (!co_await checking) co_return false;
  }
  co_return true;
}

QCoro::Task<bool> storedBillStillOpen(QPointer<QWidget> screen, std::shared_ptr<CheckoutState> st) {
  const CheckoutState& s = *st;
  // A new sale has no stored bill that another device could have changed.
  if (s.id.isEmpty()) co_return true;
  const QString id = s.id;
  qInfo().noquote() << "🔍 [CONCURRENCY] Verifying order " + id + " status before checkout...";
  auto reading = ui::runInBackground([id] { return liveBill(id); });
  const store::StoreResult<std::optional<Record>> stored = co_await reading;
  if (!screen) co_return false;
  if (stored.failed) {
    show(screen, withArg(checkout_text::checkoutFailed, ui::failureText(stored.error, stored.problem)));
    co_return false;
  }
  // None covers a cancelled bill and a credit note as well as a deleted one, since liveBill
  // answers the same for them.
  if (!stored.value) {
    qWarning().noquote() << "🚨 [CONCURRENCY BLOCK] Order " + id + " no longer exists in DB! Aborting.";
    show(screen, ui::translate(checkout_text::billGone));
    co_return false;
  }
  const QString current = store::paymentStatusOf(*stored.value);
  qInfo().noquote() << "📊 [CONCURRENCY] Server DB Status: " + current +
                           " | Initial UI Status: " + s.initialStatus;
  // Only the step from "Unpaid" to settled is refused. A bill opened as "Unpaid" and now stored as
  // "Paid" stops here; one that was already "Credit" when opened may be saved again. initialStatus
  // comes from loadStoredBill, and its default "Unpaid" makes a settled bill stop here if that
  // load did not fill it.
  if (s.initialStatus == QLatin1String("Unpaid") && settled(current)) {
    qWarning().noquote() << "🚨 [CONCURRENCY BLOCK] Order already settled by another device! Aborting.";
    show(screen, ui::translate(checkout_text::billSettled));
    co_return false;
  }
  qInfo().noquote() << "✅ [CONCURRENCY] Verification passed! Proceeding with checkout...";
  co_return true;
}

// Builds a second cart for the document under the same keys as the live one. linkStockProducts
// relies on those keys to write to both carts in step.
Record storedCartOf(const Record& cart, const CheckoutTotals& totals, const QString& taxLabel) {
  Record storedCart = Record::object();
  for (const auto& [key, line] : cart.items()) {
    // A line without computed pricing is still stored, with an empty pricing record.
    const Record* pricing = store::find(totals.linePricing, key);
    storedCart[key] = storedLine(line, pricing ? *pricing : Record::object(), taxLabel);
  }
  return storedCart;
}

QCoro::Task<QString> invoiceIdFor(std::shared_ptr<CheckoutState> st) {
  // A copy: the task's promise moves from whatever lvalue it is handed, and
  // the state's id must stay to mark the bill as one to update.
  if (!st->id.isEmpty()) co_return QString(st->id);
  // Reached for a new sale alone; a running bill is saved again under the id it already has.
  auto reserving = sales::InvoiceNumbering::reserve();
  co_return co_await reserving;
}

// Takes its arguments by value and copies them into the worker's lambda, so the worker does not
// touch the state while the screen may still use it.
QCoro::Task<LineReads> readLines(QString customerName, QString customerPhone, Record cart) {
  auto reading = ui::runInBackground([customerName, customerPhone, cart] {
    LineReads r;
    try {
      // The customer's details are an extra for the document, so a failed lookup is kept as text
      // and logged later, and the sale goes on. A failed product read below throws and stops the
      // sale, because the stock could not be worked out.
      r.customer = findCustomer(customerName, customerPhone);
    } catch (const std::exception& e) {
      r.customerError = QString::fromUtf8(e.what());
    }
    for (const auto& [key, line] : cart.items()) {
      const auto product = store::Product::getChecked(stockProductId(key, line));
      if (product.failed) throw SaleStoreError(product.error, product.problem);
      // Stored under the cart line's key, not the product's id. A product that was not found is
      // kept as an empty entry, and linkStockProducts decides what that means for the line.
      r.products[key] = product.value;
    }
    return r;
  });
  store::StoreResult<LineReads> reads = co_await reading;
  if (reads.failed) throw SaleStoreError(reads.error, reads.problem);
  if (!reads.value.customerError.isEmpty())
    qWarning().noquote() << "Invoice 3 customer detail lookup failed: " + reads.value.customerError;
  co_return std::move(reads.value);
}

// Writes the stock ratio and base product into the live cart and the stored copy alike. It has to
// run before buildOrderDocument, which takes its lines from the stored copy.
void linkStockProducts(Record& cart, Record& storedCart, const LineReads& reads) {
  for (auto& [key, line] : cart.items()) {
    const auto found = reads.products.find(key);
    const std::optional<Record> product = found == reads.products.end() ? std::nullopt : found->second;
    Record& stored = storedCart[key];
    if (product) {
      const double ratio = stockRatio(key, line, product);
      const Record productId = store::text(*product, "id").toStdString();
      line["stockRatio"] = ratio;
      line["baseProductId"] = productId;
      stored["stockRatio"] = ratio;
      stored["baseProductId"] = productId;
    } else if (isBoxLine(key, line) || !store::text(line, "baseProductId").trimmed().isEmpty()) {
      // A box line, or one that names a base product, depends on that product for its stock, so
      // the sale is refused with the line's name. Other lines without a product go on below and
      // get a ratio but no base product.
      throw SaleError(kStockProductNotFound, store::text(line, "name"));
    } else {
      const double ratio = stockRatio(key, line, std::nullopt);
      line["stockRatio"] = ratio;
      stored["stockRatio"] = ratio;
    }
  }
}

DocumentHead documentHeadOf(const CheckoutState& s, const QString& invoiceId,
                            const std::optional<Record>& customer) {
  DocumentHead head;
  head.id = invoiceId;
  // A new sale leaves the head's device id at its default. A running bill passes on the loaded
  // one, or an empty text when none was loaded.
  if (!s.id.isEmpty()) head.deviceId = s.deviceId.value_or(QString());
  head.orderType = s.orderType;
  head.customerName = s.customerName;
  head.customerPhone = s.customerPhone;
  head.customerAddress = s.customerAddress;
  head.customer = customer;
  head.cloudOrderId = s.cloudOrderId;
  head.verifiedCloudPayment = s.hasVerifiedCloudPayment();
  head.moyasarInvoiceId = s.moyasarInvoiceId;
  head.verifiedAmountHalalas = s.verifiedAmountHalalas;
  head.billNote = s.billNote;
  head.retention = s.retention;
  head.sourceQuotationId = s.sourceQuotationId;
  head.timestamp = s.openedAtMicros;
  head.tableName = s.tableName;
  head.waiter = s.waiter;
  return head;
}

// Serves running bills too, despite its name: the plan's second field tells writeSale whether a
// stored bill is replaced. The steps build on one another: the company gives the tax label, the
// pricing gives the stored lines, the product reads complete them, and only then is the document
// built.
QCoro::Task<SaleWriteOutcome> writeNewSale(std::shared_ptr<CheckoutState> st, CheckoutTotals totals) {
  CheckoutState& s = *st;
  auto reading = companyOr(s.account, nullptr);
  const Record company = co_await reading;
  Record storedCart = storedCartOf(s.cart, totals, store::text(company, "taxName"));
  auto numbering = invoiceIdFor(st);
  const QString invoiceId = co_await numbering;
  const PaymentParts payment =
      paymentParts(s.paymentStatus, s.paymentMethod, totals.finalTotal, s.cash, s.upi, s.card, s.credit);
  auto lookingUp = readLines(s.customerName, s.customerPhone, s.cart);
  const LineReads reads = co_await lookingUp;
  linkStockProducts(s.cart, storedCart, reads);
  Record doc = buildOrderDocument(documentHeadOf(s, invoiceId, reads.customer), storedCart, totals, payment);

  // Only a settled bill goes to e-invoicing, at the save that settles it.
  if (settled(payment.status)) {
    // Has to come before the plan below takes the document, because the plan is what gets written.
    auto preparing = zatca::ZatcaSubmissionQueue::prepareInvoice(doc);
    (void)co_await preparing;
  }
  qInfo().noquote() << "📦 Starting local inventory deduction...";
  // The worker's lambda captures the plan by copy and so needs nothing from the state. The last
  // field is the saved customer's id, empty when the lookup found none.
  SalePlan plan{doc,
                !s.id.isEmpty(),
                s.customerName,
                s.customerPhone,
                s.customerAddress,
                s.openedAtMicros,
                reads.customer ? store::text(*reads.customer, "id") : QString()};
  auto writing = ui::runInBackground([plan] { return answering([&plan] { return writeSale(plan); }); });
  store::StoreResult<WriteAnswer> written = co_await writing;
  // Two layers again: this one is a failure of the background run itself, and the next line
  // handles one that answering caught during the write.
  if (written.failed) throw SaleStoreError(written.error, written.problem);
  if (!written.value.outcome) raise(written.value);
  co_return std::move(*written.value.outcome);
}

// The sale is stored by now, so nothing here can take it back; the steps report and go on. The
// order is queue notice, stock messages, quotation, print, cloud publish and last the emptying of
// the carts.
QCoro::Task<CheckoutResult> finishAfterCommit(QPointer<QWidget> screen, std::shared_ptr<CheckoutState> st,
                                              SaleWriteOutcome saved) {
  CheckoutState& s = *st;
  // From here on the document as the writer returned it counts, not the one built before the save.
  const Record doc = saved.document;
  if (store::text(doc, "zatcaQueueStatus") == QLatin1String("pending"))
    zatca::ZatcaSubmissionQueue::announceWaiting();
  for (const QString& item : saved.stockFailures) show(screen, withArg(checkout_text::stockFailed, item));
  if (!s.sourceQuotationId.isEmpty()) {
    auto removing = removeSourceQuotation(screen, s.sourceQuotationId);
    co_await removing;
  }
  // Read afresh rather than handed over from the save, and this time a failed read is logged, as
  // it can change which printer settings apply.
  auto reading = companyOr(s.account, "Company printer preference lookup failed: ");
  const Record printing = co_await reading;
  auto printingSale = printOrPreview(screen, printing, doc);
  co_await printingSale;
  // Credit sales and running bills are not published. The publish is started without waiting for
  // it, so a slow network does not hold up the result.
  if (store::text(doc, "paymentStatus") == QLatin1String("Paid")) {
    platform::fireAndForget(cloud::CloudCompletedInvoiceSync::publish(doc, printing),
                            QStringLiteral("Cloud invoice publish"));
  }
  // A guest's or a cloud order's cart is its own: the cashier's cart on the
  // selling screen is not this sale's.
  if (!s.ownCart) store::Cart::cart() = Record::object();
  // The state's own copy is emptied in both cases, so that using the same state again does not
  // sell these lines twice.
  s.cart = Record::object();
  co_return CheckoutResult{
      settled(store::text(doc, "paymentStatus")) ? QStringLiteral("clear") : QStringLiteral("order_placed"),
      doc};
}

// Turns an exception into the text for the screen and logs its raw form. A SaleError is marked as
// refused and translated with its argument, core and store failures bring their own kind or
// problem, and anything else has just its what() text.
QString checkoutFailureText(const std::exception& e) {
  QString text;
  if (const auto* own = dynamic_cast<const SaleError*>(&e)) {
    text = ui::failureText(core::FailureKind::Refused, sentence(own->key(), own->arg0()));
  } else if (const auto* failure = dynamic_cast<const core::Failure*>(&e)) {
    text = ui::failureText(*failure);
  } else if (const auto* storeError = dynamic_cast<const SaleStoreError*>(&e)) {
    text = ui::failureText(QString::fromUtf8(e.what()), storeError->problem());
  } else {
    text = ui::failureText(QString::fromUtf8(e.what()));
  }
  qWarning().noquote() << "Retail checkout failed: " + QString::fromUtf8(e.what());
  return text;
}

}  // namespace checkout_steps

// The values are matched by position, so they must follow the field order of TotalsInput. Several
// neighbours are plain texts, and the compiler would accept two of them swapped.
TotalsInput CheckoutState::totalsInput() const {
  return {orderType, serviceCharge, writeOffAmount, writeOffPercent, writeOffMode, isTaxEnabled};
}

// All three signs are needed: the id's prefix, a gateway invoice id and an amount above zero. An
// id "cloud-pay-17" with amount 0 does not count as verified, and passesChecks then skips the
// amount comparison.
bool CheckoutState::hasVerifiedCloudPayment() const {
  return cloudOrderId.startsWith(QLatin1String("cloud-pay-")) && !moyasarInvoiceId.trimmed().isEmpty() &&
         verifiedAmountHalalas > 0;
}

QCoro::Task<std::optional<CheckoutResult>> completeCheckout(QWidget* context,
                                                            std::shared_ptr<CheckoutState> st) {
  QPointer<QWidget> screen(context);
  const CheckoutTotals totals = computeTotals(st->cart, st->totalsInput());
  auto checking = checkout_steps::passesChecks(screen, st, totals);
  if (!co_await checking || !screen) co_return std::nullopt;

  // From here one run at a time: a second tap finds the flag and does
  // nothing, whichever way this run ends.
  if (st->busy) co_return std::nullopt;
  st->busy = true;
  // Holds its own reference to the state, so the flag can be reset even if the screen has let go
  // of the state meanwhile.
  auto release = qScopeGuard([st] { st->busy = false; });
  auto gate = ui::Routes::run(QString::fromLatin1(ui::flows::kActiveWorkPeriod), screen.data(), st->account);
  // A refused work period ends the run without a message from here.
  if (!co_await gate || !screen) co_return std::nullopt;
  qInfo().noquote() << "=== CHECKOUT PROCESS INITIATED ===";
  qInfo().noquote() << "Payment Status: " + st->paymentStatus + " | Method: " + st->paymentMethod;
  auto verifying = checkout_steps::storedBillStillOpen(screen, st);
  if (!co_await verifying) co_return std::nullopt;
  // The split fields matter for this one combination, so leftovers typed there do not stop a plain
  // cash or card sale.
  if (st->paymentStatus == QLatin1String("Paid") && st->paymentMethod == QLatin1String("Split")) {
    if (auto f = splitFailure(st->cash, st->card, st->credit, totals.finalTotal, st->customerName,
                              st->customerPhone)) {
      show(screen, ui::translate(*f));
      co_return std::nullopt;
    }
  }
  auto saving = saveSale(screen, st, totals);
  co_return co_await saving;
}

QCoro::Task<> loadStoredBill(QWidget* context, std::shared_ptr<CheckoutState> st) {
  QPointer<QWidget> screen(context);
  if (st->id.isEmpty()) co_return;
  const QString id = st->id;
  auto reading = ui::runInBackground([id] { return liveBill(id); });
  const store::StoreResult<std::optional<Record>> stored = co_await reading;
  // Returns quietly, also after a failed read: storedBillStillOpen reads the bill again before the
  // save and tells the cashier then.
  if (!screen || stored.failed || !stored.value) co_return;
  const Record& bill = *stored.value;
  CheckoutState& s = *st;
  // These fields are taken over from the stored bill as they are; the texts further down only fill
  // gaps and keep what the opener gave.
  s.deviceId = store::text(bill, "deviceId");
  s.initialStatus = store::paymentStatusOf(bill);
  s.billNote = store::text(bill, "billNote");
  if (s.waiter.isEmpty() && !store::isNullOrMissing(bill, "waiter")) s.waiter = store::text(bill, "waiter");
  const QString storedName = store::text(bill, "customerName").trimmed();
  // The name starts as "Walk In Customer" and not as an empty text, so a walk-in name is what
  // counts as not filled in here.
  if (isWalkIn(s.customerName) && !storedName.isEmpty()) s.customerName = storedName;
  const QString storedPhone = store::text(bill, "customerPhone").trimmed();
  // A phone of spaces counts as empty, and the stored one is taken over trimmed; an empty stored
  // phone changes nothing. The address below follows the same rule.
  if (s.customerPhone.trimmed().isEmpty() && !storedPhone.isEmpty()) s.customerPhone = storedPhone;
  const QString storedAddress = store::text(bill, "customerAddress").trimmed();
  if (s.customerAddress.trimmed().isEmpty() && !storedAddress.isEmpty()) s.customerAddress = storedAddress;
}

}  // namespace pos
