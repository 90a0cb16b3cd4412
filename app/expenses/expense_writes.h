#pragma once
// The register's store work, each call synchronous (a page runs it off the
// UI thread): the save that numbers and inserts in one transaction, the
// reads of a period, and the currency of the first account.

#include <app/expenses/expense_record.h>
#include <app/store/document_model.h>

#include <QString>

namespace expenses {

// A saved expense, or the failure of the save. A voucher number that is
// taken by the time of the insert is never replaced: the save fails.
struct SaveOutcome {
  bool saved = false;
  store::Record expense;  // as stored
  QString error;          // for the log
  store::StorageProblem problem = store::StorageProblem::None;
};

// One write transaction: the ids of the "EXP-" key range (nothing decoded),
// the next number of the financial year of the entry's date, the insert,
// the commit. Two saves at once are numbered one after the other.
SaveOutcome saveExpense(const ExpenseEntry& entry);

// The expenses of the period, sorted: a day or a range through the
// timestamp index, every record for all time.
store::StoreResult<store::RecordList> loadExpenses(const ExpensePeriod& period, bool oldestFirst);

// The register's currency symbol (currencySymbolOf of the first account
// record); none when there is no account or it could not be read.
std::optional<QString> readCurrencySymbol();

// The first account record, for the documents' heading; an empty record
// when there is none. Raises when the accounts cannot be read.
store::Record companyHeading();

}  // namespace expenses
