// The raw-material ledger: the inward rows of the bills' kitchen raw
// materials and the outward rows of the productions' ingredients, the date
// window's bounds as the load reads them, the choices and totals, the loads
// that fail, and the landscape PDF.

#include <app/core/number_text.h>
#include <app/reports/raw_material.h>
#include <app/reports/stock_ledger.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <tests/support/outside_tool.h>
#include <tests/support/temp_data_root.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using reports::RawMaterialWindow;
using store::Record;

// The moment is built in the machine's local zone, so the calendar days in these tests hold
// wherever they run. It goes down to whole seconds only; a test that needs milliseconds adds them
// to the result.
std::int64_t momentIn2025(int month, int day, int h = 10, int m = 0, int s = 0) {
  return QDateTime(QDate(2025, month, day), QTime(h, m, s)).toMSecsSinceEpoch();
}

// Every item shares the id P1, so the rows of a test are told apart by name or bill. Leaving out
// the last argument makes the item a kitchen raw material; another type makes it a line the ledger
// must pass over.
Record rawItem(const char* name, double qty, const char* unit, double rate, double net,
               const char* type = reports::kRawMaterialItemType) {
  return {{"id", "P1"},   {"name", name}, {"itemType", type}, {"qty", qty},
          {"unit", unit}, {"rate", rate}, {"netAmount", net}};
}

// The timestamp and the items are taken as Records so that a test can store a null, a text or a
// wrong shape as easily as a good value. A failed add is recorded as fatal but ends only this
// helper, not the test that called it.
void bill(const char* id, Record timestamp, Record items) {
  Record p = {{"id", id}, {"supplierName", "Fresh Farms"}, {"timestamp", timestamp}, {"items", items}};
  ASSERT_TRUE(store::Purchase::add(p));
}

// Both ends are midnights at the start of their day, yet the last day counts in full: a window of
// 1 to 3 March still takes a bill of 3 March 23:59:59.
RawMaterialWindow range(QDate first, QDate last) {
  return {QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(0, 0))};
}

// A fixed clock, later than the dated rows of these tests, so that a row dated by "now" falls on
// 20 March and can be told from the others.
const std::int64_t kNow = momentIn2025(3, 20, 12);

class RawMaterial : public test_support::DataTest {};

TEST_F(RawMaterial, AKitchenRawMaterialComesInAndAnInventoryLineGivesNoRow) {
  // One bill carries both kinds of line, so the single row proves that the type is judged line by
  // line and not for the bill as a whole.
  bill("PUR-001-2024-25", momentIn2025(3, 5),
       Record::array({rawItem("Rice", 5, "kg", 40, 200), rawItem("Soap", 2, "Unit", 10, 20, "Inventory")}));
  const auto d = reports::loadRawMaterial({}, kNow);
  ASSERT_EQ(d.rows.size(), 1u);
  const reports::RawMaterialRow& r = d.rows.front();
  EXPECT_EQ(r.type(), "Inward");
  EXPECT_EQ(r.refNo, "PUR-001-2024-25");
  EXPECT_EQ(r.particulars, "Fresh Farms");
  EXPECT_EQ(reports::rawMaterialQtyCell(r.inQty, r.unit), "5 kg");
  EXPECT_EQ(reports::rawMaterialQtyCell(r.outQty, r.unit), "-");
  EXPECT_EQ(reports::rawMaterialRateCell(r.rate), "40.00");
  EXPECT_EQ(QStringLiteral("₹") + core::fixed2(r.amount), QStringLiteral("₹200.00"));
  // The choices come from the rows, not from the bills: Soap is on the bill but gives no row, so
  // it is not offered.
  EXPECT_EQ(d.itemOptions, (QStringList{"All", "Rice"}));
}

