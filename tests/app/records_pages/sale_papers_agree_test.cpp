// One stored sale on every paper and screen that shows it: the receipt
// bytes, the A4 page, the records row and the CSV carry the same net, tax and
// total, whatever the lines' `taxType` says, and a damaged amount reads by
// the one number rule everywhere instead of printing "nan".

#include <tests/app/a4/a4_fixture.h>

#include <app/printing/receipt_ticket.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/records/records_csv.h>
#include <app/records_pages/records_table.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using store::Record;

// One cart line and the figures expected for it. With tax included, 115 / 1.15 gives 100.00 net
// per unit, so two units make 200.00 + 30.00 = 230.00. With tax on top, 2 × 115 = 230.00 net, plus
// 34.50 makes 264.50.
struct LineCase {
  const char* name;
  const char* taxType;  // nullptr: no taxType stored
  const char* unitNet;  // per unit without tax
  // For the whole line of two units, as text, because the papers are searched for them as strings.
  const char *net, *tax, *total;
};

// Two units at 115 with 15 % tax on each line. Only the exact word
// "exclusive" puts the tax on top, as the checkout charged it.
const LineCase kLines[] = {
    {"NoType", nullptr, "100.00", "200.00", "30.00", "230.00"},
    {"Capital", "Exclusive", "100.00", "200.00", "30.00", "230.00"},
    {"Exact", "exclusive", "115.00", "230.00", "34.50", "264.50"},
    {"Unknown", "gross", "100.00", "200.00", "30.00", "230.00"},
};
// These follow from the table: net 200 + 200 + 230 + 200 = 830 and tax 30 + 30 + 34.5 + 30 =
// 124.5. That makes 954.5, and the stored round-off of 0.5 brings it to 955. Changing a row of
// kLines means changing these too.
constexpr double kTaxable = 830, kTax = 124.5, kFinal = 955;

Record storedSale() {
  // Lines are keyed by their case name, which lets the damaged-amount test reach one of them as
  // order["cart"]["NoType"].
  Record cart = Record::object();
  for (const LineCase& c : kLines) {
    Record l = {{"name", c.name}, {"price", 115}, {"quantity", 2}, {"tax", 15}};
    // For a null pointer the key is left out altogether, so the NoType case tests a missing key
    // and not an empty text.
    if (c.taxType) l["taxType"] = c.taxType;
    cart[c.name] = l;
  }
  return a4_test::orderWith(cart, {{"customerName", "Ali"},
                                   {"taxableTotal", kTaxable},
                                   {"taxTotal", kTax},
                                   {"taxSeries", "Tax"},
                                   {"roundOff", 0.5},
                                   {"finalTotal", kFinal},
                                   {"paymentStatus", "Paid"},
                                   {"paymentMethod", "Cash"},
                                   {"cashAmount", kFinal}});
}

QStringList receiptLines(const Record& order) {
  // The ticket is built and its bytes are read; nothing here sends it to the address in the
  // config.
  printing::UsbNetworkPrinterConfig config;
  config.connectionType = QStringLiteral("network");
  config.name = QStringLiteral("Counter");
  config.address = QStringLiteral("127.0.0.1");
  const auto ticket =
      printing::UsbNetworkPrinterService::_buildReceipt(config, order, a4_test::shop(), "en", false);
  // Latin-1 maps each byte to one character, so printer control bytes in the ticket cannot break
  // the decoding of the text around them.
  return QString::fromLatin1(ticket->bytes()).split(QLatin1Char('\n'));
}

// Returns the first line that holds the word, or an empty string, on which the callers' contains()
// checks then fail. Case names must therefore not turn up on an earlier line.
QString lineWith(const QStringList& lines, const QString& word) {
  for (const QString& l : lines)
    if (l.contains(word)) return l;
  return {};
}

// The records table's cells of the first row.
QStringList tableCells(const store::RecordList& rows) {
  records::RecordsTableModel::Setup s;
  // The setup points at the caller's list and does not own it. The model lives only within this
  // function and the cells are collected as strings, so nothing refers to the list afterwards.
  s.rows = &rows;
  s.first = 0;
  s.last = int(rows.size());
  records::RecordsTableModel model;
  model.reset(s);
  QStringList cells;
  for (int c = 0; c < records::RecordsTableModel::kColumns; ++c) cells << model.cellText(0, c);
  return cells;
}

QStringList csvRow(const store::RecordList& rows) {
  records::CsvOptions o;
  o.taxName = QStringLiteral("VAT");
  // A fixed time, so the CSV does not depend on the clock.
  o.nowMicros = 1735732800000000;
  const QStringList lines = QString::fromUtf8(records::recordsCsv(rows, o)).split(QLatin1Char('\n'));
  return lines.value(1).split(QLatin1Char(','));
}

