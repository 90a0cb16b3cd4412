/*
 * Works out which customers or suppliers still have a balance, optionally narrowed to those with
 * dealings on a day or in a range of days, and prints them as a PDF. loadSundryParties reads the
 * tables and hands plain records to sundryPartiesOf, which touches no database itself. On either
 * side a positive balance means open and a negative one means advance; marks, totals and report
 * columns rely on that sign. sundryVisible returns places in the party list and sundryTotals looks
 * them up again, so both need the same unchanged list. sundryReportPdf prints the totals it is
 * given and does not add up its rows.
 */
#include <app/accounting/sundry_balances.h>

#include <app/platform/private_files.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/store/models.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QSet>
#include <QTextOption>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace accounting {

namespace {

using store::Filter;
using store::Record;
using store::RecordList;

// The size of a stored number tells its unit: below this it is seconds, above the next constant
// microseconds, and from one to the other, both ends included, milliseconds. So 1,700,000,000 and
// 1,700,000,000,000 and 1,700,000,000,000,000 all name the same instant.
constexpr std::int64_t kSundrySecondsBelow = 10'000'000'000;
constexpr std::int64_t kSundryMicrosAbove = 100'000'000'000'000;

// The day is taken in the machine's own time zone, so the same filter covers different instants on
// machines set to different zones.
std::int64_t sundryLocalMicros(const QDate& day, const QTime& time) {
  return QDateTime(day, time).toMSecsSinceEpoch() * 1000;
}

// The whole decimal number a text holds, with an optional sign; none for
// anything else (a point, an exponent, a date).
std::optional<std::int64_t> wholeNumberOf(QStringView text) {
  text = text.trimmed();
  qsizetype i = 0;
  bool minus = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) minus = text[i++] == u'-';
  // A sign with no digits is refused here. Eighteen digits at most keep the value under 10^18,
  // which fits in 64 bits, so the loop below cannot overflow; leading zeros count towards the
  // eighteen.
  if (i == text.size() || text.size() - i > 18) return std::nullopt;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + (c - u'0');
  }
  return minus ? -v : v;
}

// Documents and parties are matched by this form of the name, so both sides of a comparison must
// go through it: " Ravi " and "ravi" are one name.
QString normalisedName(const Record& r, std::string_view key) { return textAt(r, key).toLower().trimmed(); }

bool isSundrySale(const Record& order) {
  return store::text(order, "documentType") != QLatin1String(store::kCreditNoteType) &&
         !store::isTrue(order, "isDeleted");
}

template <class Model>
RecordList selectSundryIn(const std::vector<std::string>& keys, double from, double to) {
  // An inverted range is normal here: the caller clamps each unit's window to that unit's span,
  // and a period outside the span leaves nothing to read.
  if (from > to) return {};
  return Model::selectKeysChecked(keys, {Filter::range("timestamp", from, to)}).value;
}

// The side's documents whose time, in whatever unit it was stored, can lie
// within the bounds: one indexed read per unit, the exact test after.
template <class Model>
RecordList sundryDocumentsWithin(const std::vector<std::string>& keys, const SundryBounds& b) {
  // Seconds. The bounds are microseconds, so they are divided by a million, then widened by one
  // unit so that rounding loses no edge; sundryPartiesOf applies the exact test later. The cap
  // just below the seconds limit keeps this window apart from the milliseconds one, so no document
  // is read twice.
  RecordList rows =
      selectSundryIn<Model>(keys, std::floor(double(b.from) / 1e6) - 1,
                            std::min(std::ceil(double(b.to) / 1e6) + 1, double(kSundrySecondsBelow) - 1));
  auto append = [&rows](RecordList more) {
    rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  // Milliseconds, clamped at both limits. For a day in January 1970 the upper end falls below
  // 10^10, the range inverts and this read gives nothing.
  append(selectSundryIn<Model>(keys,
                               std::max(std::floor(double(b.from) / 1e3) - 1, double(kSundrySecondsBelow)),
                               std::min(std::ceil(double(b.to) / 1e3) + 1, double(kSundryMicrosAbove))));
  // Microseconds, starting one above the limit because the limit itself still counts as
  // milliseconds.
  append(selectSundryIn<Model>(keys, std::max(double(b.from) - 1, double(kSundryMicrosAbove) + 1),
                               double(b.to) + 1));
  return rows;
}

}  // namespace