TEST_F(RawMaterial, AnIngredientsRateAndAmountFallBackAlongTheirChains) {
  // Rice has no amount, so it is 2 x 15 = 30. Salt has only a cost, which serves as its rate of
  // 12. Oil's own amount of 40 wins over 3 x 5 = 15. Ghee's rate "x" reads as 0, while its
  // totalCost, the text "9", still gives the amount. The last ingredient has no name and an
  // unreadable quantity, and still gives a row, with zeros.
  const store::RecordList productions = {Record{
      {"id", "PR-1"},
      {"productName", "Biryani"},
      {"timestamp", momentIn2025(3, 5)},
      {"ingredients", Record::array({Record{{"name", "Rice"}, {"qty", 2}, {"rate", 15}, {"unit", "kg"}},
                                     Record{{"name", "Salt"}, {"qty", 1}, {"cost", 12}},
                                     Record{{"name", "Oil"}, {"qty", 3}, {"rate", 5}, {"amount", 40}},
                                     Record{{"name", "Ghee"}, {"qty", 2}, {"rate", "x"}, {"totalCost", "9"}},
                                     Record{{"qty", "none"}}})}}};
  reports::RawMaterialData d;
  // The productions are handed over directly and nothing is stored. The rows are checked by index
  // without a finishing step, so they must come out in the order of the ingredients.
  reports::addProductionRows(d, productions, {}, kNow);
  ASSERT_EQ(d.rows.size(), 5u);
  const struct {
    const char* name;
    double outQty, rate, amount;
  } expected[] = {{"Rice", 2, 15, 30},
                  {"Salt", 1, 12, 12},
                  {"Oil", 3, 5, 40},
                  {"Ghee", 2, 0, 9},
                  {"Unknown Ingredient", 0, 0, 0}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(d.rows[i].itemName, expected[i].name);
    EXPECT_DOUBLE_EQ(d.rows[i].outQty, expected[i].outQty) << expected[i].name;
    EXPECT_DOUBLE_EQ(d.rows[i].rate, expected[i].rate) << expected[i].name;
    EXPECT_DOUBLE_EQ(d.rows[i].amount, expected[i].amount) << expected[i].name;
    EXPECT_EQ(d.rows[i].particulars, "Used in: Biryani");
    EXPECT_EQ(d.rows[i].type(), "Outward");
  }
}

TEST_F(RawMaterial, AProductionIsDatedByItsTimestampElseItsDateElseNow) {
  // A timestamp of 0 counts as none, so the first production falls back to its date. The second
  // has neither and takes kNow. The third holds its milliseconds as a text of digits, which must
  // be read as a number.
  const store::RecordList productions = {
      Record{{"productName", "by date"},
             {"timestamp", 0},
             {"date", "2025-03-05T10:00:00"},
             {"ingredients", Record::array({Record{{"name", "a"}, {"qty", 1}}})}},
      Record{{"productName", "by nothing"},
             {"ingredients", Record::array({Record{{"name", "b"}, {"qty", 1}}})}},
      Record{{"productName", "by text"},
             {"timestamp", std::to_string(momentIn2025(3, 6))},
             {"ingredients", Record::array({Record{{"name", "c"}, {"qty", 1}}})}}};
  // Each call starts from empty data, because addProductionRows adds to what is already there. The
  // particulars then name the productions that the window let in.
  auto particulars = [&](const RawMaterialWindow& w) {
    reports::RawMaterialData d;
    reports::addProductionRows(d, productions, w, kNow);
    QStringList out;
    for (const auto& r : d.rows) out << r.particulars;
    return out;
  };
  // A window with a start and no end is one day, not an open range: open-ended, it would also let
  // in the productions of 6 and 20 March.
  EXPECT_EQ(particulars({QDateTime(QDate(2025, 3, 5), QTime(8, 0)), {}}), QStringList{"Used in: by date"});
  EXPECT_EQ(particulars({QDateTime::fromMSecsSinceEpoch(kNow), {}}), QStringList{"Used in: by nothing"});
  EXPECT_EQ(particulars({QDateTime(QDate(2025, 3, 6), QTime(8, 0)), {}}), QStringList{"Used in: by text"});
  reports::RawMaterialData d;
  reports::addProductionRows(d, productions, {}, kNow);
  // None of these productions has an id, and the reference falls back to a fixed word.
  EXPECT_EQ(d.rows[2].refNo, "PROD");
}

