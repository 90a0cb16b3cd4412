/*
 * Shows a profit and loss account with its debit and credit sides next to each other, a banner
 * naming the net result, and a PDF of the same account. recompute gives the base page a piece of
 * work and a step that stores its outcome in account_. redraw and makePdf both read that stored
 * copy, so the table and the PDF come from one set of figures.
 */
#include <app/accounting/book_pdf.h>
#include <app/accounting_pages/book_table.h>
#include <app/accounting_pages/legacy_book_pages.h>
#include <app/ui_base/theme.h>

#include <QDate>

namespace accounting {

LegacyProfitAndLossPage::LegacyProfitAndLossPage(QWidget* parent)
    : BookPage({.title = QStringLiteral("Profit & Loss"), .errorLine = QStringLiteral("P&L Error: ")},
               parent) {
  setObjectName(QStringLiteral("LegacyProfitAndLossPage"));
  table_ = new BookTable({2.5, 1.4, 2.5, 1.4}, {false, true, false, true});
  setTable(table_);
  recompute();
}

void LegacyProfitAndLossPage::recompute() {
  compute([this](const BookPeriod& period) -> Apply {
    ProfitAndLoss account = computeProfitAndLoss(period);
    // The result travels inside the step by value, so account_ changes when that step is run, not
    // while the figures are being worked out.
    return [this, account] { account_ = account; };
  });
}

void LegacyProfitAndLossPage::redraw() {
  const QString amount = QStringLiteral("Amount (") + currency() + QStringLiteral(")");
  std::vector<BookTableRow> rows;
  const auto& left = account_.debitRows;
  const auto& right = account_.creditRows;
  // The longer side sets the row count: 3 debit and 5 credit rows give 5 table rows, the last two
  // with blank debit cells.
  for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    BookTableRow r;
    // Sized up front because only result rows set colours, by index 0 to 3; other cells keep the
    // default entry.
    r.colors.resize(4);
    if (i < left.size()) {
      r.cells << left[i].head << amountText(left[i].amount);
      if (left[i].isResult) r.colors[0] = r.colors[1] = ui::Palette::bookProfit;
    } else {
      r.cells << QString() << QString();
    }
    if (i < right.size()) {
      r.cells << right[i].head << amountText(right[i].amount);
      if (right[i].isResult) r.colors[2] = r.colors[3] = ui::Palette::bookLoss;
    } else {
      r.cells << QString() << QString();
    }
    rows.push_back(std::move(r));
  }
  const QString total = amountText(account_.grandTotal);
  table_->setRows({QStringLiteral("Particulars (Dr)"), amount, QStringLiteral("Particulars (Cr)"), amount},
                  std::move(rows), {QStringLiteral("TOTAL"), total, QStringLiteral("TOTAL"), total});
  if (account_.empty())
    hideBanner();
  else
    setBanner((account_.isProfit ? QStringLiteral("Net Profit") : QStringLiteral("Net Loss")) +
                  QStringLiteral(": ") + currency() + amountText(account_.netAmount),
              account_.isProfit, account_.isProfit ? QStringLiteral("\u2197") : QStringLiteral("\u2198"));
}

BookPage::PdfJob LegacyProfitAndLossPage::makePdf() const {
  return {renderBookPdf(profitAndLossPdf(account_, company(), period(), QDate::currentDate())),
          QStringLiteral("Profit_And_Loss_"),
          QStringLiteral("Profit and Loss Report (@arg0)"),
          {{"arg0", periodText(period())}}};
}

}  // namespace accounting
