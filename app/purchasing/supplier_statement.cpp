/*
 * Turns a supplier record, a period and the company account into the facts that the customers'
 * statement page prints. The ledger is sorted, cut to the period and summed by sortedLines() and
 * viewOf(); the rows, the TOTAL row, the closing balance and an open period's dates come from that
 * one view, so they agree. Without a company account an empty record stands in, and its texts fall
 * back.
 */
#include <app/purchasing/supplier_statement.h>

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace purchasing {

using store::Record;

namespace {

QString statementDay(std::int64_t millis) {
  return QDateTime::fromMSecsSinceEpoch(millis).date().toString(QStringLiteral("dd/MM/yyyy"));
}

// The zero side of an entry prints as a dash, while the TOTAL row calls customers::money() itself
// and so shows a zero total as an amount.
QString statementAmount(double v) { return v > 0 ? customers::money(v) : QStringLiteral("-"); }

}  // namespace

QString supplierStatementFileName(const QString& supplierName) {
  return customers::statementFileName(supplierName.isEmpty() ? QStringLiteral("Supplier") : supplierName);
}

customers::StatementFacts supplierStatementFacts(const Record& supplier, const LedgerPeriod& period,
                                                 const std::optional<Record>& company) {
  customers::StatementFacts f;
  f.language = QStringLiteral("en");
  const Record account = company.value_or(Record::object());
  f.companyName = store::isNullOrMissing(account, "name") ? QStringLiteral("Your Company Name")
                                                          : store::text(account, "name");
  f.companyAddress = store::text(account, "address");
  f.companyPhone = store::text(account, "phone");
  f.symbol = store::text(account, "currencySymbol").trimmed();
  QString taxName = store::text(account, "taxName").trimmed();
  if (taxName.isEmpty()) taxName = QStringLiteral("Tax");
  f.customerName = store::text(supplier, "name");
  f.customerPhone = store::text(supplier, "phone");
  f.customerAddress = store::text(supplier, "address");
  const QString gstNo = store::text(supplier, "gstNo");
  if (!gstNo.isEmpty()) f.partyLine = taxName + QStringLiteral(" No: ") + gstNo;
  f.title = QStringLiteral("SUPPLIER LEDGER");
  f.partyHeading = QStringLiteral("Supplier Details:");
  f.today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));

  const SupplierView view = viewOf(sortedLines(supplier), period);
  f.debit = view.payments;
  f.credit = view.purchases;
  // filtered() must imply that both ends are set, since both are dereferenced here. Otherwise the
  // range is read from the first and last lines, which relies on the view being ordered oldest
  // first.
  if (period.filtered())
    f.periodText =
        statementDay(*period.startMillis) + QStringLiteral("  To  ") + statementDay(*period.endMillis);
  else if (!view.lines.empty())
    f.periodText = statementDay(view.lines.front().millis) + QStringLiteral("  To  ") +
                   statementDay(view.lines.back().millis);
  else
    f.periodText = QStringLiteral("All Time");

  for (const SupplierLine& l : view.lines) {
    const LedgerRef shown = splitLedgerRef(l.ref);
    QString ref = shown.reference;
    // A payment with the reference "PAY-7 | Cash" paid by Admin fills three lines of its cell:
    // PAY-7, (Cash) and By: Admin.
    if (!shown.mode.isEmpty()) ref += QStringLiteral("\n(") + shown.mode + QLatin1Char(')');
    if (!l.paidBy.isEmpty()) ref += QStringLiteral("\nBy: ") + l.paidBy;
    f.rows.push_back({entryDateText(l), l.voucher, ref, statementAmount(l.debit), statementAmount(l.credit)});
  }
  if (!f.rows.empty())
    f.rows.push_back({QString(), QString(), QStringLiteral("TOTAL"), customers::money(f.debit),
                      customers::money(f.credit)});

  // 500 billed and 300 paid closes at 200 (PAYABLE); 300 billed and 500 paid closes at -200 and
  // prints as 200 (ADVANCE PAID), so the mark alone carries the sign.
  const double closing = view.closing();
  const QString mark = closing > 0   ? QStringLiteral("(PAYABLE)")
                       : closing < 0 ? QStringLiteral("(ADVANCE PAID)")
                                     : QString();
  f.closingText =
      QStringLiteral("CLOSING BALANCE : %1 %2 %3").arg(f.symbol, customers::money(std::fabs(closing)), mark);
  f.fileName = supplierStatementFileName(f.customerName);
  f.shareText = QStringLiteral("Ledger Statement for %1 (%2)").arg(f.customerName, f.periodText);
  return f;
}

}  // namespace purchasing