TEST_F(RawMaterial, ARangeOpensAfterTheSecondBeforeItsFirstDayAndClosesAtTheMidnightAfterItsLast) {
  // The cases sit close to both bounds of 1 to 3 March. Below, 28 February 23:59:58 is out but
  // half a second past 23:59:59 is in. Above, 4 March 00:00:00 is out and one millisecond earlier
  // is in.
  const struct {
    const char* name;
    std::int64_t when;
    bool passes;
  } cases[] = {{"1 Mar 00:00:00", momentIn2025(3, 1, 0, 0, 0), true},
               {"3 Mar 23:59:59", momentIn2025(3, 3, 23, 59, 59), true},
               {"4 Mar 00:00:00", momentIn2025(3, 4, 0, 0, 0), false},
               {"28 Feb 23:59:58", momentIn2025(2, 28, 23, 59, 58), false},
               {"28 Feb 23:59:59.500", momentIn2025(2, 28, 23, 59, 59) + 500, true},
               {"4 Mar 00:00:00 less 1 ms", momentIn2025(3, 4, 0, 0, 0) - 1, true}};
  // The case's name doubles as the bill's id, so the reference number of a loaded row tells which
  // case it came from.
  for (const auto& c : cases) bill(c.name, c.when, Record::array({rawItem(c.name, 1, "kg", 1, 1)}));
  const RawMaterialWindow w = range(QDate(2025, 3, 1), QDate(2025, 3, 3));
  const auto d = reports::loadRawMaterial(w, kNow);
  for (const auto& c : cases) {
    // The window's own check and the load are held to the same answer. A change to the bounds of
    // one without the other fails here.
    EXPECT_EQ(w.passes(c.when), c.passes) << c.name;
    const bool loaded =
        std::any_of(d.rows.begin(), d.rows.end(), [&](const auto& r) { return r.refNo == c.name; });
    EXPECT_EQ(loaded, c.passes) << c.name;
  }
  // One day: that local calendar day.
  const auto day = reports::loadRawMaterial({QDateTime(QDate(2025, 3, 4), QTime(15, 0)), {}}, kNow);
  // The one-day form lacks the range's early opening: the bill one millisecond before 4 March
  // stays out, though a range starting that day would take it.
  ASSERT_EQ(day.rows.size(), 1u);
  EXPECT_EQ(day.rows.front().refNo, "4 Mar 00:00:00");
  EXPECT_EQ(reports::loadRawMaterial({}, kNow).rows.size(), 6u);
}

TEST_F(RawMaterial, AWindowIsReadThroughThePurchasesTimeIndex) {
  // The table has to exist before a plan can be asked for, and this test adds no bill that could
  // have created it.
  store::Purchase::ensureTable();
  const std::string plan = store::Purchase::queryPlan(reports::rawMaterialInwardSql(true));
  // SQLite names an index in the plan only when it uses it, so a condition that forces a scan of
  // the whole table fails here.
  EXPECT_NE(plan.find("idx_purchases_timestamp"), std::string::npos) << plan;
}

TEST_F(RawMaterial, RowsAreOldestFirstAndTheChoicesFilterAndTotal) {
  // The later bill is written first, so B1 at the front shows an order by time and not by writing.
  bill("B2", momentIn2025(3, 6), Record::array({rawItem("Rice", 3, "kg", 40, 120)}));
  bill("B1", momentIn2025(3, 5),
       Record::array({rawItem("rice", 1.5, "", 40, 60), rawItem("Atta", 2, "kg", 30, 60)}));
  reports::RawMaterialData d = reports::loadRawMaterial({}, kNow);
  reports::addProductionRows(
      d,
      {Record{{"id", "PR"},
              {"productName", "Roti"},
              {"timestamp", momentIn2025(3, 7)},
              {"ingredients", Record::array({Record{{"name", "Rice"}, {"qty", 7}, {"rate", 40}}})}}},
      {}, kNow);
  // Sorting and choices are settled here, so this comes after the last rows are added. The choices
  // checked below must include the production's "Used in: Roti".
  reports::finishRawMaterial(d);
  EXPECT_EQ(d.rows.front().refNo, "B1");
  EXPECT_EQ(d.rows.back().refNo, "PR");
  EXPECT_EQ(d.itemOptions, (QStringList{"All", "Atta", "Rice", "rice"})) << "capitals sort first";
  EXPECT_EQ(d.particularOptions, (QStringList{"All", "Fresh Farms", "Used in: Roti"}));
  const auto all = reports::filterRawMaterial(d, "All", "All");
  // In is 3 + 1.5 + 2 = 6.5 across different items, and out is the production's 7. The purchase
  // value is 120 + 60 + 60 = 240; the production's 7 x 40 = 280 stays out of it.
  EXPECT_DOUBLE_EQ(all.totalIn, 6.5);
  EXPECT_DOUBLE_EQ(all.totalOut, 7);
  EXPECT_DOUBLE_EQ(all.purchaseValue, 240) << "outward amounts are summed nowhere";
  EXPECT_EQ(reports::ledgerQtyText(all.totalIn - all.totalOut), "-0.5");
  // The choice matches the name exactly, case included: bill B2 and the production stay, while the
  // "rice" of B1 drops out. Both choices must hold, so adding Fresh Farms leaves one row.
  const auto rice = reports::filterRawMaterial(d, "Rice", "All");
  EXPECT_EQ(rice.rows.size(), 2u);
  EXPECT_EQ(reports::filterRawMaterial(d, "Rice", "Fresh Farms").rows.size(), 1u);
  // Without a unit the cell ends at the number, with no trailing blank.
  EXPECT_EQ(reports::rawMaterialQtyCell(1.5, ""), "1.5");
  EXPECT_EQ(reports::rawMaterialRateCell(0), "-");
}

