/*
 * Draws a cash book as four figures above a table whose rows are made on demand, and holds the
 * page logic that keeps such a book. computeBook builds a new book and returns the step that swaps
 * it in; showBook then draws it in full, or refreshes just what carries the currency when that
 * book is already shown. The book is shared and constant, so the table's row maker can go on
 * reading it while the page moves to another one.
 */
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
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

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
    // Appended, so the caller's vector must start empty for positions to match the captions.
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

BookTableRow openingRow(const CashBook& book, const QString& currency) {
  return {{QString(), QStringLiteral("OPENING BALANCE"), QString(), QString(), QString(),
           currency + amountText(book.opening)},
          {}};
}

BookTableRow runningBookRow(const CashBook& book, std::size_t index, const QString& currency) {
  if (index == 0) return openingRow(book, currency);
  static const std::vector<std::optional<QColor>> colors = {std::nullopt,
                                                            ui::Palette::bookText,
                                                            std::nullopt,
                                                            ui::Palette::ledgerCredit,
                                                            ui::Palette::ledgerDebit,
                                                            ui::Palette::bookTotalText};
  // Row 0 is the opening line, so movements sit one lower: table row 3 reads book.rows[2].
  const CashBookRow& r = book.rows[index - 1];
  BookTableRow row;
  // Timestamps are in microseconds, hence the division: 1700000000000000 becomes 1700000000000
  // milliseconds, a moment in November 2023, shown in local time. The C locale keeps month names
  // English.
  row.cells << leftToRight(QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(r.timestamp / 1000),
                                                 QStringLiteral("dd MMM yy")))
            << r.particulars << r.ref << trialAmountText(r.inAmt) << trialAmountText(r.outAmt)
            << amountText(r.balance);
  row.colors = colors;
  return row;
}

namespace {

void showFigures(const CashBook& book, const QString& currency, const std::vector<ui::Text*>& figures) {
  const double values[] = {book.opening, book.totalIn, book.totalOut, book.closing};
  // Figures match values by position, so there may be four of them at most.
  for (size_t i = 0; i < figures.size(); ++i) figures[i]->setText(currency + amountText(values[i]));
}

}  // namespace

void showRunningBook(std::shared_ptr<const CashBook> book, const QString& currency, const QString& inHead,
                     const QString& outHead, const std::vector<ui::Text*>& figures, BookTable* table) {
  showFigures(*book, currency, figures);
  // Counted before the move below empties book; the extra one is the opening line.
  const std::size_t count = book->rows.size() + 1;
  table->setRows({QStringLiteral("Date"), QStringLiteral("Particulars"), QStringLiteral("Vch. No"), inHead,
                  outHead, QStringLiteral("Balance")},
                 count,
                 [book = std::move(book), currency](std::size_t index) {
                   return runningBookRow(*book, index, currency);
                 },
                 {});
}

void showRunningFigures(const CashBook& book, const QString& currency, const std::vector<ui::Text*>& figures,
                        BookTable* table) {
  showFigures(book, currency, figures);
  // The opening line is the one row that names the currency, so the movement rows can stay as they
  // are.
  table->replaceRow(0, openingRow(book, currency));
}

QStringList RunningBookPage::figures() const { return shownFigures(figures_); }

namespace {

// A long book let go on the thread pool, where its last holder frees it
// (the table's rows are made from it and are let go there too).
void releaseBook(std::shared_ptr<const CashBook> book) {
  // A book of 1000 rows or fewer is simply dropped here, on the calling thread.
  if (book && book->rows.size() > 1000)
    (void)QtConcurrent::run([book = std::move(book)]() mutable { book.reset(); });
}

std::shared_ptr<const CashBook> emptyBook() { return std::make_shared<const CashBook>(); }

}  // namespace

RunningBookPage::RunningBookPage(Settings settings, QString selected, QWidget* parent)
    : BookPage(std::move(settings), parent), book_(emptyBook()), selected_(std::move(selected)) {}

RunningBookPage::~RunningBookPage() { releaseBook(std::exchange(book_, emptyBook())); }

void RunningBookPage::clearFigures() {
  // Swapping in an empty book keeps book_ non-null, and clearing shown_ makes the next showBook
  // build the table again.
  releaseBook(std::exchange(book_, emptyBook()));
  shown_ = {};
}

void RunningBookPage::computeBook(std::function<CashBook(const BookPeriod&)> work) {
  compute([this, work = std::move(work)](const BookPeriod& period) -> Apply {
    auto made = std::make_shared<const CashBook>(work(period));
    // The book is swapped and shown_ cleared together: were shown_ left set, showBook would keep
    // the old rows under the new figures.
    return [this, made = std::move(made)]() mutable {
      releaseBook(std::exchange(book_, std::move(made)));
      shown_ = {};
    };
  });
}

void RunningBookPage::showBook(const QString& inHead, const QString& outHead) {
  const QString c = currency();
  // shown_ is set once the present book has been drawn. From then on a redraw can differ only in
  // the currency, and the headings passed in are not used.
  if (shown_)
    showRunningFigures(*book_, c, figures_, table_);
  else
    showRunningBook(book_, c, inHead, outHead, figures_, table_);
  shown_ = c;
}

}  // namespace accounting
