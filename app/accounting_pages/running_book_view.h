#pragma once
// What the two running books (the cash and bank book, the general ledger)
// draw alike: the band of four figures above the rows, and the rows with
// their running balance under an opening line.

#include <app/accounting/cash_book.h>
#include <app/accounting_pages/book_table.h>

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

class QWidget;

namespace ui {
class Text;
}

namespace accounting {

// The band of captioned figures; `figures` receives each figure's text in
// the captions' order.
QWidget* makeFigureBand(std::span<const char* const> captions, std::vector<ui::Text*>& figures);
// The figures as shown.
QStringList shownFigures(const std::vector<ui::Text*>& figures);
// The table of date, particulars, voucher, two amounts and the balance.
BookTable* makeRunningBookTable();
// The table's rows of `book`: its opening line with `currency`, then a row
// per movement. A long book's are made on the thread pool.
std::vector<BookTableRow> runningBookRows(const CashBook& book, const QString& currency);
BookTableRow openingRow(const CashBook& book, const QString& currency);
// Shows `book`: its opening, in, out and closing in `figures`, and `rows`
// (runningBookRows of it) in `table`; `inHead` and `outHead` name the two
// amount columns.
void showRunningBook(const CashBook& book, const QString& currency, const QString& inHead,
                     const QString& outHead, const std::vector<ui::Text*>& figures, BookTable* table,
                     std::vector<BookTableRow> rows);
// Shows the figures of `book`, whose rows `table` already shows, in
// `currency`.
void showRunningFigures(const CashBook& book, const QString& currency, const std::vector<ui::Text*>& figures,
                        BookTable* table);

}  // namespace accounting
