#include <app/reports/tax_report.h>

#include <app/core/number_text.h>
#include <app/core/spreadsheet_text.h>
#include <app/core/time_util.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/order_indexes.h>
#include <app/store/party_models.h>
#include <app/store/record.h>
#include <app/users/account_record.h>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSaveFile>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace reports {

namespace {

// A column's value by the record readers' number rule: a number, or a text
// that reads as one; none for anything else.
std::optional<double> taxColumnNumber(const SQLite::Column& c) {
  if (c.isInteger()) return double(c.getInt64());
  if (c.isFloat()) return c.getDouble();
  if (c.isText()) return store::parseNumber(c.getString());
  return std::nullopt;
}

// A column's text form as the records write a value as text: integers in
// decimal, other numbers in their shortest form; none for SQL NULL (a
// missing key or a JSON null).
std::optional<QString> taxColumnText(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  if (c.isInteger()) return QString::number(c.getInt64());
  if (c.isFloat()) return core::shortestText(c.getDouble());
  return QString::fromStdString(c.getString());
}

// Interns the texts many rows share, and the rates.
class TaxPool {
 public:
  explicit TaxPool(TaxReportData& d) : d_(d) { text(QString()); }
  int text(const QString& s) {
    const auto at = texts_.constFind(s);
    if (at != texts_.constEnd()) return *at;
    const int i = int(d_.texts.size());
    d_.texts.push_back(s);
    d_.lowerTexts.push_back(s.toLower());
    texts_.insert(s, i);
    return i;
  }
  int rate(double percent) {
    const auto at = rates_.constFind(percent);
    if (at != rates_.constEnd()) return *at;
    const int i = int(d_.rates.size());
    d_.rates.push_back({percent, rateSearchText(percent)});
    rates_.insert(percent, i);
    return i;
  }

 private:
  TaxReportData& d_;
  QHash<QString, int> texts_;
  QHash<double, int> rates_;
};

QString taxBillDate(std::int64_t ms) {
  return core::formatDate(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("dd MMM yyyy, hh:mm a"));
}

// A product's code for the code fallback: hsnCode, else code, else hsn,
// else "-".
QHash<QString, QString> taxProductCodes() {
  QHash<QString, QString> codes;
  try {
    store::Product::ensureTable();
    store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db,
                          "SELECT json_extract(data,'$.id'), json_extract(data,'$.hsnCode'), "
                          "json_extract(data,'$.code'), json_extract(data,'$.hsn') FROM products");
      while (q.executeStep()) {
        const std::optional<QString> id = taxColumnText(q.getColumn(0));
        if (!id) continue;
        QString code = QStringLiteral("-");
        for (int c = 1; c <= 3; ++c)
          if (const auto t = taxColumnText(q.getColumn(c))) {
            code = *t;
            break;
          }
        codes.insert(*id, code);
      }
    });
  } catch (const std::exception& e) {
    // The index as far as it got: a line whose code is missing then shows "-".
    qWarning().noquote() << "SQLite Product GetAll Error: " + QString::fromUtf8(e.what());
  }
  return codes;
}

// A whole number as Dart's int.tryParse reads a value's text: an integer,
// or a text of an optional sign and digits; anything else is unreadable.
std::int64_t taxWholeNumber(const SQLite::Column& c) {
  if (c.isInteger()) return c.getInt64();
  if (!c.isText()) return 0;
  const std::string s = c.getString();
  std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i >= s.size() || s.size() > 19) return 0;
  for (std::size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return 0;
  return std::stoll(s);
}

bool taxBlank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

// The shown code, and "-" for an empty one.
QString taxFinalCode(QString code) {
  if (code.isEmpty() || code == QLatin1String("null")) return QStringLiteral("-");
  return code;
}

std::string taxNum(const char* key) { return store::detail::numberExpression(key); }

