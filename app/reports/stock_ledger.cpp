/*
 * Loads stock journal entries from the invstocks table, filters and totals them for display, and
 * lays out a PDF statement of the result. loadStockLedger turns each row's JSON into a StockRow
 * whose texts are indexes into shared lists, and parses its date into a LedgerMoment.
 * filterStockLedger then picks row indexes out of that data, so a view is meaningful only beside
 * the data it was made from. stockLedgerPdf takes both and builds the page through
 * ledgerPdfHeading and ledgerPdfTable, which know nothing of stock. writeStockLedgerPdf puts the
 * finished bytes on disk.
 */
#include <app/reports/stock_ledger.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/json_members.h>
#include <app/ui_base/theme.h>
#include <app/users/account_record.h>

#include <QDir>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace reports {

// Whole numbers go to the compact form; the rest are rounded to 3 decimals first, so 2.5004 is
// handed on as 2.5. Infinity equals its own floor, hence the isfinite test.
QString ledgerQtyText(double v) {
  if (std::isfinite(v) && v == std::floor(v)) return core::compactText(v);
  return core::shortestText(core::roundTo(v, 3));
}

// fieldsMs holds the row's calendar fields as if they were UTC, so it must be read back in UTC;
// the local zone would shift it a second time.
QDate LedgerMoment::day() const { return QDateTime::fromMSecsSinceEpoch(fieldsMs, QTimeZone::utc()).date(); }

