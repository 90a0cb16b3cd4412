/*
 * Turns a period's business documents into one journal and prints that journal as a PDF.
 * computeDayBook reads orders, purchases, expenses and the two party ledgers, passes each accepted
 * document through a single `add` step, sorts the result by microseconds, and sums it in Money
 * before handing out doubles. dayBookPdf takes the finished book and does no accounting: it prints
 * the rows in the order given and the totals as stored. It measures each block's height first and
 * then gives the layout a painter for it, so each measuring step must agree with the drawing step
 * it belongs to.
 */
#include <app/accounting/book_documents.h>
#include <app/accounting/day_book.h>

#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/store/order_view.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace accounting {

namespace {

using store::Record;

// The words a book repeats on thousands of rows, looked up once each.
class BookWords {
 public:
  // The reference points into the hash, and a later lookup that inserts a word may move it. Copy
  // or use the result before asking for another word.
  const QString& operator()(const QString& key) {
    auto it = cache_.constFind(key);
    if (it == cache_.constEnd()) it = cache_.insert(key, ui::translate(key));
    return *it;
  }
  // Only the unfilled phrase is cached. The name is put in on each call, so the cache does not
  // grow with the number of customers or suppliers.
  QString filled(const char* key, const QString& name) {
    return i18n::fillPlaceholders((*this)(QString::fromLatin1(key)), {{"name", name}});
  }

 private:
  // Lives as long as one computeDayBook call, so the next book looks its words up again in the
  // language then set.
  QHash<QString, QString> cache_;
};

// A row before the totals: its amount kept exact.
struct DayEntry {
  DayBookRow row;
  // The totals are summed from this, not from row.amount, which is a double: ten doubles of 0.1
  // add up to 0.9999999999999999.
  Money amount;
};

// Expects a name already trimmed, as " cash" would not match. Case does not matter, so "CASH"
// matches, and so does an empty name.
bool isWalkInName(const QString& trimmedName) {
  const QString lower = trimmedName.toLower();
  return lower.isEmpty() || lower == QLatin1String("walk in customer") || lower == QLatin1String("cash");
}

// "<id> • <method>" when the document is paid, "<id> • <status>" otherwise,
// the word in the current language.
QString dayDocumentRef(const Record& doc, BookWords& words) {
  // A document without a status counts as unpaid: id "P-4" with no paymentStatus gives "P-4 •
  // Unpaid" before translation. The comparison with "Paid" is made on the stored word, so it does
  // not depend on the language.
  const QString status =
      store::isNullOrMissing(doc, "paymentStatus") ? QStringLiteral("Unpaid") : textAt(doc, "paymentStatus");
  const QString shown = status == QLatin1String("Paid") ? textAt(doc, "paymentMethod") : status;
  return textAt(doc, "id") + QStringLiteral(" \u2022 ") + words(shown);
}

// The same reference of a sale, read through the order view.
QString daySaleRef(const store::OrderView& sale, BookWords& words) {
  const QString status = sale.paymentStatus();
  const QString shown = status == QLatin1String("Paid") ? sale.paymentMethod() : status;
  return sale.id() + QStringLiteral(" \u2022 ") + words(shown);
}

// The period's ledger entries whose reference starts with `prefix` and whose
// amount (their credit, or their debit) is above 0.
template <class Add>
void dayPartyEntries(const PartyLedgers& ledgers, const char* prefix, bool credit, const PeriodBounds& bounds,
                     const Add& add) {
  // Entries come in ledger order, party by party, not in time order; computeDayBook sorts them
  // later. The call throws if the ledgers carry a fault, even one from a party with nothing in
  // this period.
  for (const LedgerEntry* e : ledgers.in(bounds, EntryTime::millis)) {
    if (!e->ref.startsWith(QLatin1String(prefix))) continue;
    const Money amount = credit ? e->credit : e->debit;
    // Drops zero and negative amounts, and also a matching reference booked on the other side: an
    // "RCPT-" entry with debit 50 and credit 0 makes no row.
    if (!amount.positive()) continue;
    // Uses the same millisecond reading that chose the entries above. A different one here could
    // stamp a row with a time outside the period.
    add(millisMicros(e->date), e->ref, ledgers.nameOf(*e), amount);
  }
}

}  // namespace

