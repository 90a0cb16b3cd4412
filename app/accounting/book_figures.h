#pragma once
// The figures of the balance sheet, the trial balance and the profit and
// loss account, from a period's documents. The sums are exact decimals;
// each book's amounts become doubles once, when its rows are made.
//
// Money is counted once, where it went, as the drawer counts it: a credit
// sale paid in part by split takes its cash and card parts as receipts and
// only the rest as unpaid, and a paid bill's own "Payment on Purchase"
// entry is not a second payment to the supplier.

#include <app/accounting/book_documents.h>
#include <app/accounting/book_reading.h>

#include <QString>

#include <vector>

namespace accounting {

// The running sums both the balance sheet and the trial balance are made of.
struct LedgerSums {
  Money netSales, outputTax, cashSalesReceipts, bankSalesReceipts, unpaidSales;
  Money netPurchases, inputTax, cashPurchasePayments, bankPurchasePayments, unpaidPurchases;
  Money cashExpenses, bankExpenses;
  Money discountsAllowed, customerCashReceipts, customerBankReceipts, customerOpeningBalances,
      otherCustomerDebits, customerBalance;
  Money discountsReceived, supplierCashPayments, supplierBankPayments, supplierOpeningBalances,
      otherSupplierCredits, supplierBalance;

  Money profit() const;
  Money cash() const;
  Money bank() const;
  Money debtorsAdjustment() const;
  Money creditorsAdjustment() const;
};

// Throws std::runtime_error on a party whose `transactions` is not a list
// (or holds an entry that is not a map).
LedgerSums ledgerSums(const BookDocuments& docs, const BookPeriod& period);

struct HeadRow {
  QString head;
  double amount = 0;
  bool operator==(const HeadRow&) const = default;
};

struct BalanceSheet {
  std::vector<HeadRow> liabilities, assets;
  double totalLiabilities = 0, totalAssets = 0;
  bool empty() const { return liabilities.empty() && assets.empty(); }
  bool tallies() const;
};
BalanceSheet balanceSheet(const LedgerSums& sums);

struct TrialRow {
  QString head;
  double dr = 0, cr = 0;
  bool operator==(const TrialRow&) const = default;
};

struct TrialBalance {
  std::vector<TrialRow> entries;
  double totalDebit = 0, totalCredit = 0;
  bool tallies() const;
};
TrialBalance trialBalance(const LedgerSums& sums);

struct AccountRow {
  QString head;
  double amount = 0;
  bool isResult = false;
  bool operator==(const AccountRow&) const = default;
};

struct ProfitAndLoss {
  std::vector<AccountRow> debitRows, creditRows;
  double grandTotal = 0, netAmount = 0;
  bool isProfit = true;
  bool empty() const { return debitRows.empty() && creditRows.empty(); }
};
// Purchases and expenses dated in milliseconds (BookReads::documentTime).
ProfitAndLoss profitAndLoss(const BookDocuments& docs);

// The books whole: their documents read and their figures made. Each
// throws on malformed stored data.
BalanceSheet computeBalanceSheet(const BookPeriod& period);
TrialBalance computeTrialBalance(const BookPeriod& period);
ProfitAndLoss computeProfitAndLoss(const BookPeriod& period);

}  // namespace accounting
