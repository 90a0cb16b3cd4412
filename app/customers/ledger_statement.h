#pragma once
// The statement of a customer's ledger for a period, as an A4 PDF: the
// company heading, the customer, the period, the period's entries with their
// totals and the closing balance. Its texts are the ledger's own table in
// the interface language; "TOTAL", the "To" of the period and the file name
// stay English.

#include <app/customers/customer_record.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace customers {

struct StatementFacts {
  QString language = QStringLiteral("en");
  QString companyName, companyAddress, companyPhone, symbol;
  QString customerName, customerPhone, customerAddress;
  QString today;                  // dd/MM/yyyy
  QString periodText;             // "01/02/2024  To  29/02/2024", or "All Time"
  std::vector<QStringList> rows;  // date, voucher, reference cell, debit, credit; then the total row
  double debit = 0, credit = 0;
  QString closingText;  // "CLOSING BALANCE : ₹ 300.00 (DUE)"
  QString fileName;     // "<name>_Ledger.pdf", safe for any name
  QString shareText;
  // Another party's statement on the same page: its title, the heading
  // over the party and a line under its address (empty: the customer's).
  QString title, partyHeading, partyLine;
  bool empty() const { return rows.empty(); }
};

// The interface language's code in lower case.
QString statementLanguage();
StatementFacts statementFacts(const store::Record& customer, const LedgerPeriod& period,
                              const std::optional<store::Record>& company, const QString& language);
// The file name: the name through core::fileNameSafe ("Customer" when it has
// none), at most 80 characters, then "_Ledger.pdf".
QString statementFileName(const QString& customerName);
QByteArray statementPdf(const StatementFacts& facts);
// Writes the PDF into `folder` (QSaveFile) and answers its path; raises when
// the path would leave the folder or the file cannot be written.
QString writeStatement(const StatementFacts& facts, const QString& folder);

}  // namespace customers