// A null value, or a text that is not a plain whole number, becomes 0 and so the epoch. Such a
// record matches a filter only if its bounds take in that instant.
std::int64_t sundryDateMicros(const Record& value) {
  const QString text = value.is_null() ? QStringLiteral("0") : QString::fromStdString(store::textOf(value));
  const std::int64_t n = wholeNumberOf(text).value_or(0);
  if (n < kSundrySecondsBelow) return n * 1'000'000;
  if (n > kSundryMicrosAbove) return n;
  return n * 1000;
}

// A range is used ahead of a single day. With neither set the dates are null, so callers check
// isSet() first.
SundryBounds sundryBounds(const SundryFilter& filter) {
  const QDate first = filter.range ? filter.range->first : filter.day.value_or(QDate());
  const QDate last = filter.range ? filter.range->second : filter.day.value_or(QDate());
  return {sundryLocalMicros(first, QTime(0, 0)), sundryLocalMicros(last, QTime(23, 59, 59))};
}

// The filter chooses parties, not amounts: a party with dealings in the period is listed with its
// whole stored balance. Activity is gathered by name, so two parties sharing a normalised name are
// both kept when either one was active.
std::vector<SundryParty> sundryPartiesOf(SundrySide side, const RecordList& parties,
                                         const RecordList& documents, const SundryFilter& filter) {
  // Unset means no filter, and every party passes; set but empty means nobody was active, and none
  // does.
  std::optional<QSet<QString>> active;
  if (filter.isSet()) {
    const SundryBounds bounds = sundryBounds(filter);
    const char* nameKey = side == SundrySide::debtors ? "customerName" : "supplierName";
    active.emplace();
    for (const Record& doc : documents) {
      const Record* t = store::find(doc, "timestamp");
      if (!bounds.contains(sundryDateMicros(t ? *t : Record()))) continue;
      const QString name = normalisedName(doc, nameKey);
      if (!name.isEmpty()) active->insert(name);
    }
    for (const Record& party : parties) {
      const QString name = normalisedName(party, "name");
      // Parties already found through a document skip the walk over their ledger. An empty name
      // never enters the set, so an unnamed party is dropped whenever a filter is set.
      if (name.isEmpty() || active->contains(name)) continue;
      const Record* entries = store::find(party, "transactions");
      if (!entries || !entries->is_array()) continue;
      for (const Record& e : *entries) {
        // An entry that is not a map, or has no date, is read as the epoch and does not stop the
        // search.
        const Record* d = e.is_object() ? store::find(e, "date") : nullptr;
        if (bounds.contains(sundryDateMicros(d ? *d : Record()))) {
          active->insert(name);
          break;
        }
      }
    }
  }
  std::vector<SundryParty> out;
  for (const Record& party : parties) {
    if (active && !active->contains(normalisedName(party, "name"))) continue;
    const Money debit = moneyAt(party, "debit"), credit = moneyAt(party, "credit");
    // With debit 500 and credit 200 a customer has 300 open, while a supplier has -300, an
    // advance.
    const Money balance = side == SundrySide::debtors ? debit - credit : credit - debit;
    if (balance.isZero()) continue;
    SundryParty p;
    // Only these keys are copied, so the ledger is left behind. A key the party lacks stays
    // absent, which lets the report tell a missing name or phone from an empty one.
    p.record = Record::object();
    for (const char* key : {"id", "name", "phone", "debit", "credit"})
      if (const Record* v = store::find(party, key)) p.record[key] = *v;
    p.name = textAt(party, "name");
    p.phone = textAt(party, "phone");
    p.lowerName = p.name.toLower();
    p.lowerPhone = p.phone.toLower();
    p.balance = balance;
    out.push_back(std::move(p));
  }
  // Parties whose lower-cased names are equal keep the order they were read in.
  std::stable_sort(out.begin(), out.end(),
                   [](const SundryParty& a, const SundryParty& b) { return a.lowerName < b.lowerName; });
  return out;
}

