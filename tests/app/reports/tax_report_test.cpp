// The sale and purchase tax reports: the rows a load builds from the stored
// sales and bills (line rules, code fallback, tax series, bad carts), the
// filters and pages over them, and the CSV a spreadsheet reads back.

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/reports/tax_report.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/party_models.h>
#include <app/store/record.h>
#include <tests/support/outside_tool.h>
#include <tests/support/temp_data_root.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include <time.h>

namespace {

using reports::TaxReportData;
using reports::TaxReportFilter;
using reports::TaxReportKind;
using store::Record;

// Builds the instant from local time in 2025, at 10:00 unless told otherwise. Because the reports
// also print and filter in local time, expectations such as "10:00 AM" hold in whatever zone the
// tests run.
std::int64_t ms(int month, int day, int h = 10, int m = 0, int s = 0) {
  return QDateTime(QDate(2025, month, day), QTime(h, m, s)).toMSecsSinceEpoch();
}

// Adds an account row and replaces none, so a test that changes the tax name must delete the old
// row first. ASSERT_TRUE in a void helper returns from the helper alone: the test is marked failed
// but its body runs on.
void company(const char* taxName, const char* currency = "SAR") {
  Record a = {{"name", "Corner Shop"}, {"taxName", taxName}, {"currencySymbol", currency}};
  ASSERT_TRUE(store::Account::add(a));
}

// Quantity is a Record so that a case can store text, zero or a negative number as it stands. The
// keys of more are written last and therefore add to the base keys or replace them.
Record line(const char* name, double price, double tax, Record quantity, Record more = Record::object()) {
  Record l = {{"name", name}, {"price", price}, {"tax", tax}, {"quantity", quantity}};
  for (auto it = more.begin(); it != more.end(); ++it) l[it.key()] = it.value();
  return l;
}

// Timestamp and cart are Records, so a null time, a digit text, or a cart saved as JSON text can
// be stored unchanged. A timestamp key is written even when its value is null, so an order with no
// such key has to be built by hand.
void order(const char* id, Record timestamp, Record cart, Record more = Record::object()) {
  Record o = {{"id", id}, {"timestamp", timestamp}, {"cart", cart}};
  for (auto it = more.begin(); it != more.end(); ++it) o[it.key()] = it.value();
  ASSERT_TRUE(store::Order::add(o));
}

// The outsider's sale fixture: two live orders, a credit note and a
// cancelled invoice.
void saleFixture() {
  // A holds its tax: 118 / 1.18 gives 100.00 taxable and 18.00 tax. B adds it on top: 2 x 100
  // gives 200.00 and 36.00.
  order("INV-1", ms(3, 2),
        {{"A", line("A", 118, 18, 1, {{"taxType", "inclusive"}})},
         {"B", line("B", 100, 18, 2, {{"taxType", "exclusive"}})}});
  // Text inside text: each line is dumped to a string and the cart holding them is dumped again
  // below. C has no taxType and counts as inclusive, so 150 / 1.05 gives 142.86 and 7.14. D's
  // capital letter makes it exclusive: 10.00 and 1.00.
  const Record textCart = {{"C", line("C", 50, 5, 3).dump()},
                           {"D", line("D", 10, 10, 1, {{"taxType", "Inclusive"}}).dump()}};
  // The factor of 1000 stores this time in microseconds. The load has to bring it back to the same
  // local time, or the order would neither sort nor print as 3 March.
  order("INV-2", ms(3, 3) * 1000, textCart.dump());
  // Neither this credit note nor the deleted invoice after it may reach the report. Both carry an
  // ordinary taxable line, so letting one through would change the row count and both totals.
  order("CN-INV-9", ms(3, 3), {{"A", line("A", 118, 18, 1)}}, {{"documentType", "creditNote"}});
  order("INV-9", ms(3, 3), {{"A", line("A", 118, 18, 1)}}, {{"isDeleted", true}});
}

// A report row with its texts looked up and its bill's series joined on, so that expectations can
// be compared by item name.
struct Shown {
  QString item, code, series;
  double qty, taxable, tax;
};

// A view holds indexes into d.lines, not rows, so it can be read only with the data it was
// filtered from. The result copies what it needs and keeps the view's order.
std::vector<Shown> shown(const TaxReportData& d, const reports::TaxReportView& v) {
  std::vector<Shown> out;
  for (int i : v.rows) {
    const reports::TaxLine& l = d.lines[std::size_t(i)];
    out.push_back({d.text(l.item), d.text(l.code), d.billOf(l).taxSeries, l.qty, l.taxableAmt, l.taxAmt});
  }
  return out;
}

// Returns the first match, so item names within a test must differ. The pointer leads into rows
// and lasts as long as that vector is left unchanged; callers assert it is not null before reading
// through it.
const Shown* find(const std::vector<Shown>& rows, const QString& item) {
  for (const Shown& s : rows)
    if (s.item == item) return &s;
  return nullptr;
}

class TaxReport : public test_support::DataTest {};

// A period taken into SQL reads the same rows as every sale filtered after:
// times in milliseconds and microseconds, digit texts, a missing time (now)
// and times the report reads as 0 (a real, a text with blanks), at the
// ends of a day and of a range, and periods that hold now or 0.
TEST_F(TaxReport, APeriodReadInSqlShowsWhatTheWholeLoadFiltered) {
  // Each order below holds one line, so a bill number stands for exactly one row and lists of bill
  // numbers can be compared directly.
  company("VAT");
  const Record cart = {{"A", line("A", 118, 18, 1)}};
  const QDate today = QDate::currentDate();
  const std::int64_t startOfToday = today.startOfDay().toMSecsSinceEpoch();
  // The boundary entries come in pairs: the last millisecond of 2 March against the midnight after
  // it, and a microsecond time with a 999 remainder against the next midnight in microseconds. A
  // period rounded the wrong way would move one of them to the other day.
  const std::pair<const char*, Record> times[] = {
      {"day-start", ms(3, 2, 0, 0, 0)},
      {"day-end", ms(3, 3, 0, 0, 0) - 1},
      {"next-day", ms(3, 3, 0, 0, 0)},
      {"micros", ms(3, 2, 12) * 1000 + 999},
      {"micros-next", ms(3, 3, 0, 0, 0) * 1000},
      {"text", std::to_string(ms(3, 2, 9))},
      {"signed-text", "+" + std::to_string(ms(3, 2, 9))},
      {"real", double(ms(3, 2, 9))},
      {"blank-text", " " + std::to_string(ms(3, 2, 9))},
      {"zero", 0},
      {"range-end", ms(3, 10, 0, 0, 0)},
      {"today", startOfToday + 1000},
  };
  for (const auto& [id, time] : times) order(id, time, cart);
  order("null", nullptr, cart);
  // Built without the helper because the helper writes a timestamp key each time. A key that is
  // absent and one that is null are different things in JSON, and both have to read as the current
  // time.
  Record missing = {{"id", "missing"}, {"cart", cart}};
  ASSERT_TRUE(store::Order::add(missing));
  const auto day = [](int month, int d) { return QDate(2025, month, d); };
  struct Case {
    std::optional<QDate> start, end;
  };
  // A start without an end means that single day. The February range holds none of the fixed
  // times, the case for today catches the null and missing ones, and the last two ranges reach
  // back to instant 0.
  const Case cases[] = {{day(3, 2), std::nullopt},
                        {day(3, 2), day(3, 9)},
                        {day(3, 3), std::nullopt},
                        {day(2, 1), day(2, 28)},
                        {today, std::nullopt},
                        {QDate(1970, 1, 1), day(3, 2)},
                        {QDate(1969, 12, 31), QDate(1970, 1, 1)}};
  const TaxReportData all = reports::loadSaleTaxReport();
  // Line indexes differ between the narrowed and the whole load, so the views are compared by bill
  // number. Sorting takes row order out of the comparison.
  const auto ids = [](const TaxReportData& d, const reports::TaxReportView& v) {
    std::vector<QString> out;
    for (int i : v.rows) out.push_back(d.billOf(d.lines[std::size_t(i)]).billNo);
    std::sort(out.begin(), out.end());
    return out;
  };
  for (const Case& c : cases) {
    TaxReportFilter f;
    f.startDate = c.start;
    f.endDate = c.end;
    // The narrowed load goes through the same filter again, so the SQL period may bring in a few
    // bills too many but must not lose one that the filter would keep.
    const TaxReportData some = reports::loadSaleTaxReport(reports::taxReportPeriod(f));
    EXPECT_EQ(ids(some, reports::filterTaxReport(some, f)), ids(all, reports::filterTaxReport(all, f)))
        << c.start->toString(Qt::ISODate).toStdString();
    // Equal rows alone would also pass if the period were ignored, so these cases demand that
    // fewer bills were loaded. The ranges that start by 1970 are compared by their rows only.
    if (c.start->year() > 1970) {
      EXPECT_LT(some.bills.size(), all.bills.size()) << c.start->toString(Qt::ISODate).toStdString();
    }
  }
}

TEST_F(TaxReport, TheSaleFixtureGivesOneRowPerLiveLineWithItsTaxableAmountAndTax) {
  company("VAT");
  saleFixture();
  // Loaded once; the view and the rows below are both derived from d, which therefore has to
  // outlive them.
  const TaxReportData d = reports::loadSaleTaxReport();
  EXPECT_EQ(d.currency, "SAR");
  EXPECT_EQ(d.taxName, "VAT");
  const auto view = reports::filterTaxReport(d, {});
  const auto rows = shown(d, view);
  ASSERT_EQ(rows.size(), 4u) << "the credit note and the cancelled invoice add no row";
  const struct {
    const char* item;
    double qty, taxable, tax;
  } expected[] = {
      {"A", 1, 100.00, 18.00}, {"B", 2, 200.00, 36.00}, {"C", 3, 142.86, 7.14}, {"D", 1, 10.00, 1.00}};
  for (const auto& e : expected) {
    const Shown* s = find(rows, e.item);
    // A fatal check, because the next lines read through the pointer.
    ASSERT_NE(s, nullptr) << e.item;
    EXPECT_DOUBLE_EQ(s->qty, e.qty) << e.item;
    EXPECT_DOUBLE_EQ(s->taxable, e.taxable) << e.item;
    EXPECT_DOUBLE_EQ(s->tax, e.tax) << e.item;
  }
  // 100.00 + 200.00 + 142.86 + 10.00 makes 452.86, and 18.00 + 36.00 + 7.14 + 1.00 makes 62.14 for
  // the tax, so the totals agree with the rounded rows shown.
  EXPECT_EQ(d.currency + core::fixed2(view.totalTaxable), "SAR452.86");
  EXPECT_EQ(core::fixed2(view.totalTax), "62.14");
  // Newest first: order 2 (in microseconds) is the later one.
  EXPECT_EQ(d.billOf(d.lines[std::size_t(view.rows.front())]).billNo, "INV-2");
  // The stored value was in microseconds, so this also checks the conversion back to milliseconds
  // before the date is written.
  EXPECT_EQ(d.billOf(d.lines[std::size_t(view.rows.front())]).date, "03 Mar 2025, 10:00 AM");
}

// The checkout stores a bill's VAT per rate over its lines' nets, with the
// write-off inside it; the rows then carry that figure, so the report's
// totals are the receipt's and the ledger's. Bills stored without the two
// keys keep their lines' own figures.
TEST_F(TaxReport, TheBillsRowsAddUpToTheTaxAndTaxableAmountItStored) {
  company("VAT");
  const Record inclusive = {{"taxType", "inclusive"}};
  // Three 10.00 lines with VAT in them: 8.70 and 1.30 each alone; the rate's
  // VAT over 26.09 is 3.91.
  order("INV-1", ms(3, 2),
        {{"A", line("A", 10, 15, 1, inclusive)},
         {"B", line("B", 10, 15, 1, inclusive)},
         {"C", line("C", 10, 15, 1, inclusive)}},
        {{"taxTotal", 3.91}, {"taxableTotal", 26.09}});
  // A 2.00 write-off on 37.00 leaves the VAT of 35.00.
  order("INV-2", ms(3, 3), {{"D", line("D", 37, 15, 1, inclusive)}},
        {{"taxTotal", 4.57}, {"taxableTotal", 30.43}});
  // Without taxTotal and taxableTotal there is nothing to adjust to, so E stays at 10 / 1.15 =
  // 8.70 and 1.30.
  order("INV-3", ms(3, 4), {{"E", line("E", 10, 15, 1, inclusive)}});
  const TaxReportData d = reports::loadSaleTaxReport();
  const auto view = reports::filterTaxReport(d, {});
  const auto rows = shown(d, view);
  ASSERT_EQ(rows.size(), 5u);
  // Alone, the three lines would give 3 x 1.30 = 3.90, one cent short of the stored 3.91, so one
  // cent has to be placed on the rows. The sum is compared as fixed text because adding doubles
  // leaves a tiny remainder.
  double firstBillTax = 0;
  for (const char* item : {"A", "B", "C"}) {
    const Shown* r = find(rows, item);
    ASSERT_NE(r, nullptr) << item;
    // The tolerance is one cent plus a little room for floating-point error. It leaves open which
    // of the three rows takes the cent.
    EXPECT_NEAR(r->tax, 1.30, 0.0101) << item << ": a cent at most moves";
    firstBillTax += r->tax;
  }
  EXPECT_EQ(core::fixed2(firstBillTax), "3.91");
  EXPECT_EQ(core::fixed2(find(rows, "D")->tax), "4.57");
  // On its own D would come to 37 / 1.15 = 32.17 taxable and 4.83 tax. The stored pair, 30.43 and
  // 4.57, is 35.00 split at 15%, and replaces both figures.
  EXPECT_EQ(core::fixed2(find(rows, "D")->taxable), "30.43");
  EXPECT_EQ(core::fixed2(find(rows, "E")->tax), "1.30") << "no stored figure: the line's own";
  // 3.91 + 4.57 + 1.30 makes 9.78, and for the taxable side 26.09 + 30.43 + 8.70 makes 65.22:
  // stored figures for two bills, computed ones for the third.
  EXPECT_EQ(core::fixed2(view.totalTax), "9.78");
  EXPECT_EQ(core::fixed2(view.totalTaxable), "65.22");
}

TEST_F(TaxReport, AGstTaxNameSplitsEveryRateAndAmountIntoHalves) {
  company("GST", "SAR");
  saleFixture();
  const TaxReportData d = reports::loadSaleTaxReport();
  const QStringList headers = reports::taxReportHeaders(TaxReportKind::sale, d.taxName);
  ASSERT_EQ(headers.size(), 14);
  // The first eight columns are the same in both modes. GST mode replaces the last two, rate and
  // amount, with three each, which takes 10 columns to 14.
  EXPECT_EQ(headers.mid(8), (QStringList{"GST %", "CGST %", "SGST %", "GST Amt", "CGST Amt", "SGST Amt"}));
  const auto view = reports::filterTaxReport(d, {});
  for (int i : view.rows) {
    const reports::TaxLine& l = d.lines[std::size_t(i)];
    // B alone is checked cell by cell: its 18% splits into 9.0% twice and its 36.00 into 18.00
    // twice.
    if (d.text(l.item) != "B") continue;
    const QStringList cells = reports::taxReportCells(d, l, 1);
    ASSERT_EQ(cells.size(), 14);
    EXPECT_EQ(cells.mid(8, 3), (QStringList{"18.0%", "9.0%", "9.0%"}));
    EXPECT_EQ(cells.mid(11), (QStringList{"SAR36.00", "SAR18.00", "SAR18.00"}));
  }
  EXPECT_EQ(core::fixed2(view.totalTax / 2), "31.07");
  // Widths and headers come from separate functions and have to agree on the number of columns.
  EXPECT_EQ(reports::taxReportWidths(TaxReportKind::sale, true).size(), 14u);
  EXPECT_EQ(reports::taxReportHeaders(TaxReportKind::sale, "VAT").size(), 10);
  // The mode follows from the typed tax name: letter case does not matter, and letters before GST,
  // as in IGST, still count.
  for (const char* name : {"gst", "IGST", "GST"}) EXPECT_TRUE(reports::gstMode(name)) << name;
  EXPECT_FALSE(reports::gstMode("VAT"));
}

TEST_F(TaxReport, WithoutAnAccountTheDefaultsHeadTheColumns) {
  // No account is stored here, so both the currency sign and the tax name have to come from the
  // report's defaults.
  order("INV-1", ms(3, 2), {{"A", line("A", 10, 0, 1)}});
  const TaxReportData d = reports::loadSaleTaxReport();
  EXPECT_EQ(d.currency, QStringLiteral("₹"));
  EXPECT_EQ(d.taxName, "Tax");
  EXPECT_EQ(reports::taxReportHeaders(TaxReportKind::sale, d.taxName).mid(8),
            (QStringList{"Tax %", "Tax Amt"}));
}

// The line rules, each case one stored line.
TEST_F(TaxReport, TheLineRulesReadQuantitiesAndStoredTaxAsThePartsSay) {
  // Taxable and tax are the rounded figures of the row. A quantity that is zero, negative or
  // unreadable is expected as 1, so such a line still counts one unit: 10 x 1 = 10.
  struct Case {
    const char* name;
    Record line;
    double qty, taxable, tax;
  } cases[] = {
      {"stored tax wins", line("s", 100, 18, 1, {{"taxType", "exclusive"}, {"taxAmt", 7.456}}), 1, 100, 7.46},
      {"blank stored tax is computed", line("b", 100, 18, 1, {{"taxType", "exclusive"}, {"taxAmt", " "}}), 1,
       100, 18},
      {"stored tax as text", line("t", 100, 18, 1, {{"taxType", "exclusive"}, {"taxAmt", "4.5"}}), 1, 100,
       4.5},
      {"quantity 0", line("q0", 10, 0, 0, {{"taxType", "exclusive"}}), 1, 10, 0},
      {"quantity -2", line("q-2", 10, 0, -2, {{"taxType", "exclusive"}}), 1, 10, 0},
      {"quantity x", line("qx", 10, 0, "x", {{"taxType", "exclusive"}}), 1, 10, 0},
      {"quantity as text", line("q3", 10, 0, "3", {{"taxType", "exclusive"}}), 3, 30, 0},
      {"any other spelling is exclusive", line("e", 100, 10, 1, {{"taxType", "INCLUSIVE"}}), 1, 100, 10},
      {"an exact half rounds away from zero", line("h", 0.125, 0, 1, {{"taxType", "exclusive"}}), 1, 0.13, 0},
  };
  // The cases share one order, with the case name as the cart key. Rows are found by the short
  // name inside the line, so those have to be unique too.
  Record cart = Record::object();
  for (const Case& c : cases) cart[c.name] = c.line;
  // No tax or taxable total is stored with this order; with them the rows would be moved to fit
  // the bill and no longer show the line rules alone.
  order("INV-1", ms(3, 2), cart);
  const TaxReportData d = reports::loadSaleTaxReport();
  const auto rows = shown(d, reports::filterTaxReport(d, {}));
  for (const Case& c : cases) {
    const Shown* s = find(rows, QString::fromStdString(c.line["name"].get<std::string>()));
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(s->qty, c.qty) << c.name;
    EXPECT_DOUBLE_EQ(s->taxable, c.taxable) << c.name;
    EXPECT_DOUBLE_EQ(s->tax, c.tax) << c.name;
  }
  EXPECT_EQ(reports::purchaseQtyText(1), "1");
}

TEST_F(TaxReport, AMissingCodeFallsBackToTheProductByEntryKeyThenById) {
  // The three products differ in what they offer: P1 just a code, P2 both an hsnCode and a code,
  // P3 neither. That shows the order of choice, hsnCode before code, and what is left when both
  // are absent.
  ASSERT_TRUE(store::Product::add(Record{{"id", "P1"}, {"name", "Tea"}, {"code", "PC-1"}}));
  ASSERT_TRUE(
      store::Product::add(Record{{"id", "P2"}, {"name", "Rice"}, {"hsnCode", "1006"}, {"code", "PC-2"}}));
  ASSERT_TRUE(store::Product::add(Record{{"id", "P3"}, {"name", "Bare"}}));
  // The line's own code comes first, with "-" and "null" counting as missing. Next comes the
  // product whose id is the cart key, as for P1, then the one named by the line's id, as for k2.
  // k3 keeps 0902 although P2 has 1006. With nothing found the cell is "-".
  order("INV-1", ms(3, 2),
        {{"P1", line("dash", 1, 0, 1, {{"hsnCode", "-"}})},
         {"k2", line("by id", 1, 0, 1, {{"id", "P2"}})},
         {"k3", line("own", 1, 0, 1, {{"hsnCode", "0902"}, {"id", "P2"}})},
         {"k4", line("code key", 1, 0, 1, {{"code", "C-4"}})},
         {"k5", line("none", 1, 0, 1, {{"hsnCode", "null"}})},
         {"P3", line("bare product", 1, 0, 1)}});
  const TaxReportData d = reports::loadSaleTaxReport();
  const auto rows = shown(d, reports::filterTaxReport(d, {}));
  const std::pair<const char*, const char*> expected[] = {{"dash", "PC-1"}, {"by id", "1006"},
                                                          {"own", "0902"},  {"code key", "C-4"},
                                                          {"none", "-"},    {"bare product", "-"}};
  for (const auto& [item, code] : expected) {
    const Shown* s = find(rows, item);
    ASSERT_NE(s, nullptr) << item;
    EXPECT_EQ(s->code, code) << item;
  }
}

TEST_F(TaxReport, TheTaxSeriesIsTheSavedOneElseFromTheLinesOrTheAmounts) {
  // The line is taxed at 18%, so "No Tax" can come only from the saved series, which wins over
  // anything the lines say.
  order("saved", ms(3, 1), {{"A", line("saved", 100, 18, 1)}}, {{"taxSeries", "No Tax"}});
  // An originalTax of 5 beside a tax of 0 marks a line whose tax was taken off, and the bill
  // becomes "No Tax". The next order keeps its 5 and stays "Tax".
  order("zeroed line", ms(3, 1), {{"A", line("zeroed line", 100, 0, 1, {{"originalTax", 5}})}});
  order("taxed", ms(3, 1), {{"A", line("taxed", 100, 5, 1, {{"originalTax", 5}})}});
  // The same rule for a line saved as text, next to one that does not parse. The broken line must
  // neither give a row nor stop the series from being worked out.
  order("zeroed text line", ms(3, 1),
        {{"A", line("zeroed text line", 100, 0, 1, {{"originalTax", 5}}).dump()}, {"B", "{broken"}});
  // These two text carts have no originalTax to go by and differ in their rate and stored
  // taxTotal: 0 gives "No Tax", 5 gives "Tax".
  order("text cart, no tax", ms(3, 1), Record{{"A", line("text cart, no tax", 100, 0, 1)}}.dump(),
        {{"taxTotal", 0}, {"taxableTotal", 100}});
  order("text cart, tax", ms(3, 1), Record{{"A", line("text cart, tax", 100, 5, 1)}}.dump(),
        {{"taxTotal", 5}, {"taxableTotal", 100}});
  const TaxReportData d = reports::loadSaleTaxReport();
  const auto rows = shown(d, reports::filterTaxReport(d, {}));
  const std::pair<const char*, const char*> expected[] = {{"saved", "No Tax"},
                                                          {"zeroed line", "No Tax"},
                                                          {"taxed", "Tax"},
                                                          {"text cart, no tax", "No Tax"},
                                                          {"text cart, tax", "Tax"}};
  for (const auto& [item, series] : expected) {
    const Shown* s = find(rows, item);
    ASSERT_NE(s, nullptr) << item;
    EXPECT_EQ(s->series, series) << item;
  }
  TaxReportFilter f;
  f.series = "No Tax";
  // The four are the saved one, the zeroed line, the zeroed text line and the text cart without
  // tax. This count is what covers the zeroed text line, which is not in the table above.
  EXPECT_EQ(reports::filterTaxReport(d, f).rows.size(), 4u);
}

TEST_F(TaxReport, ACartOrLineThatIsNoMapGivesNoRowAndTheLoadGoesOn) {
  // A number, text that is not JSON, and a list saved as text: each cart gives no rows, and the
  // orders after it still load.
  order("number cart", ms(3, 1), 12);
  order("bad text cart", ms(3, 1), "{not json");
  order("list cart", ms(3, 1), Record::array({line("in a list", 1, 0, 1)}).dump());
  // Four unusable lines stand before the good one, so a load that gave up on the cart at the first
  // bad line would lose it.
  order(
      "bad lines", ms(3, 1),
      {{"a", 5}, {"b", "{broken"}, {"c", Record::array({1})}, {"d", nullptr}, {"e", line("good", 1, 0, 1)}});
  order("no timestamp", nullptr, {{"a", line("untimed", 1, 0, 1)}});
  const TaxReportData d = reports::loadSaleTaxReport();
  const auto rows = shown(d, reports::filterTaxReport(d, {}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(find(rows, "good"), nullptr);
  EXPECT_NE(find(rows, "untimed"), nullptr) << "a missing timestamp is the current time";
}

TEST_F(TaxReport, TheRateSearchMatchesTheRateTextNotItsDigits) {
  Record cart = Record::object();
  for (double rate : {18.0, 1.8, 5.0, 15.0, 12.5, 0.0}) {
    // The item is named by the rate's own search text, 18.0 becoming "18" and 12.5 staying "12.5",
    // so the item names found are the rates matched.
    const QString name = reports::rateSearchText(rate);
    cart[name.toStdString()] = line(name.toUtf8().constData(), 10, rate, 1);
  }
  order("INV-1", ms(3, 2), cart);
  const TaxReportData d = reports::loadSaleTaxReport();
  // The typed text is trimmed and looked for inside the rate text, so "5" finds 5, 15 and 12.5.
  // "18" must not find 1.8, which it would if the decimal point were dropped. Empty text filters
  // nothing.
  const std::pair<const char*, QStringList> cases[] = {{"18", {"18"}},
                                                       {"1.8", {"1.8"}},
                                                       {"5", {"5", "15", "12.5"}},
                                                       {" 12.5 ", {"12.5"}},
                                                       {"", {"18", "1.8", "5", "15", "12.5", "0"}}};
  for (const auto& [typed, items] : cases) {
    TaxReportFilter f;
    f.rate = typed;
    QStringList found;
    for (const Shown& s : shown(d, reports::filterTaxReport(d, f))) found << s.item;
    found.sort();
    QStringList want = items;
    want.sort();
    EXPECT_EQ(found, want) << typed;
  }
}

TEST_F(TaxReport, TheDateFilterTakesWholeLocalDaysAndARangeKeepsTheMidnightAfterIt) {
  // The times sit on both sides of each boundary: a minute before 1 March, its midnight, the last
  // minute of 3 March, and the midnight and first second of 4 March.
  const struct {
    const char* name;
    std::int64_t at;
  } sales[] = {{"28 Feb 23:59", ms(2, 28, 23, 59)},
               {"1 Mar 00:00", ms(3, 1, 0, 0)},
               {"3 Mar 23:59", ms(3, 3, 23, 59)},
               {"4 Mar 00:00:00", ms(3, 4, 0, 0, 0)},
               {"4 Mar 00:00:01", ms(3, 4, 0, 0, 1)}};
  for (const auto& s : sales) order(s.name, s.at, {{"a", line(s.name, 1, 0, 1)}});
  const TaxReportData d = reports::loadSaleTaxReport();
  // Takes the filter by value so that it can force oldest first without changing the caller's
  // copy; the expected lists are in time order.
  auto names = [&](TaxReportFilter f) {
    QStringList out;
    f.oldestFirst = true;
    for (const Shown& s : shown(d, reports::filterTaxReport(d, f))) out << s.item;
    return out;
  };
  TaxReportFilter range;
  range.startDate = QDate(2025, 3, 1);
  range.endDate = QDate(2025, 3, 3);
  // With both ends set, the midnight that closes the last day is included, and one second later is
  // out. The single day below starts at that same midnight, so the sale at 4 Mar 00:00:00 shows up
  // in both views.
  EXPECT_EQ(names(range), (QStringList{"1 Mar 00:00", "3 Mar 23:59", "4 Mar 00:00:00"}));
  TaxReportFilter day;
  day.startDate = QDate(2025, 3, 4);
  EXPECT_EQ(names(day), (QStringList{"4 Mar 00:00:00", "4 Mar 00:00:01"}));
  EXPECT_EQ(names({}).size(), 5);
}

TEST_F(TaxReport, AHundredRowsMakeOnePageAndOneMoreMakesTwo) {
  // An empty report still has one page, so the count can serve as a last page number without a
  // special case for zero.
  EXPECT_EQ(reports::taxReportPageCount(0), 1);
  EXPECT_EQ(reports::taxReportPageCount(100), 1);
  EXPECT_EQ(reports::taxReportPageCount(101), 2);
  EXPECT_EQ(reports::taxReportPageCount(200), 2);
}

// ---------------------------------------------------------------- the CSV

QStringList csvLines(const QByteArray& csv) {
  // Splits at every line feed, including one inside a quoted cell, so it suits only reports whose
  // texts have none. The last piece is empty when the text ends with a line feed, and is dropped.
  QStringList lines = QString::fromUtf8(csv).split('\n');
  EXPECT_TRUE(lines.last().isEmpty()) << "the file ends with a line feed";
  lines.removeLast();
  return lines;
}

// How many fields Python's csv module reads on each line.
std::vector<int> pythonFieldCounts(const QByteArray& csv) {
  QTemporaryDir dir;
  const QString path = dir.filePath("t.csv");
  QFile f(path);
  // A non-fatal check, since gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(csv);
  // Closing flushes the buffered bytes, so the other process reads the whole file. The directory
  // has to stay in scope until the tool has finished.
  f.close();
  // With newline='' Python leaves line ends alone and its csv module decides which belong to a
  // quoted cell. One count is printed per record, so a cell with a line feed in it does not add a
  // count.
  const test_support::ToolRun run = test_support::runTool(
      "python3",
      {"-c", "import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='')): print(len(r))", path});
  EXPECT_TRUE(run.ok()) << run.err.toStdString();
  std::vector<int> counts;
  for (const QString& l : run.text().split('\n', Qt::SkipEmptyParts)) counts.push_back(l.toInt());
  return counts;
}

TEST_F(TaxReport, TheSaleCsvEndsEveryLineWithACommaAndTotalsUnderItsColumns) {
  company("VAT");
  saleFixture();
  // Dated in January to keep it out of the March view below, where its line feed would upset the
  // split into lines. The unfiltered CSV at the end brings it back for the quoting checks.
  order("Q\"1", ms(1, 1),
        {{"a", line("quoted, \"item\"\nsecond line", 10, 0, 1, {{"taxType", "exclusive"}})}});
  const TaxReportData d = reports::loadSaleTaxReport();
  TaxReportFilter f;
  f.startDate = QDate(2025, 3, 1);
  f.endDate = QDate(2025, 3, 31);
  const QStringList lines = csvLines(reports::taxReportCsv(d, reports::filterTaxReport(d, f)));
  // A header, four rows and the total line.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines.front(),
            "S.No,Bill No.,Date,Item Name,HSNC/PCode,Tax Series,Qty,Taxable Amt,VAT %,VAT Amt,");
  for (const QString& l : lines) EXPECT_TRUE(l.endsWith(',')) << l.toStdString();
  // TOTAL stands under Tax Series, 452.86 under Taxable Amt and 62.14 under VAT Amt; quantity and
  // rate are left empty because they are not summed.
  EXPECT_EQ(lines.last(), ",,,,,TOTAL,,452.86,,62.14,");
  EXPECT_TRUE(lines[1].startsWith("1,\"INV-2\",\"03 Mar 2025, 10:00 AM\",")) << lines[1].toStdString();

  const QByteArray all = reports::taxReportCsv(d, reports::filterTaxReport(d, {}));
  EXPECT_TRUE(all.contains("\"Q\"\"1\"")) << "a quote in a bill number is doubled inside quotes";
  EXPECT_TRUE(all.contains("\"quoted, \"\"item\"\"\nsecond line\""));
}

TEST_F(TaxReport, ATypedTaxNameWithACommaKeepsEveryCsvLineAtItsColumnCount) {
  // The tax name becomes part of the header cells, so a comma or quote in it would shift the
  // columns if it were not quoted. The second name also runs the check in GST mode.
  for (const char* taxName : {"VAT, 15%", "GST \"new\""}) {
    SCOPED_TRACE(taxName);
    // The table has to exist before the DELETE, which would otherwise throw on the first pass.
    // Clearing it leaves the new account as the only one the report can read.
    store::Account::ensureTable();
    store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM accounts"); });
    company(taxName);
    // The sales are stored on the first pass only; adding them again would repeat the same order
    // ids.
    if (store::Order::count() == 0) saleFixture();
    const TaxReportData d = reports::loadSaleTaxReport();
    const QByteArray csv = reports::taxReportCsv(d, reports::filterTaxReport(d, {}));
    // One more than the 14 or 10 columns, because the comma at the end of each sale line reads as
    // an empty last field.
    const int want = reports::gstMode(taxName) ? 15 : 11;
    for (int n : pythonFieldCounts(csv)) EXPECT_EQ(n, want);
  }
}

TEST_F(TaxReport, TheCsvIsWrittenUnderItsTimedNameWithoutAByteOrderMark) {
  saleFixture();
  const TaxReportData d = reports::loadSaleTaxReport();
  QTemporaryDir dir;
  const QString path = reports::writeTaxReportCsv(d, reports::filterTaxReport(d, {}), dir.path());
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Tax_Report_"));
  EXPECT_TRUE(path.endsWith(".csv"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Checked from the very first byte, so a byte order mark before the header would fail here.
  EXPECT_TRUE(f.readAll().startsWith("S.No,"));
  // The folder is not created on the way: a path that cannot be written ends in an exception, not
  // in an empty result.
  EXPECT_THROW(reports::writeTaxReportCsv(d, reports::filterTaxReport(d, {}), dir.filePath("missing/folder")),
               std::runtime_error);
}

// ---------------------------------------------------------------- purchases

Record purchaseLine(const char* name, Record qty, const char* unit, double taxable, double pct, double tax) {
  // The rate is fixed at 10 and is unrelated to the taxable amount given: Rice has 10 units and
  // 500 taxable. A report that multiplied quantity by rate would show 100 and fail.
  return {{"id", ""},
          {"name", name},
          {"hsnCode", "-"},
          {"itemType", "Inventory"},
          {"qty", qty},
          {"unit", unit},
          {"rate", 10},
          {"taxableAmount", taxable},
          {"taxPct", pct},
          {"taxAmount", tax},
          {"netAmount", taxable + tax}};
}

void purchase(const char* id, std::int64_t at, double taxTotal, Record items,
              Record more = Record::object()) {
  // The supplier name holds a comma on purpose, for the CSV quoting checks. Keys in more replace
  // these, which is how a bill gets a null invoice number.
  Record p = {{"id", id},
              {"invoiceNo", "S-1"},
              {"timestamp", at},
              {"supplierName", "Acme, Ltd"},
              {"taxTotal", taxTotal},
              {"items", items}};
  for (auto it = more.begin(); it != more.end(); ++it) p[it.key()] = it.value();
  ASSERT_TRUE(store::Purchase::add(p));
}

TEST_F(TaxReport, ThePurchaseReportTakesTheBillsFiguresAsStored) {
  company("VAT");
  purchase("PUR-001-2024-25", ms(3, 5), 30,
           Record::array(
               {purchaseLine("Rice", 10, "Box", 500, 5, 25), purchaseLine("Oil", 5, "Unit", 100, 5, 5)}));
  // The list mixes a fractional quantity, a zero one with no unit, and an entry that is no map,
  // which has to be skipped.
  purchase("PUR-002-2024-25", ms(3, 6), 0,
           Record::array({purchaseLine("Salt", 2.5, "kg", 100.456, 5, 0),
                          purchaseLine("Sugar", 0, "", 0, 0, 0), "not a map"}),
           {{"invoiceNo", nullptr}});
  // A bill whose items are null adds no row and must not stop the load, which leaves the four rows
  // of the first two bills.
  purchase("PUR-003-2024-25", ms(3, 7), 5, nullptr);
  const TaxReportData d = reports::loadPurchaseTaxReport();
  const auto view = reports::filterTaxReport(d, {});
  ASSERT_EQ(view.rows.size(), 4u);
  std::map<QString, QStringList> cells;
  int position = 0;
  for (int i : view.rows) {
    const reports::TaxLine& l = d.lines[std::size_t(i)];
    // Cells are kept by item name, so the checks below do not depend on row order. The position is
    // the running number for the first column and starts at 1.
    cells[d.text(l.item)] = reports::taxReportCells(d, l, ++position);
  }
  EXPECT_EQ(cells["Rice"][8], "10 Box");
  EXPECT_EQ(cells["Oil"][8], "5 Unit");
  EXPECT_EQ(cells["Rice"][7], "Tax");
  EXPECT_EQ(cells["Oil"][7], "Tax");
  EXPECT_EQ(cells["Salt"][7], "No Tax") << "a bill without tax shows No Tax whatever its lines' rates";
  EXPECT_EQ(cells["Salt"][8], "2.5 kg");
  // Rounding happens in the cell only: 100.456 shows as 100.46, while the total further down still
  // adds the full 100.456 to 500 and 100.
  EXPECT_EQ(cells["Salt"][9], "SAR100.46");
  EXPECT_EQ(cells["Salt"][2], "-") << "no supplier invoice number";
  // Sales turn a quantity of 0 into 1; purchases keep what is stored. With no unit the cell is the
  // bare number, without a trailing space.
  EXPECT_EQ(cells["Sugar"][8], "0") << "a stored quantity of 0 stays";
  EXPECT_EQ(cells["Rice"][4], "Acme, Ltd");
  EXPECT_DOUBLE_EQ(view.totalTaxable, 700.456) << "the total adds the stored amounts";
  EXPECT_EQ(reports::taxReportHeaders(TaxReportKind::purchase, "VAT").size(), 12);
  EXPECT_EQ(reports::taxReportHeaders(TaxReportKind::purchase, "GST").size(), 16);
}

TEST_F(TaxReport, ThePurchaseQuantityTextIsShortestWithAtLeastOneDecimal) {
  // A whole number has no decimals. Anything else is rounded to three and loses its trailing zeros
  // down to one decimal, so 0.3333 gives 0.333 and 2.0004 gives 2.0, not 2.
  const std::pair<double, const char*> cases[] = {{3, "3"}, {1.5, "1.5"}, {0.3333, "0.333"}, {2.0004, "2.0"},
                                                  {0, "0"}, {-2, "-2"},   {12, "12"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(reports::purchaseQtyText(v), text) << v;
}

TEST_F(TaxReport, ThePurchaseCsvTotalLineHasTwelveOrSixteenFieldsAndNoTrailingComma) {
  purchase("PUR-001-2024-25", ms(3, 5), 30,
           Record::array(
               {purchaseLine("Rice", 10, "Box", 590, 5, 25), purchaseLine("Oil", 5, "Unit", 100, 5, 5)}));
  // 590 + 100 makes 690.00 and 25 + 5 makes 30.00. In GST mode three empty rate cells follow the
  // taxable total instead of one, and the tax is then split into 15.00 twice.
  for (const auto& [taxName, last] : {std::pair{"VAT", ",,,,,,,TOTAL,,690.00,,30.00"},
                                      std::pair{"GST", ",,,,,,,TOTAL,,690.00,,,,30.00,15.00,15.00"}}) {
    SCOPED_TRACE(taxName);
    store::Account::ensureTable();
    store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM accounts"); });
    company(taxName);
    const TaxReportData d = reports::loadPurchaseTaxReport();
    const QByteArray csv = reports::taxReportCsv(d, reports::filterTaxReport(d, {}));
    const QStringList lines = csvLines(csv);
    // Purchase lines end without the comma that sale lines have, so the whole total line is
    // compared, end included.
    EXPECT_EQ(lines.last(), last);
    EXPECT_TRUE(lines.front().startsWith("S.No,Internal Bill No.,Supplier Inv No.,Date,Supplier Name,"));
    EXPECT_TRUE(csv.contains(",\"Acme, Ltd\",")) << "a supplier's comma stays inside its cell";
    EXPECT_TRUE(csv.contains(",\"10 Box\","));
    const std::vector<int> counts = pythonFieldCounts(csv);
    // Header, two rows and total. The field count equals the column count here, 12 or 16, with no
    // extra empty field.
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts.back(), std::string(taxName) == "GST" ? 16 : 12);
  }
  EXPECT_TRUE(reports::taxReportFileName(TaxReportKind::purchase, 5).startsWith("Purchase_Tax_Report_5"));
}

// What json_extract hands over for a stored value, in the reports' text and
// number forms: the reference the reports' own reading is held to.
std::optional<QString> sqlText(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  if (c.isInteger()) return QString::number(c.getInt64());
  if (c.isFloat()) return core::shortestText(c.getDouble());
  return QString::fromStdString(c.getString());
}
// Text goes through the store's own number parser, so this checks which text is handed over and
// not how it is parsed. Null gives no value, and each caller picks its default.
std::optional<double> sqlNumber(const SQLite::Column& c) {
  if (c.isInteger()) return double(c.getInt64());
  if (c.isFloat()) return c.getDouble();
  if (c.isText()) return store::parseNumber(c.getString());
  return std::nullopt;
}

// Every kind of stored value, in a map line, a line saved as JSON text and
// a cart saved as JSON text, reads as SQLite's json_extract reads it.
TEST_F(TaxReport, EveryKindOfStoredValueReadsAsSqliteReadsIt) {
  const Record values[] = {12,
                           -7,
                           12.5,
                           1e20,
                           true,
                           false,
                           nullptr,
                           "",
                           "plain",
                           " 2 ",
                           "3abc",
                           "-",
                           "1e1",
                           "null",
                           "a \"q\" \\ and\na line",
                           "كمون 5",
                           Record::array({1, "x y"}),
                           Record{{"a", Record{{"b", 1}}}}};
  int n = 0;
  for (const Record& v : values) {
    // The same value goes into the name, code, quantity, price and stored tax, so each column's
    // rule meets each kind of value. The rate stays at 5 to keep a tax to compute when the stored
    // one is blank.
    Record l = {{"name", v}, {"hsnCode", v}, {"quantity", v}, {"price", v}, {"tax", 5}, {"taxAmt", v}};
    const std::string id = "INV-" + std::to_string(++n);
    // Two lines from one value, a map and its JSON text, in one cart. The next order saves the
    // whole cart as text, so each value gives three lines.
    order(id.c_str(), ms(3, 1) + n, Record{{"k", l}, {"t", l.dump()}});
    order((id + "-TEXT").c_str(), ms(3, 1) + n, Record{{"k", l}}.dump());
  }
  const TaxReportData d = reports::loadSaleTaxReport();
  // Lines are matched by bill number and place within the bill, counted the same way on both
  // sides, so the order of the bills does not matter. The pointers lead into d.lines, which must
  // not change while the map is in use.
  std::map<std::pair<QString, int>, const reports::TaxLine*> loaded;
  std::map<QString, int> seen;
  for (const reports::TaxLine& l : d.lines) {
    const QString bill = d.billOf(l).billNo;
    loaded[{bill, seen[bill]++}] = &l;
  }
  std::size_t compared = 0;
  // The checks run inside the lambda, so a fatal one leaves just the lambda and the test goes on.
  // The counts compared afterwards then show that rows were left out.
  store::Database::read([&](SQLite::Database& db) {
    // The lines as json_each lists them, a text line or cart parsed by SQLite.
    SQLite::Statement q(
        db,
        "SELECT json_extract(o.data,'$.id'), json_extract(v,'$.name'), json_extract(v,'$.hsnCode'), "
        "json_extract(v,'$.quantity'), json_extract(v,'$.price'), json_extract(v,'$.taxAmt') "
        "FROM (SELECT o.data, (CASE WHEN l.type = 'object' THEN l.value ELSE json(l.value) END) "
        "AS v FROM orders AS o, json_each(CASE json_type(o.data,'$.cart') WHEN 'object' THEN "
        "json_extract(o.data,'$.cart') ELSE json(json_extract(o.data,'$.cart')) END) AS l "
        "ORDER BY o.rowid) AS o");
    std::map<QString, int> at;
    while (q.executeStep()) {
      const QString bill = QString::fromStdString(q.getColumn(0).getString());
      const auto found = loaded.find({bill, at[bill]++});
      ASSERT_NE(found, loaded.end()) << bill.toStdString();
      const reports::TaxLine& l = *found->second;
      SCOPED_TRACE(bill.toStdString() + " " + q.getColumn(1).getString());
      // The default name stands in for null alone; an empty stored name stays empty.
      EXPECT_EQ(d.text(l.item), sqlText(q.getColumn(1)).value_or("Unknown Item"));
      const QString code = sqlText(q.getColumn(2)).value_or(QString());
      const bool fallsBack = code.isEmpty() || code == "null" || code == "-";
      EXPECT_EQ(d.text(l.code), fallsBack ? QStringLiteral("-") : code)
          << "no products: the fallback is \"-\"";
      // Null and text that is no number become 1, and so does anything not above zero: -7 gives 1,
      // and so does false, which reads as 0.
      double qty = sqlNumber(q.getColumn(3)).value_or(1);
      if (qty <= 0) qty = 1;
      EXPECT_DOUBLE_EQ(l.qty, qty);
      const std::optional<QString> storedText = sqlText(q.getColumn(5));
      std::optional<double> stored;
      // Null or blank text leaves no stored tax, and the figure is computed from the rate. Text
      // that is not blank but cannot be read as a number counts as a stored tax of 0.
      if (storedText && !storedText->trimmed().isEmpty()) stored = sqlNumber(q.getColumn(5)).value_or(0);
      const auto f = reports::saleLineFigures(sqlNumber(q.getColumn(4)).value_or(0), 5, qty, true, stored);
      EXPECT_DOUBLE_EQ(l.taxableAmt, f.taxable);
      EXPECT_DOUBLE_EQ(l.taxAmt, f.tax);
      ++compared;
    }
  });
  // The first count shows that no loaded line was left uncompared. The second fixes the number at
  // three per value, so a line dropped by both sides would still be noticed.
  EXPECT_EQ(compared, d.lines.size());
  EXPECT_EQ(compared, 3 * std::size(values));
}

// The bills' date texts kept per day and minute are core::formatDate's
// own, in zones with half-hour offsets, summer times of half an hour and
// old offsets with seconds, across their changes of offset.
TEST(TaxDateTexts, EveryInstantReadsAsFormatDateWritesIt) {
  const QByteArray zoneBefore = qgetenv("TZ");
  // qgetenv returns an empty value both for an unset variable and for one set to nothing, so the
  // difference is kept here for restoring it.
  const bool hadZone = qEnvironmentVariableIsSet("TZ");
  for (const char* zone :
       {"America/St_Johns", "Australia/Lord_Howe", "Europe/London", "Asia/Kolkata", "UTC"}) {
    SCOPED_TRACE(zone);
    // Changing the variable is not enough by itself: tzset makes the C library read it again
    // before the first local time is worked out.
    qputenv("TZ", zone);
    tzset();
    // A new object for each zone, since texts it has kept for one zone would be wrong in the next.
    reports::TaxDateTexts dates;
    // Formats the same instant the slow way and compares. A mismatch leaves only this call, so the
    // remaining instants and the restoring of TZ still run.
    const auto expect = [&](std::int64_t ms) {
      const QString slow =
          core::formatDate(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("dd MMM yyyy, hh:mm a"));
      ASSERT_EQ(dates(ms), slow) << ms;
    };
    // A year in steps of 37 minutes and some seconds, then every minute
    // about the changes of 2025.
    const std::int64_t from = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    // The step of 37 minutes and 13.001 seconds moves through the minutes, seconds and
    // milliseconds instead of landing on the same ones. The LL suffix is needed because 366 days
    // in milliseconds do not fit in a 32-bit int.
    for (std::int64_t ms = from; ms < from + 366LL * 86400000; ms += 37 * 60000 + 13001) expect(ms);
    // The days on which clocks change in 2025: 9 March and 2 November in St. John's, 30 March and
    // 26 October in London, 6 April and 5 October on Lord Howe Island.
    for (const QDate day : {QDate(2025, 3, 9), QDate(2025, 3, 30), QDate(2025, 4, 6), QDate(2025, 10, 5),
                            QDate(2025, 10, 26), QDate(2025, 11, 2)}) {
      const std::int64_t start = QDateTime(day, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
      // The window runs from a day before to two days after the UTC midnight, so the local change
      // falls inside it on either side of UTC. Steps of 60.999 seconds also shift the second
      // within the minute.
      for (std::int64_t ms = start - 86400000; ms < start + 2 * 86400000; ms += 60000 + 999) expect(ms);
    }
    // Instants before 1970 are negative, and C++ integer division rounds those toward zero, so a
    // day or minute found by plain division would be off by one here.
    for (const QDate old : {QDate(1880, 6, 1), QDate(1900, 1, 1), QDate(1969, 12, 31)})
      expect(QDateTime(old, QTime(13, 7), QTimeZone::utc()).toMSecsSinceEpoch());
  }
  // The time zone belongs to the whole process and other tests build local times, so it is put
  // back, or removed if it was not set before. The tzset at the end makes that take effect.
  if (hadZone)
    qputenv("TZ", zoneBefore);
  else
    qunsetenv("TZ");
  tzset();
}

}  // namespace