// The rule of a sale's tax series without a saved one: its amounts, or its
// lines when the cart is a map. A line stored as the JSON text of a map is
// read as that map, as the rows read it.
std::string saleSeriesSql() {
  const std::string line =
      "(CASE WHEN l.type = 'object' THEN l.value WHEN l.type = 'text' AND json_valid(l.value) THEN l.value "
      "END)";
  std::string lineNum = store::detail::numberExpression("originalTax");
  std::string lineTax = store::detail::numberExpression("tax");
  for (std::string* e : {&lineNum, &lineTax})
    for (const std::string from : {"json_type(data,", "json_extract(data,"}) {
      const std::string to = from.substr(0, from.size() - 5) + line + ",";
      for (std::size_t at = e->find(from); at != std::string::npos; at = e->find(from, at + to.size()))
        e->replace(at, from.size(), to);
    }
  return std::string("(CASE WHEN ") + store::order_list::series + " IS NOT NULL THEN " +
         store::order_list::series + " WHEN json_type(data,'$.cart') IS NOT 'object' THEN (CASE WHEN " +
         taxNum("taxTotal") + " = 0 AND " + taxNum("taxableTotal") +
         " > 0 THEN 'No Tax' ELSE 'Tax' END) WHEN EXISTS (SELECT 1 FROM json_each(data,'$.cart') AS l WHERE "
         "json_type(" +
         line + ") = 'object' AND " + lineNum + " > 0 AND " + lineTax + " = 0) THEN 'No Tax' ELSE 'Tax' END)";
}

}  // namespace

double taxRound(double v) { return core::roundTo(v, 2); }

SaleLineFigures saleLineFigures(double price, double rate, double quantity, bool inclusive,
                                std::optional<double> storedTax) {
  SaleLineFigures f;
  f.taxable = taxRound(inclusive ? price / (1 + rate / 100) * quantity : price * quantity);
  const double tax = storedTax   ? *storedTax
                     : inclusive ? price * quantity - f.taxable
                                 : f.taxable * rate / 100;
  f.tax = taxRound(tax);
  return f;
}

QString rateSearchText(double percent) {
  QString t = core::fixed(percent, 1);
  if (t.endsWith(QLatin1String(".0"))) t.chop(2);
  return t;
}

bool gstMode(const QString& taxName) { return taxName.toUpper().contains(QLatin1String("GST")); }

std::int64_t saleTimeMs(std::int64_t stored) { return stored < 10000000000000LL ? stored : stored / 1000; }

QString purchaseQtyText(double qty) {
  if (std::isfinite(qty) && qty == std::floor(qty)) return core::compactText(qty);
  return core::shortestText(core::roundTo(qty, 3));
}

void applyCompany(TaxReportData& data) {
  const auto company = users::companyProfile();
  if (company.failed || !company.value) return;
  const store::Record& a = *company.value;
  if (!store::isNullOrMissing(a, "currencySymbol")) {
    const QString s = store::text(a, "currencySymbol").trimmed();
    if (!s.isEmpty()) data.currency = s;
  }
  if (!store::isNullOrMissing(a, "taxName")) {
    const QString t = store::text(a, "taxName").trimmed();
    if (!t.isEmpty()) data.taxName = t;
  }
}

