/*
 * Turns a period's sales, purchases, expenses and party ledger entries into three books. sumsOf
 * gathers everything into one LedgerSums, from which balanceSheet and trialBalance pick heads and
 * sides, while profitAndLossOf works from the documents alone and uses no ledgers. The compute
 * functions start with readInputs, which reads the sales alongside the other documents; ledgerSums
 * and profitAndLoss take documents already read. The two ledger books tally because an amount
 * added to one sum is matched by another, so a new sum needs its place in both books.
 */
#include <app/accounting/book_figures.h>

#include <app/accounting/sale_rows.h>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace accounting {

namespace {

using store::Record;

// The entries are reached by pointer, so the ledgers must stay alive during the walk. sumsOf
// dereferences the shared pointers without a check and relies on BookDocuments starting them as
// noLedgers().
template <class Each>
void eachEntryIn(const PartyLedgers& ledgers, const PeriodBounds& b, Each each) {
  for (const LedgerEntry* e : ledgers.in(b, EntryTime::secondsOrMillis)) each(*e);
}

using Entry = LedgerEntry;

// The mode must equal the word but the ref need only contain it, both in any letter case:
// "Festival DISCOUNT" as a ref is enough. sumsOf asks this before isBankMode, since a discount
// lowers a balance without moving money.
bool isDiscount(const Entry& e) {
  return e.mode.toLower() == QLatin1String("discount") || e.ref.toLower().contains(QLatin1String("discount"));
}

bool isOpening(const Entry& e) { return e.ref.toLower().contains(QLatin1String("opening")); }

}  // namespace

// Discounts allowed act as a cost and discounts received reduce the costs. With net sales 1000,
// purchases 600, expenses 100, allowed 20 and received 10, the profit is 1000 - (600 + 100 + 20 -
// 10) = 290.
Money LedgerSums::profit() const {
  return netSales - (netPurchases + cashExpenses + bankExpenses + discountsAllowed - discountsReceived);
}
// Only money that moved counts, so unpaid sales and purchases stay out. The result may be
// negative, and both books then show it on the opposite side under another head.
Money LedgerSums::cash() const {
  return cashSalesReceipts + customerCashReceipts -
         (cashPurchasePayments + supplierCashPayments + cashExpenses);
}
Money LedgerSums::bank() const {
  return bankSalesReceipts + customerBankReceipts -
         (bankPurchasePayments + supplierBankPayments + bankExpenses);
}
// The part of the customers' debits that no unpaid sale explains: debits of 500 against unpaid
// sales of 450 give 50. customerBalance already holds the 500, so the books put this 50 on the
// credit side to stay level.
Money LedgerSums::debtorsAdjustment() const { return otherCustomerDebits - unpaidSales; }
// The mirror of the debtors' figure; a positive result goes to the debit side.
Money LedgerSums::creditorsAdjustment() const { return otherSupplierCredits - unpaidPurchases; }

