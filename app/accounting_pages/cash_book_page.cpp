#include <app/accounting/book_pdf.h>
#include <app/accounting_pages/book_table.h>
#include <app/accounting_pages/legacy_book_pages.h>
#include <app/ui/text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace accounting {

namespace {

const char* const kCashBookChoices[] = {kCashBook, kBankBook, kAllCashAndBank};
const char* const kCashBookFigures[] = {"Opening Bal:", "Total In (+):", "Total Out (-):", "Closing Bal:"};

}  // namespace

LegacyCashBookPage::LegacyCashBookPage(QWidget* parent)
    : BookPage({.title = QStringLiteral("Cash & Bank Book"),
                .rangeStartPattern = QStringLiteral("dd MMM"),
                .filterChip = false,
                .errorLine = QStringLiteral("Cash Book Error: "),
                .pdfTip = QStringLiteral("Export to PDF")},
               parent) {
  setObjectName(QStringLiteral("LegacyCashBookPage"));
  choice_ = new QComboBox;
  choice_->setObjectName(QStringLiteral("bookChoice"));
  ui::setVariant(choice_, "formDropDown");
  for (const char* book : kCashBookChoices)
    choice_->addItem(QStringLiteral("\u25A3 ") + ui::translate(QString::fromLatin1(book)),
                     QString::fromLatin1(book));
  connect(choice_, &QComboBox::activated, this,
          [this](int index) { selectBook(choice_->itemData(index).toString()); });
  addBarControl(choice_);

  auto* band = new QWidget;
  band->setObjectName(QStringLiteral("summaryBand"));
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(ui::space::l, ui::space::s, ui::space::l, ui::space::s);
  for (const char* caption : kCashBookFigures) {
    auto* cell = new QVBoxLayout;
    auto* title = new ui::Text(QString::fromLatin1(caption));
    title->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
    auto* figure = new ui::Text;
    figure->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    cell->addWidget(title);
    cell->addWidget(figure);
    row->addLayout(cell, 1);
    figures_.push_back(figure);
  }
  addAboveBody(band);

  table_ = new BookTable({2, 4, 3, 2, 2, 2}, {false, false, false, true, true, true});
  table_->setMinimumContentWidth(750);
  setTable(table_);
  recompute();
}

void LegacyCashBookPage::selectBook(const QString& book) {
  selected_ = book;
  choice_->setCurrentIndex(choice_->findData(book));
  recompute();
}

void LegacyCashBookPage::resetToToday() {
  selected_ = QString::fromLatin1(kCashBook);
  choice_->setCurrentIndex(0);
  BookPage::resetToToday();
}

QStringList LegacyCashBookPage::figures() const {
  QStringList out;
  for (const ui::Text* t : figures_) out << t->shownText();
  return out;
}

void LegacyCashBookPage::recompute() {
  const QString book = selected_;
  compute([this, book](const BookPeriod& period) -> Apply {
    CashBook result = computeCashBook(book, period);
    return [this, result] { book_ = result; };
  });
}

void LegacyCashBookPage::redraw() {
  const double values[] = {book_.opening, book_.totalIn, book_.totalOut, book_.closing};
  for (size_t i = 0; i < figures_.size(); ++i) figures_[i]->setText(currency() + amountText(values[i]));
  std::vector<BookTableRow> rows;
  rows.push_back({{QString(), QStringLiteral("OPENING BALANCE"), QString(), QString(), QString(),
                   currency() + amountText(book_.opening)},
                  {}});
  for (const CashBookRow& r : book_.rows) {
    BookTableRow row;
    row.cells << leftToRight(QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(r.timestamp / 1000),
                                                   QStringLiteral("dd MMM yy")))
              << r.particulars << r.ref << trialAmountText(r.inAmt) << trialAmountText(r.outAmt)
              << amountText(r.balance);
    row.colors = {std::nullopt,
                  ui::Palette::bookText,
                  std::nullopt,
                  ui::Palette::ledgerCredit,
                  ui::Palette::ledgerDebit,
                  ui::Palette::bookTotalText};
    rows.push_back(std::move(row));
  }
  table_->setRows({QStringLiteral("Date"), QStringLiteral("Particulars"), QStringLiteral("Vch. No"),
                   QStringLiteral("In (+)"), QStringLiteral("Out (-)"), QStringLiteral("Balance")},
                  std::move(rows), {});
}

BookPage::PdfJob LegacyCashBookPage::makePdf() const {
  return {renderBookPdf(cashBookPdf(book_, selected_, company(), period(), QDate::currentDate())),
          cashBookFileBase(selected_),
          QStringLiteral("@arg0 Report (@arg1)"),
          {{"arg0", selected_}, {"arg1", periodText(period())}}};
}

}  // namespace accounting
