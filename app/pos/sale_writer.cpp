#include <app/pos/sale_writer.h>

#include <app/core/crash_point.h>
#include <app/core/time_util.h>
#include <app/customers/customer_record.h>
#include <app/pos/checkout_totals.h>
#include <app/pos/order_document.h>
#include <app/sales/order_rules.h>
#include <app/sales/work_periods.h>
#include <app/store/catalog_models.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
#include <app/store/party_models.h>

#include <QDebug>

#include <string>
#include <vector>

namespace pos {

namespace {

using store::Record;

template <class T>
T valueOrRaise(store::StoreResult<T> r) {
  if (r.failed) throw SaleStoreError(r.error, r.problem);
  return std::move(r.value);
}

// A refusal of the order rules is the sale's sentence; anything else is the
// store's failure.
[[noreturn]] void raiseNotSaved(const QString& error, store::StorageProblem problem) {
  if (error == QLatin1String(sales::kNoOpenWorkPeriod) || error == QLatin1String(sales::kInvoiceExists) ||
      error == QLatin1String(sales::kAlreadyCancelled))
    throw SaleError(kInvoiceNotSaved);
  throw SaleStoreError(error, problem);
}

bool isLiveInvoice(const Record& order) {
  return !sales::Order::isCreditNote(order) && !sales::Order::isCancelled(order);
}

struct StockMove {
  QString productId;
  QString itemName;
  double minus = 0;  // negative gives stock back
};

// Sets the stock of `product` (as read in this transaction) `move.minus`
// lower and writes its journal row; false when the product is gone. The
// whole document goes back as read with its new quantity: the sale holds the
// writer, so nothing changed it between the read and the write, and a patch
// would read and decode it once more.
bool moveStock(const StockMove& move, Record product, const QString& narration, const QString& date) {
  const QString productName = store::text(product, "name");
  const double now = store::num(product, "quantity") - move.minus;
  // A document whose own id is not its row's (written so by hand) is
  // patched under the row's id instead.
  if (store::text(product, "id") != move.productId) {
    if (!valueOrRaise(store::Product::patchChecked(move.productId, Record{{"quantity", now}}))) return false;
  } else {
    product["quantity"] = now;
    if (!valueOrRaise(store::Product::updateChecked(product))) return false;
  }
  const QString name = move.itemName.isEmpty() ? productName : move.itemName;
  Record row = store::Invstock::makeRow(move.productId, name, move.minus < 0 ? -move.minus : 0.0,
                                        move.minus > 0 ? move.minus : 0.0, narration, date);
  valueOrRaise(store::Invstock::addChecked(row));
  return true;
}

const Record& cartOf(const Record& doc) {
  static const Record empty = Record::object();
  const Record* c = store::find(doc, "cart");
  return c && c->is_object() ? *c : empty;
}

bool resolved(const Record& line) { return !store::text(line, "baseProductId").trimmed().isEmpty(); }

void deductSale(const QString& billNo, const Record& cart, const QString& date, QStringList& failures) {
  const QString narration = store::Invstock::saleNarration(billNo);
  for (const auto& [key, line] : cart.items()) {
    if (!resolved(line)) continue;  // an item outside the catalogue holds no stock
    const QString pid = stockProductId(key, line);
    auto product = valueOrRaise(store::Product::getChecked(pid));
    const QString name = store::text(line, "name");
    if (!product) {
      failures << (name.isEmpty() ? pid : name);
      continue;
    }
    const double s = store::num(line, "quantity") * stockRatio(key, line, product);
    if (s <= 0) continue;
    if (!moveStock({pid, name, s}, std::move(*product), narration, date))
      failures << (name.isEmpty() ? pid : name);
  }
}

void adjustUpdate(const QString& billNo, const Record& newCart, const Record& oldCart, const QString& date,
                  QStringList& failures) {
  const QString narration = store::Invstock::saleUpdatedNarration(billNo);
  std::vector<std::string> keys;
  for (const auto& [key, line] : newCart.items()) keys.push_back(key);
  for (const auto& [key, line] : oldCart.items())
    if (!newCart.contains(key)) keys.push_back(key);
  for (const std::string& key : keys) {
    const Record* n = store::find(newCart, key);
    const Record* o = store::find(oldCart, key);
    const QString pid = stockProductId(key, n ? *n : *o);
    auto product = valueOrRaise(store::Product::getChecked(pid));
    QString name = n ? store::text(*n, "name") : store::text(*o, "name");
    if (!product) {
      if (n && resolved(*n)) failures << (name.isEmpty() ? pid : name);
      continue;
    }
    if (name.isEmpty()) name = store::text(*product, "name");
    const double fresh = n ? store::num(*n, "quantity") * stockRatio(key, *n, product) : 0;
    const double old = o ? store::num(*o, "quantity") * stockRatio(key, *o, product) : 0;
    const double d = fresh - old;
    qInfo().noquote() << QStringLiteral("⚖️ Item [%1]: Old Impact: %2 | New Impact: %3 | Diff: %4")
                             .arg(store::text(*product, "name"))
                             .arg(old)
                             .arg(fresh)
                             .arg(d);
    if (d == 0) continue;
    if (!moveStock({pid, name, d}, std::move(*product), narration, date)) {
      failures << name;
      continue;
    }
    qInfo().noquote() << QStringLiteral("✅ Adjusted stock for %1 by %2").arg(name).arg(d);
  }
}

void postLedger(const SalePlan& plan, const Record& doc) {
  if (store::isWalkInCustomer(plan.customerName)) return;
  const store::OrderView view(doc);
  const QString billNo = view.id();
  const store::OrderPayment payment = view.payment();
  const bool credit = payment.status == QLatin1String("Credit");
  const double amount = payment.credit;
  const Record entry = {{"date", plan.timestampMicros / 1000},
                        {"debit", amount},
                        {"credit", 0.0},
                        {"voucher", "Bill"},
                        {"ref", billNo.toStdString()}};
  // The customer the checkout found is read again by its id; the rule
  // decides again, and a customer renamed or gone meanwhile sends the
  // lookup back to the whole rule.
  std::optional<Record> customer;
  if (!plan.customerId.isEmpty()) {
    customer = valueOrRaise(store::Customer::getChecked(plan.customerId));
    if (customer && !customers::isSaleCustomer(*customer, plan.customerName, plan.customerPhone))
      customer.reset();
  }
  if (!customer) customer = findCustomer(plan.customerName, plan.customerPhone);
  if (!customer) {
    if (!credit) return;
    Record fresh = {{"name", plan.customerName.trimmed().toStdString()},
                    {"phone", plan.customerPhone.toStdString()},
                    {"address", plan.customerAddress.toStdString()},
                    {"debit", amount},
                    {"credit", 0.0},
                    {"transactions", Record::array({entry})}};
    if (!valueOrRaise(store::Customer::addChecked(fresh))) throw SaleStoreError("customer not saved", {});
    return;
  }
  // The bill's earlier entries go first, so a bill saved again never counts
  // twice and a bill settled in cash leaves the ledger.
  store::LedgerWithoutBill ledger =
      store::withoutEntriesOfBill(store::find(*customer, "transactions"), billNo);
  Record& kept = ledger.kept;
  const double removedDebit = ledger.removedDebit, removedCredit = ledger.removedCredit;
  double debit = store::num(*customer, "debit") - removedDebit;
  if (credit) {
    debit += amount;
    kept.push_back(entry);
  }
  // The record read above in this transaction goes back whole, as a stock
  // move does: a patch would read and decode it again.
  Record& c = *customer;
  const double storedCredit = store::num(c, "credit");
  c["debit"] = debit;
  c["credit"] = storedCredit - removedCredit;
  c["transactions"] = std::move(kept);
  if (!valueOrRaise(store::Customer::updateChecked(c))) throw SaleStoreError("customer not saved", {});
}

}  // namespace

std::optional<Record> findCustomer(const QString& name, const QString& phone) {
  try {
    return customers::findSaleCustomer(name, phone);
  } catch (const store::DatabaseError& e) {
    throw SaleStoreError(QString::fromUtf8(e.what()), e.problem());
  }
}

bool cloudOrderHasInvoice(const QString& cloudOrderId) {
  for (const Record& o :
       valueOrRaise(store::Order::findByChecked("cloudOrderId", cloudOrderId.toStdString())))
    if (isLiveInvoice(o) && store::text(o, "cloudOrderId") == cloudOrderId) return true;
  return false;
}

SaleWriteOutcome writeSale(const SalePlan& plan) {
  SaleWriteOutcome out;
  Record doc = plan.document;
  const QString id = store::text(doc, "id");
  const QString date = core::isoLocalFromMicros(plan.timestampMicros);
  try {
    store::Order::ensureTable();
    store::Product::ensureTable();
    store::Invstock::ensureTable();
    store::Customer::ensureTable();
    sales::WorkPeriod::ensureTable();
  } catch (const std::exception& e) {
    throw SaleStoreError(QString::fromUtf8(e.what()), store::problemOf(e));
  }

  try {
    store::Transaction tx;
    if (!plan.update) {
      const QString cloudOrderId = store::text(doc, "cloudOrderId");
      if (!cloudOrderId.isEmpty() && cloudOrderHasInvoice(cloudOrderId))
        throw SaleError(kCloudOrderInvoicedMeanwhile);
      const auto added = sales::Order::addChecked(doc);
      if (added.failed || !added.value) raiseNotSaved(added.error, added.problem);
      core::crashPoint(kCrashAfterOrderWritten);
      deductSale(id, cartOf(doc), date, out.stockFailures);
    } else {
      qInfo().noquote() << "🔄 REORDER DETECTED: Fetching old order to calculate differences...";
      // The old lines are read in the same transaction that replaces them.
      const auto stored = valueOrRaise(store::Order::getChecked(id));
      if (!stored || !isLiveInvoice(*stored)) throw SaleError(kInvoiceNotSaved);
      const Record oldCart = cartOf(*stored);
      const auto updated = sales::Order::updateChecked(doc, /*requireWorkPeriod=*/true);
      if (updated.failed) raiseNotSaved(updated.error, updated.problem);
      if (!updated.value) throw SaleError(kInvoiceNotSaved);
      qInfo().noquote() << "✅ Order updated successfully.";
      if (auto saved = valueOrRaise(store::Order::getChecked(id))) doc = std::move(*saved);
      core::crashPoint(kCrashAfterOrderWritten);
      adjustUpdate(id, cartOf(doc), oldCart, date, out.stockFailures);
    }
    core::crashPoint(kCrashBeforeLedger);
    postLedger(plan, doc);
    tx.commit();
  } catch (const SaleError&) {
    throw;
  } catch (const SaleStoreError&) {
    throw;
  } catch (const std::exception& e) {
    throw SaleStoreError(QString::fromUtf8(e.what()), store::problemOf(e));
  }
  out.document = std::move(doc);
  return out;
}

}  // namespace pos