std::vector<SundryParty> loadSundryParties(SundrySide side, const SundryFilter& filter) {
  const bool debtors = side == SundrySide::debtors;
  std::vector<std::string> partyKeys = {"id", "name", "phone", "debit", "credit"};
  // The ledgers are the bulky part of a party and serve only the activity test, so they are
  // requested only for a filter.
  if (filter.isSet()) partyKeys.push_back("transactions");
  const RecordList parties = debtors ? store::Customer::selectKeysChecked(partyKeys).value
                                     : store::Supplier::selectKeysChecked(partyKeys).value;
  RecordList documents;
  if (filter.isSet()) {
    const SundryBounds bounds = sundryBounds(filter);
    if (debtors) {
      documents = sundryDocumentsWithin<store::Order>(
          {"timestamp", "customerName", "documentType", "isDeleted"}, bounds);
      // sundryPartiesOf does not look at the kind of document, so credit notes and deleted sales
      // must go before it, or they would mark their customer as active.
      std::erase_if(documents, [](const Record& o) { return !isSundrySale(o); });
    } else {
      documents = sundryDocumentsWithin<store::Purchase>({"timestamp", "supplierName"}, bounds);
    }
  }
  return sundryPartiesOf(side, parties, documents, filter);
}

// The result holds places in `parties`, in its order. An empty search shows everyone; spaces typed
// around the search text are not trimmed and must match.
std::vector<int> sundryVisible(const std::vector<SundryParty>& parties, const QString& search) {
  const QString needle = search.toLower();
  std::vector<int> shown;
  shown.reserve(parties.size());
  for (int i = 0; i < int(parties.size()); ++i) {
    const SundryParty& p = parties[size_t(i)];
    if (needle.isEmpty() || p.lowerName.contains(needle) || p.lowerPhone.contains(needle)) shown.push_back(i);
  }
  return shown;
}

SundryTotals sundryTotals(const std::vector<SundryParty>& parties, const std::vector<int>& visible) {
  Money open, advance;
  for (int i : visible) {
    const Money b = parties[size_t(i)].balance;
    if (b.positive()) open += b;
    // Subtracting a negative balance makes the advance grow as a positive figure. Balances of 300,
    // -50 and 120 give open 420, advance 50 and net 370; the net is taken in Money before anything
    // is turned into a double.
    if (b.negative()) advance -= b;
  }
  return {open.toDouble(), advance.toDouble(), (open - advance).toDouble()};
}

// An open balance is Dr. for a customer and Cr. for a supplier; an advance takes the opposite
// mark.
QString sundryMark(SundrySide side, bool open) {
  const bool dr = side == SundrySide::debtors ? open : !open;
  return dr ? QStringLiteral("Dr.") : QStringLiteral("Cr.");
}

QString sundryReportFileName(SundrySide side) {
  return side == SundrySide::debtors ? QStringLiteral("Customer_Balances_Report.pdf")
                                     : QStringLiteral("Supplier_Balances_Report.pdf");
}