namespace {

// The sums of the period's sales (`sales`) and of its other documents
// (`docs`, whose orders are not read).
LedgerSums sumsOf(const std::vector<SaleRow>& sales, const BookDocuments& docs, const BookPeriod& period) {
  // The bounds filter only the ledger entries. Sales, purchases and expenses are counted as given,
  // so the caller must pass those of the same period.
  const PeriodBounds b = boundsOf(period);
  LedgerSums s;
  for (const SaleRow& o : sales) {
    const Money f = o.total, t = o.tax;
    // UPI and card are tested as one sum because both go to the bank.
    auto takeParts = [&] {
      if (o.cash.positive()) s.cashSalesReceipts += o.cash;
      if ((o.upi + o.card).positive()) s.bankSalesReceipts += o.upi + o.card;
    };
    if (o.status == SaleRow::paid) {
      // Recorded parts win over the payment method; the method decides only when the sale has
      // none, and then the whole total goes to one side.
      if (o.anyPart())
        takeParts();
      else if (isBankMode(o.method, o.id))
        s.bankSalesReceipts += f;
      else
        s.cashSalesReceipts += f;
    } else if (o.isCreditSplit()) {
      // What was paid at the counter went to the drawer or the bank; only the
      // rest is owed.
      takeParts();
      // A total of 118 with 50 in cash and no UPI or card adds 50 to cash receipts and 68 here.
      s.unpaidSales += f - o.cash - o.upi - o.card;
    } else {
      s.unpaidSales += f;
    }
    // Tax is kept apart from the sale: 118 with 18 tax adds 18 here and 100 to net sales. Together
    // they match the 118 received or owed.
    s.outputTax += t;
    s.netSales += f - t;
  }
  for (const Record& p : docs.purchases) {
    const Money f = moneyAt(p, "finalTotal"), t = moneyAt(p, "taxTotal");
    // The match is exact, letter case included. Any other status counts the whole bill as unpaid,
    // since purchases have no split parts here.
    if (textAt(p, "paymentStatus") == QLatin1String("Paid")) {
      if (isBankMode(textAt(p, "paymentMethod"), textAt(p, "id")))
        s.bankPurchasePayments += f;
      else
        s.cashPurchasePayments += f;
    } else {
      s.unpaidPurchases += f;
    }
    s.inputTax += t;
    s.netPurchases += f - t;
  }
  for (const Record& e : docs.expenses) {
    const Money amount = moneyAt(e, "amount");
    if (isBankMode(textAt(e, "paymentMethod"), textAt(e, "id")))
      s.bankExpenses += amount;
    else
      s.cashExpenses += amount;
  }
  // The credit side of a customer entry is a discount or a receipt, the debit side an opening
  // balance or another charge. Both sides are tested, so an entry carrying both feeds two sums.
  eachEntryIn(*docs.customers, b, [&](const Entry& e) {
    if (e.credit.positive()) {
      if (isDiscount(e))
        s.discountsAllowed += e.credit;
      else if (isBankMode(e.mode, e.ref))
        s.customerBankReceipts += e.credit;
      else
        s.customerCashReceipts += e.credit;
    }
    if (e.debit.positive()) {
      if (isOpening(e))
        s.customerOpeningBalances += e.debit;
      else
        s.otherCustomerDebits += e.debit;
    }
    // Outside the tests, so discounts and opening balances move the balance too.
    s.customerBalance += e.debit - e.credit;
  });
  eachEntryIn(*docs.suppliers, b, [&](const Entry& e) {
    if (e.debit.positive()) {
      // A paid bill of 118 credits the supplier by 118, and this entry debits 118. Subtracting it
      // brings the other credits back to 0, matching a bill that left nothing in unpaidPurchases,
      // so creditorsAdjustment stays 0. This test must come first, or the debit would also count
      // as a supplier payment.
      if (e.voucher == QLatin1String("Payment on Purchase"))
        // The bill's own payment, already counted with the purchase: it
        // settles the bill's credit and moves no money again.
        s.otherSupplierCredits -= e.debit;
      else if (isDiscount(e))
        s.discountsReceived += e.debit;
      else if (isBankMode(e.mode, e.ref))
        s.supplierBankPayments += e.debit;
      else
        s.supplierCashPayments += e.debit;
    }
    if (e.credit.positive()) {
      if (isOpening(e))
        s.supplierOpeningBalances += e.credit;
      else
        s.otherSupplierCredits += e.credit;
    }
    // Signs are reversed from the customers': positive means the shop owes the supplier.
    s.supplierBalance += e.credit - e.debit;
  });
  return s;
}

std::vector<SaleRow> saleRowsOf(const store::RecordList& orders) {
  std::vector<SaleRow> rows;
  rows.reserve(orders.size());
  for (const Record& o : orders) rows.push_back(saleRowOf(o));
  return rows;
}

// The period's sales, read on another thread of the pool while this one
// reads the other documents; a caller that finds it not yet started runs
// it itself.
struct BookInputs {
  std::vector<SaleRow> sales;
  BookDocuments docs;
};
// Orders are switched off in the local copy of reads, so readBookDocuments does not fetch them a
// second time. The returned docs.orders is therefore empty: hand the sales on separately, as
// passing these docs to ledgerSums would count none.
BookInputs readInputs(const BookPeriod& period, BookReads reads) {
  const bool orders = reads.orders;
  reads.orders = false;
  QFuture<std::vector<SaleRow>> sales;
  // The bounds are worked out on the calling thread and captured by value, so the task keeps no
  // reference to period.
  if (orders) sales = QtConcurrent::run([b = boundsOf(period)] { return readSales(b, {.tax = true}); });
  BookInputs in;
  in.docs = readBookDocuments(period, reads);
  // Waits for the task and rethrows here what it threw.
  if (orders) in.sales = sales.result();
  return in;
}

}  // namespace

LedgerSums ledgerSums(const BookDocuments& docs, const BookPeriod& period) {
  return sumsOf(saleRowsOf(docs.orders), docs, period);
}

// The totals are exact sums converted to double once, so the tolerance need only absorb conversion
// noise: a gap of 0.004 passes, one of 0.02 does not.
bool BalanceSheet::tallies() const { return std::abs(totalLiabilities - totalAssets) < 0.01; }
bool TrialBalance::tallies() const { return std::abs(totalDebit - totalCredit) < 0.01; }

