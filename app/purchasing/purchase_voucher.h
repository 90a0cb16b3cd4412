#pragma once
// The A4 purchase voucher of one stored purchase: the company and the
// voucher's facts, the supplier and the payment status, one table row per
// line, the payment summary and the narration, the totals with the sundry
// charges and the round-off, and the grand total in words. Right to left
// with Arabic labels when the interface is Arabic. The facts are gathered
// first (plain texts, tested on their own), then drawn.

#include <app/store/record.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace purchasing {

struct VoucherTotalRow {
  QString label, value;
  bool alert = false;  // the write-off, in red
};

struct VoucherFacts {
  bool arabic = false;
  QString companyName, address, contactLine;
  QString title, billLine, entryDateLine, invoiceNoLine, invoiceDateLine;
  QString billedFrom, supplierName, phoneLine, taxNoLine;
  QString statusCaption, statusText;  // the status in capitals
  bool paid = false;
  QStringList headings;           // the table's, with their line breaks
  std::vector<QStringList> rows;  // one per line
  QString summaryTitle, statusLabel, statusValue, methodLine, ledgerNote;
  std::vector<std::pair<QString, QString>> paidRows;
  QString remarksTitle, narration;
  std::vector<VoucherTotalRow> totals;
  QString grandLabel, grandValue, words;
  QString fileName, shareText;
};

// The facts of `purchase` under `account`, in the interface language;
// `nowMillis` stands in for a missing date.
VoucherFacts voucherFacts(const store::Record& purchase, const store::Record& account,
                          std::int64_t nowMillis);
// The voucher's PDF: A4 portrait, 36-point margins, the built-in faces.
QByteArray _generatePdf(const VoucherFacts& facts);
// "Purchase_Voucher_" + the id through the file-name rule + ".pdf".
QString voucherFileName(const QString& id);
// Writes the bytes to `folder`/`fileName` (QSaveFile), replacing an
// earlier file, and answers the path; raises when it cannot.
QString writeVoucher(const QByteArray& pdf, const QString& fileName, const QString& folder);

}  // namespace purchasing