TEST(SalePapers, EveryPaperCarriesTheNetTaxAndTotalTheCheckoutCharged) {
  const Record order = storedSale();

  const QStringList receipt = receiptLines(order);
  for (const LineCase& c : kLines) {
    // Both figures must stand on the same receipt line as the product name; finding them elsewhere
    // on the ticket is not enough.
    const QString row = lineWith(receipt, c.name);
    EXPECT_TRUE(row.contains(c.unitNet) && row.contains(c.net)) << c.name << ": " << row.toStdString();
  }
  EXPECT_TRUE(lineWith(receipt, "Taxable").contains("830.00"));
  EXPECT_TRUE(lineWith(receipt, "Grand").contains("955.00"));

  const a4_test::PdfFile pdf(a4_test::invoice3(a4_test::shop(), order).pdf);
  const QStringList page = pdf.text().split(QLatin1Char('\n'));
  for (const LineCase& c : kLines) {
    // The A4 page carries more per line than is checked on the receipt: net, tax and total all
    // have to stand in the product's own row.
    const QString row = lineWith(page, c.name);
    for (const char* figure : {c.net, c.tax, c.total})
      EXPECT_TRUE(row.contains(figure)) << c.name << " " << figure << ": " << row.toStdString();
  }
  const QString all = pdf.text();
  // The document totals are looked for anywhere in the text, since they do not share a line with a
  // product name.
  for (const char* figure : {"830.00", "124.50", "955.00"}) EXPECT_TRUE(all.contains(figure)) << figure;

  const store::RecordList rows{order};
  const QStringList table = tableCells(rows);
  // Net, tax and total are columns 7, 8 and 12 of the table but 6, 7 and 11 of the CSV. A column
  // added to either shifts these numbers.
  EXPECT_EQ(table.value(7), "830.00");
  EXPECT_EQ(table.value(8), "124.50");
  EXPECT_EQ(table.value(12), "955.00");

  const QStringList csv = csvRow(rows);
  // Guards the indexing below: reading csv[11] from a shorter row would be out of range.
  ASSERT_GE(csv.size(), 12);
  // Compared as numbers, so the CSV is free to write 830 or 830.00.
  EXPECT_DOUBLE_EQ(csv[6].toDouble(), kTaxable);
  EXPECT_DOUBLE_EQ(csv[7].toDouble(), kTax);
  EXPECT_DOUBLE_EQ(csv[11].toDouble(), kFinal);
}

// A stored value that is not a clean number, and the money text it must turn into everywhere.
struct Damaged {
  const char* name;
  Record value;
  const char* reads;  // as money
};
// GoogleTest finds this overload by argument lookup and prints the case's name in place of the raw
// parameter.
void PrintTo(const Damaged& d, std::ostream* os) { *os << d.name; }

class DamagedAmounts : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedAmounts, ReadByTheOneRuleOnEveryPaper) {
  const Damaged& d = GetParam();
  Record order = storedSale();
  // The same bad value replaces all three stored totals, so no intact total is left for a paper to
  // show instead.
  for (const char* key : {"taxableTotal", "taxTotal", "finalTotal"}) order[key] = d.value;
  // One line price is damaged as well, which takes the bad value through the line arithmetic and
  // not just through the totals.
  order["cart"]["NoType"]["price"] = d.value;

  const QStringList receipt = receiptLines(order);
  // A substring search over the whole ticket, so no name in the sale or the shop may contain
  // "nan".
  EXPECT_FALSE(receipt.join('\n').contains("nan", Qt::CaseInsensitive));
  EXPECT_TRUE(lineWith(receipt, "Grand").contains(d.reads)) << lineWith(receipt, "Grand").toStdString();

  const a4_test::PdfFile pdf(a4_test::invoice3(a4_test::shop(), order).pdf);
  EXPECT_FALSE(pdf.text().contains("nan", Qt::CaseInsensitive));

  const store::RecordList rows{order};
  const QStringList table = tableCells(rows);
  // The table must show exactly the expected text, with two decimals: " 12.5 " becomes "12.50".
  for (int column : {7, 8, 12}) EXPECT_EQ(table.value(column), d.reads) << column;
  const QStringList csv = csvRow(rows);
  ASSERT_GE(csv.size(), 12);
  // The CSV is held to the value and not to its layout, so "12.5" and "12.50" both pass.
  for (int column : {6, 7, 11}) EXPECT_DOUBLE_EQ(csv[column].toDouble(), QString(d.reads).toDouble());
}

// Text with blanks around a number still counts as that number. A word, null, NaN and infinity all
// read as zero.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedAmounts,
    ::testing::Values(Damaged{"numeric text", " 12.5 ", "12.50"}, Damaged{"word", "abc", "0.00"},
                      Damaged{"null", nullptr, "0.00"},
                      Damaged{"not finite", std::numeric_limits<double>::quiet_NaN(), "0.00"},
                      Damaged{"infinite", std::numeric_limits<double>::infinity(), "0.00"}));

}  // namespace
