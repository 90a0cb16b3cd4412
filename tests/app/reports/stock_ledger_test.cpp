// The stock ledger: how a journal row reads (direction, quantities, its
// date with or without a zone), the search, the date filter and the order
// of the shown rows, the totals, and the PDF statement and its file.

#include <app/core/number_text.h>
#include <app/reports/stock_ledger.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/record.h>
#include <tests/support/outside_tool.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace {

using reports::StockDateMode;
using reports::StockLedgerFilter;
using store::Record;

// A failed add is a fatal failure but returns only from this helper; the calling test runs on.
void journal(Record row) { ASSERT_TRUE(store::Invstock::add(row)); }

// A null date leaves the key out altogether, which makes an undated row. That differs from a date
// that is there but cannot be read. The quantities are Records so that texts and nulls can be
// stored too.
Record entry(Record item, Record add, Record minus, Record date, const char* narration = "Sale") {
  Record r = {
      {"itemId", "P1"}, {"itemName", item}, {"addQty", add}, {"minusQty", minus}, {"narration", narration}};
  if (!date.is_null()) r["date"] = date;
  return r;
}

class StockLedger : public test_support::DataTest {
 protected:
  // The outsider's rows, in the order written.
  void fixture() {
    // The rows cover an in, an out, both quantities at once, a quantity stored as text and a row
    // with none. Salt is written third but has the earliest date, so the order written and the
    // order by date differ.
    journal(entry("Basmati rice", 5, 0, "2025-03-05T00:07:00"));
    journal(entry("Sugar", 0, 2.5, "2025-03-05T13:07:00"));
    journal(entry("Salt", 3, 1, "2025-03-04T09:00:00"));
    journal(entry("Tea", "4", nullptr, "2025-03-06T09:00:00"));
    journal(entry("Oil", nullptr, nullptr, "2025-03-07T09:00:00"));
  }
  // The filter is given this clock instead of reading the real one, so "today" is 20 March, after
  // all the fixture's dates.
  const QDateTime now{QDate(2025, 3, 20), QTime(12, 0)};

  // A view holds indexes into the data's rows, and a row holds an index for its text. The view
  // therefore means something only together with the data it was filtered from.
  QStringList items(const reports::StockLedgerData& d, const reports::StockLedgerView& v) {
    QStringList out;
    for (int i : v.rows) out << d.text(d.rows[std::size_t(i)].item);
    return out;
  }
};

TEST_F(StockLedger, EachRowShowsItsDirectionAndOwnQuantityWhileTheCardsAddBothQuantities) {
  fixture();
  const reports::StockLedgerData d = reports::loadStockLedger();
  ASSERT_EQ(d.rows.size(), 5u);
  QStringList pills;
  for (const reports::StockRow& r : d.rows) pills << reports::stockPillText(r);
  // Salt has 3 in and 1 out but shows only its in side. Oil has neither quantity and counts as an
  // out row of 0.
  EXPECT_EQ(pills, (QStringList{"+ 5", "- 2.5", "+ 3", "+ 4", "- 0"}));
  const auto view = reports::filterStockLedger(d, {}, now);
  // The cards add both sides of every row: 5 + 3 + 4 = 12 in and 2.5 + 1 = 3.5 out, which leaves
  // 8.5. Salt's 1 out, absent from its pill, is counted here.
  EXPECT_EQ(reports::stockCardTexts(view), (QStringList{"+ 12", "- 3.5", "8.5"}));
  EXPECT_EQ(reports::ledgerDateText(d.rows[0].moment), "05/03/2025 12:07 AM");
  EXPECT_EQ(reports::ledgerDateText(d.rows[1].moment), "05/03/2025 1:07 PM");
  // In the PDF the direction has a column of its own, so the quantity stands there without a sign.
  EXPECT_EQ(reports::stockLedgerPdfCells(d, d.rows[2]),
            (QStringList{"04/03/2025 9:00 AM", "Salt", "IN (+)", "3", "Sale"}));
}