namespace {

// Reads n digits from position at, or gives -1 if one of them is not 0 to 9. It does no bounds
// check: callers must know that at + n is within the text.
int ledgerDigits(const QString& t, int at, int n) {
  int v = 0;
  for (int i = at; i < at + n; ++i) {
    const char16_t c = t[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

// The local clock's offset from UTC at a day's hour, in ms; each hour of a
// journal is asked once.
std::int64_t ledgerLocalOffsetMs(std::int64_t fieldsMs) {
  thread_local QHash<std::int64_t, std::int64_t> known;
  const std::int64_t hour = fieldsMs / 3600000;
  const auto at = known.constFind(hour);
  if (at != known.constEnd()) return *at;
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(hour * 3600000, QTimeZone::utc());
  // The same calendar fields, now taken as local time, so that the offset asked for is the one in
  // force at that local hour.
  const QDateTime local(utc.date(), utc.time());
  const std::int64_t offset = std::int64_t(local.offsetFromUtc()) * 1000;
  known.insert(hour, offset);
  return offset;
}

// The writers' form, read by hand: "YYYY-MM-DD", then "T" or a blank,
// "HH:mm", ":ss", ".fraction", and "Z" or an offset, each optional in turn.
// None for any other text, which the general reader then takes.
std::optional<LedgerMoment> ledgerQuickMoment(const QString& t) {
  const int n = int(t.size());
  // The length test comes first because the positions read here and by the next line's digit reads
  // run up to 9.
  if (n < 10 || t[4] != u'-' || t[7] != u'-') return std::nullopt;
  const int y = ledgerDigits(t, 0, 4), mo = ledgerDigits(t, 5, 2), d = ledgerDigits(t, 8, 2);
  // A day that does not exist, such as 2025-02-30, is left to the general reader rather than
  // refused here.
  if (y < 0 || mo < 0 || d < 0 || !QDate::isValid(y, mo, d)) return std::nullopt;
  int h = 0, mi = 0, sec = 0, ms = 0, pos = 10;
  if (pos < n) {
    // Once something follows the date, "HH:mm" must be complete: 16 characters cover the minute
    // digits at 14 and 15.
    if ((t[pos] != u'T' && t[pos] != u' ') || n < 16 || t[13] != u':') return std::nullopt;
    h = ledgerDigits(t, 11, 2);
    mi = ledgerDigits(t, 14, 2);
    pos = 16;
    if (pos < n && t[pos] == u':') {
      if (n < 19) return std::nullopt;
      sec = ledgerDigits(t, 17, 2);
      pos = 19;
      if (pos < n && t[pos] == u'.') {
        ++pos;
        int digits = 0;
        while (pos < n && t[pos] >= u'0' && t[pos] <= u'9') {
          // Only the first three fraction digits count; later ones are stepped over, so ".1239"
          // gives 123 ms.
          if (digits < 3) ms = ms * 10 + (t[pos].unicode() - u'0');
          ++digits;
          ++pos;
        }
        if (digits == 0) return std::nullopt;
        // A short fraction is padded to milliseconds: ".5" is read as 5, then becomes 50 and 500.
        for (int k = digits; k < 3; ++k) ms *= 10;
      }
    }
    // Catches both the -1 of ledgerDigits and values out of range, before they can enter the sum
    // below. Second 60 is also passed to the general reader.
    if (h < 0 || mi < 0 || sec < 0 || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  }
  LedgerMoment m;
  m.state = LedgerMoment::State::readable;
  // 2440588 is the Julian day of 1970-01-01, so days counts from the Unix epoch. 1970-01-02 01:00
  // gives 1 day and 90000000 ms.
  const std::int64_t days = QDate(y, mo, d).toJulianDay() - 2440588;
  const std::int64_t fields = days * 86400000 + ((h * 60 + mi) * 60 + sec) * 1000LL + ms;
  // Without a zone the text is local time: its fields are kept as written and the instant is found
  // through the local offset. On a clock at +05:30, "2025-03-05 10:00" keeps 10:00 as its fields
  // and has 04:30 UTC as its instant. A bare date ends here too, as midnight.
  if (pos == n) {
    m.fieldsMs = fields;
    m.instantMs = fields - ledgerLocalOffsetMs(fields);
    return m;
  }
  std::int64_t offset = 0;
  if (pos + 1 == n && (t[pos] == u'Z' || t[pos] == u'z')) {
    offset = 0;
  } else if (t[pos] == u'+' || t[pos] == u'-') {
    const int sign = t[pos] == u'-' ? -1 : 1;
    // With the colon removed, "+05:30" and "+0530" both become four digits, and "+05" two; other
    // lengths are not taken here.
    const QString zone = t.mid(pos + 1).remove(u':');
    if (zone.size() != 2 && zone.size() != 4) return std::nullopt;
    const int oh = ledgerDigits(zone, 0, 2), om = zone.size() == 4 ? ledgerDigits(zone, 2, 2) : 0;
    if (oh < 0 || om < 0) return std::nullopt;
    // "+05:30" gives (5 * 60 + 30) * 60000 = 19800000 ms; a minus sign turns it negative.
    offset = sign * (oh * 60 + om) * 60000LL;
  } else {
    return std::nullopt;
  }
  // Local time ahead of UTC means an earlier UTC instant, so the offset is subtracted. A zoned
  // text shows its UTC fields: "10:00+05:30" is displayed and filtered as 04:30, not as 10:00.
  m.instantMs = fields - offset;
  m.fieldsMs = m.instantMs;
  return m;
}

}  // namespace

// Tries the hand-written reader first and falls back to core::parseIsoToMicros, filling the same
// two values either way: instantMs for ordering, fieldsMs for the day and the printed text. An
// absent date returns the moment just as constructed, which keeps it apart from one that is
// present but unreadable.
LedgerMoment parseLedgerMoment(const QString& date, bool present) {
  LedgerMoment m;
  if (!present) return m;
  const QString t = date.trimmed();
  if (const std::optional<LedgerMoment> quick = ledgerQuickMoment(t)) return *quick;
  // Set before the general reader runs, so that its failure returns this state.
  m.state = LedgerMoment::State::unreadable;
  const std::optional<std::int64_t> micros = core::parseIsoToMicros(t);
  if (!micros) return m;
  m.state = LedgerMoment::State::readable;
  m.instantMs = *micros / 1000;
  // A zone or an offset after the time: its UTC fields are the row's.
  static const QRegularExpression zoned(QStringLiteral("(?:[Zz]|[+-]\\d\\d(?::?\\d\\d)?)$"));
  // The search starts after the first 10 characters, because the "-05" ending a bare "2025-03-05"
  // would otherwise match as an offset.
  if (t.size() > 10 && zoned.match(t.mid(10)).hasMatch()) {
    m.fieldsMs = m.instantMs;
  } else {
    const QDateTime local = core::fromMicros(*micros);
    // Relabels the date and time as UTC without converting them, the same convention
    // ledgerQuickMoment uses for unzoned texts.
    m.fieldsMs = QDateTime(local.date(), local.time(), QTimeZone::utc()).toMSecsSinceEpoch();
  }
  return m;
}

QString ledgerDateText(const LedgerMoment& m) {
  // Missing and unreadable dates print alike here, although filterStockLedger treats them
  // differently.
  if (m.state != LedgerMoment::State::readable) return QStringLiteral("Unknown Date");
  return core::formatDate(QDateTime::fromMSecsSinceEpoch(m.fieldsMs, QTimeZone::utc()),
                          QStringLiteral("dd/MM/yyyy h:mm a"));
}

QString ledgerShortDate(const QDate& day) {
  return core::formatDate(QDateTime(day, QTime(0, 0)), QStringLiteral("dd/MM/yyyy"));
}

namespace {

// A key's value as the ledger reads it from json_extract's answer: its
// text form, none for a missing key or a null.
std::optional<QString> stockColumnText(const store::json::Extracted& v) {
  switch (v.type) {
    case store::json::Extracted::Type::integer:
      return QString::number(v.integer);
    case store::json::Extracted::Type::real:
      return core::shortestText(v.real);
    case store::json::Extracted::Type::text:
      return QString::fromStdString(v.text);
    case store::json::Extracted::Type::null:
      break;
  }
  return std::nullopt;
}

// A quantity: a number, a text that reads as one, else 0.
double stockColumnQty(const store::json::Extracted& v) {
  switch (v.type) {
    case store::json::Extracted::Type::integer:
      return double(v.integer);
    case store::json::Extracted::Type::real:
      return v.real;
    case store::json::Extracted::Type::text:
      return store::parseNumber(v.text).value_or(0);
    case store::json::Extracted::Type::null:
      break;
  }
  return 0;
}

}  // namespace

// Reads the whole table, with no filter or order in SQL; both are left to filterStockLedger, which
// can run again on the same data without another read.
StockLedgerData loadStockLedger() {
  StockLedgerData data;
  QHash<QString, int> pool;
  // The rows of one bill follow one another with one date: each date text
  // is parsed once for the run of rows that share it.
  QString lastDate;
  LedgerMoment lastMoment;
  bool haveLast = false;
  // Gives equal strings one index. texts and lowerTexts must grow together, since the search tests
  // lowerTexts at an index that was handed out for texts.
  auto intern = [&](const QString& s) {
    const auto at = pool.constFind(s);
    if (at != pool.constEnd()) return *at;
    const int i = int(data.texts.size());
    data.texts.push_back(s);
    data.lowerTexts.push_back(s.toLower());
    pool.insert(s, i);
    return i;
  };
  store::Invstock::ensureTable();
  store::Database::read([&](SQLite::Database& db) {
    // Each row's text is read once and its five keys picked in C++.
    SQLite::Statement q(db, "SELECT data FROM invstocks");
    // The order fixes the meaning of raw below: raw[0] is the item name, raw[4] the date.
    static constexpr std::array<std::string_view, 5> keys{"itemName", "addQty", "minusQty", "narration",
                                                          "date"};
    // These are views, not copies, and SQLite keeps a column's text only until the next step. Each
    // value is therefore turned into a number or a QString within its own pass of the loop.
    std::array<std::string_view, keys.size()> raw;
    while (q.executeStep()) {
      const SQLite::Column column = q.getColumn(0);
      const char* text = column.getText();  // before its length, as SQLite asks
      store::json::pickMembers(std::string_view(text, static_cast<std::size_t>(column.getBytes())), keys,
                               raw);
      StockRow r;
      if (const auto name = stockColumnText(store::json::extractedValue(raw[0]))) r.item = intern(*name);
      r.addQty = stockColumnQty(store::json::extractedValue(raw[1]));
      r.minusQty = stockColumnQty(store::json::extractedValue(raw[2]));
      if (const auto narration = stockColumnText(store::json::extractedValue(raw[3])))
        r.narration = intern(*narration);
      const std::optional<QString> date = stockColumnText(store::json::extractedValue(raw[4]));
      if (date) {
        // haveLast matters for the first row: an empty date text compares equal to the initial
        // lastDate and would otherwise take lastMoment without being parsed.
        if (!haveLast || *date != lastDate) {
          lastMoment = parseLedgerMoment(*date, true);
          lastDate = *date;
          haveLast = true;
        }
        r.moment = lastMoment;
      }
      data.rows.push_back(r);
    }
  });
  return data;
}

// Keeps the rows that pass the search and the date filter, sorts them and totals what is left. The
// search looks at item names, not at narrations, and now stands in for dates that cannot be read.
StockLedgerView filterStockLedger(const StockLedgerData& data, const StockLedgerFilter& filter,
                                  const QDateTime& now) {
  StockLedgerView view;
  const QString term = filter.search.toLower().trimmed();
  std::vector<char> itemPasses;
  if (!term.isEmpty()) {
    itemPasses.resize(data.lowerTexts.size());
    // Each distinct text is searched once, however many rows share it; rows then look up the
    // answer by their item index. Narrations are in the same list and get tested too, but their
    // answers go unused.
    for (std::size_t i = 0; i < data.lowerTexts.size(); ++i)
      itemPasses[i] = data.lowerTexts[i].contains(term);
  }
  const QDate today = now.date();
  const std::int64_t nowMs = now.toMSecsSinceEpoch();
  // A mode whose day or range has not been chosen yet filters nothing.
  const bool byDay = filter.mode == StockDateMode::specificDate && filter.day;
  const bool byRange = !byDay && filter.mode == StockDateMode::dateRange && filter.range;
  view.rows.reserve(data.rows.size());
  for (std::size_t i = 0; i < data.rows.size(); ++i) {
    const StockRow& r = data.rows[i];
    if (!term.isEmpty() && (r.item < 0 || !itemPasses[std::size_t(r.item)])) continue;
    // A row with no date passes every date filter, while one with an unreadable date counts as
    // today. Both ends of a range are included: 1 to 3 March keeps rows of the 1st and of the 3rd.
    if (r.moment.state != LedgerMoment::State::missing && (byDay || byRange)) {
      const QDate day = r.moment.state == LedgerMoment::State::readable ? r.moment.day() : today;
      if (byDay && day != *filter.day) continue;
      if (byRange && (day < filter.range->first || day > filter.range->second)) continue;
    }
    view.rows.push_back(int(i));
  }
  // Sorts by the true instant rather than the displayed fields, so that zoned and local dates fall
  // in real order. Rows without a readable date share the single nowMs, which keeps the comparison
  // consistent throughout the sort.
  auto key = [&](int i) {
    const LedgerMoment& m = data.rows[std::size_t(i)].moment;
    return m.state == LedgerMoment::State::readable ? m.instantMs : nowMs;
  };
  // Rows with equal keys stay in the order they were read, in both directions; switching to newest
  // first does not reverse them.
  std::stable_sort(view.rows.begin(), view.rows.end(),
                   [&](int a, int b) { return filter.oldestFirst ? key(a) < key(b) : key(a) > key(b); });
  // The totals cover the filtered rows, not the whole journal.
  for (int i : view.rows) {
    view.totalIn += data.rows[std::size_t(i)].addQty;
    view.totalOut += data.rows[std::size_t(i)].minusQty;
  }
  return view;
}

QString stockPillText(const StockRow& row) {
  return (row.in() ? QStringLiteral("+ ") : QStringLiteral("- ")) + ledgerQtyText(row.ownQty());
}

QStringList stockCardTexts(const StockLedgerView& view) {
  return {QStringLiteral("+ ") + ledgerQtyText(view.totalIn),
          QStringLiteral("- ") + ledgerQtyText(view.totalOut), ledgerQtyText(view.current())};
}

// Takes the stored company profile if it was read and exists, else the page's account if that is
// an object, else an empty record, which the lines below still turn into a usable heading.
StockLedgerCompany stockLedgerCompany(const store::Record& pageAccount) {
  store::Record account = store::Record::object();
  const auto first = users::companyProfile();
  if (!first.failed && first.value)
    account = *first.value;
  else if (pageAccount.is_object())
    account = pageAccount;
  StockLedgerCompany c;
  c.name = store::isNullOrMissing(account, "name") ? QStringLiteral("Your Company Name")
                                                   : store::text(account, "name");
  c.address = store::text(account, "address");
  c.phone = store::text(account, "phone");
  c.email = store::text(account, "email");
  return c;
}

// The five cells must stay in the order of the columns that stockLedgerPdf passes to
// ledgerPdfTable. A narration of blanks prints as "-", but other narrations keep their surrounding
// blanks.
QStringList stockLedgerPdfCells(const StockLedgerData& data, const StockRow& row) {
  const QString narration = data.text(row.narration);
  return {ledgerDateText(row.moment), row.item < 0 ? QStringLiteral("-") : data.text(row.item),
          row.in() ? QStringLiteral("IN (+)") : QStringLiteral("OUT (-)"), ledgerQtyText(row.ownQty()),
          narration.trimmed().isEmpty() ? QStringLiteral("-") : narration};
}

namespace {

// The statement's text sizes, in points.
constexpr double kStockName = 24, kStockTitle = 16, kStockLine = 11, kStockOrder = 9, kStockCell = 10;

}  // namespace

// Builds the statement from top to bottom: heading, period band, totals band, table. The blocks
// are added in reading order with gaps between them. The view supplies the rows and their order,
// while the period and totals arrive in texts as finished strings, so the caller must fill them
// from the same view.
QByteArray stockLedgerPdf(const StockLedgerData& data, const StockLedgerView& view,
                          const StockLedgerCompany& company, const StockLedgerPdfTexts& texts) {
  printing::PdfPageFormat format = printing::PdfPageFormat::a4();
  format.margins = QMarginsF(32, 32, 32, 32);
  const printing::PdfFontPair fonts = printing::PrintFonts::pdf(QStringLiteral("en"));
  printing::PdfLayout doc(format, fonts);
  QPaintDevice* measure = doc.measureDevice();
  auto lineHeight = [&](double points, bool bold) {
    return QFontMetricsF(fonts.font(points, bold), measure).height();
  };

  // The heading: the company at the left, the statement's title at the right.
  using Line = LedgerPdfLine;
  std::vector<Line> left{{company.name, kStockName, true, 0}};
  if (!company.address.isEmpty()) left.push_back({company.address, kStockLine, false, 4});
  const bool contact = !company.phone.isEmpty() || !company.email.isEmpty();
  // The 2 point gap goes before the first contact line, whichever it is: phone and email get 2 and
  // 0, an email alone gets 2. The company's fields decide whether a line appears; the words
  // printed come from texts.
  bool firstContact = true;
  if (!company.phone.isEmpty()) {
    left.push_back({texts.contact, kStockLine, false, contact ? 2.0 : 0.0});
    firstContact = false;
  }
  if (!company.email.isEmpty()) left.push_back({texts.email, kStockLine, false, firstContact ? 2.0 : 0.0});
  const std::vector<Line> right{{QStringLiteral("INVENTORY STOCK LEDGER"), kStockTitle, true, 0},
                                {texts.date, kStockLine, false, 6},
                                {texts.order, kStockOrder, false, 2}};
  ledgerPdfHeading(doc, fonts, left, right);

  doc.gap(12);
  // The text is centred vertically, so the extra 16 points leave 8 above and 8 below the line.
  const double periodHeight = lineHeight(kStockLine, true) + 16;
  // Captured by value, so the painting code has its own copies of the texts and fonts and does not
  // depend on this function's locals.
  doc.block(periodHeight, [=](QPainter& p, const QRectF& box) {
    p.fillRect(box, ui::Palette::documentFieldFill);
    p.setFont(fonts.font(kStockLine, true));
    p.setPen(ui::Palette::documentInk);
    p.drawText(box.adjusted(10, 0, -10, 0), int(Qt::AlignLeft | Qt::AlignVCenter), texts.period);
  });

  doc.gap(16);
  doc.block(periodHeight, [=](QPainter& p, const QRectF& box) {
    p.fillRect(box, ui::Palette::documentBlueTint);
    p.setFont(fonts.font(kStockLine, true));
    // Leaves 10 points at each side: in a box 320 wide the thirds are 100 each and start at 10,
    // 110 and 210. The alignments set the first total against the left edge, the second in the
    // middle and the last against the right.
    const double third = (box.width() - 20) / 3;
    const std::pair<QString, QColor> parts[] = {{texts.totalIn, ui::Palette::ledgerCredit},
                                                {texts.totalOut, ui::Palette::ledgerDebit},
                                                {texts.current, ui::Palette::ledgerFilter}};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
      p.setPen(parts[i].second);
      p.drawText(QRectF(box.left() + 10 + i * third, box.top(), third, box.height()),
                 int(aligns[i] | Qt::AlignVCenter), parts[i].first);
    }
  });

  doc.gap(24);
  std::vector<QStringList> rows;
  rows.reserve(view.rows.size());
  for (int i : view.rows) rows.push_back(stockLedgerPdfCells(data, data.rows[std::size_t(i)]));
  // Widths are shares of the weights' sum, here 7.0, so Narration takes 2.2 / 7 of the page width.
  // The heading height of 0 asks for a measured one, and 6 is the padding within each cell.
  ledgerPdfTable(doc, fonts,
                 {{QStringLiteral("Date & Time"), 1.4, false},
                  {QStringLiteral("Item Name"), 1.8, false},
                  {QStringLiteral("Action"), 0.9, false},
                  {QStringLiteral("Qty"), 0.7, false},
                  {QStringLiteral("Narration"), 2.2, false}},
                 rows, kStockCell, kStockCell, 0, 6);
  return doc.toPdf(QStringLiteral("Inventory Stock Ledger"));
}

// Draws two columns of single lines side by side in one block, as tall as the taller column.
// heightOf and draw must step through gaps and line heights in the same way, or the text would run
// past the height reserved for it.
void ledgerPdfHeading(printing::PdfLayout& doc, const printing::PdfFontPair& fonts,
                      const std::vector<LedgerPdfLine>& left, const std::vector<LedgerPdfLine>& right) {
  QPaintDevice* measure = doc.measureDevice();
  auto heightOf = [&](const std::vector<LedgerPdfLine>& lines) {
    double h = 0;
    for (const LedgerPdfLine& l : lines)
      h += l.gapBefore + QFontMetricsF(fonts.font(l.points, l.bold), measure).height();
    return h;
  };
  doc.block(std::max(heightOf(left), heightOf(right)), [=](QPainter& p, const QRectF& box) {
    auto draw = [&](const std::vector<LedgerPdfLine>& lines, Qt::Alignment align, double width) {
      double y = box.top();
      for (const LedgerPdfLine& l : lines) {
        y += l.gapBefore;
        p.setFont(fonts.font(l.points, l.bold));
        p.setPen(ui::Palette::documentInk);
        const QFontMetricsF m(p.font(), p.device());
        const QRectF r = align & Qt::AlignRight ? QRectF(box.right() - width, y, width, m.height())
                                                : QRectF(box.left(), y, width, m.height());
        // A line too long for its column is cut with an ellipsis instead of wrapping, since its
        // height was reserved as one line.
        p.drawText(r, int(align | Qt::AlignVCenter), m.elidedText(l.text, Qt::ElideRight, width));
        y += m.height();
      }
    };
    // The shares leave 2% between the columns: in a box 500 wide the left one ends at 290 and the
    // right one starts at 300.
    draw(right, Qt::AlignRight, box.width() * 0.4);
    draw(left, Qt::AlignLeft, box.width() * 0.58);
  });
}

// Lays out a table with wrapped cells: it measures each row first, then hands the heights and
// drawing functions to the layout, which places them. The columns' weights must add up to more
// than 0, as the widths are divided by their sum.
void ledgerPdfTable(printing::PdfLayout& doc, const printing::PdfFontPair& fonts,
                    const std::vector<LedgerPdfColumn>& columns, const std::vector<QStringList>& rows,
                    double headingPoints, double bodyPoints, double headingHeight, double padding) {
  double total = 0;
  for (const LedgerPdfColumn& c : columns) total += c.weight;
  std::vector<double> widths;
  for (const LedgerPdfColumn& c : columns) widths.push_back(doc.width() * c.weight / total);
  const QFont head = fonts.font(headingPoints, true), body = fonts.font(bodyPoints, false);
  const QFontMetricsF headMetrics(head, doc.measureDevice()), bodyMetrics(body, doc.measureDevice());
  auto cellHeight = [&](const QFontMetricsF& m, const QString& text, double width) {
    // The rectangle is practically endless in height, so the result is the wrapped text's own
    // height. The wrapping width must match the padded cell in drawCells; a 70 point column with
    // padding 6 wraps at 58. The lower bound of 1 covers columns narrower than their padding.
    const QRectF r =
        m.boundingRect(QRectF(0, 0, std::max(1.0, width - 2 * padding), 1e6), int(Qt::TextWordWrap), text);
    // An empty text still takes one line, so a row of blank cells keeps its height.
    return std::max(r.height(), m.height()) + 2 * padding;
  };
  // A positive headingHeight is used as given; otherwise the band is as tall as its tallest
  // wrapped heading.
  double bandHeight = headingHeight;
  if (bandHeight <= 0)
    for (std::size_t c = 0; c < columns.size(); ++c)
      bandHeight = std::max(bandHeight, cellHeight(headMetrics, columns[c].heading, widths[c]));
  auto drawCells = [=](QPainter& p, const QRectF& box, const QStringList& cells, bool heading) {
    p.setFont(heading ? head : body);
    double x = box.left();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const QRectF cell(x, box.top(), widths[c], box.height());
      if (!heading) {
        p.setPen(QPen(ui::Palette::statementGrid, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell);
      }
      // Set after the grid rectangle, which left the pen in the grid's colour.
      p.setPen(heading ? ui::Palette::documentPaper : ui::Palette::documentInk);
      const Qt::Alignment h = columns[c].alignRight ? Qt::AlignRight : Qt::AlignLeft;
      // A row with fewer cells than columns is filled up with blank ones, the same rule its height
      // was measured by.
      p.drawText(cell.adjusted(padding, padding, -padding, -padding),
                 int(h | Qt::AlignVCenter | Qt::TextWordWrap),
                 c < std::size_t(cells.size()) ? cells[int(c)] : QString());
      x += widths[c];
    }
  };
  QStringList headings;
  for (const LedgerPdfColumn& c : columns) headings << c.heading;
  std::vector<printing::PdfLayout::DrawnRow> drawn;
  drawn.reserve(rows.size());
  for (const QStringList& cells : rows) {
    double h = 0;
    for (std::size_t c = 0; c < columns.size(); ++c)
      h = std::max(
          h, cellHeight(bodyMetrics, c < std::size_t(cells.size()) ? cells[int(c)] : QString(), widths[c]));
    // Each row's function holds its own copy of the cells and of drawCells with the widths and
    // fonts in it.
    drawn.push_back(
        {h, [drawCells, cells](QPainter& p, const QRectF& box) { drawCells(p, box, cells, false); }});
  }
  doc.headedRows(
      bandHeight,
      [drawCells, headings](QPainter& p, const QRectF& box) {
        // The band is filled before the cells are drawn, as it would otherwise cover the headings.
        p.fillRect(box, ui::Palette::documentSlate);
        drawCells(p, box, headings, true);
      },
      std::move(drawn));
}

QString writeStockLedgerPdf(const QByteArray& pdf, const QString& folder) {
  const QString path = QDir(folder).filePath(QString::fromLatin1(kStockLedgerFileName));
  // QSaveFile writes to a temporary file and puts it in place at commit, so a failure leaves an
  // earlier statement at this path untouched. After a short write commit is not reached and the
  // partial file is dropped.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
  if (file.write(pdf) != pdf.size() || !file.commit())
    throw std::runtime_error(file.errorString().toStdString());
  return path;
}

}  // namespace reports