TaxReportData loadSaleTaxReport() {
  TaxReportData data;
  data.kind = TaxReportKind::sale;
  applyCompany(data);
  const QHash<QString, QString> products = taxProductCodes();
  TaxPool pool(data);
  const std::int64_t now = core::nowMillis();
  store::Order::ensureTable();
  store::Database::read([&](SQLite::Database& db) {
    QHash<std::int64_t, int> billOfRow;
    {
      SQLite::Statement q(db, std::string("SELECT rowid, ") + store::order_list::id +
                                  ", json_type(data,'$.timestamp'), json_extract(data,'$.timestamp'), " +
                                  saleSeriesSql() + " FROM orders WHERE " + store::order_list::mode + " = " +
                                  std::to_string(store::order_list::kSale));
      while (q.executeStep()) {
        TaxBill b;
        b.billNo = taxColumnText(q.getColumn(1)).value_or(QStringLiteral("-"));
        const SQLite::Column type = q.getColumn(2);
        if (type.isNull() || type.getString() == "null")
          b.ms = now;
        else
          b.ms = saleTimeMs(taxWholeNumber(q.getColumn(3)));
        b.taxSeries = taxColumnText(q.getColumn(4)).value_or(QString());
        b.date = taxBillDate(b.ms);
        billOfRow.insert(q.getColumn(0).getInt64(), int(data.bills.size()));
        data.bills.push_back(std::move(b));
      }
    }
    // The cart is a map, or a JSON text of one (json_valid guards the text:
    // a bad cart gives no lines); a line is a map, or a JSON text of one.
    const std::string cart =
        "(CASE json_type(o.data,'$.cart') WHEN 'object' THEN o.data WHEN 'text' THEN (CASE WHEN "
        "json_valid(json_extract(o.data,'$.cart')) THEN (CASE WHEN json_type(json_extract(o.data,'$.cart')) "
        "= "
        "'object' THEN json_extract(o.data,'$.cart') END) END) END)";
    const std::string path = "(CASE json_type(o.data,'$.cart') WHEN 'object' THEN '$.cart' ELSE '$' END)";
    std::string sql = "SELECT r, k";
    for (const char* key : {"name", "hsnCode", "code", "id", "quantity", "price", "tax", "taxType", "taxAmt"})
      sql += std::string(", json_extract(v,'$.") + key + "')";
    sql +=
        " FROM (SELECT o.rowid AS r, l.key AS k, (CASE WHEN l.type = 'object' THEN l.value WHEN l.type = "
        "'text' AND json_valid(l.value) THEN l.value END) AS v FROM orders AS o, json_each(" +
        cart + ", " + path + ") AS l WHERE o." + store::order_list::mode + " = " +
        std::to_string(store::order_list::kSale) + ") WHERE v IS NOT NULL AND json_type(v) = 'object'";
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
      const auto bill = billOfRow.constFind(q.getColumn(0).getInt64());
      if (bill == billOfRow.constEnd()) continue;
      TaxLine l;
      l.bill = *bill;
      l.item = pool.text(taxColumnText(q.getColumn(2)).value_or(QStringLiteral("Unknown Item")));
      QString code =
          taxColumnText(q.getColumn(3)).value_or(taxColumnText(q.getColumn(4)).value_or(QString()));
      if (code.isEmpty() || code == QLatin1String("null") || code == QLatin1String("-")) {
        auto p = products.constFind(taxColumnText(q.getColumn(1)).value_or(QString()));
        if (p == products.constEnd())
          p = products.constFind(taxColumnText(q.getColumn(5)).value_or(QString()));
        code = p == products.constEnd() ? QStringLiteral("-") : *p;
      }
      l.code = pool.text(taxFinalCode(code));
      double qty = taxColumnNumber(q.getColumn(6)).value_or(1);
      if (qty <= 0) qty = 1;
      const double price = taxColumnNumber(q.getColumn(7)).value_or(0);
      const double rate = taxColumnNumber(q.getColumn(8)).value_or(0);
      const bool inclusive =
          taxColumnText(q.getColumn(9)).value_or(QStringLiteral("inclusive")) == QLatin1String("inclusive");
      const std::optional<QString> storedText = taxColumnText(q.getColumn(10));
      std::optional<double> stored;
      if (!taxBlank(storedText)) stored = taxColumnNumber(q.getColumn(10)).value_or(0);
      const SaleLineFigures f = saleLineFigures(price, rate, qty, inclusive, stored);
      l.qty = qty;
      l.taxableAmt = f.taxable;
      l.taxAmt = f.tax;
      l.taxPercent = rate;
      l.rate = pool.rate(rate);
      data.lines.push_back(l);
    }
  });
  return data;
}

