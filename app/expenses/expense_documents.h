#pragma once
// The register's two documents on the PDF layout kit: the A5 voucher of one
// expense and the A4 report of the shown expenses, in the interface
// language's texts and direction. Each is gathered into its facts first
// (plain texts, tested on their own), then drawn. The share texts and the
// period's "  To  " stay English.

#include <app/expenses/expense_record.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace expenses {

struct DocumentHeading {
  QString companyName, address, contactLine;  // contactLine "Contact: ..." or empty
};
// From the first account record (an empty record when there is none).
DocumentHeading documentHeading(const store::Record& company, const QString& language);

struct VoucherFacts {
  QString language = QStringLiteral("en");
  bool rightToLeft = false;
  DocumentHeading heading;
  QString voucherLine, dateLine;  // "Voucher No: ...", "Date: dd MMM yyyy"
  QString category, paymentMethod, note;
  QString amountText;  // the printable symbol and the amount
  QString amountWords;
  QString preparedBy;  // "Prepared By:\n<name>"
  QString fileName, shareText;
};

// The amount in words: Arabic riyal words in Arabic with a riyal symbol
// (reh, or "SAR" in any case), else the currency helper's words.
QString voucherAmountWords(const QString& symbol, double amount, const QString& language);
// "Voucher_" + the id through the file-name rule + ".pdf".
QString voucherFileName(const QString& id);

VoucherFacts voucherFacts(const store::Record& expense, const store::Record& company, const QString& symbol,
                          const QString& language);
QByteArray voucherPdf(const VoucherFacts& facts);

struct ReportFacts {
  QString language = QStringLiteral("en");
  bool rightToLeft = false;
  DocumentHeading heading;
  QString reportDateLine;         // "Report Date: dd/MM/yyyy"
  QString periodText;             // "All Time" (translated), "dd/MM/yyyy" or "... To ..."
  QString amountHeading;          // "Amount (<printable symbol>)"
  std::vector<QStringList> rows;  // the shown expenses, then the total row
  QString fileName, shareText;
  bool empty() const { return rows.empty(); }
};

ReportFacts reportFacts(const store::RecordList& shown, double total, const ExpensePeriod& period,
                        const store::Record& company, const QString& symbol, const QString& language,
                        std::int64_t nowMillis);
QByteArray reportPdf(const ReportFacts& facts);

// Writes the bytes to `folder`/`fileName` (QSaveFile) and answers the path;
// raises when the path would leave the folder or the file cannot be
// written.
QString writeDocument(const QByteArray& pdf, const QString& fileName, const QString& folder);

}  // namespace expenses