BalanceSheet balanceSheet(const LedgerSums& s) {
  BalanceSheet out;
  Money liabilities, assets;
  // Zero heads get no row. The total grows in exact Money and is converted at the end, not added
  // up from the rows' doubles.
  auto addLiability = [&](const char* head, Money amount) {
    if (amount.isZero()) return;
    out.liabilities.push_back({QString::fromUtf8(head), amount.toDouble()});
    liabilities += amount;
  };
  auto addAsset = [&](const char* head, Money amount) {
    if (amount.isZero()) return;
    out.assets.push_back({QString::fromUtf8(head), amount.toDouble()});
    assets += amount;
  };
  const Money profit = s.profit(), cash = s.cash(), bank = s.bank();
  const Money debtors = s.debtorsAdjustment(), creditors = s.creditorsAdjustment();
  // A signed figure is tested both ways and enters as its absolute value on the side its sign
  // calls for. A loss of 200 becomes an asset row of 200, never a liability of -200.
  if (profit.negative()) addAsset("Profit & Loss A/c (Net Loss)", profit.abs());
  if (profit.positive()) addLiability("Profit & Loss A/c (Net Profit)", profit);
  // The tax heads have no sign test, so a negative sum would stay on its own side as a negative
  // row.
  addLiability("Duties & Taxes (Output/Sales)", s.outputTax);
  addAsset("Duties & Taxes (Input/Purchases)", s.inputTax);
  if (s.supplierBalance.positive()) addLiability("Sundry Creditors (Suppliers)", s.supplierBalance);
  if (s.supplierBalance.negative()) addAsset("Advance Paid to Suppliers", s.supplierBalance.abs());
  if (s.customerBalance.positive()) addAsset("Sundry Debtors (Customers)", s.customerBalance);
  if (s.customerBalance.negative()) addLiability("Advance Received from Customers", s.customerBalance.abs());
  if (cash.negative()) addLiability("Negative Cash (Suspense)", cash.abs());
  if (cash.positive()) addAsset("Cash in Hand", cash);
  if (bank.negative()) addLiability("Bank Overdraft", bank.abs());
  if (bank.positive()) addAsset("Bank Balance", bank);
  if (s.customerOpeningBalances.positive())
    addLiability("Customer Opening Balances (Equity)", s.customerOpeningBalances);
  if (s.supplierOpeningBalances.positive()) addAsset("Supplier Opening Balances", s.supplierOpeningBalances);
  if (debtors.positive()) addLiability("Ledger Adjustments (Debtors +)", debtors);
  if (debtors.negative()) addAsset("Ledger Adjustments (Debtors -)", debtors.abs());
  if (creditors.positive()) addAsset("Ledger Adjustments (Creditors +)", creditors);
  if (creditors.negative()) addLiability("Ledger Adjustments (Creditors -)", creditors.abs());
  out.totalLiabilities = liabilities.toDouble();
  out.totalAssets = assets.toDouble();
  return out;
}

// Uses the same sign rules as balanceSheet, but lists sales, purchases, expenses and discounts one
// by one where the sheet has a single profit or loss row.
TrialBalance trialBalance(const LedgerSums& s) {
  TrialBalance out;
  Money debit, credit;
  auto addEntry = [&](const char* head, Money dr, Money cr) {
    if (dr.isZero() && cr.isZero()) return;
    out.entries.push_back({QString::fromUtf8(head), dr.toDouble(), cr.toDouble()});
    debit += dr;
    credit += cr;
  };
  const Money zero;
  const Money cash = s.cash(), bank = s.bank();
  const Money debtors = s.debtorsAdjustment(), creditors = s.creditorsAdjustment();
  addEntry("Sales Account (Net of Tax)", zero, s.netSales);
  addEntry("Purchases Account (Net of Tax)", s.netPurchases, zero);
  addEntry("Direct & Indirect Expenses", s.cashExpenses + s.bankExpenses, zero);
  addEntry("Duties & Taxes (Output/Sales)", zero, s.outputTax);
  addEntry("Duties & Taxes (Input/Purchases)", s.inputTax, zero);
  addEntry("Discounts Allowed", s.discountsAllowed, zero);
  addEntry("Discounts Received", zero, s.discountsReceived);
  if (s.customerBalance.positive()) addEntry("Sundry Debtors (Customers)", s.customerBalance, zero);
  if (s.customerBalance.negative())
    addEntry("Advance Received from Customers", zero, s.customerBalance.abs());
  if (s.supplierBalance.positive()) addEntry("Sundry Creditors (Suppliers)", zero, s.supplierBalance);
  if (s.supplierBalance.negative()) addEntry("Advance Paid to Suppliers", s.supplierBalance.abs(), zero);
  if (cash.positive()) addEntry("Cash in Hand", cash, zero);
  if (cash.negative()) addEntry("Negative Cash (Suspense)", zero, cash.abs());
  if (bank.positive()) addEntry("Bank Balance", bank, zero);
  if (bank.negative()) addEntry("Bank Overdraft", zero, bank.abs());
  if (s.customerOpeningBalances.positive())
    addEntry("Customer Opening Balances (Equity)", zero, s.customerOpeningBalances);
  if (s.supplierOpeningBalances.positive())
    addEntry("Supplier Opening Balances (Equity)", s.supplierOpeningBalances, zero);
  if (debtors.positive()) addEntry("Ledger Adjustments (Debtors +)", zero, debtors);
  if (debtors.negative()) addEntry("Ledger Adjustments (Debtors -)", debtors.abs(), zero);
  if (creditors.positive()) addEntry("Ledger Adjustments (Creditors +)", creditors, zero);
  if (creditors.negative()) addEntry("Ledger Adjustments (Creditors -)", zero, creditors.abs());
  out.totalDebit = debit.toDouble();
  out.totalCredit = credit.toDouble();
  return out;
}