TaxReportData loadPurchaseTaxReport() {
  TaxReportData data;
  data.kind = TaxReportKind::purchase;
  applyCompany(data);
  const QHash<QString, QString> products = taxProductCodes();
  TaxPool pool(data);
  const std::int64_t now = core::nowMillis();
  store::Purchase::ensureTable();
  store::Database::read([&](SQLite::Database& db) {
    QHash<std::int64_t, int> billOfRow;
    {
      SQLite::Statement q(db,
                          "SELECT rowid, json_extract(data,'$.id'), json_extract(data,'$.invoiceNo'), "
                          "json_extract(data,'$.supplierName'), json_type(data,'$.timestamp'), " +
                              taxNum("timestamp") + ", " + taxNum("taxTotal") + " FROM purchases");
      while (q.executeStep()) {
        TaxBill b;
        b.billNo = taxColumnText(q.getColumn(1)).value_or(QStringLiteral("-"));
        b.invNo = taxColumnText(q.getColumn(2)).value_or(QStringLiteral("-"));
        b.supplierName = taxColumnText(q.getColumn(3)).value_or(QStringLiteral("Unknown"));
        const SQLite::Column type = q.getColumn(4);
        // Bills store whole milliseconds; any other stored value is read by
        // the one number rule.
        b.ms = (type.isNull() || type.getString() == "null") ? now : std::int64_t(q.getColumn(5).getDouble());
        b.taxSeries = q.getColumn(6).getDouble() > 0 ? QStringLiteral("Tax") : QStringLiteral("No Tax");
        b.date = taxBillDate(b.ms);
        billOfRow.insert(q.getColumn(0).getInt64(), int(data.bills.size()));
        data.bills.push_back(std::move(b));
      }
    }
    std::string sql = "SELECT p.rowid";
    for (const char* key : {"name", "hsnCode", "id", "qty", "unit", "taxableAmount", "taxPct", "taxAmount"})
      sql += std::string(", json_extract(l.value,'$.") + key + "')";
    sql +=
        " FROM purchases AS p, json_each(p.data,'$.items') AS l WHERE json_type(p.data,'$.items') = 'array' "
        "AND l.type = 'object'";
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
      const auto bill = billOfRow.constFind(q.getColumn(0).getInt64());
      if (bill == billOfRow.constEnd()) continue;
      TaxLine l;
      l.bill = *bill;
      l.item = pool.text(taxColumnText(q.getColumn(1)).value_or(QStringLiteral("Unknown Item")));
      QString code = taxColumnText(q.getColumn(2)).value_or(QString());
      const QString trimmed = code.trimmed();
      const QString itemId = taxColumnText(q.getColumn(3)).value_or(QString());
      if ((trimmed.isEmpty() || trimmed == QLatin1String("-") || trimmed == QLatin1String("null")) &&
          !itemId.isEmpty()) {
        const auto p = products.constFind(itemId);
        if (p != products.constEnd()) code = *p;
      }
      l.code = pool.text(taxFinalCode(code));
      l.qty = taxColumnNumber(q.getColumn(4)).value_or(1);
      l.unit = pool.text(taxColumnText(q.getColumn(5)).value_or(QString()));
      l.taxableAmt = taxColumnNumber(q.getColumn(6)).value_or(0);
      l.taxPercent = taxColumnNumber(q.getColumn(7)).value_or(0);
      l.taxAmt = taxColumnNumber(q.getColumn(8)).value_or(0);
      l.rate = pool.rate(l.taxPercent);
      data.lines.push_back(l);
    }
  });
  return data;
}

// ---------------------------------------------------------------- filtering

TaxReportView filterTaxReport(const TaxReportData& data, const TaxReportFilter& filter) {
  TaxReportView view;
  const QString code = filter.code.toLower().trimmed();
  const QString rate = filter.rate.toLower().trimmed();
  // Each distinct code and rate is tested once, not once per row.
  std::vector<char> codePasses, ratePasses;
  if (!code.isEmpty()) {
    codePasses.resize(data.lowerTexts.size());
    for (std::size_t i = 0; i < data.lowerTexts.size(); ++i)
      codePasses[i] = data.lowerTexts[i].contains(code);
  }
  if (!rate.isEmpty()) {
    ratePasses.resize(data.rates.size());
    for (std::size_t i = 0; i < data.rates.size(); ++i) ratePasses[i] = data.rates[i].search.contains(rate);
  }
  std::vector<char> billPasses(data.bills.size(), 1);
  if (filter.startDate || filter.series != QLatin1String("All")) {
    std::int64_t from = 0, to = 0;
    if (filter.startDate) {
      from = filter.startDate->startOfDay().toMSecsSinceEpoch();
      to = filter.endDate ? filter.endDate->startOfDay().toMSecsSinceEpoch() + 86400LL * 1000
                          : filter.startDate->addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
    }
    for (std::size_t i = 0; i < data.bills.size(); ++i) {
      const TaxBill& b = data.bills[i];
      bool pass = true;
      if (filter.startDate) pass = b.ms >= from && b.ms <= to;
      if (pass && filter.series != QLatin1String("All")) pass = b.taxSeries == filter.series;
      billPasses[i] = pass;
    }
  }
  view.rows.reserve(data.lines.size());
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    const TaxLine& l = data.lines[i];
    if (!billPasses[std::size_t(l.bill)]) continue;
    if (!codePasses.empty() && !codePasses[std::size_t(l.code)]) continue;
    if (!ratePasses.empty() && !ratePasses[std::size_t(l.rate)]) continue;
    view.rows.push_back(int(i));
  }
  std::stable_sort(view.rows.begin(), view.rows.end(), [&](int a, int b) {
    const std::int64_t ta = data.billOf(data.lines[std::size_t(a)]).ms;
    const std::int64_t tb = data.billOf(data.lines[std::size_t(b)]).ms;
    return filter.oldestFirst ? ta < tb : ta > tb;
  });
  for (int i : view.rows) {
    view.totalTaxable += data.lines[std::size_t(i)].taxableAmt;
    view.totalTax += data.lines[std::size_t(i)].taxAmt;
  }
  return view;
}

