#include <app/reports/tax_report.h>

#include <app/core/sale_vat.h>

#include <app/core/number_text.h>
#include <app/core/spreadsheet_text.h>
#include <app/core/time_util.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/json_members.h>
#include <app/store/order.h>
#include <app/store/order_indexes.h>
#include <app/store/party_models.h>
#include <app/store/record.h>
#include <app/users/account_record.h>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QTimeZone>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace reports {

namespace {

// A column's text form as the records write a value as text: integers in
// decimal, other numbers in their shortest form; none for SQL NULL (a
// missing key or a JSON null).
std::optional<QString> taxColumnText(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  if (c.isInteger()) return QString::number(c.getInt64());
  if (c.isFloat()) return core::shortestText(c.getDouble());
  return QString::fromStdString(c.getString());
}

// A value read out of a document's text (as json_extract would have handed
// it over) by the record readers' number rule: a number, or a text that
// reads as one; none for anything else.
std::optional<double> taxColumnNumber(const store::json::Extracted& v) {
  switch (v.type) {
    case store::json::Extracted::Type::integer:
      return double(v.integer);
    case store::json::Extracted::Type::real:
      return v.real;
    case store::json::Extracted::Type::text:
      return store::parseNumber(v.text);
    case store::json::Extracted::Type::null:
      break;
  }
  return std::nullopt;
}

// The text form above, of a value read out of a document's text.
std::optional<QString> taxColumnText(const store::json::Extracted& v) {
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

constexpr std::int64_t kNoOffset = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kDayMs = 86400000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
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

// A stored time's whole number: a JSON integer, or a text of digits with an
// optional leading sign, 19 characters at most; any other value (a real
// number, a text with blanks or a decimal point) reads as 0.
std::int64_t taxWholeNumber(const store::json::Extracted& v) {
  if (v.type == store::json::Extracted::Type::integer) return v.integer;
  if (v.type != store::json::Extracted::Type::text) return 0;
  const std::string& s = v.text;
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

// A JSON text held in a text value (a cart or a line saved as text): the
// text when it is a valid JSON map, as json_valid and json_type decide.
bool taxMapText(const std::string& text) {
  return store::json::isValidJson(text) &&
         store::json::kindOf(text.substr(store::json::detail::skipSpace(text, 0), 1)) ==
             store::json::Kind::object;
}

// Room for the rows before they are read: grown by doubling, a year's
// lines would be copied into fresh memory about twenty times over, and
// every fresh page costs a fault. Room for more lines than are read is
// never touched, so it adds nothing resident.
void reserveTaxRows(SQLite::Database& db, TaxReportData& data, const std::string& countSql) {
  constexpr std::size_t kLinesPerBill = 8;
  SQLite::Statement count(db, countSql);
  if (!count.executeStep()) return;
  const auto bills = static_cast<std::size_t>(std::max<std::int64_t>(0, count.getColumn(0).getInt64()));
  data.bills.reserve(bills);
  data.lines.reserve(bills * kLinesPerBill);
}

}  // namespace

QString TaxDateTexts::operator()(std::int64_t ms) {
  const std::int64_t span = floorDiv(ms, kDayMs);
  auto offset = spanOffsets_.constFind(span);
  if (offset == spanOffsets_.constEnd()) {
    // A zone changes its offset months apart, never twice within a day: a
    // day that ends with the offset it began with kept it throughout.
    const std::int64_t start = span * kDayMs;
    const std::int64_t first = QDateTime::fromMSecsSinceEpoch(start).offsetFromUtc();
    const std::int64_t last = QDateTime::fromMSecsSinceEpoch(start + kDayMs - 1).offsetFromUtc();
    offset = spanOffsets_.insert(span, first == last ? first * 1000 : kNoOffset);
  }
  // An offset with seconds (an old local mean time) would not keep minutes.
  if (*offset == kNoOffset || *offset % 60000 != 0) return taxBillDate(ms);
  const std::int64_t local = ms + *offset;
  const std::int64_t day = floorDiv(local, kDayMs);
  auto dayText = days_.constFind(day);
  if (dayText == days_.constEnd()) {
    const QDateTime noon(QDate::fromJulianDay(day + 2440588), QTime(12, 0), QTimeZone::utc());
    dayText = days_.insert(day, core::formatDate(noon, QStringLiteral("dd MMM yyyy")));
  }
  if (minutes_.empty()) minutes_.resize(24 * 60);
  const auto minute = std::size_t((local - day * kDayMs) / 60000);
  QString& time = minutes_[minute];
  if (time.isNull()) {
    const QDateTime at(QDate(2000, 1, 1), QTime(int(minute / 60), int(minute % 60)), QTimeZone::utc());
    time = core::formatDate(at, QStringLiteral("hh:mm a"));
  }
  return *dayText + QStringLiteral(", ") + time;
}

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

namespace {

// The orders' condition for a period: the time key in the period as
// milliseconds or as microseconds (with a second's slack for a large
// stored text, which the key holds as a real), or no key at all, which the
// report times now. A bill the report times at 0 (a time it cannot read)
// has a key anywhere, so a period that holds 0 reads every order.
std::string taxPeriodCondition(const std::optional<TaxPeriod>& period, std::int64_t now) {
  if (!period || (period->fromMs <= 0 && period->toMs >= 0)) return {};
  const std::string key = store::orderTimeExpression();
  const auto between = [&](std::int64_t from, std::int64_t to) {
    return key + " BETWEEN " + std::to_string(from) + " AND " + std::to_string(to);
  };
  std::string out = " AND (" + between(period->fromMs, period->toMs) + " OR " +
                    between(period->fromMs * 1000 - 1000, period->toMs * 1000 + 1999);
  if (now >= period->fromMs && now <= period->toMs) out += " OR " + key + " IS NULL";
  return out + ")";
}

}  // namespace

namespace {

// The sale stored its VAT and taxable amount as the checkout reckoned them:
// per rate over the lines' nets, with the service charge and the write-off
// in them. Each line's own figure, rounded alone, can miss that by a few
// cents, so the cents go to the bill's lines in proportion to their own
// figures (largest remainders first): the report's totals are then what the
// receipt, the e-invoice and the ledger say.
void spreadToStored(std::vector<TaxLine>& lines, std::size_t first, double TaxLine::*field,
                    std::string_view raw) {
  const store::json::Kind kind = store::json::kindOf(raw);
  if (first >= lines.size() || kind == store::json::Kind::missing || kind == store::json::Kind::null) return;
  const double stored = store::json::numberRule(raw);
  if (!std::isfinite(stored)) return;
  std::int64_t sum = 0, weights = 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    sum += core::halalasOf(lines[i].*field);
    weights += std::abs(core::halalasOf(lines[i].*field));
  }
  const std::int64_t diff = core::halalasOf(stored) - sum;
  if (diff == 0) return;
  const std::size_t n = lines.size() - first;
  std::vector<std::int64_t> part(n);
  std::vector<std::pair<__int128, std::size_t>> remainders;
  std::int64_t given = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const __int128 w = weights > 0 ? std::abs(core::halalasOf(lines[first + i].*field)) : 1;
    const __int128 total = weights > 0 ? weights : __int128(n);
    const __int128 share = __int128(std::abs(diff)) * w;
    part[i] = std::int64_t(share / total);
    given += part[i];
    remainders.push_back({share % total, i});
  }
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t k = 0; given < std::abs(diff); ++k, ++given) ++part[remainders[k % n].second];
  for (std::size_t i = 0; i < n; ++i) {
    TaxLine& l = lines[first + i];
    l.*field = core::unitsOfHalalas(core::halalasOf(l.*field) + (diff < 0 ? -part[i] : part[i]));
  }
}

}  // namespace