TEST_F(RawMaterial, AStoredShapeTheLedgerCannotReadFailsTheLoad) {
  // Each case breaks one thing and keeps the rest good. In the last, a readable item stands before
  // the bad one: a single unreadable item fails the whole load instead of being skipped.
  const struct {
    const char* name;
    Record timestamp;
    Record items;
  } cases[] = {{"a fractional time", 1741168800000.5, Record::array({rawItem("a", 1, "", 1, 1)})},
               {"a time as text", "yesterday", Record::array({rawItem("a", 1, "", 1, 1)})},
               {"items that are a map", momentIn2025(3, 5), Record{{"x", rawItem("a", 1, "", 1, 1)}}},
               {"an item that is no map", momentIn2025(3, 5), Record::array({rawItem("a", 1, "", 1, 1), 5})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is emptied before each case; otherwise a bad bill left by the case before could
    // cause the throw.
    store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM purchases"); });
    bill("B", c.timestamp, c.items);
    EXPECT_THROW(reports::loadRawMaterial({}, kNow), std::runtime_error);
  }
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM purchases"); });
  // Null is not a wrong shape. A bill without a time still gives its row, and a bill without items
  // gives none, so one row is left of the two bills.
  bill("untimed", nullptr, Record::array({rawItem("a", 1, "", 1, 1)}));
  bill("no items", momentIn2025(3, 5), nullptr);
  const auto d = reports::loadRawMaterial({}, kNow);
  ASSERT_EQ(d.rows.size(), 1u);
  EXPECT_EQ(d.rows.front().timestamp, 0) << "a bill without a time is of 1 January 1970";
  EXPECT_THROW(reports::addProductionRows(
                   const_cast<reports::RawMaterialData&>(d),
                   {Record{{"timestamp", momentIn2025(3, 5)}, {"ingredients", "salt"}}}, {}, kNow),
               std::runtime_error);
}

TEST_F(RawMaterial, ThePeriodAndFilterTextsNameTheWindowAndTheChoices) {
  // The 9:30 must not show: a one-day window is named by its date alone.
  const RawMaterialWindow day{QDateTime(QDate(2025, 3, 5), QTime(9, 30)), {}};
  const RawMaterialWindow span = range(QDate(2025, 3, 1), QDate(2025, 3, 3));
  EXPECT_EQ(reports::rawMaterialPeriodText({}), "All Time");
  EXPECT_EQ(reports::rawMaterialPeriodText(day), "05 Mar 2025");
  EXPECT_EQ(reports::rawMaterialPeriodText(span), "01 Mar - 03 Mar 2025");
  // The filter line writes its dates in digits, unlike the period text, and leaves out a choice
  // that stands at "All".
  EXPECT_EQ(reports::rawMaterialFilterText(span, "Rice", "All"), "01/03/2025  To  03/03/2025 | Item: Rice");
  EXPECT_EQ(reports::rawMaterialFilterText({}, "All", "Fresh Farms"), "All Time | Particular: Fresh Farms");
  EXPECT_EQ(reports::rawMaterialFilterText(day, "All", "All"), "05/03/2025");
}

TEST_F(RawMaterial, ThePdfIsALandscapeA4EvenWithoutRows) {
  bill("B1", momentIn2025(3, 5), Record::array({rawItem("Rice", 5, "kg", 40, 200)}));
  const auto d = reports::loadRawMaterial({}, kNow);
  QTemporaryDir dir;
  // The second view is default-built and has no rows, so the PDF must still come out as a full
  // page.
  for (const auto& view : {reports::filterRawMaterial(d, "All", "All"), reports::RawMaterialView{}}) {
    const QByteArray pdf =
        reports::rawMaterialPdf(d, view, {"Corner Shop", "Road 1", "0500"},
                                {"Contact: 0500", "Report Date: 20 Mar 2025", "FILTERS: All Time"});
    // The file is named by the moment passed in. Adding the row count, 1 and then 0, gives the two
    // exports different milliseconds and so different names.
    const QString path = reports::writeRawMaterialPdf(pdf, dir.path(), kNow + qint64(view.rows.size()));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Raw_Material_Ledger_"));
    const test_support::ToolRun info = test_support::runTool("pdfinfo", {path});
    ASSERT_TRUE(info.ok()) << info.err.toStdString();
    // The size is in points: 297 mm / 25.4 x 72 = 841.89 wide and 210 mm = 595.28 high, which is
    // A4 lying on its side.
    EXPECT_TRUE(info.text().contains("841.89 x 595.28")) << info.text().toStdString();
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "each export keeps its own timed file";
}

}  // namespace