int taxReportPageCount(std::size_t shownRows) {
  return std::max(1, int((shownRows + kTaxReportPageSize - 1) / kTaxReportPageSize));
}

// ---------------------------------------------------------------- cells and CSV

QStringList taxReportHeaders(TaxReportKind kind, const QString& taxName) {
  QStringList h;
  if (kind == TaxReportKind::sale)
    h << "S.No"
      << "Bill No."
      << "Date"
      << "Item Name"
      << "HSNC/PCode"
      << "Tax Series"
      << "Qty"
      << "Taxable Amt";
  else
    h << "S.No"
      << "Int Bill No."
      << "Supp Inv No."
      << "Date"
      << "Supplier"
      << "Item Name"
      << "HSNC/PCode"
      << "Tax Series"
      << "Qty/Unit"
      << "Taxable Amt";
  const bool gst = gstMode(taxName);
  h << taxName + " %";
  if (gst)
    h << "CGST %"
      << "SGST %";
  h << taxName + " Amt";
  if (gst)
    h << "CGST Amt"
      << "SGST Amt";
  return h;
}

std::vector<int> taxReportWidths(TaxReportKind kind, bool gst) {
  std::vector<int> w = kind == TaxReportKind::sale
                           ? std::vector<int>{60, 170, 170, 220, 100, 100, 80, 120, 100}
                           : std::vector<int>{60, 140, 120, 140, 150, 200, 100, 90, 110, 110, 100};
  if (gst) w.insert(w.end(), {80, 80});
  w.push_back(kind == TaxReportKind::sale ? 120 : 110);
  if (gst) w.insert(w.end(), {100, 100});
  return w;
}

namespace {

QString taxPercentText(double v) { return core::fixed(v, 1) + QLatin1Char('%'); }

QString taxQtyUnit(const TaxReportData& data, const TaxLine& l) {
  return (purchaseQtyText(l.qty) + QLatin1Char(' ') + data.text(l.unit)).trimmed();
}

}  // namespace

QStringList taxReportCells(const TaxReportData& data, const TaxLine& l, int position) {
  const TaxBill& b = data.billOf(l);
  const bool gst = gstMode(data.taxName);
  QStringList c;
  c << QString::number(position) << b.billNo;
  if (data.kind == TaxReportKind::purchase) c << b.invNo;
  c << b.date;
  if (data.kind == TaxReportKind::purchase) c << b.supplierName;
  c << data.text(l.item) << data.text(l.code) << b.taxSeries;
  c << (data.kind == TaxReportKind::sale ? core::fixed2(l.qty) : taxQtyUnit(data, l));
  c << data.currency + core::fixed2(l.taxableAmt) << taxPercentText(l.taxPercent);
  if (gst) c << taxPercentText(l.taxPercent / 2) << taxPercentText(l.taxPercent / 2);
  c << data.currency + core::fixed2(l.taxAmt);
  if (gst) c << data.currency + core::fixed2(l.taxAmt / 2) << data.currency + core::fixed2(l.taxAmt / 2);
  return c;
}

