/*
 * Computes the trial balance of a period, shows it as a three-column table with a banner on
 * whether it tallies, and renders the same result as a PDF. Each calculation ends in a function
 * that stores its result in trial_, which redraw() and makePdf() both read without computing
 * again.
 */
#include <app/accounting/book_pdf.h>
#include <app/accounting_pages/book_table.h>
#include <app/accounting_pages/legacy_book_pages.h>

#include <QDate>

namespace accounting {

LegacyTrialBalancePage::LegacyTrialBalancePage(QWidget* parent)
    : BookPage(
          {.title = QStringLiteral("Trial Balance"), .errorLine = QStringLiteral("Trial Balance Error: ")},
          parent) {
  setObjectName(QStringLiteral("LegacyTrialBalancePage"));
  table_ = new BookTable({3, 2, 2}, {false, true, true});
  setTable(table_);
  // redraw() uses table_ without a null check, so the table is made before the first calculation
  // starts.
  recompute();
}

void LegacyTrialBalancePage::recompute() {
  compute([this](const BookPeriod& period) -> Apply {
    TrialBalance trial = computeTrialBalance(period);
    // trial_ changes only when this function runs; the calculation above works from its period and
    // touches no member.
    return [this, trial] { trial_ = trial; };
  });
}

void LegacyTrialBalancePage::redraw() {
  const QString s = currency();
  std::vector<BookTableRow> rows;
  for (const TrialRow& r : trial_.entries)
    rows.push_back({{r.head, trialAmountText(r.dr), trialAmountText(r.cr)}, {}});
  table_->setRows({QStringLiteral("Account Head"), QStringLiteral("Debit (") + s + QStringLiteral(")"),
                   QStringLiteral("Credit (") + s + QStringLiteral(")")},
                  std::move(rows),
                  {QStringLiteral("TOTAL"), amountText(trial_.totalDebit), amountText(trial_.totalCredit)});
  // Checked first: with no entries there is nothing to tally, so neither message shows.
  if (trial_.entries.empty())
    hideBanner();
  else if (trial_.tallies())
    setBanner(QStringLiteral("Trial Balance is perfectly tallied"), true, QStringLiteral("\u2714"));
  else
    setBanner(QStringLiteral("Warning: Mismatch in balances"), false, QStringLiteral("\u26A0"));
}

BookPage::PdfJob LegacyTrialBalancePage::makePdf() const {
  return {renderBookPdf(trialBalancePdf(trial_, company(), period(), QDate::currentDate())),
          QStringLiteral("Trial_Balance_"),
          QStringLiteral("Trial Balance Report (@arg0)"),
          {{"arg0", periodText(period())}}};
}

}  // namespace accounting