namespace {

// Used both when drawing a cell and when measuring its wrapped text; the two must agree or rows
// come out the wrong height.
constexpr double kSundryCellPad = 5;

void drawSundryCells(QPainter& p, const QRectF& box, const std::vector<double>& widths,
                     const QStringList& cells, const QFont& font, const QColor& ink) {
  double x = box.left();
  p.setFont(font);
  // The widths decide how many cells are drawn; a missing text leaves an empty box.
  for (size_t i = 0; i < widths.size(); ++i) {
    const QRectF cell(x, box.top(), widths[i], box.height());
    p.setPen(QPen(ui::Palette::bookPdfGrid, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell);
    p.setPen(ink);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(cell.adjusted(kSundryCellPad, 0, -kSundryCellPad, 0),
               i < size_t(cells.size()) ? cells[int(i)] : QString(), option);
    x += widths[i];
  }
}

// The C locale keeps the month names in English whatever the system language.
QString sundryDay(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("dd MMM yyyy")); }

}  // namespace

QByteArray sundryReportPdf(const SundryReport& report) {
  const bool debtors = report.side == SundrySide::debtors;
  const printing::PdfFontPair fonts = printing::PrintFonts::pdf(QStringLiteral("en"));
  printing::PdfPageFormat format = printing::PdfPageFormat::a4();
  format.margins = QMarginsF(32, 32, 32, 32);
  printing::PdfLayout doc(format, fonts);
  using printing::PdfAlign;

  const BookCompany company = report.company.value_or(BookCompany{});
  doc.text(company.name.isEmpty() ? QStringLiteral("Company Name") : company.name, 24, true,
           PdfAlign::center);
  if (!company.address.isEmpty()) doc.text(company.address, 12, false, PdfAlign::center);
  if (!company.phone.isEmpty())
    doc.text(ui::translate(QStringLiteral("Phone: @arg0"), {{"arg0", company.phone}}), 12, false,
             PdfAlign::center);
  auto rule = [&doc] {
    doc.gap(4);
    doc.block(1, [](QPainter& p, const QRectF& box) {
      p.setPen(QPen(ui::Palette::documentRule, 0.8));
      p.drawLine(box.topLeft(), box.topRight());
    });
    doc.gap(6);
  };
  rule();
  doc.text(debtors ? QStringLiteral("Customer Balances (Sundry Debtors) Report")
                   : QStringLiteral("Supplier Balances (Sundry Creditors) Report"),
           18, true);
  QString dateLine = QStringLiteral("Date: As of ") + sundryDay(report.today);
  if (report.filter.day)
    dateLine = QStringLiteral("Date: ") + sundryDay(*report.filter.day);
  else if (report.filter.range)
    dateLine = QStringLiteral("Date: ") + sundryDay(report.filter.range->first) + QStringLiteral(" to ") +
               sundryDay(report.filter.range->second);
  doc.text(dateLine, 12);
  doc.gap(8);

  const double weights[] = {0.7, 3, 2, 1.8, 1.8};
  // The weights add up to 9.3, so the name column gets 3 / 9.3, about 32% of the page width.
  const double sum = std::accumulate(std::begin(weights), std::end(weights), 0.0);
  std::vector<double> widths;
  for (double w : weights) widths.push_back(doc.width() * w / sum);
  const QStringList headings =
      debtors ? QStringList{QStringLiteral("S.No"), QStringLiteral("Customer Name"), QStringLiteral("Phone"),
                            QStringLiteral("Amount Due (Dr.)"), QStringLiteral("Advance (Cr.)")}
              : QStringList{QStringLiteral("S.No"), QStringLiteral("Supplier Name"), QStringLiteral("Phone"),
                            QStringLiteral("Amount Payable (Cr.)"), QStringLiteral("Advance (Dr.)")};
  const QFont body = fonts.font(10), bold = fonts.font(10, true);
  const QFontMetricsF metrics(body, doc.measureDevice());
  std::vector<printing::PdfLayout::DrawnRow> rows;
  rows.reserve(report.rows.size());
  const QString openMark = QLatin1Char(' ') + sundryMark(report.side, true);
  const QString advanceMark = QLatin1Char(' ') + sundryMark(report.side, false);
  for (size_t i = 0; i < report.rows.size(); ++i) {
    const SundryParty& party = report.rows[i];
    const double b = party.balance.toDouble();
    // Zero balances were left out by sundryPartiesOf, so a row from it has an amount in one of the
    // last two columns and a dash in the other.
    const QStringList cells = {
        QString::number(i + 1),
        store::isNullOrMissing(party.record, "name") ? QStringLiteral("Unknown") : party.name,
        store::isNullOrMissing(party.record, "phone") ? QStringLiteral("N/A") : party.phone,
        party.balance.positive() ? amountText(b) + openMark : QStringLiteral("-"),
        party.balance.negative() ? amountText(std::abs(b)) + advanceMark : QStringLiteral("-")};
    double h = metrics.height();
    // Only name and phone are measured for wrapping. The very tall rectangle lets the text take as
    // many lines as it needs, and the taller of the two sets the row height.
    for (int c = 1; c < 3; ++c)
      if (metrics.horizontalAdvance(cells[c]) > widths[size_t(c)] - 2 * kSundryCellPad)
        h = std::max(h, metrics
                            .boundingRect(QRectF(0, 0, widths[size_t(c)] - 2 * kSundryCellPad, 1e6),
                                          int(Qt::TextWordWrap | Qt::TextWrapAnywhere), cells[c])
                            .height());
    // The captures are copies because the row is drawn after this pass of the loop has ended and
    // its `cells` are gone.
    rows.push_back({h + 10, [cells, widths, body](QPainter& p, const QRectF& box) {
                      drawSundryCells(p, box, widths, cells, body, ui::Palette::documentInk);
                    }});
  }
  doc.headedRows(
      26,
      [headings, widths, bold](QPainter& p, const QRectF& box) {
        // The band is filled first; the cells are drawn without a brush, so it stays visible
        // behind the headings.
        p.fillRect(box, ui::Palette::bookPdfBand);
        drawSundryCells(p, box, widths, headings, bold, ui::Palette::documentPaper);
      },
      std::move(rows));
  rule();

  auto totalLine = [&](const QString& label, const QString& value, double points, const QColor& ink) {
    const QFont f = fonts.font(points, true);
    doc.block(QFontMetricsF(f, doc.measureDevice()).height() + 4,
              [label, value, f, ink](QPainter& p, const QRectF& box) {
                p.setFont(f);
                p.setPen(ui::Palette::documentInk);
                p.drawText(box, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), label);
                p.setPen(ink);
                p.drawText(box, int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine), value);
              });
  };
  const SundryTotals& t = report.totals;
  const QString openKey = QStringLiteral("@arg0 ") + sundryMark(report.side, true);
  const QString advanceKey = QStringLiteral("@arg0 ") + sundryMark(report.side, false);
  totalLine(
      debtors ? QStringLiteral("Total Amount Due (Dr.):") : QStringLiteral("Total Amount Payable (Cr.):"),
      ui::translate(openKey, {{"arg0", amountText(t.open)}}), 12, ui::Palette::sundryOpen);
  totalLine(debtors ? QStringLiteral("Total Advances (Cr.):") : QStringLiteral("Total Advances (Dr.):"),
            ui::translate(advanceKey, {{"arg0", amountText(t.advance)}}), 12, ui::Palette::sundryAdvance);
  rule();
  // The sign is shown by the mark instead of a minus: a net of -70 for customers prints as 70 with
  // Cr. in the advance colour. A net of zero counts as open.
  totalLine(debtors ? QStringLiteral("NET OUTSTANDING BALANCE:") : QStringLiteral("NET OUTSTANDING PAYABLE:"),
            amountText(std::abs(t.net)) + QLatin1Char(' ') + sundryMark(report.side, t.net >= 0), 14,
            t.net >= 0 ? ui::Palette::sundryOpen : ui::Palette::sundryAdvance);
  return doc.toPdf(debtors ? QStringLiteral("Customer Balances") : QStringLiteral("Supplier Balances"));
}

}  // namespace accounting