QByteArray taxReportCsv(const TaxReportData& data, const TaxReportView& view) {
  const bool sale = data.kind == TaxReportKind::sale;
  const bool gst = gstMode(data.taxName);
  QString out;
  out.reserve(int(view.rows.size()) * 120 + 256);
  out += sale ? QStringLiteral("S.No,Bill No.,Date,Item Name,HSNC/PCode,Tax Series,Qty,Taxable Amt,")
              : QStringLiteral(
                    "S.No,Internal Bill No.,Supplier Inv No.,Date,Supplier Name,Item Name,HSNC/PCode,Tax "
                    "Series,Qty/Unit,Taxable Amt,");
  out += core::headerCell(data.taxName + " %") + QLatin1Char(',');
  if (gst) out += QStringLiteral("CGST %,SGST %,");
  out += core::headerCell(data.taxName + " Amt") + QLatin1Char(',');
  if (gst) out += QStringLiteral("CGST Amt,SGST Amt,");
  out += QLatin1Char('\n');
  // The quoted texts of a bill and of the shared texts, each made once.
  std::vector<QString> quoted(data.texts.size());
  auto q = [&](int i) -> const QString& {
    QString& s = quoted[std::size_t(i)];
    if (s.isNull()) s = core::quotedCell(data.texts[std::size_t(i)]);
    return s;
  };
  int position = 0;
  for (int index : view.rows) {
    const TaxLine& l = data.lines[std::size_t(index)];
    const TaxBill& b = data.billOf(l);
    out += QString::number(++position) + QLatin1Char(',') + core::quotedCell(b.billNo) + QLatin1Char(',');
    if (!sale) out += core::quotedCell(b.invNo) + QLatin1Char(',');
    out += core::quotedCell(b.date) + QLatin1Char(',');
    if (!sale) out += core::quotedCell(b.supplierName) + QLatin1Char(',');
    out += q(l.item) + QLatin1Char(',') + q(l.code) + QLatin1Char(',') + core::quotedCell(b.taxSeries) +
           QLatin1Char(',');
    out += (sale ? core::fixed2(l.qty) : core::quotedCell(taxQtyUnit(data, l))) + QLatin1Char(',');
    out += core::fixed2(l.taxableAmt) + QLatin1Char(',') + taxPercentText(l.taxPercent) + QLatin1Char(',');
    if (gst) {
      const QString half = taxPercentText(l.taxPercent / 2);
      out += half + QLatin1Char(',') + half + QLatin1Char(',');
    }
    out += core::fixed2(l.taxAmt) + QLatin1Char(',');
    if (gst) {
      const QString half = core::fixed2(l.taxAmt / 2);
      out += half + QLatin1Char(',') + half + QLatin1Char(',');
    }
    out += QLatin1Char('\n');
  }
  // The total row: "TOTAL" in the column before the taxable amount (the
  // purchase report has two more columns before it).
  QStringList total;
  for (int i = 0; i < (sale ? 5 : 7); ++i) total << QString();
  total << QStringLiteral("TOTAL") << QString() << core::fixed2(view.totalTaxable) << QString();
  if (gst) total << QString() << QString();
  total << core::fixed2(view.totalTax);
  if (gst) total << core::fixed2(view.totalTax / 2) << core::fixed2(view.totalTax / 2);
  out += total.join(QLatin1Char(',')) + (sale ? QStringLiteral(",\n") : QStringLiteral("\n"));
  return out.toUtf8();
}

QString taxReportFileName(TaxReportKind kind, std::int64_t nowMs) {
  return (kind == TaxReportKind::sale ? QStringLiteral("Tax_Report_")
                                      : QStringLiteral("Purchase_Tax_Report_")) +
         QString::number(nowMs) + QStringLiteral(".csv");
}

QString writeTaxReportCsv(const TaxReportData& data, const TaxReportView& view, const QString& folder) {
  const QString path = QDir(folder).filePath(taxReportFileName(data.kind, core::nowMillis()));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
  const QByteArray bytes = taxReportCsv(data, view);
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(file.errorString().toStdString());
  return path;
}

}  // namespace reports