// The word is also the translation key for the row's type, so changing one here changes what is
// looked up.
QString dayBookKindWord(DayBookKind kind) {
  switch (kind) {
    case DayBookKind::sale:
      return QStringLiteral("Sale");
    case DayBookKind::purchase:
      return QStringLiteral("Purchase");
    case DayBookKind::receipt:
      return QStringLiteral("Receipt");
    case DayBookKind::payment:
      return QStringLiteral("Payment");
    case DayBookKind::expense:
      return QStringLiteral("Expense");
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler can warn
  // when a new kind is not handled above.
  return {};
}

DayBook computeDayBook(const BookPeriod& period) {
  const PeriodBounds bounds = boundsOf(period);
  BookReads reads;
  // Must match the StoredTime passed to documentMicros for purchases and expenses below, so that a
  // document is chosen and stamped by one reading of its time.
  reads.documentTime = StoredTime::millis;
  const BookDocuments docs = readBookDocuments(period, reads);
  BookWords words;
  std::vector<DayEntry> entries;
  entries.reserve(docs.orders.size() + docs.purchases.size() + docs.expenses.size());
  // The one place where rows are made. It stores the amount twice, as a double for display and as
  // Money for the totals, and `debit` decides which total it joins.
  auto add = [&](std::int64_t t, DayBookKind kind, QString ref, QString particulars, Money amount,
                 bool debit) {
    entries.push_back({{t, kind, std::move(ref), std::move(particulars), words(dayBookKindWord(kind)),
                        amount.toDouble(), debit},
                       amount});
  };

  for (const Record& o : docs.orders) {
    const store::OrderView sale(o);
    // The day book's own reading of a name: "Cash" reads as the walk-in
    // customer here too, though the ledger carries such a customer.
    const QString name = sale.customerName().trimmed();
    // A name of spaces only was trimmed to empty above, so it also becomes the walk-in customer.
    const QString party = isWalkInName(name) ? words(QStringLiteral("Walk In Customer")) : name;
    add(orderMicros(wholeAt(o, "timestamp")), DayBookKind::sale, daySaleRef(sale, words),
        words.filled("day_book_sale_to", party), Money::ofNumber(sale.finalTotal()), true);
  }
  for (const Record& p : docs.purchases) {
    const QString supplier = store::isNullOrMissing(p, "supplierName") ? words(QStringLiteral("Supplier"))
                                                                       : textAt(p, "supplierName");
    add(documentMicros(p, StoredTime::millis), DayBookKind::purchase, dayDocumentRef(p, words),
        words.filled("day_book_purchase_from", supplier), moneyAt(p, "finalTotal"), false);
  }
  // The two flags speak of different books. The first `true` reads the credit column of the
  // customer's ledger; the `true` given to `add` puts the row on the day book's debit side. A
  // receipt that credits a customer with 50 is thus a debit of 50 here.
  dayPartyEntries(*docs.customers, "RCPT-", true, bounds,
                  [&](std::int64_t t, const QString& ref, const QString& name, Money amount) {
                    add(t, DayBookKind::receipt, ref, words.filled("day_book_receipt_from", name), amount,
                        true);
                  });
  // The mirror of the receipts: the debit column of the supplier's ledger becomes a credit in the
  // day book.
  dayPartyEntries(*docs.suppliers, "PAY-", false, bounds,
                  [&](std::int64_t t, const QString& ref, const QString& name, Money amount) {
                    add(t, DayBookKind::payment, ref, words.filled("day_book_payment_to", name), amount,
                        false);
                  });
  for (const Record& e : docs.expenses) {
    const Money amount = moneyAt(e, "amount");
    if (!amount.positive()) continue;
    const QString method =
        store::isNullOrMissing(e, "paymentMethod") ? QStringLiteral("Cash") : textAt(e, "paymentMethod");
    const QString category =
        store::isNullOrMissing(e, "category") ? QStringLiteral("Other") : textAt(e, "category");
    add(documentMicros(e, StoredTime::millis), DayBookKind::expense,
        textAt(e, "id") + QStringLiteral(" \u2022 ") + words(method),
        words.filled("day_book_expense_for", category), amount, false);
  }

  // Stable, so rows with the same microsecond keep the order they were added in: sales, purchases,
  // receipts, payments, expenses.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DayEntry& a, const DayEntry& b) { return a.row.timestamp < b.row.timestamp; });
  DayBook book;
  book.rows.reserve(entries.size());
  Money debit, credit;
  for (DayEntry& e : entries) {
    (e.row.isDebit ? debit : credit) += e.amount;
    // Moves the texts out, so `entries` must not be read for its rows after this loop.
    book.rows.push_back(std::move(e.row));
  }
  book.totalDebit = debit.toDouble();
  book.totalCredit = credit.toDouble();
  // Subtracts the Money sums, not the two doubles above. A sale of 100, a receipt of 50 and an
  // expense of 30 give debit 150, credit 30 and net 120.
  book.net = (debit - credit).toDouble();
  return book;
}

QString dayBookPeriodText(const BookPeriod& period) {
  // The start decides alone: a period with an end but no start also reads "All Time".
  if (!period.start) return QStringLiteral("All Time");
  // The C locale keeps the digits and the layout the same whatever language the program runs in.
  const QString first = QLocale::c().toString(*period.start, QStringLiteral("dd/MM/yyyy"));
  if (!period.end) return first;
  return first + QStringLiteral("  To  ") + QLocale::c().toString(*period.end, QStringLiteral("dd/MM/yyyy"));
}

namespace {

// Taken off both sides of a cell, when its text is measured and when it is drawn. The two must
// agree, or text wraps into more lines than its row has room for.
constexpr double kDayCellPad = 5;

struct HeaderLine {
  QString text;
  double points;
  bool bold;
  QColor color;
  // Gap above the line, counted by headerLinesHeight and skipped by drawHeaderLines.
  double spaceBefore;
};

// Must add up just what drawHeaderLines steps through, since the block gets this height before
// anything is painted. Gaps of 0, 4 and 2 add 6 to the heights of three lines.
double headerLinesHeight(const std::vector<HeaderLine>& lines, const printing::PdfFontPair& fonts,
                         QPaintDevice* device) {
  double h = 0;
  for (const HeaderLine& l : lines)
    h += l.spaceBefore + QFontMetricsF(fonts.font(l.points, l.bold), device).height();
  return h;
}

void drawHeaderLines(QPainter& p, const std::vector<HeaderLine>& lines, const printing::PdfFontPair& fonts,
                     const QRectF& box, Qt::Alignment align) {
  double y = box.top();
  for (const HeaderLine& l : lines) {
    y += l.spaceBefore;
    const QFont f = fonts.font(l.points, l.bold);
    const double h = QFontMetricsF(f, p.device()).height();
    p.setFont(f);
    p.setPen(l.color);
    // Single-line drawing turns a line break inside an address into a space, so each entry keeps
    // to the one line of height counted for it.
    p.drawText(QRectF(box.left(), y, box.width(), h), int(align | Qt::AlignVCenter | Qt::TextSingleLine),
               l.text);
    y += h;
  }
}

// Draws headings, body rows and the total row alike. `widths` sets the number of cells; a shorter
// `cells` leaves the remaining ones blank.
void drawDayRow(QPainter& p, const QRectF& box, const std::vector<double>& widths, const QStringList& cells,
                const QFont& font, const QColor& ink) {
  p.setPen(QPen(ui::Palette::bookPdfGrid, 0.5));
  // Keeps drawRect from filling the cells, which would cover the colored band painted under the
  // headings.
  p.setBrush(Qt::NoBrush);
  double x = box.left();
  p.setFont(font);
  for (size_t i = 0; i < widths.size(); ++i) {
    const QRectF cell(x, box.top(), widths[i], box.height());
    // Set again for each cell because the text of the cell before left the ink pen in place.
    p.setPen(QPen(ui::Palette::bookPdfGrid, 0.5));
    p.drawRect(cell);
    p.setPen(ink);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    // Breaks inside a word when it must, like the flags heightOf measures with. Change both
    // together.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(cell.adjusted(kDayCellPad, 0, -kDayCellPad, 0),
               i < size_t(cells.size()) ? cells[int(i)] : QString(), option);
    x += widths[i];
  }
}

}  // namespace

