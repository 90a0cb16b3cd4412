#pragma once
// What the two running books (the cash and bank book, the general ledger)
// draw alike: the band of four figures above the rows, and the rows with
// their running balance under an opening line.

#include <app/accounting/cash_book.h>
#include <app/accounting_pages/book_table.h>

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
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
// The table's row `index` of `book`: first its opening line with
// `currency`, then a row per movement.
BookTableRow runningBookRow(const CashBook& book, std::size_t index, const QString& currency);
BookTableRow openingRow(const CashBook& book, const QString& currency);
// Shows `book`: its opening, in, out and closing in `figures`, and its rows
// in `table`, made from the book as they are built; `inHead` and `outHead`
// name the two amount columns.
void showRunningBook(std::shared_ptr<const CashBook> book, const QString& currency, const QString& inHead,
                     const QString& outHead, const std::vector<ui::Text*>& figures, BookTable* table);
// Shows the figures of `book`, whose rows `table` already shows, in
// `currency`.
void showRunningFigures(const CashBook& book, const QString& currency, const std::vector<ui::Text*>& figures,
                        BookTable* table);

}  // namespace accounting
