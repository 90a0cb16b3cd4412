// The CSV export of the records, read back as a spreadsheet program and
// Python's csv module read it: the header, the quoting, the formula guard,
// the payment columns and the totals line.

#include <app/records/records_csv.h>
#include <tests/support/outside_tool.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using store::Record;
using store::RecordList;

// The fixed export time is noon UTC on 1 January 2025, so the local date stays 1 January in nearly
// every time zone; the test of a row without a time relies on that.
records::CsvOptions options(const QString& taxName = "VAT", const QString& scope = "This device") {
  records::CsvOptions o;
  o.deviceScope = scope;
  o.taxName = taxName;
  o.transferHeader = "Bank Transfer";
  o.cardHeader = "Card";
  o.nowMicros = 1735732800000000;
  return o;
}

// A bill of 100 plus 15 tax, paid in cash, so each test spells out just the fields it is about.
// The time is built as local time and stored in microseconds, so the export prints 02 Mar 2025
// 02:05 PM in whatever zone the test runs.
Record bill(const char* id, Record extra = Record::object()) {
  Record r = {{"id", id},
              {"timestamp", QDateTime(QDate(2025, 3, 2), QTime(14, 5)).toMSecsSinceEpoch() * 1000},
              {"customerName", "Ali"},
              {"customerPhone", "0501234567"},
              {"paymentStatus", "Paid"},
              {"paymentMethod", "Cash"},
              {"taxableTotal", 100},
              {"taxTotal", 15},
              {"finalTotal", 115},
              {"waiter", "Omar"}};
  // A key in extra replaces the default or is added. A null does not remove the key: it stays in
  // the record as null, which is how the tests get a bill with an empty phone or time.
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// Splitting text that ends in a line feed leaves one empty last piece, which is checked and
// dropped here. After that, index 0 is the header, bills start at 1 and last() is the totals line.
// A line feed inside a quoted field would cut that field in two, so such texts are tested through
// Python instead.
QStringList lines(const QByteArray& csv) {
  QStringList out = QString::fromUtf8(csv).split(u'\n');
  EXPECT_EQ(out.takeLast(), QString()) << "every line ends with a line feed";
  return out;
}

TEST(RecordsCsv, HeaderNamesTheTaxAndThePaymentWords) {
  EXPECT_EQ(
      records::csvHeader(options()),
      "S.No,Date,Bill No.,Customer Name,Contact,Tax Series,Taxable Amt,VAT Amt,Service Charge,Write-off,"
      "Round Off,Final Total,Status,Cash,Bank Transfer,Card,By Waiter");
  EXPECT_TRUE(records::csvHeader(options("  ")).contains(",Tax Amt,")) << "a blank tax name reads Tax";
  EXPECT_TRUE(records::csvHeader(options("VAT, 15%")).contains(",\"VAT, 15% Amt\","))
      << "a typed comma is quoted, not a new column";
  // The guard is an apostrophe put before the text. This cell holds no comma or quote, so it stays
  // unquoted, unlike the one above.
  EXPECT_TRUE(records::csvHeader(options("=1+1")).contains(",'=1+1 Amt,")) << "a typed formula is guarded";
}

TEST(RecordsCsv, BillLinesQuoteTextsAndWriteShortestNumbers) {
  const QByteArray csv = records::recordsCsv(
      {bill("INV-1", {{"customerName", "Ali \"the\" Baker"}, {"roundOff", 0.5}, {"serviceCharge", "abc"}}),
       bill("INV-2", {{"customerName", "  "},
                      {"customerPhone", nullptr},
                      {"waiter", nullptr},
                      {"paymentStatus", nullptr}}),
       bill("R-1",
            {{"_frRemoteSnapshot", true}, {"_frOrigin", "retail-android-4"}, {"paymentMethod", "Transfer"}})},
      options());
  const QStringList l = lines(csv);
  ASSERT_EQ(l.size(), 5);
  // The service charge "abc" is not a number and counts as 0.0. As the bill is paid in cash, its
  // final total of 115.0 appears again in the Cash column.
  EXPECT_EQ(l[1].toStdString(),
            "1,\"02 Mar 2025 02:05 PM\",\"INV-1 [Windows]\",\"Ali \"\"the\"\" Baker\",\"0501234567\",\"Tax\","
            "100.0,15.0,0.0,0.0,0.5,115.0,\"Paid\",115.0,0.0,0.0,\"Omar\"");
  EXPECT_EQ(
      l[2].toStdString(),
      "2,\"02 Mar 2025 02:05 PM\",\"INV-2 [Windows]\",\"Cash\",\"-\",\"Tax\",100.0,15.0,0.0,0.0,0.0,115.0,"
      "\"Unpaid\",0.0,0.0,0.0,\"-\"");
  // The bracket after the bill number comes from the record: a remote snapshot whose origin names
  // android reads Android, while the local bills above read Windows.
  EXPECT_TRUE(l[3].startsWith("3,\"02 Mar 2025 02:05 PM\",\"R-1 [Android; snapshot]\","))
      << l[3].toStdString();
  EXPECT_TRUE(l[3].endsWith(",\"Paid\",0.0,115.0,0.0,\"Omar\"")) << "a paid transfer goes into column 15";
  // Totals have two decimals where bill lines have the shortest form. The final total counts all
  // three bills, 3 x 115 = 345, but the payment columns add up to 230 because the unpaid INV-2
  // adds nothing there.
  EXPECT_EQ(l[4], ",,,,,TOTAL,300.00,45.00,0.00,0.00,0.50,345.00,,115.00,115.00,0.00,");
}

TEST(RecordsCsv, TotalsLabelNamesAWiderScope) {
  for (const auto& [scope, label] :
       {std::pair{"This device", "TOTAL"},
        {"All devices",
         "TOTAL (snapshot scope: All devices; remote returns and excluded sales not reflected)"},
        {"Android", "TOTAL (snapshot scope: Android; remote returns and excluded sales not reflected)"}}) {
    const QStringList l = lines(records::recordsCsv({bill("A")}, options("VAT", scope)));
    // The comma after the label matters: without it, a plain TOTAL would also match the longer
    // label.
    EXPECT_TRUE(l.last().startsWith(QStringLiteral(",,,,,") + label + ",")) << scope;
  }
  // The same wide scope that lengthens the label for sales must leave it plain once creditNotes is
  // set. The note's number also carries the bill it refers to in place of the device.
  records::CsvOptions notes = options("VAT", "All devices");
  notes.creditNotes = true;
  const QStringList l = lines(records::recordsCsv({bill("CN-A", {{"originalInvoiceId", "A"}})}, notes));
  EXPECT_TRUE(l[1].contains(",\"CN-A (Ref: A)\",")) << l[1].toStdString();
  EXPECT_TRUE(l.last().startsWith(",,,,,TOTAL,")) << "credit notes have no scope";
}

TEST(RecordsCsv, SplitBillsKeepTheirPartsOnce) {
  const QStringList l = lines(records::recordsCsv(
      {bill("S", {{"paymentMethod", "Split"}, {"cashAmount", 20}, {"cardAmount", "95"}})}, options()));
  // The parts are 20 in cash and 95 by card, the latter stored as text, and together they make the
  // 115 of the bill. The missing transfer part reads 0.0.
  EXPECT_TRUE(l[1].endsWith(",\"Paid\",20.0,0.0,95.0,\"Omar\"")) << l[1].toStdString();
  EXPECT_TRUE(l[2].endsWith(",,20.00,0.00,95.00,"));
}

TEST(RecordsCsv, FormulaCellsAreGuardedInsideTheirQuotes) {
  const QStringList l =
      lines(records::recordsCsv({bill("A", {{"customerName", "=HYPERLINK(\"http://x.test\")"},
                                            {"customerPhone", "+966 50 123 4567"},
                                            {"waiter", "@admin"}})},
                                options()));
  // The apostrophe goes inside the opening quote and the inner quotes are still doubled. A phone
  // number starting with a plus is left as it is, so it stays readable.
  EXPECT_TRUE(l[1].contains(",\"'=HYPERLINK(\"\"http://x.test\"\")\",\"+966 50 123 4567\","))
      << l[1].toStdString();
  EXPECT_TRUE(l[1].endsWith(",\"'@admin\""));
}

TEST(RecordsCsv, RowsOfTheWrongShapeFailTheExport) {
  // Each record spoils one field of an otherwise good bill with a value of the wrong type. Null is
  // different: it gets a default, as INV-2 shows for phone and status and the lines below show for
  // the time.
  for (const Record& bad : {Record{{"timestamp", "yesterday"}}, Record{{"customerName", 5}},
                            Record{{"customerPhone", Record::array()}}, Record{{"paymentStatus", true}}})
    EXPECT_THROW(records::recordsCsv({bill("A", bad)}, options()), std::exception) << bad.dump();
  const QStringList l = lines(records::recordsCsv({bill("A", {{"timestamp", nullptr}})}, options()));
  EXPECT_TRUE(l[1].startsWith("1,\"01 Jan 2025")) << "a row without a time takes the export's";
}

TEST(RecordsCsv, FileNameNamesTheMode) {
  EXPECT_EQ(records::csvFileName(false, 1700000000123), "Order_Records_1700000000123.csv");
  EXPECT_EQ(records::csvFileName(true, 5), "Credit_Notes_5.csv");
}

TEST(RecordsCsv, WrittenAChunkAtATimeItIsTheSameFile) {
  const RecordList rows = {bill("A", {{"finalTotal", 10}}), bill("B", {{"finalTotal", "2.5"}}),
                           bill("C", {{"paymentMethod", "Split"}, {"cashAmount", 4}}), bill("D"), bill("E")};
  records::CsvWriter csv(options());
  QByteArray chunks = csv.header();
  chunks += csv.rows({rows[0], rows[1]});
  // An empty chunk must add no bytes and leave the running number alone, so the next row, C, still
  // gets number 3.
  chunks += csv.rows({});
  chunks += csv.rows({rows[2], rows[3], rows[4]});
  chunks += csv.totals();
  EXPECT_EQ(chunks, records::recordsCsv(rows, options())) << "the numbers and the totals run on across chunks";
}

TEST(RecordsCsv, PythonReadsSeventeenFieldsOnEveryLine) {
  QTemporaryDir dir;
  // The tax name goes into the header, so these cover a plain header, one with a comma, and one
  // with both quotes and a line feed.
  for (const char* taxName : {"VAT", "VAT, 15%", "Tax \"A\"\nB"}) {
    const QByteArray csv =
        records::recordsCsv({bill("INV-1", {{"customerName", "Comma, Quote \" and\nbreak"}}), bill("INV-2")},
                            options(taxName, "All devices"));
    const QString path = dir.filePath("out.csv");
    QFile f(path);
    // Opened without text mode, so the bytes reach the disk unchanged, and truncated, so each tax
    // name starts a new file at the same path.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csv);
    // Closing flushes the data before the other process opens the file.
    f.close();
    const test_support::ToolRun py =
        test_support::runTool("python3",
                              {"-c",
                               "import csv,sys\n"
                               "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                               "print(len(rows), set(len(r) for r in rows), rows[1][3])",
                               path},
                              20000);
    ASSERT_TRUE(py.finished);
    // Four records are the header, two bills and the totals. The set {17} means all of them have
    // that one width, and the customer name comes back with its comma, quote and line feed whole.
    EXPECT_EQ(py.text().trimmed(), QStringLiteral("4 {17} Comma, Quote \" and\nbreak"))
        << taxName << py.err.toStdString();
  }
}

}  // namespace