namespace {

// Party discounts do not enter this result, whereas LedgerSums::profit() counts them, so the two
// can differ by the discounts.
ProfitAndLoss profitAndLossOf(const std::vector<SaleRow>& saleRows, const BookDocuments& docs) {
  Money sales, purchases;
  for (const SaleRow& o : saleRows) sales += o.total - o.tax;
  for (const Record& p : docs.purchases) purchases += moneyAt(p, "finalTotal") - moneyAt(p, "taxTotal");
  // Heads in the order first met.
  std::vector<std::pair<QString, Money>> heads;
  for (const Record& e : docs.expenses) {
    const QString head =
        store::isNullOrMissing(e, "category") ? QStringLiteral("Other Expenses") : textAt(e, "category");
    auto it = std::find_if(heads.begin(), heads.end(), [&](const auto& h) { return h.first == head; });
    // Inserting may move the vector's storage, so the iterator is taken again from insert before
    // it is used.
    if (it == heads.end()) it = heads.insert(heads.end(), {head, Money()});
    it->second += moneyAt(e, "amount");
  }
  ProfitAndLoss out;
  Money debit, credit;
  if (sales.positive()) {
    out.creditRows.push_back({QStringLiteral("Sales Accounts (Net of Tax)"), sales.toDouble(), false});
    credit += sales;
  }
  if (purchases.positive()) {
    out.debitRows.push_back({QStringLiteral("Purchase Accounts (Net of Tax)"), purchases.toDouble(), false});
    debit += purchases;
  }
  for (const auto& [head, sum] : heads) {
    // A head of zero or less is left out of the debit sum as well as the rows, which keeps the
    // rows adding up to the total.
    if (!sum.positive()) continue;
    out.debitRows.push_back({head, sum.toDouble(), false});
    debit += sum;
  }
  // The result goes on the smaller side to level both. Sales of 1000 against costs of 1200 give a
  // net loss of 200 on the credit side, and both sides reach 1200. A zero result adds no row and
  // still reports isProfit as true.
  const Money result = credit - debit;
  out.isProfit = !result.negative();
  if (result.negative()) {
    out.creditRows.push_back({QStringLiteral("Net Loss"), result.abs().toDouble(), true});
    credit += result.abs();
  } else if (result.positive()) {
    out.debitRows.push_back({QStringLiteral("Net Profit"), result.toDouble(), true});
    debit += result;
  }
  // Both sides are equal by now, so the credit sum stands for either.
  out.grandTotal = credit.toDouble();
  out.netAmount = result.abs().toDouble();
  return out;
}

}  // namespace

ProfitAndLoss profitAndLoss(const BookDocuments& docs) {
  return profitAndLossOf(saleRowsOf(docs.orders), docs);
}

BalanceSheet computeBalanceSheet(const BookPeriod& period) {
  const BookInputs in = readInputs(period, {});
  return balanceSheet(sumsOf(in.sales, in.docs, period));
}

TrialBalance computeTrialBalance(const BookPeriod& period) {
  const BookInputs in = readInputs(period, {});
  return trialBalance(sumsOf(in.sales, in.docs, period));
}

ProfitAndLoss computeProfitAndLoss(const BookPeriod& period) {
  BookReads reads;
  // This account uses no ledger figures, so the parties are not read.
  reads.parties = false;
  reads.documentTime = StoredTime::millis;
  const BookInputs in = readInputs(period, reads);
  return profitAndLossOf(in.sales, in.docs);
}

}  // namespace accounting
