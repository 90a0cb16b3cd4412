/*
 * Shows a period's balance sheet as liabilities beside assets, with both totals and a banner
 * saying whether they agree. recompute() hands the calculation to the base class's compute(), and
 * the function it returns stores the result in sheet_ before the base calls redraw(). makePdf()
 * reads the same sheet_, so the report carries the figures on screen.
 */
#include <app/accounting/book_pdf.h>
#include <app/accounting_pages/book_table.h>
#include <app/accounting_pages/legacy_book_pages.h>

#include <QDate>

namespace accounting {

namespace {

// Two sides index by index, blank where one has ended.
template <class Row>
std::vector<BookTableRow> sideBySideRows(const std::vector<Row>& left, const std::vector<Row>& right) {
  std::vector<BookTableRow> rows;
  const size_t n = std::max(left.size(), right.size());
  // With three liabilities and one asset n is 3: the second and third rows get two empty cells on
  // the right, so each row still fills the table's four columns.
  for (size_t i = 0; i < n; ++i) {
    BookTableRow r;
    if (i < left.size())
      r.cells << left[i].head << amountText(left[i].amount);
    else
      r.cells << QString() << QString();
    if (i < right.size())
      r.cells << right[i].head << amountText(right[i].amount);
    else
      r.cells << QString() << QString();
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

LegacyBalanceSheetPage::LegacyBalanceSheetPage(QWidget* parent)
    : BookPage(
          {.title = QStringLiteral("Balance Sheet"), .errorLine = QStringLiteral("Balance Sheet Error: ")},
          parent) {
  setObjectName(QStringLiteral("LegacyBalanceSheetPage"));
  table_ = new BookTable({2.5, 1.4, 2.5, 1.4}, {false, true, false, true});
  setTable(table_);
  // The base constructor cannot start the book, since recompute() is pure virtual there, so the
  // first computation starts here, once the table exists.
  recompute();
}

void LegacyBalanceSheetPage::recompute() {
  compute([this](const BookPeriod& period) -> Apply {
    BalanceSheet sheet = computeBalanceSheet(period);
    // The sheet is captured by value: it is computed on a worker, and the page's own copy changes
    // only when this function runs on the UI thread.
    return [this, sheet] { sheet_ = sheet; };
  });
}

void LegacyBalanceSheetPage::redraw() {
  const QString s = currency();
  table_->setRows({QStringLiteral("Liabilities (Cr.)"), QStringLiteral("Cr. (") + s + QStringLiteral(")"),
                   QStringLiteral("Assets (Dr.)"), QStringLiteral("Dr. (") + s + QStringLiteral(")")},
                  sideBySideRows(sheet_.liabilities, sheet_.assets),
                  {QStringLiteral("TOTAL"), amountText(sheet_.totalLiabilities), QStringLiteral("TOTAL"),
                   amountText(sheet_.totalAssets)});
  if (sheet_.empty())
    hideBanner();
  else if (sheet_.tallies())
    setBanner(QStringLiteral("Balance Sheet is perfectly tallied"), true, QStringLiteral("\u2696"));
  else
    setBanner(QStringLiteral("Warning: Mismatch in accounting equation"), false, QStringLiteral("\u26A0"));
}

BookPage::PdfJob LegacyBalanceSheetPage::makePdf() const {
  return {renderBookPdf(balanceSheetPdf(sheet_, company(), period(), QDate::currentDate())),
          QStringLiteral("Balance_Sheet_"),
          QStringLiteral("Balance Sheet Report (@arg0)"),
          {{"arg0", periodText(period())}}};
}

}  // namespace accounting