TaxReportData loadSaleTaxReport(std::optional<TaxPeriod> period) {
  TaxReportData data;
  data.kind = TaxReportKind::sale;
  data.period = period;
  applyCompany(data);
  const QHash<QString, QString> products = taxProductCodes();
  TaxPool pool(data);
  TaxDateTexts dates;
  const std::int64_t now = core::nowMillis();
  namespace json = store::json;
  static constexpr std::array<std::string_view, 4> orderKeys{"timestamp", "cart", "taxTotal", "taxableTotal"};
  static constexpr std::array<std::string_view, 10> lineKeys{
      "name", "hsnCode", "code", "id", "quantity", "price", "tax", "taxType", "taxAmt", "originalTax"};
  store::Order::ensureTable();
  store::Database::read([&](SQLite::Database& db) {
    // Each sale's text is read once, in C++: its own keys, then the lines
    // of its cart, each line's keys picked in the same pass.
    const std::string where = std::string(" FROM orders WHERE ") + store::order_list::mode + " = " +
                              std::to_string(store::order_list::kSale) + taxPeriodCondition(period, now);
    SQLite::Statement q(db, std::string("SELECT ") + store::order_list::id + ", " +
                                store::order_list::series + ", data" + where);
    reserveTaxRows(db, data, "SELECT COUNT(*)" + where);
    std::array<std::string_view, orderKeys.size()> order;
    std::array<std::string_view, lineKeys.size()> raw;
    std::array<json::Extracted, lineKeys.size()> key;
    std::string cartText, lineText;
    while (q.executeStep()) {
      const SQLite::Column column = q.getColumn(2);
      const char* text = column.getText();  // before its length, as SQLite asks
      const std::string_view doc(text, static_cast<std::size_t>(column.getBytes()));
      json::pickMembers(doc, orderKeys, order);
      TaxBill b;
      b.billNo = taxColumnText(q.getColumn(0)).value_or(QStringLiteral("-"));
      const json::Kind timeKind = json::kindOf(order[0]);
      b.ms = timeKind == json::Kind::missing || timeKind == json::Kind::null
                 ? now
                 : saleTimeMs(taxWholeNumber(json::extractedValue(order[0])));
      b.date = dates(b.ms);
      const int billIndex = int(data.bills.size());
      const std::size_t firstLine = data.lines.size();

      // The cart is a map, or a JSON text of one (a bad text gives no
      // lines); a line is a map, or a JSON text of one.
      std::string_view cart;
      const json::Kind cartKind = json::kindOf(order[1]);
      if (cartKind == json::Kind::object) {
        cart = order[1];
      } else if (cartKind == json::Kind::text) {
        cartText = json::decodedText(order[1]);
        if (taxMapText(cartText)) cart = cartText;
      }
      // A map cart without a saved series is "No Tax" when a line had a
      // tax that was taken off.
      bool taxTakenOff = false;
      json::MemberReader lines(cart);
      std::string_view lineName, lineValue;
      while (lines.next(lineName, lineValue)) {
        std::string_view line;
        const json::Kind lineKind = json::kindOf(lineValue);
        if (lineKind == json::Kind::object) {
          line = lineValue;
        } else if (lineKind == json::Kind::text) {
          lineText = json::decodedText(lineValue);
          if (taxMapText(lineText)) line = lineText;
        }
        if (line.empty()) continue;
        json::pickMembers(line, lineKeys, raw);
        if (cartKind == json::Kind::object && json::numberRule(raw[9]) > 0 && json::numberRule(raw[6]) == 0)
          taxTakenOff = true;
        for (std::size_t k = 0; k + 1 < lineKeys.size(); ++k) key[k] = json::extractedValue(raw[k]);
        TaxLine l;
        l.bill = billIndex;
        l.item = pool.text(taxColumnText(key[0]).value_or(QStringLiteral("Unknown Item")));
        QString code = taxColumnText(key[1]).value_or(taxColumnText(key[2]).value_or(QString()));
        if (code.isEmpty() || code == QLatin1String("null") || code == QLatin1String("-")) {
          auto p = products.constFind(QString::fromUtf8(lineName.data(), qsizetype(lineName.size())));
          if (p == products.constEnd()) p = products.constFind(taxColumnText(key[3]).value_or(QString()));
          code = p == products.constEnd() ? QStringLiteral("-") : *p;
        }
        l.code = pool.text(taxFinalCode(code));
        double qty = taxColumnNumber(key[4]).value_or(1);
        if (qty <= 0) qty = 1;
        const double price = taxColumnNumber(key[5]).value_or(0);
        const double rate = taxColumnNumber(key[6]).value_or(0);
        const bool inclusive =
            key[7].isNull() || (key[7].type == json::Extracted::Type::text && key[7].text == "inclusive");
        const std::optional<QString> storedText = taxColumnText(key[8]);
        std::optional<double> stored;
        if (!taxBlank(storedText)) stored = taxColumnNumber(key[8]).value_or(0);
        const SaleLineFigures f = saleLineFigures(price, rate, qty, inclusive, stored);
        l.qty = qty;
        l.taxableAmt = f.taxable;
        l.taxAmt = f.tax;
        l.taxPercent = rate;
        l.rate = pool.rate(rate);
        data.lines.push_back(l);
      }

      spreadToStored(data.lines, firstLine, &TaxLine::taxAmt, order[2]);
      spreadToStored(data.lines, firstLine, &TaxLine::taxableAmt, order[3]);

      // The saved series, else from the lines of a map cart, else from the
      // amounts.
      if (const auto saved = taxColumnText(q.getColumn(1)))
        b.taxSeries = *saved;
      else if (cartKind != json::Kind::object)
        b.taxSeries = json::numberRule(order[2]) == 0 && json::numberRule(order[3]) > 0
                          ? QStringLiteral("No Tax")
                          : QStringLiteral("Tax");
      else
        b.taxSeries = taxTakenOff ? QStringLiteral("No Tax") : QStringLiteral("Tax");
      data.bills.push_back(std::move(b));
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
  TaxDateTexts dates;
  const std::int64_t now = core::nowMillis();
  namespace json = store::json;
  static constexpr std::array<std::string_view, 6> billKeys{"id",        "invoiceNo", "supplierName",
                                                            "timestamp", "taxTotal",  "items"};
  static constexpr std::array<std::string_view, 8> lineKeys{"name", "hsnCode",       "id",     "qty",
                                                            "unit", "taxableAmount", "taxPct", "taxAmount"};
  store::Purchase::ensureTable();
  store::Database::read([&](SQLite::Database& db) {
    // Each bill's text is read once: its own keys and its items' keys.
    SQLite::Statement q(db, "SELECT data FROM purchases");
    reserveTaxRows(db, data, "SELECT COUNT(*) FROM purchases");
    std::array<std::string_view, billKeys.size()> bill;
    std::array<std::string_view, lineKeys.size()> raw;
    std::array<json::Extracted, lineKeys.size()> key;
    while (q.executeStep()) {
      const SQLite::Column column = q.getColumn(0);
      const char* text = column.getText();  // before its length, as SQLite asks
      const std::string_view doc(text, static_cast<std::size_t>(column.getBytes()));
      json::pickMembers(doc, billKeys, bill);
      TaxBill b;
      b.billNo = taxColumnText(json::extractedValue(bill[0])).value_or(QStringLiteral("-"));
      b.invNo = taxColumnText(json::extractedValue(bill[1])).value_or(QStringLiteral("-"));
      b.supplierName = taxColumnText(json::extractedValue(bill[2])).value_or(QStringLiteral("Unknown"));
      const json::Kind timeKind = json::kindOf(bill[3]);
      // Bills store whole milliseconds; any other stored value is read by
      // the one number rule.
      b.ms = timeKind == json::Kind::missing || timeKind == json::Kind::null
                 ? now
                 : std::int64_t(json::numberRule(bill[3]));
      b.taxSeries = json::numberRule(bill[4]) > 0 ? QStringLiteral("Tax") : QStringLiteral("No Tax");
      b.date = dates(b.ms);
      const int billIndex = int(data.bills.size());
      data.bills.push_back(std::move(b));
      json::ElementReader items(json::kindOf(bill[5]) == json::Kind::array ? bill[5] : std::string_view());
      std::string_view item;
      while (items.next(item)) {
        if (json::kindOf(item) != json::Kind::object) continue;
        json::pickMembers(item, lineKeys, raw);
        for (std::size_t k = 0; k < lineKeys.size(); ++k) key[k] = json::extractedValue(raw[k]);
        TaxLine l;
        l.bill = billIndex;
        l.item = pool.text(taxColumnText(key[0]).value_or(QStringLiteral("Unknown Item")));
        QString code = taxColumnText(key[1]).value_or(QString());
        const QString trimmed = code.trimmed();
        const QString itemId = taxColumnText(key[2]).value_or(QString());
        if ((trimmed.isEmpty() || trimmed == QLatin1String("-") || trimmed == QLatin1String("null")) &&
            !itemId.isEmpty()) {
          const auto p = products.constFind(itemId);
          if (p != products.constEnd()) code = *p;
        }
        l.code = pool.text(taxFinalCode(code));
        l.qty = taxColumnNumber(key[3]).value_or(1);
        l.unit = pool.text(taxColumnText(key[4]).value_or(QString()));
        l.taxableAmt = taxColumnNumber(key[5]).value_or(0);
        l.taxPercent = taxColumnNumber(key[6]).value_or(0);
        l.taxAmt = taxColumnNumber(key[7]).value_or(0);
        l.rate = pool.rate(l.taxPercent);
        data.lines.push_back(l);
      }
    }
  });
  return data;
}

// ---------------------------------------------------------------- filtering

std::optional<TaxPeriod> taxReportPeriod(const TaxReportFilter& filter) {
  if (!filter.startDate) return std::nullopt;
  const std::int64_t from = filter.startDate->startOfDay().toMSecsSinceEpoch();
  const std::int64_t to = filter.endDate ? filter.endDate->startOfDay().toMSecsSinceEpoch() + 86400LL * 1000
                                         : filter.startDate->addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
  return TaxPeriod{from, to};
}

bool taxPeriodCovers(const std::optional<TaxPeriod>& loaded, const std::optional<TaxPeriod>& wanted) {
  if (!loaded) return true;
  return wanted && loaded->fromMs <= wanted->fromMs && wanted->toMs <= loaded->toMs;
}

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
    const std::optional<TaxPeriod> period = taxReportPeriod(filter);
    for (std::size_t i = 0; i < data.bills.size(); ++i) {
      const TaxBill& b = data.bills[i];
      bool pass = true;
      if (period) pass = b.ms >= period->fromMs && b.ms <= period->toMs;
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
