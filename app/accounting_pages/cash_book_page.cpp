/*
 * Runs the cash and bank book's screen on top of RunningBookPage, adding a choice of book to the
 * period bar. A choice goes through selectBook into selected_, and recompute hands computeBook a
 * function that computes that book for a period. redraw passes the two amount headings to
 * showBook, and makePdf takes the same book_ and selected_ for the export.
 */
#include <app/accounting/book_pdf.h>
#include <app/accounting_pages/book_table.h>
#include <app/accounting_pages/legacy_book_pages.h>
#include <app/accounting_pages/running_book_view.h>
#include <app/ui/text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QComboBox>
#include <QDate>

namespace accounting {

namespace {

// Each string is both the label, once translated, and the untranslated key kept as item data.
// resetToToday relies on kCashBook being first.
const char* const kCashBookChoices[] = {kCashBook, kBankBook, kAllCashAndBank};
const char* const kCashBookFigures[] = {"Opening Bal:", "Total In (+):", "Total Out (-):", "Closing Bal:"};

}  // namespace

LegacyCashBookPage::LegacyCashBookPage(QWidget* parent)
    : RunningBookPage({.title = QStringLiteral("Cash & Bank Book"),
                       .rangeStartPattern = QStringLiteral("dd MMM"),
                       .filterChip = false,
                       .errorLine = QStringLiteral("Cash Book Error: "),
                       .pdfTip = QStringLiteral("Export to PDF")},
                      QString::fromLatin1(kCashBook), parent) {
  setObjectName(QStringLiteral("LegacyCashBookPage"));
  choice_ = new QComboBox;
  choice_->setObjectName(QStringLiteral("bookChoice"));
  ui::setVariant(choice_, "formDropDown");
  for (const char* book : kCashBookChoices)
    choice_->addItem(QStringLiteral("\u25A3 ") + ui::translate(QString::fromLatin1(book)),
                     QString::fromLatin1(book));
  // `activated` fires only on the user's own choice, so the setCurrentIndex in selectBook does not
  // lead back here.
  connect(choice_, &QComboBox::activated, this,
          [this](int index) { selectBook(choice_->itemData(index).toString()); });
  addBarControl(choice_);

  addAboveBody(makeFigureBand(kCashBookFigures, figures_));

  table_ = makeRunningBookTable();
  setTable(table_);
  // Comes last, when choice_, figures_ and table_ are all set.
  recompute();
}

void LegacyCashBookPage::selectBook(const QString& book) {
  selected_ = book;
  // findData gives -1 for a book not in the list, which leaves the combo box blank while selected_
  // keeps the name.
  choice_->setCurrentIndex(choice_->findData(book));
  recompute();
}

void LegacyCashBookPage::resetToToday() {
  // The choice is put back before the base class resets, so whatever that sets off finds the cash
  // book selected.
  selected_ = QString::fromLatin1(kCashBook);
  choice_->setCurrentIndex(0);
  BookPage::resetToToday();
}

void LegacyCashBookPage::recompute() {
  // A copy, so a later choice cannot change the book under a computation already handed over.
  const QString book = selected_;
  computeBook([book](const BookPeriod& period) { return computeCashBook(book, period); });
}

void LegacyCashBookPage::redraw() { showBook(QStringLiteral("In (+)"), QStringLiteral("Out (-)")); }

BookPage::PdfJob LegacyCashBookPage::makePdf() const {
  return {renderBookPdf(cashBookPdf(*book_, selected_, company(), period(), QDate::currentDate())),
          cashBookFileBase(selected_),
          QStringLiteral("@arg0 Report (@arg1)"),
          {{"arg0", selected_}, {"arg1", periodText(period())}}};
}

}  // namespace accounting
