// The purchase voucher as an outsider reads it: the facts it gathers (the
// status, the payment rows, the tax rows by the tax name, the sundry rows,
// the cells of a line), the A4 page and its texts by poppler's tools, a
// file name that stays inside the temporary folder, and the pages drawn in
// English and Arabic to look at.

#include <app/printing/pdf_text_support.h>
#include <app/purchasing/purchase_save.h>
#include <app/purchasing/purchase_voucher.h>
#include <tests/app/purchasing/purchase_fixture.h>
#include <tests/support/outside_tool.h>
#include <tests/support/source_language.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace purchasing;
using store::Record;

// The account the vouchers are read against. Its taxName decides the tax rows: "VAT" gives a
// single "VAT Total", while the GST test copies this record and changes that one key. The symbol
// goes straight before an amount, as in SAR746.00.
Record vatAccount() {
  return Record{{"name", "Orbay Traders"},
                {"address", "King Road"},
                {"phone", "0551"},
                {"currencySymbol", "SAR"},
                {"taxName", "VAT"}};
}

// The bill passes through purchaseDocument, so the voucher reads a record shaped by the save code
// and not one written by hand. The time given is 2 June 2025, yet the voucher's entry date is 1
// June, so that date does not come from this argument.
Record savedBill() {
  BillEntry e = purchase_test::cardBill();
  Record p = purchaseDocument(e, purchase_test::at(2025, 6, 2).toMSecsSinceEpoch());
  return p;
}

QString outputFolder() {
  const QString out = (test_support::testOutputDir() + QStringLiteral("/documents"));
  // mkpath makes missing parents too and succeeds when the folder is already there, so callers
  // need no set-up step before it.
  QDir().mkpath(out);
  return out;
}

// Returns the path for an outside tool to read. The file is flushed and closed when f goes out of
// scope, before the caller starts the tool. The open is checked with EXPECT because ASSERT cannot
// be used in a function that returns a value.
QString written(const QByteArray& pdf, const QString& name) {
  const QString path = outputFolder() + "/" + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(pdf);
  return path;
}

QString pdfText(const QString& path) {
  // The "-" sends the text to standard output, where runTool picks it up, so no text file is left
  // behind.
  return test_support::runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, 20000).text();
}

// Joins label and value with one space, so a single comparison checks the text, the number and the
// order of the totals rows.
std::vector<QString> rowLabels(const VoucherFacts& f) {
  std::vector<QString> out;
  for (const auto& r : f.totals) out.push_back(r.label + " " + r.value);
  return out;
}

TEST(PurchaseVoucherFacts, PaidByCardShowsTheMethodAndOnlyTheCardRow) {
  const VoucherFacts f = voucherFacts(savedBill(), vatAccount(), 0);
  EXPECT_EQ(f.fileName, "Purchase_Voucher_PUR-001-2025-26.pdf");
  EXPECT_EQ(f.shareText, "Purchase Voucher - PUR-001-2025-26");
  EXPECT_EQ(f.billLine, "Bill No: PUR-001-2025-26");
  EXPECT_EQ(f.entryDateLine, "Entry Date: 01 Jun 2025");
  EXPECT_EQ(f.statusText, "PAID");
  EXPECT_EQ(f.methodLine, "Method: Card");
  ASSERT_EQ(f.paidRows.size(), 1u);
  EXPECT_EQ(f.paidRows[0].first, "Card Paid:");
  EXPECT_EQ(f.paidRows[0].second, "SAR746.00");
  EXPECT_EQ(f.taxNoLine, "VAT No: 300");
  // The rows add up to the grand total: 690.00 + 30.00 + 25.50 + 0.50 = 746.00.
  EXPECT_EQ(rowLabels(f), (std::vector<QString>{"Taxable Total: SAR690.00", "VAT Total: SAR30.00",
                                                "Transport: SAR25.50", "Round Off: SAR0.50"}));
  EXPECT_EQ(f.grandValue, "SAR746.00");
  // The size is asserted first because indexing a shorter vector below would be undefined
  // behaviour.
  ASSERT_EQ(f.rows.size(), 2u);
  EXPECT_EQ(f.rows[0][2], "10 Box");
  // Cell 2 holds quantity and unit, 4 the discount and 6 the tax. The second line of a cell is an
  // addition to the percentage, and a rate of zero goes without it.
  EXPECT_EQ(f.rows[0][6], "5.00%\n(Excl)");
  EXPECT_EQ(f.rows[1][4], "10.00%\n(SAR10.00)");
  EXPECT_EQ(f.rows[1][6], "0.00%");
}

