#pragma once
// What the two running books (the cash and bank book, the general ledger)
// draw alike: the band of four figures above the rows, and the rows with
// their running balance under an opening line.

#include <app/accounting/cash_book.h>

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

class QWidget;

namespace ui {
class Text;
}

namespace accounting {

class BookTable;

// The band of captioned figures; `figures` receives each figure's text in
// the captions' order.
QWidget* makeFigureBand(std::span<const char* const> captions, std::vector<ui::Text*>& figures);
// The figures as shown.
QStringList shownFigures(const std::vector<ui::Text*>& figures);
// The table of date, particulars, voucher, two amounts and the balance.
BookTable* makeRunningBookTable();
// Shows `book`: its opening, in, out and closing in `figures`, its rows in
// `table`; `inHead` and `outHead` name the two amount columns.
void showRunningBook(const CashBook& book, const QString& currency, const QString& inHead,
                     const QString& outHead, const std::vector<ui::Text*>& figures, BookTable* table);

}  // namespace accounting
