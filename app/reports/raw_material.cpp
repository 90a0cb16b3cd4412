/*
 * Builds the raw material ledger from purchased items and the ingredients used in production, then
 * filters it and prints it as a PDF. loadRawMaterial reads purchases by SQL and productions as
 * records, turns both into the same row type, and has finishRawMaterial sort them and collect the
 * filter choices. filterRawMaterial returns positions in those rows with totals, so rawMaterialPdf
 * needs the view together with the data it was made from. The date window is applied while
 * loading, the item and particular filters afterwards.
 */
#include <app/reports/raw_material.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/reports/stock_ledger.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <app/ui_base/theme.h>

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QSaveFile>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <stdexcept>

namespace reports {

namespace {

// Goes by the stored type, so a number saved where a name is expected still shows. Null gives no
// value, which lets the caller put its own default; an empty text is a value and stays empty.
std::optional<QString> rawColumnText(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  if (c.isInteger()) return QString::number(c.getInt64());
  if (c.isFloat()) return core::shortestText(c.getDouble());
  return QString::fromStdString(c.getString());
}

std::optional<double> rawColumnNumber(const SQLite::Column& c) {
  if (c.isInteger()) return double(c.getInt64());
  if (c.isFloat()) return c.getDouble();
  if (c.isText()) return store::parseNumber(c.getString());
  return std::nullopt;
}

// A whole number as its text reads (a sign and digits only).
std::optional<std::int64_t> rawWholeNumber(const QString& text) {
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  // toLongLong accepts blanks around the digits, so the comparison with the trimmed text rejects
  // them: "12" passes, " 12" and "12.5" do not.
  if (!ok || text.trimmed() != text) return std::nullopt;
  return v;
}

std::int64_t rawDayStart(const QDate& d) { return d.startOfDay().toMSecsSinceEpoch(); }

}  // namespace

// Without a start everything passes, even when an end is set. A start alone means that local
// calendar day.
bool RawMaterialWindow::passes(std::int64_t ms) const {
  if (!startDate) return true;
  if (!endDate) return QDateTime::fromMSecsSinceEpoch(ms).date() == startDate->date();
  const std::int64_t from = rawDayStart(startDate->date());
  // The last second is taken without milliseconds, and the strict comparison adds up to 999 of
  // them, which reaches the end of the day. The same margin applies before the start: with from at
  // 5000, the first accepted value is 4001. loadRawMaterial uses equal bounds in its SQL, so both
  // must change together.
  const std::int64_t to = QDateTime(endDate->date(), QTime(23, 59, 59)).toMSecsSinceEpoch();
  return ms > from - 1000 && ms < to + 1000;
}

void addProductionRows(RawMaterialData& data, const store::RecordList& productions,
                       const RawMaterialWindow& window, std::int64_t nowMs) {
  for (const store::Record& p : productions) {
    std::int64_t ms = 0;
    // A missing timestamp, one that is not a whole number and a plain 0 all lead to the date
    // below, and without a usable date the row gets nowMs. Microseconds are divided down:
    // 1700000000123456 becomes 1700000000123.
    if (!store::isNullOrMissing(p, "timestamp")) ms = rawWholeNumber(store::text(p, "timestamp")).value_or(0);
    if (ms == 0) {
      const std::optional<std::int64_t> micros =
          store::isNullOrMissing(p, "date") ? std::nullopt : core::parseIsoToMicros(store::text(p, "date"));
      ms = micros ? *micros / 1000 : nowMs;
    }
    // Tested before the ingredients, so a malformed production outside the window does not stop
    // the load.
    if (!window.passes(ms)) continue;
    const store::Record* ingredients = store::find(p, "ingredients");
    if (!ingredients || ingredients->is_null()) continue;
    if (!ingredients->is_array()) throw std::runtime_error("a production's ingredients are not a list");
    const QString ref = store::isNullOrMissing(p, "id") ? QStringLiteral("PROD") : store::text(p, "id");
    const QString dish = QStringLiteral("Used in: ") + (store::isNullOrMissing(p, "productName")
                                                            ? QStringLiteral("Unknown Dish")
                                                            : store::text(p, "productName"));
    for (const store::Record& g : *ingredients) {
      if (!g.is_object()) throw std::runtime_error("a production's ingredient is not a map");
      RawMaterialRow r;
      r.inward = false;
      r.timestamp = ms;
      r.momentMs = ms;
      r.refNo = ref;
      r.particulars = dish;
      r.itemName =
          store::isNullOrMissing(g, "name") ? QStringLiteral("Unknown Ingredient") : store::text(g, "name");
      r.unit = store::text(g, "unit");
      // Missing, null and unreadable values all give nothing, which lets the next fallback apply.
      auto number = [&](const char* key) -> std::optional<double> {
        const store::Record* v = store::find(g, key);
        if (!v || v->is_null()) return std::nullopt;
        return store::parseNumber(store::textOf(*v));
      };
      r.outQty = number("qty").value_or(0);
      // A rate of 0 counts as given; cost is used when rate has no number. With qty 2, cost 15 and
      // no rate, amount or totalCost, the rate is 15 and the amount 2 * 15 = 30.
      r.rate = number("rate").value_or(number("cost").value_or(0));
      const std::optional<double> amount = number("amount");
      r.amount = amount ? *amount : number("totalCost").value_or(r.outQty * r.rate);
      data.rows.push_back(std::move(r));
    }
  }
}

void finishRawMaterial(RawMaterialData& data) {
  // Stable, so rows with equal times keep the order they were added in; loadRawMaterial adds
  // purchases first, so they come before productions of the same moment. Sorting again after new
  // rows would invalidate the positions held by a view.
  std::stable_sort(data.rows.begin(), data.rows.end(), [](const RawMaterialRow& a, const RawMaterialRow& b) {
    return a.timestamp < b.timestamp;
  });
  QSet<QString> items, particulars;
  for (const RawMaterialRow& r : data.rows) {
    items.insert(r.itemName);
    particulars.insert(r.particulars);
  }
  auto options = [](const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    list.prepend(QStringLiteral("All"));
    return list;
  };
  data.itemOptions = options(items);
  data.particularOptions = options(particulars);
}

// Gives one result row per line of a bill; a bill without an items key gives none, since json_each
// yields nothing for a missing path. The caller reads the columns by position, 0 to 10, so their
// order must not change alone.
std::string rawMaterialInwardSql(bool windowed) {
  // The first two conditions let malformed items through so that the caller can throw on them
  // rather than lose them silently. The parentheses hold the OR group together when the time range
  // is added with AND.
  std::string sql =
      "SELECT json_extract(p.data,'$.id'), json_extract(p.data,'$.supplierName'), "
      "json_type(p.data,'$.timestamp'), json_extract(p.data,'$.timestamp'), json_type(p.data,'$.items'), "
      "l.type, json_extract(l.value,'$.name'), json_extract(l.value,'$.qty'), "
      "json_extract(l.value,'$.unit'), "
      "json_extract(l.value,'$.rate'), json_extract(l.value,'$.netAmount') FROM purchases AS p, "
      "json_each(p.data,'$.items') AS l WHERE (json_type(p.data,'$.items') IS NOT 'array' OR l.type IS NOT "
      "'object' OR json_extract(l.value,'$.itemType') = '" +
      std::string(kRawMaterialItemType) + "')";
  if (windowed) sql += " AND p." + store::Purchase::keyColumn("timestamp") + " BETWEEN ? AND ?";
  return sql;
}

RawMaterialData loadRawMaterial(const RawMaterialWindow& window, std::int64_t nowMs) {
  RawMaterialData data;
  store::Purchase::ensureTable();
  const std::string time = store::Purchase::keyColumn("timestamp");
  store::Database::read([&](SQLite::Database& db) {
    // A bill's time that is not a whole number of milliseconds (a fraction
    // or a text) fails the load, wherever the window lies; the key column's
    // index answers it without reading the bills.
    {
      SQLite::Statement bad(db,
                            "SELECT 1 FROM purchases WHERE typeof(" + time + ") IN ('real','text') LIMIT 1");
      if (bad.executeStep()) throw std::runtime_error("a purchase's timestamp is not a whole number");
    }
    const std::string sql = rawMaterialInwardSql(window.startDate.has_value());
    std::int64_t lo = 0, hi = 0;
    if (window.startDate) {
      if (!window.endDate) {
        lo = rawDayStart(window.startDate->date());
        // Counting back from the next day's start covers days of 23 or 25 hours whole.
        hi = rawDayStart(window.startDate->date().addDays(1)) - 1;
      } else {
        // For whole numbers, 999 with an inclusive BETWEEN equals the strict comparison with 1000
        // in passes().
        lo = rawDayStart(window.startDate->date()) - 999;
        hi = QDateTime(window.endDate->date(), QTime(23, 59, 59)).toMSecsSinceEpoch() + 999;
      }
    }
    SQLite::Statement q(db, sql);
    if (window.startDate) {
      q.bind(1, static_cast<std::int64_t>(lo));
      q.bind(2, static_cast<std::int64_t>(hi));
    }
    while (q.executeStep()) {
      // json_type gives SQL null for a missing key and the text null for a JSON null. Both mean no
      // time, and the bill then gets 0, the epoch.
      const std::string tsType = q.getColumn(2).isNull() ? std::string() : q.getColumn(2).getString();
      if (!tsType.empty() && tsType != "null" && tsType != "integer")
        throw std::runtime_error("a purchase's timestamp is not a whole number");
      if (q.getColumn(4).getString() == "null") continue;  // no items: no rows
      if (q.getColumn(4).getString() != "array")
        throw std::runtime_error("a purchase's items are not a list");
      if (q.getColumn(5).getString() != "object") throw std::runtime_error("a purchase's item is not a map");
      const std::int64_t ms = tsType == "integer" ? q.getColumn(3).getInt64() : 0;
      if (!window.passes(ms)) continue;
      RawMaterialRow r;
      r.inward = true;
      r.timestamp = ms;
      r.momentMs = ms;
      r.refNo = rawColumnText(q.getColumn(0)).value_or(QStringLiteral("-"));
      r.particulars = rawColumnText(q.getColumn(1)).value_or(QStringLiteral("Unknown Supplier"));
      r.itemName = rawColumnText(q.getColumn(6)).value_or(QStringLiteral("Unknown Item"));
      r.inQty = rawColumnNumber(q.getColumn(7)).value_or(0);
      r.unit = rawColumnText(q.getColumn(8)).value_or(QString());
      r.rate = rawColumnNumber(q.getColumn(9)).value_or(0);
      r.amount = rawColumnNumber(q.getColumn(10)).value_or(0);
      data.rows.push_back(std::move(r));
    }
  });
  const store::StoreResult<store::RecordList> productions = store::Production::getAllChecked();
  addProductionRows(data, productions.value, window, nowMs);
  finishRawMaterial(data);
  return data;
}

// The view holds positions in data.rows, not copies, so it is valid for that data alone and while
// its rows stay unchanged. Names are compared exactly, case included.
RawMaterialView filterRawMaterial(const RawMaterialData& data, const QString& item,
                                  const QString& particular) {
  RawMaterialView v;
  for (std::size_t i = 0; i < data.rows.size(); ++i) {
    const RawMaterialRow& r = data.rows[i];
    if (item != QLatin1String("All") && item != r.itemName) continue;
    if (particular != QLatin1String("All") && particular != r.particulars) continue;
    v.rows.push_back(int(i));
    v.totalIn += r.inQty;
    v.totalOut += r.outQty;
    // The value counts purchases alone: a purchase of 5 for 100 and a use of 2 for 40 give 5 in, 2
    // out and a value of 100.
    if (r.inward) v.purchaseValue += r.amount;
  }
  return v;
}

QString rawMaterialQtyCell(double qty, const QString& unit) {
  // The negated test gives NaN the dash too, along with zero and negative quantities.
  if (!(qty > 0)) return QStringLiteral("-");
  return (ledgerQtyText(qty) + QLatin1Char(' ') + unit).trimmed();
}

QString rawMaterialRateCell(double rate) { return rate > 0 ? core::fixed2(rate) : QStringLiteral("-"); }

namespace {

QString rawDay(const QDateTime& d, const char* pattern) {
  return core::formatDate(d, QString::fromLatin1(pattern));
}

}  // namespace

// In a range the year appears just once, on the end date. An end without a start is ignored, as in
// passes().
QString rawMaterialPeriodText(const RawMaterialWindow& w) {
  if (!w.startDate) return QStringLiteral("All Time");
  if (!w.endDate) return rawDay(*w.startDate, "dd MMM yyyy");
  return rawDay(*w.startDate, "dd MMM") + QStringLiteral(" - ") + rawDay(*w.endDate, "dd MMM yyyy");
}

QString rawMaterialFilterText(const RawMaterialWindow& w, const QString& item, const QString& particular) {
  QString t;
  if (!w.startDate)
    t = QStringLiteral("All Time");
  else if (!w.endDate)
    t = rawDay(*w.startDate, "dd/MM/yyyy");
  else
    t = rawDay(*w.startDate, "dd/MM/yyyy") + QStringLiteral("  To  ") + rawDay(*w.endDate, "dd/MM/yyyy");
  if (item != QLatin1String("All")) t += QStringLiteral(" | Item: ") + item;
  if (particular != QLatin1String("All")) t += QStringLiteral(" | Particular: ") + particular;
  return t;
}

namespace {

constexpr double kRawName = 22, kRawTitle = 16, kRawLine = 11, kRawSmall = 10, kRawCell = 9;

}  // namespace

QByteArray rawMaterialPdf(const RawMaterialData& data, const RawMaterialView& view,
                          const RawMaterialCompany& company, const RawMaterialPdfTexts& texts) {
  printing::PdfPageFormat format = printing::PdfPageFormat::a4();
  // A4 on its side in points, 297 by 210 mm, which gives the nine columns more width.
  format.size = QSizeF(841.89, 595.28);
  format.margins = QMarginsF(32, 32, 32, 32);
  const printing::PdfFontPair fonts = printing::PrintFonts::pdf(QStringLiteral("en"));
  printing::PdfLayout doc(format, fonts);
  QPaintDevice* measure = doc.measureDevice();
  auto lineHeight = [&](double points, bool bold) {
    return QFontMetricsF(fonts.font(points, bold), measure).height();
  };

  using Line = LedgerPdfLine;
  std::vector<Line> left{{company.name, kRawName, true, 0}};
  if (!company.address.isEmpty()) left.push_back({company.address, kRawLine, false, 4});
  if (!company.phone.isEmpty()) left.push_back({texts.contact, kRawLine, false, 2});
  const std::vector<Line> right{{QStringLiteral("RAW MATERIAL LEDGER"), kRawTitle, true, 0},
                                {texts.reportDate, kRawSmall, false, 4}};
  ledgerPdfHeading(doc, fonts, left, right);
  doc.gap(10);
  // Captures by copy, so the drawing does not depend on the arguments still existing. The extra 14
  // leaves room above and below the text.
  doc.block(lineHeight(kRawSmall, true) + 14, [=](QPainter& p, const QRectF& box) {
    p.setPen(QPen(ui::Palette::documentRule, 1));
    p.setBrush(ui::Palette::documentFieldFill);
    p.drawRect(box);
    p.setFont(fonts.font(kRawSmall, true));
    p.setPen(ui::Palette::documentInk);
    p.drawText(box.adjusted(8, 0, -8, 0), int(Qt::AlignLeft | Qt::AlignVCenter), texts.filters);
  });
  doc.gap(15);
  std::vector<QStringList> rows;
  rows.reserve(view.rows.size() + 1);
  // Nine cells in the order of the headings given to ledgerPdfTable; a column added or moved must
  // change there, here and in the total row.
  for (int i : view.rows) {
    const RawMaterialRow& r = data.rows[std::size_t(i)];
    rows.push_back(
        {core::formatDate(QDateTime::fromMSecsSinceEpoch(r.momentMs), QStringLiteral("dd/MM/yyyy")), r.type(),
         r.refNo, r.particulars, r.itemName, rawMaterialQtyCell(r.inQty, r.unit),
         rawMaterialQtyCell(r.outQty, r.unit), rawMaterialRateCell(r.rate), core::fixed2(r.amount)});
  }
  // The amount total is the purchase value, so the amounts printed on outward rows are not part of
  // it.
  rows.push_back({QString(), QString(), QString(), QString(), QStringLiteral("TOTAL:"),
                  ledgerQtyText(view.totalIn), ledgerQtyText(view.totalOut), QStringLiteral("-"),
                  core::fixed2(view.purchaseValue)});
  ledgerPdfTable(doc, fonts,
                 {{QStringLiteral("Date"), 1.2, false},
                  {QStringLiteral("Type"), 1.0, false},
                  {QStringLiteral("Ref No"), 1.2, false},
                  {QStringLiteral("Particulars"), 2.0, false},
                  {QStringLiteral("Item Name"), 2.0, false},
                  {QStringLiteral("In"), 1.1, true},
                  {QStringLiteral("Out"), 1.1, true},
                  {QStringLiteral("Rate"), 0.9, true},
                  {QStringLiteral("Amount"), 1.2, true}},
                 rows, kRawSmall, kRawCell, 24, 4);
  return doc.toPdf(QStringLiteral("Raw Material Ledger"));
}

QString writeRawMaterialPdf(const QByteArray& pdf, const QString& folder, std::int64_t nowMs) {
  const QString path = QDir(folder).filePath(QStringLiteral("Raw_Material_Ledger_") + QString::number(nowMs) +
                                             QStringLiteral(".pdf"));
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
  // write leaves no half-written PDF under the final name. A second call with the same folder and
  // nowMs replaces the earlier file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
  if (file.write(pdf) != pdf.size() || !file.commit())
    throw std::runtime_error(file.errorString().toStdString());
  return path;
}

}  // namespace reports