TEST(PurchaseVoucherFacts, FallsBackForWhatIsMissing) {
  const Record gst = {{"currencySymbol", QString::fromUtf8("₹").toStdString()}, {"taxName", "GST"}};
  // A record without status, payments, supplier invoice number or taxable total, to show what the
  // voucher prints in their place.
  const Record p = {
      {"id", "PUR-9-2025-26"},
      {"taxTotal", 30},
      {"writeOffAmount", 10},
      {"roundOff", -0.4},
      {"items", Record::array({Record{{"qty", 0.3333333}, {"unit", "KG"}, {"totalDiscAmt", 0}}})}};
  const VoucherFacts f = voucherFacts(p, gst, 0);
  EXPECT_EQ(f.statusText, "UNPAID");
  EXPECT_FALSE(f.paid);
  EXPECT_TRUE(f.methodLine.isEmpty());
  EXPECT_TRUE(f.ledgerNote.isEmpty());
  EXPECT_EQ(f.invoiceNoLine, "Supplier Inv No: -");
  EXPECT_EQ(f.taxNoLine, "GST No: -");
  // The tax of 30 splits into 15 and 15. The write-off is stored as a positive 10 and gets its
  // minus before the symbol, while the round-off keeps its own sign after it.
  EXPECT_EQ(rowLabels(f),
            (std::vector<QString>{
                QString::fromUtf8("Taxable Total: ₹0.00"), QString::fromUtf8("CGST Amount: ₹15.00"),
                QString::fromUtf8("SGST Amount: ₹15.00"), QString::fromUtf8("Write Off: -₹10.00"),
                QString::fromUtf8("Round Off: ₹-0.40")}));
  // Index 3 is the write-off row, after the taxable total and the two halves of the tax.
  EXPECT_TRUE(f.totals[3].alert);
  // A quantity is cut to three decimals here, and the whole 10 of the other test prints with none.
  // A discount of zero shows as a dash.
  EXPECT_EQ(f.rows[0][2], "0.333 KG");
  EXPECT_EQ(f.rows[0][4], "-");
  // The ledger note appears for the status "Credit" and was empty for the unpaid bill above. With
  // no id in the record, the file name carries the word null.
  const VoucherFacts credit = voucherFacts(Record{{"paymentStatus", "Credit"}}, gst, 0);
  EXPECT_EQ(credit.ledgerNote, "Amount added to Supplier Ledger.");
  EXPECT_EQ(credit.fileName, "Purchase_Voucher_null.pdf");
}

TEST(PurchaseVoucherFile, KeepsAnyBillNumberInsideTheTemporaryFolder) {
  // Each of the six characters of "../../" becomes an underscore, so no separator is left to lead
  // out of the folder.
  EXPECT_EQ(voucherFileName("../../etc/x"), "Purchase_Voucher_______etc_x.pdf");
  QTemporaryDir dir;
  const QString path = writeVoucher("%PDF-1.4", voucherFileName("../up/PUR 1"), dir.path());
  // The expected side is resolved with canonicalFilePath because a temporary folder may itself be
  // reached through a symbolic link, and the two spellings would then differ.
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).canonicalFilePath());
  // A name that did not go through voucherFileName is refused with an exception and not quietly
  // cleaned.
  EXPECT_THROW(writeVoucher("x", "../out.pdf", dir.path()), std::exception);
}

