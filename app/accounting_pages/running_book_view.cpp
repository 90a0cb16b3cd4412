#include <app/accounting/book_pdf.h>
#include <app/accounting_pages/book_page.h>
#include <app/accounting_pages/book_table.h>
#include <app/accounting_pages/legacy_book_pages.h>
#include <app/accounting_pages/running_book_view.h>
#include <app/ui/text.h>
#include <app/ui_base/theme.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace accounting {

QWidget* makeFigureBand(std::span<const char* const> captions, std::vector<ui::Text*>& figures) {
  auto* band = new QWidget;
  band->setObjectName(QStringLiteral("summaryBand"));
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(ui::space::l, ui::space::s, ui::space::l, ui::space::s);
  for (const char* caption : captions) {
    auto* cell = new QVBoxLayout;
    auto* title = new ui::Text(QString::fromLatin1(caption));
    title->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
    auto* figure = new ui::Text;
    figure->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    cell->addWidget(title);
    cell->addWidget(figure);
    row->addLayout(cell, 1);
    figures.push_back(figure);
  }
  return band;
}

QStringList shownFigures(const std::vector<ui::Text*>& figures) {
  QStringList out;
  for (const ui::Text* t : figures) out << t->shownText();
  return out;
}

BookTable* makeRunningBookTable() {
  auto* table = new BookTable({2, 4, 3, 2, 2, 2}, {false, false, false, true, true, true});
  table->setMinimumContentWidth(750);
  return table;
}

void showRunningBook(const CashBook& book, const QString& currency, const QString& inHead,
                     const QString& outHead, const std::vector<ui::Text*>& figures, BookTable* table) {
  const double values[] = {book.opening, book.totalIn, book.totalOut, book.closing};
  for (size_t i = 0; i < figures.size(); ++i) figures[i]->setText(currency + amountText(values[i]));
  std::vector<BookTableRow> rows;
  rows.push_back({{QString(), QStringLiteral("OPENING BALANCE"), QString(), QString(), QString(),
                   currency + amountText(book.opening)},
                  {}});
  for (const CashBookRow& r : book.rows) {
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
  table->setRows({QStringLiteral("Date"), QStringLiteral("Particulars"), QStringLiteral("Vch. No"), inHead,
                  outHead, QStringLiteral("Balance")},
                 std::move(rows), {});
}

RunningBookPage::RunningBookPage(Settings settings, QString selected, QWidget* parent)
    : BookPage(std::move(settings), parent), selected_(std::move(selected)) {}

QStringList RunningBookPage::figures() const { return shownFigures(figures_); }

}  // namespace accounting