TEST_F(StockLedger, MoreOutThanInGivesANegativeCurrentStock) {
  journal(entry("A", 10.5, 0, "2025-03-05T10:00:00"));
  journal(entry("A", 0, 12, "2025-03-05T11:00:00"));
  const auto d = reports::loadStockLedger();
  // 10.5 - 12 = -1.5. The current stock is a plain number, with its minus sign close to the
  // digits, unlike the spaced signs of the two other cards.
  EXPECT_EQ(reports::stockCardTexts(reports::filterStockLedger(d, {}, now)),
            (QStringList{"+ 10.5", "- 12", "-1.5"}));
}

TEST_F(StockLedger, QuantitiesAreWrittenWholeOrInTheirShortestRoundedForm) {
  // A whole number has no decimals; others are rounded to at most three. 2.9999 rounds up to 3.0
  // and keeps its decimal, since the value itself is not whole, and 0.0004 likewise gives 0.0.
  const std::pair<double, const char*> cases[] = {{12, "12"},         {-3, "-3"},      {2.5, "2.5"},
                                                  {1.23456, "1.235"}, {2.9999, "3.0"}, {0.0004, "0.0"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(reports::ledgerQtyText(v), text) << v;
}

TEST_F(StockLedger, ADateReadsItsClockAndAZonedOneItsUtcFields) {
  // A zone can move the day as well as the clock: 23:30 at -05:00 is 04:30 UTC on the 6th, and
  // 00:30 at +0100 is 23:30 UTC on the 5th. Without a zone the fields are shown as written. A date
  // alone is midnight, and blanks around the text are ignored.
  const struct {
    const char* text;
    const char* shown;
    QDate day;
  } cases[] = {{"2025-03-05T00:07:00", "05/03/2025 12:07 AM", {2025, 3, 5}},
               {"2025-03-05T12:00:00.123", "05/03/2025 12:00 PM", {2025, 3, 5}},
               {"2025-03-05T23:30:00-05:00", "06/03/2025 4:30 AM", {2025, 3, 6}},
               {"2025-03-05T01:30:00Z", "05/03/2025 1:30 AM", {2025, 3, 5}},
               {"2025-03-05", "05/03/2025 12:00 AM", {2025, 3, 5}},
               {"2025-03-05 10:00", "05/03/2025 10:00 AM", {2025, 3, 5}},
               {" 2025-03-05T10:00:00.5+05:30 ", "05/03/2025 4:30 AM", {2025, 3, 5}},
               {"2025-03-06T00:30:00+0100", "05/03/2025 11:30 PM", {2025, 3, 5}}};
  for (const auto& c : cases) {
    const reports::LedgerMoment m = reports::parseLedgerMoment(c.text, true);
    EXPECT_EQ(reports::ledgerDateText(m), c.shown) << c.text;
    EXPECT_EQ(m.day(), c.day) << c.text;
  }
  EXPECT_EQ(reports::ledgerDateText(reports::parseLedgerMoment("yesterday", true)), "Unknown Date");
  // The text has the right form but there is no month 13; it must be refused, not carried over
  // into the next year.
  EXPECT_EQ(reports::ledgerDateText(reports::parseLedgerMoment("2025-13-05T10:00:00", true)), "Unknown Date");
  // A date without a zone is the till's own clock.
  EXPECT_EQ(reports::parseLedgerMoment("2025-03-05T10:00:00", true).instantMs,
            QDateTime(QDate(2025, 3, 5), QTime(10, 0)).toMSecsSinceEpoch());
  // A null text passed with false reads the same as an unreadable one. Only the wording is shared:
  // the date filter treats undated and unreadable rows differently.
  EXPECT_EQ(reports::ledgerDateText(reports::parseLedgerMoment(QString(), false)), "Unknown Date");
  // The zoned instant sorts by its moment: 23:30 at -05:00 is after 23:00 UTC.
  EXPECT_GT(reports::parseLedgerMoment("2025-03-05T23:30:00-05:00", true).instantMs,
            reports::parseLedgerMoment("2025-03-05T23:00:00Z", true).instantMs);
}

TEST_F(StockLedger, TheSearchIgnoresCaseAndSurroundingBlanks) {
  fixture();
  const auto d = reports::loadStockLedger();
  StockLedgerFilter f;
  f.search = " RICE ";
  EXPECT_EQ(items(d, reports::filterStockLedger(d, f, now)), QStringList{"Basmati rice"});
  // A search of blanks is trimmed to nothing and shows all the rows. Taken literally, three blanks
  // would match none of these names.
  f.search = "   ";
  EXPECT_EQ(reports::filterStockLedger(d, f, now).rows.size(), 5u);
}

TEST_F(StockLedger, TheDateFilterTakesCalendarDaysAndLetsUndatedRowsThrough) {
  fixture();
  journal(entry("undated", 1, 0, nullptr));
  journal(entry("unreadable", 1, 0, "not a date"));
  journal(entry("late on the 5th", 1, 0, "2025-03-05T23:59:00"));
  const auto d = reports::loadStockLedger();
  // The filter is taken by value, so forcing the order here leaves the caller's filter as it was.
  // Oldest first gives the lists below a fixed order to compare.
  auto shown = [&](StockLedgerFilter f) {
    f.oldestFirst = true;
    QStringList s = items(d, reports::filterStockLedger(d, f, now));
    return s;
  };
  StockLedgerFilter day;
  day.mode = StockDateMode::specificDate;
  day.day = QDate(2025, 3, 5);
  // The day runs to its end, so 23:59 is in. The undated row passes though it has no day to match,
  // while the unreadable one is missing because it counts as today, the 20th.
  EXPECT_EQ(shown(day), (QStringList{"Basmati rice", "Sugar", "late on the 5th", "undated"}));
  StockLedgerFilter range;
  range.mode = StockDateMode::dateRange;
  // Both ends belong to the range: Salt on the 4th and the row of 23:59 on the 5th are in, and Tea
  // on the 6th is out.
  range.range = std::pair{QDate(2025, 3, 4), QDate(2025, 3, 5)};
  range.day = QDate(2025, 3, 7);  // the other mode's value stays unused
  EXPECT_EQ(shown(range), (QStringList{"Salt", "Basmati rice", "Sugar", "late on the 5th", "undated"}));
  StockLedgerFilter today;
  today.mode = StockDateMode::specificDate;
  today.day = now.date();
  EXPECT_EQ(shown(today), (QStringList{"undated", "unreadable"})) << "an unreadable date falls on today";
}

TEST_F(StockLedger, NewestFirstPutsAnUnreadableDateAtTheTop) {
  fixture();
  // A date written day first is not understood, even though a person can read it. If it were read
  // as 5 March it would stand below Oil and Tea.
  journal(entry("unreadable", 1, 0, "05-03-2025 10:00"));
  const auto d = reports::loadStockLedger();
  // Sugar at 13:07 stands above Basmati rice at 00:07 of the same day, so the time of day counts
  // in the order and not just the date.
  EXPECT_EQ(items(d, reports::filterStockLedger(d, {}, now)),
            (QStringList{"unreadable", "Oil", "Tea", "Sugar", "Basmati rice", "Salt"}));
  StockLedgerFilter oldest;
  oldest.oldestFirst = true;
  EXPECT_EQ(items(d, reports::filterStockLedger(d, oldest, now)).front(), "Salt");
}

TEST_F(StockLedger, AReversedPurchaseShowsItsOutRows) {
  // What a purchase and then its deletion leave in the journal.
  journal(entry("Rice", 120, 0, "2025-03-05T10:00:00", "Purchase Bill No: PUR-001-2024-25"));
  journal(entry("Oil", 5, 0, "2025-03-05T10:00:00", "Purchase Bill No: PUR-001-2024-25"));
  journal(entry("Rice", 0, 120, "2025-03-06T10:00:00", "Purchase Bill Deleted (Bill No: PUR-001-2024-25)"));
  journal(entry("Oil", 0, 5, "2025-03-06T10:00:00", "Purchase Bill Deleted (Bill No: PUR-001-2024-25)"));
  // A deletion is journalled as rows in the opposite direction and the purchase's own rows stay,
  // so all four are loaded.
  const auto d = reports::loadStockLedger();
  const auto view = reports::filterStockLedger(d, {}, now);
  QStringList outs;
  for (int i : view.rows)
    if (!d.rows[std::size_t(i)].in()) outs << reports::stockPillText(d.rows[std::size_t(i)]);
  // The two out rows share one timestamp. Sorting the texts keeps the check free of how such a tie
  // is ordered; as text, "- 120" comes before "- 5".
  outs.sort();
  EXPECT_EQ(outs, (QStringList{"- 120", "- 5"}));
  // 125 in and 125 out cancel, and a stock of zero is written without a sign.
  EXPECT_EQ(reports::stockCardTexts(view).last(), "0");
}

TEST_F(StockLedger, ThePdfIsAnA4StatementReplacedByTheNextExport) {
  fixture();
  // A missing name and a narration of blanks only are the two ways a cell can end up with nothing
  // to show; both must print a dash.
  journal(entry(nullptr, 1, 0, "2025-03-05T10:00:00", "  "));
  const auto d = reports::loadStockLedger();
  const auto view = reports::filterStockLedger(d, {}, now);
  // With no account stored and an empty page record, the name falls back to a placeholder while
  // the phone just stays empty.
  const reports::StockLedgerCompany company = reports::stockLedgerCompany(Record::object());
  EXPECT_EQ(company.name, "Your Company Name");
  EXPECT_TRUE(company.phone.isEmpty());
  // The loaded rows keep the order they were written in, so the last one is the unnamed row added
  // after the fixture.
  const reports::StockRow& unnamed = d.rows.back();
  EXPECT_EQ(reports::stockLedgerPdfCells(d, unnamed)[1], "-");
  EXPECT_EQ(reports::stockLedgerPdfCells(d, unnamed)[4], "-");

  // The statement receives its headings and totals ready-worded. They match this data: the
  // fixture's 12 in plus 1 gives 13, and 13 - 3.5 = 9.5.
  reports::StockLedgerPdfTexts texts{"",
                                     "",
                                     "Date: 20/03/2025",
                                     "Order: Newest First",
                                     "STATEMENT PERIOD: All Time",
                                     "Total IN: +13",
                                     "Total OUT: -3.5",
                                     "Current Stock: 9.5"};
  QTemporaryDir dir;
  const QString first =
      reports::writeStockLedgerPdf(reports::stockLedgerPdf(d, view, company, texts), dir.path());
  // The file name is fixed, so the second export must replace the first and not fail because the
  // file is already there.
  const QString second =
      reports::writeStockLedgerPdf(reports::stockLedgerPdf(d, view, company, texts), dir.path());
  EXPECT_EQ(first, second);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Stock_Ledger_Report.pdf"});
  const test_support::ToolRun info = test_support::runTool("pdfinfo", {second});
  ASSERT_TRUE(info.ok()) << info.err.toStdString();
  // The size is in points, 210 by 297 mm: an upright A4 page.
  EXPECT_TRUE(info.text().contains("595.28 x 841.89")) << info.text().toStdString();
  const QString out = (test_support::testOutputDir() + QStringLiteral("/documents"));
  QDir().mkpath(out);
  // QFile::copy does not overwrite, so the copy from an earlier run is removed first. The copy
  // outlasts the temporary folder, which is deleted when the test ends.
  QFile::remove(out + "/Stock_Ledger_Report.pdf");
  QFile::copy(second, out + "/Stock_Ledger_Report.pdf");
}

TEST_F(StockLedger, TheCompanyIsTheFirstAccountElseThePagesRecord) {
  const Record page = {{"name", "Page Shop"}, {"phone", "0500"}};
  // This has to be checked before the account is added, since from then on the page's record is no
  // longer used.
  EXPECT_EQ(reports::stockLedgerCompany(page).name, "Page Shop");
  ASSERT_TRUE(store::Account::add(Record{{"name", "First Shop"}, {"email", "a@b.c"}}));
  const auto c = reports::stockLedgerCompany(page);
  EXPECT_EQ(c.name, "First Shop");
  EXPECT_EQ(c.email, "a@b.c");
  // The account is taken whole. Its missing phone is not filled in from the page's 0500, so
  // details of two sources never mix in this result.
  EXPECT_TRUE(c.phone.isEmpty());
}

// Every kind of stored value reads as SQLite's json_extract hands it over:
// the text form of a number, true as 1, a list or map as its JSON text.
TEST_F(StockLedger, EveryKindOfStoredValueReadsAsSqliteReadsIt) {
  const Record values[] = {12,
                           -7,
                           2.5,
                           1e20,
                           true,
                           false,
                           nullptr,
                           "",
                           "plain",
                           " 4 ",
                           "3abc",
                           "1e1",
                           "a \"q\" \\ and\na line",
                           "كمون",
                           Record::array({1, "x y"}),
                           Record{{"a", Record{{"b", 1}}}}};
  // Each value goes into the name, both quantities and the narration, so every kind is read as a
  // text and as a number alike.
  for (const Record& v : values) {
    Record r = {{"itemId", "P1"}, {"itemName", v}, {"addQty", v}, {"minusQty", v}, {"narration", v}};
    journal(r);
  }
  const reports::StockLedgerData d = reports::loadStockLedger();
  // Null stays apart from the empty text, which is a value of its own. The column's type decides
  // the spelling: true arrives from SQLite as the integer 1, and 1e20, too large for an integer,
  // as a float.
  const auto text = [](const SQLite::Column& c) -> std::optional<QString> {
    if (c.isNull()) return std::nullopt;
    if (c.isInteger()) return QString::number(c.getInt64());
    if (c.isFloat()) return core::shortestText(c.getDouble());
    return QString::fromStdString(c.getString());
  };
  // A text is read through the store's own number parser and counts as 0 when that gives nothing.
  // Null falls through to 0 as well.
  const auto qty = [](const SQLite::Column& c) {
    if (c.isInteger()) return double(c.getInt64());
    if (c.isFloat()) return c.getDouble();
    if (c.isText()) return store::parseNumber(c.getString()).value_or(0);
    return 0.0;
  };
  std::size_t row = 0;
  // SQLite itself supplies the expected values. The query goes by rowid because rows are matched
  // by position with the loaded ones, which keep the order of writing.
  store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT json_extract(data,'$.itemName'), json_extract(data,'$.addQty'), "
                        "json_extract(data,'$.minusQty'), json_extract(data,'$.narration') FROM invstocks "
                        "ORDER BY rowid");
    while (q.executeStep()) {
      // This guards the index on the next line. Inside the lambda a fatal failure returns only
      // from the lambda, and the test goes on after the read.
      ASSERT_LT(row, d.rows.size());
      const reports::StockRow& r = d.rows[row++];
      SCOPED_TRACE(q.getColumn(0).getString());
      const std::optional<QString> name = text(q.getColumn(0)), narration = text(q.getColumn(3));
      // A negative index marks a null text. Turning it into an empty optional keeps a null from
      // passing as an empty string.
      EXPECT_EQ(r.item < 0 ? std::optional<QString>() : std::optional<QString>(d.text(r.item)), name);
      EXPECT_EQ(r.narration < 0 ? std::optional<QString>() : std::optional<QString>(d.text(r.narration)),
                narration);
      EXPECT_DOUBLE_EQ(r.addQty, qty(q.getColumn(1)));
      EXPECT_DOUBLE_EQ(r.minusQty, qty(q.getColumn(2)));
    }
  });
  // Without this count the test would pass even if the query gave no rows and nothing had been
  // compared.
  EXPECT_EQ(row, std::size(values));
}

}  // namespace
