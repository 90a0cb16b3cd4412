#include <app/expenses/expense_writes.h>

#include <app/store/account.h>
#include <app/store/database.h>
#include <app/store/party_models.h>

#include <QDebug>

#include <stdexcept>

namespace expenses {

using store::Record;

SaveOutcome saveExpense(const ExpenseEntry& entry) {
  SaveOutcome out;
  try {
    store::Expense::ensureTable();
    const QString suffix = _getFinancialYearSuffix(entry.date);
    store::Transaction tx;
    // Inside the transaction the read runs on the writer: no other save can
    // take a number between this read and the insert.
    const auto ids = store::Expense::idsInRangeChecked(QStringLiteral("EXP-"), QStringLiteral("EXP."));
    if (ids.failed) {
      out.error = ids.error;
      out.problem = ids.problem;
      return out;
    }
    const QString id = nextVoucherNumber(ids.value, suffix);
    Record doc = expenseRecord(id, entry);
    store::Expense::insertRow(tx.db(), id, doc);
    tx.commit();
    out.saved = true;
    out.expense = std::move(doc);
  } catch (const std::exception& e) {
    out.error = QString::fromUtf8(e.what());
    out.problem = store::problemOf(e);
    qWarning().noquote() << QStringLiteral("SQLite Expense Add Error: ") + out.error;
  }
  return out;
}

store::StoreResult<store::RecordList> loadExpenses(const ExpensePeriod& period, bool oldestFirst) {
  store::StoreResult<store::RecordList> read;
  if (period.allTime()) {
    read = store::Expense::getAllChecked();
  } else {
    const auto [from, to] = period.millisRange();
    read = store::Expense::findRangeChecked("timestamp", static_cast<double>(from), static_cast<double>(to));
  }
  if (read.failed) return read;
  // A numeric text falls in the index's range too; the moment rule says
  // whether it belongs to the period.
  if (!period.allTime())
    std::erase_if(read.value, [&](const Record& e) { return !period.admits(expenseMillis(e)); });
  sortExpenses(read.value, oldestFirst);
  return read;
}

std::optional<QString> readCurrencySymbol() {
  const auto accounts = store::Account::getAllChecked();
  if (accounts.failed || accounts.value.empty()) return std::nullopt;
  return currencySymbolOf(accounts.value.front());
}

Record companyHeading() {
  const auto accounts = store::Account::getAllChecked();
  if (accounts.failed) throw std::runtime_error(accounts.error.toStdString());
  return accounts.value.empty() ? Record::object() : accounts.value.front();
}

}  // namespace expenses