TEST(PurchaseVoucherPdf, IsAnA4PageWithTheTotalsAsPdftotextReadsThem) {
  const QString path =
      written(_generatePdf(voucherFacts(savedBill(), vatAccount(), 0)), "purchase_voucher_en.pdf");
  const QString info = test_support::runTool(QStringLiteral("pdfinfo"), {path}).text();
  // A4 is 210 x 297 mm, and at 72 points to the inch 210 / 25.4 * 72 = 595.28 and 297 / 25.4 * 72
  // = 841.89.
  EXPECT_TRUE(info.contains("595.28 x 841.89 pts")) << info.toStdString();
  const QString text = pdfText(path);
  for (const char* expected : {"PURCHASE VOUCHER", "Taxable Total:", "SAR690.00", "VAT Total:", "SAR30.00",
                               "Transport:", "Round Off:", "SAR0.50", "GRAND TOTAL:", "SAR746.00",
                               "Card Paid:", "Tea Box", "Sugar", "Acme"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // With -singlefile the picture is named exactly purchase_voucher_en.png, without a page number.
  test_support::runTool(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                         QStringLiteral("-singlefile"), path, outputFolder() + "/purchase_voucher_en"});
}

TEST(PurchaseVoucherPdf, UnderGstSplitsTheTaxInHalves) {
  Record account = vatAccount();
  account["taxName"] = "GST";
  const QString text =
      pdfText(written(_generatePdf(voucherFacts(savedBill(), account, 0)), "purchase_voucher_gst.pdf"));
  EXPECT_TRUE(text.contains("CGST Amount:"));
  EXPECT_TRUE(text.contains("SGST Amount:"));
  // Half of the 30.00 tax must be printed twice, once for each of the two rows.
  EXPECT_EQ(text.count("SAR15.00"), 2) << text.toStdString();
}

TEST(PurchaseVoucherPdf, ManyLinesFlowOverPages) {
  Record p = savedBill();
  Record items = Record::array();
  // Takes the bill's two lines in turn, 60 of each. The stored totals stay those of the short
  // bill, which does not matter as the page count is what is checked.
  for (int i = 0; i < 120; ++i) items.push_back(p["items"][i % 2]);
  p["items"] = items;
  const QString path = written(_generatePdf(voucherFacts(p, vatAccount(), 0)), "purchase_voucher_long.pdf");
  const QString info = test_support::runTool(QStringLiteral("pdfinfo"), {path}).text();
  // The newline in the pattern keeps "1" from matching a count such as 12.
  EXPECT_FALSE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
}

// Runs a test in Arabic. The language is reset before the base class tears down, in the reverse
// order of SetUp; without the reset, later tests in the same process that expect English texts
// could fail.
class ArabicVoucher : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage("ar");
  }
  void TearDown() override {
    test_support::resetLanguage();
    DataTest::TearDown();
  }
};

TEST_F(ArabicVoucher, TakesTheArabicLabelsDatesAndRiyalWords) {
  const VoucherFacts f = voucherFacts(savedBill(), vatAccount(), 0);
  EXPECT_TRUE(f.arabic);
  EXPECT_EQ(f.title, QString::fromUtf8("سند مشتريات"));
  // Arabic takes the date as day/month/year in digits, where English prints 01 Jun 2025. The label
  // around it is left out of the check.
  EXPECT_TRUE(f.entryDateLine.contains("01/06/2025")) << f.entryDateLine.toStdString();
  EXPECT_EQ(f.words, printing::ArabicPdfSupport::arabicRiyalWords(746));
  const QString path = written(_generatePdf(f), "purchase_voucher_ar.pdf");
  test_support::runTool(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                         QStringLiteral("-singlefile"), path, outputFolder() + "/purchase_voucher_ar"});
  EXPECT_TRUE(QFile::exists(outputFolder() + "/purchase_voucher_ar.png"));
}

}  // namespace