QByteArray dayBookPdf(const DayBook& book, const BookCompany& company, const BookPeriod& period,
                      const QDate& today) {
  const printing::PdfFontPair fonts = printing::PrintFonts::pdf(QStringLiteral("en"));
  printing::PdfPageFormat format = printing::PdfPageFormat::a4();
  format.margins = QMarginsF(32, 32, 32, 32);
  printing::PdfLayout doc(format, fonts);
  QPaintDevice* device = doc.measureDevice();

  const QString name = company.name.isEmpty() ? QStringLiteral("Your Company Name") : company.name;
  std::vector<HeaderLine> left = {{name, 24, true, ui::Palette::bookPdfCompany, 0}};
  // An empty address or phone adds no line and no gap, so the header closes up.
  if (!company.address.isEmpty())
    left.push_back({company.address, 11, false, ui::Palette::bookPdfAddress, 4});
  if (!company.phone.isEmpty())
    left.push_back({ui::translate(QStringLiteral("Contact: @arg0"), {{"arg0", company.phone}}), 11, false,
                    ui::Palette::bookPdfAddress, 2});
  const std::vector<HeaderLine> right = {
      {QStringLiteral("DAY BOOK"), 16, true, ui::Palette::bookPdfBand, 0},
      {ui::translate(QStringLiteral("Report Date: @arg0"),
                     {{"arg0", QLocale::c().toString(today, QStringLiteral("dd/MM/yyyy"))}}),
       11, false, ui::Palette::documentInk, 6}};
  // Both columns start at the top of one box, so it takes the height of the taller. The painter
  // holds copies of the lines and does not depend on this function's locals.
  doc.block(std::max(headerLinesHeight(left, fonts, device), headerLinesHeight(right, fonts, device)),
            [left, right, fonts](QPainter& p, const QRectF& box) {
              drawHeaderLines(p, right, fonts, box, Qt::AlignRight);
              // The company side is held to 60% of the width, 300 of a box 500 wide, to leave room
              // for the title on the right.
              drawHeaderLines(p, left, fonts, QRectF(box.left(), box.top(), box.width() * 0.6, box.height()),
                              Qt::AlignLeft);
            });
  doc.gap(15);

  const QString periodLine =
      ui::translate(QStringLiteral("STATEMENT PERIOD: @arg0"), {{"arg0", dayBookPeriodText(period)}});
  const QFont periodFont = fonts.font(11, true);
  // The extra 16 is the inset of 8 above and below the text when it is drawn.
  doc.block(QFontMetricsF(periodFont, device).height() + 16,
            [periodLine, periodFont](QPainter& p, const QRectF& box) {
              p.setPen(QPen(ui::Palette::dayBookPdfPeriodBorder, 0.8));
              p.setBrush(ui::Palette::dayBookPdfPeriodFill);
              p.drawRoundedRect(box, 4, 4);
              p.setFont(periodFont);
              p.setPen(ui::Palette::documentInk);
              p.drawText(box.adjusted(12, 8, -12, -8), int(Qt::AlignLeft | Qt::AlignVCenter), periodLine);
            });
  doc.gap(15);

  // Returns with the header and period box already placed, and without table, totals or net box.
  if (book.rows.empty()) {
    doc.text(QStringLiteral("No transactions found for this period."), 10, false, printing::PdfAlign::start,
             ui::Palette::dayBookPdfEmpty);
    return doc.toPdf(QStringLiteral("DAY BOOK"));
  }

  // Shares of the page width, in the order of the headings. They sum to 11.5, so a width of 460
  // gives 40 a share: 80, 120, 80, 60, 60 and 60.
  const double weights[] = {2, 3, 2, 1.5, 1.5, 1.5};
  const double sum = std::accumulate(std::begin(weights), std::end(weights), 0.0);
  std::vector<double> widths;
  for (double w : weights) widths.push_back(doc.width() * w / sum);
  const QString s = company.currencySymbol;
  const QStringList headings = {QStringLiteral("Date & Time"),
                                QStringLiteral("Particulars"),
                                QStringLiteral("Ref / Status"),
                                QStringLiteral("Type"),
                                QStringLiteral("Debit (") + s + QLatin1Char(')'),
                                QStringLiteral("Credit (") + s + QLatin1Char(')')};
  const QFont bodyFont = fonts.font(10), boldFont = fonts.font(10, true), headingFont = fonts.font(10, true);
  const QFontMetricsF metrics(bodyFont, device);
  const double lineHeight = metrics.height();
  const QString dash = QStringLiteral("-");
  // The tallest cell sets the row's height, never less than one line, plus 10 of spacing: a cell
  // wrapped to three lines of 12 gives 46. `cells` must not be longer than `widths`, which it
  // indexes.
  auto heightOf = [&](const QStringList& cells) {
    double h = lineHeight;
    for (int i = 0; i < cells.size(); ++i) {
      // Most cells fit one line; only a long one is measured for wrapping.
      if (metrics.horizontalAdvance(cells[i]) <= widths[size_t(i)] - 2 * kDayCellPad) continue;
      // The height of 1e6 stands for no limit, so wrapped text is measured in full.
      h = std::max(h, metrics
                          .boundingRect(QRectF(0, 0, widths[size_t(i)] - 2 * kDayCellPad, 1e6),
                                        int(Qt::TextWordWrap | Qt::TextWrapAnywhere), cells[i])
                          .height());
    }
    return h + 10;
  };
  std::vector<printing::PdfLayout::DrawnRow> rows;
  rows.reserve(book.rows.size() + 1);
  for (const DayBookRow& r : book.rows) {
    // Timestamps are in microseconds and QDateTime takes milliseconds, hence the division; the
    // time prints in the local zone. The amount goes in the column of its side and a dash in the
    // other.
    const QStringList cells = {QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(r.timestamp / 1000),
                                                     QStringLiteral("dd/MM/yyyy hh:mm AP")),
                               r.particulars,
                               r.displayRef,
                               r.type,
                               r.isDebit ? amountText(r.amount) : dash,
                               r.isDebit ? dash : amountText(r.amount)};
    // The painter copies `cells` because the local list ends with this pass of the loop.
    rows.push_back({heightOf(cells), [cells, widths, bodyFont](QPainter& p, const QRectF& box) {
                      drawDayRow(p, box, widths, cells, bodyFont, ui::Palette::documentInk);
                    }});
  }
  // Prints the book's stored totals rather than adding up the rows, whose amounts are doubles.
  const QStringList total = {QString(),
                             QString(),
                             QString(),
                             QStringLiteral("TOTAL"),
                             amountText(book.totalDebit),
                             amountText(book.totalCredit)};
  rows.push_back({heightOf(total), [total, widths, boldFont](QPainter& p, const QRectF& box) {
                    drawDayRow(p, box, widths, total, boldFont, ui::Palette::documentInk);
                  }});
  doc.headedRows(
      28,
      [headings, widths, headingFont](QPainter& p, const QRectF& box) {
        // The band has to be filled before the cells, or it would cover their grid and text.
        p.fillRect(box, ui::Palette::bookPdfBand);
        drawDayRow(p, box, widths, headings, headingFont, ui::Palette::documentPaper);
      },
      std::move(rows));
  doc.gap(15);

  // A net of exactly 0 counts as plus and gets the "(+)" and the profit colors.
  const bool plus = book.net >= 0;
  const QString netLine = ui::translate(QStringLiteral("NET BALANCE : @arg0 @arg1 @arg2"),
                                        {{"arg0", s},
                                         {"arg1", amountText(std::abs(book.net))},
                                         {"arg2", plus ? QStringLiteral("(+)") : QStringLiteral("(-)")}});
  const QFont netFont = fonts.font(13, true);
  const QFontMetricsF netMetrics(netFont, device);
  // 32 covers the inset of 16 on each side and 4 is slack: a text 200 wide gets a frame of 236.
  const double netWidth = netMetrics.horizontalAdvance(netLine) + 32 + 4;
  doc.block(netMetrics.height() + 20, [netLine, netFont, netWidth, plus](QPainter& p, const QRectF& box) {
    // Sits against the right edge. When the text is wider than the box, the frame is cut to the
    // box's width and starts at its left edge.
    const QRectF frame(box.right() - std::min(netWidth, box.width()), box.top(),
                       std::min(netWidth, box.width()), box.height());
    p.setPen(QPen(plus ? ui::Palette::dayBookPdfNetBorder : ui::Palette::dayBookPdfLossBorder, 1));
    p.setBrush(plus ? ui::Palette::dayBookPdfNetFill : ui::Palette::dayBookPdfLossFill);
    p.drawRoundedRect(frame, 6, 6);
    p.setFont(netFont);
    p.setPen(plus ? ui::Palette::bookPdfCompany : ui::Palette::dayBookPdfLossInk);
    p.drawText(frame.adjusted(16, 10, -16, -10), int(Qt::AlignCenter | Qt::TextSingleLine), netLine);
  });
  return doc.toPdf(QStringLiteral("DAY BOOK"));
}

}  // namespace accounting
