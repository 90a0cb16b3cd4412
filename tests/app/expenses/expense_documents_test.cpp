// The voucher and the report as an outsider reads them: the texts they
// gather (the period, "N/A", the category in the interface language, the
// amount in words by the currency), the A5 page by pdfinfo, a file name that
// stays in the temporary folder, and the pages as pictures to look at.

#include <app/expenses/expense_documents.h>
#include <tests/support/outside_tool.h>
#include <tests/support/source_tree.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using expenses::ExpensePeriod;
using store::Record;

// The account record that the voucher and report headings are drawn from: "phone" comes back as
// "Contact: 0501234567", and tests that want the fallbacks pass an empty object in its place.
const Record kShop = {{"name", "Corner Shop"}, {"address", "12 Market Road"}, {"phone", "0501234567"}};

// Builds a complete expense except for "note", which is left out so that the voucher has to print
// "N/A" for it. The timestamp is made from local time, so a text formatted in local time shows
// 14:05 in whatever zone the test runs.
Record voucher(const char* id, const char* category, double amount) {
  return Record{{"id", id},
                {"amount", amount},
                {"category", category},
                {"paymentMethod", "Card"},
                {"timestamp", QDateTime(QDate(2024, 6, 15), QTime(14, 5)).toMSecsSinceEpoch()},
                {"enteredBy", "Sara"}};
}

// mkpath creates missing parents and also succeeds when the folder is already there, so tests can
// call this in any order.
QString expenseDocumentsFolder() {
  const QString out = (test_support::testOutputDir() + QStringLiteral("/documents"));
  QDir().mkpath(out);
  return out;
}

// The first page as a picture beside the screenshots.
void savePicture(const QByteArray& pdf, const QString& name) {
  // The buffer is declared before the document because the document reads from it: locals are
  // destroyed in reverse order, so the device outlives its reader. It must also be open before
  // load.
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument doc;
  doc.load(&buffer);
  // A fatal assertion leaves only this helper, not the test that called it, and it compiles only
  // because the helper returns void.
  ASSERT_EQ(doc.status(), QPdfDocument::Status::Ready);
  // Page sizes are in points, 72 to the inch, so doubling them draws at 144 dpi: an A5 page of
  // 419.53 x 595.28 points becomes 839 x 1191 pixels.
  const QImage drawn = doc.render(0, (doc.pagePointSize(0) * 2).toSize());
  // The rendered page may have a transparent background, and a new QImage starts with undefined
  // pixels, so the page is painted over a white fill to be readable as a picture.
  QImage onWhite(drawn.size(), QImage::Format_RGB32);
  onWhite.fill(Qt::white);
  // The painter is a temporary that ends with this statement, so painting is finished before the
  // image is saved.
  QPainter(&onWhite).drawImage(0, 0, drawn);
  EXPECT_TRUE(onWhite.save(expenseDocumentsFolder() + "/" + name));
}

// The "-" argument sends pdftotext's result to standard output, so no text file is left beside the
// PDF.
QString expensePdfText(const QString& path) {
  return test_support::runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, 20000).text();
}

TEST(ExpenseVoucher, ItNamesTheExpenseAndFillsWhatIsMissing) {
  // The facts are plain strings worked out before any drawing, so wording can be checked without a
  // PDF. The amount gets two decimals and no thousands separator: 1250.5 reads "₹1250.50".
  const auto f = expenses::voucherFacts(voucher("EXP-003-2024-25", "Water", 1250.5), kShop, "₹", "en");
  EXPECT_EQ(f.fileName, "Voucher_EXP-003-2024-25.pdf");
  EXPECT_EQ(f.shareText, "Expense Voucher EXP-003-2024-25");
  EXPECT_EQ(f.voucherLine, "Voucher No: EXP-003-2024-25");
  EXPECT_EQ(f.dateLine, "Date: 15 Jun 2024");
  EXPECT_EQ(f.note, "N/A");
  EXPECT_EQ(f.category, "Water");
  EXPECT_EQ(f.amountText, "₹1250.50");
  EXPECT_EQ(f.preparedBy, "Prepared By:\nSara");
  EXPECT_EQ(f.heading.contactLine, "Contact: 0501234567");
  // With only an id, category and payment method read "N/A" and the preparer "Admin". The report
  // treats the same gaps differently: there a missing category reads "Other" and a missing payment
  // method "Cash".
  const auto bare = expenses::voucherFacts(Record{{"id", "x"}}, Record::object(), "₹", "en");
  EXPECT_EQ(bare.category, "N/A");
  EXPECT_EQ(bare.paymentMethod, "N/A");
  EXPECT_EQ(bare.preparedBy, "Prepared By:\nAdmin");
  EXPECT_EQ(bare.heading.companyName, "Your Company Name");
  EXPECT_TRUE(bare.heading.address.isEmpty());
  EXPECT_TRUE(bare.heading.contactLine.isEmpty());
}

TEST(ExpenseVoucher, TheWordsFollowTheLanguageAndTheCurrency) {
  struct Case {
    const char* symbol;
    const char* language;
    bool arabicWords;
  };
  // Riyal words in Arabic need both an Arabic interface and a riyal currency. The code "SAR"
  // matches in either letter case, as does the Arabic abbreviation; the rupee under "ar" and SAR
  // under "en" must not yield them.
  const Case cases[] = {{"SAR", "ar", true},
                        {"sar", "ar", true},
                        {"ر.س", "ar", true},
                        {"₹", "ar", false},
                        {"SAR", "en", false}};
  for (const Case& c : cases) {
    const QString words = expenses::voucherAmountWords(QString::fromUtf8(c.symbol), 150, c.language);
    EXPECT_EQ(words.contains(QString::fromUtf8("ريال سعودي")), c.arabicWords) << c.symbol << c.language;
  }
  // The record keeps the English category "Water"; translation happens only when the facts are
  // gathered.
  const auto ar = expenses::voucherFacts(voucher("EXP-003-2024-25", "Water", 150), kShop, "SAR", "ar");
  EXPECT_EQ(ar.category, QString::fromUtf8("الماء"));
  // The voucher number keeps its written order in the Arabic line.
  EXPECT_EQ(ar.voucherLine,
            QString::fromUtf8("رقم السند: ") + QChar(0x2068) + "EXP-003-2024-25" + QChar(0x2069));
  EXPECT_TRUE(ar.amountText.startsWith("SAR"));
  // The single riyal sign is replaced by the letters "SAR" in the amount, set directly before the
  // number: 150 becomes "SAR150.00".
  EXPECT_EQ(
      expenses::voucherFacts(voucher("a", "Water", 150), kShop, QString::fromUtf8("﷼"), "ar").amountText,
      "SAR150.00");
}

TEST(ExpenseVoucher, AnIdOfAnotherWriterStaysInsideTheFolder) {
  struct Case {
    const char* id;
    const char* file;
  };
  // Dots, slashes, backslashes and colons each become one underscore, while hyphens stay. In
  // "../../etc/x" the first six characters give six underscores, which follow the one already in
  // "Voucher_".
  const Case cases[] = {{"EXP-003-2024-25", "Voucher_EXP-003-2024-25.pdf"},
                        {"../../etc/x", "Voucher_______etc_x.pdf"},
                        {"a/b\\c:d", "Voucher_a_b_c_d.pdf"}};
  for (const Case& c : cases) EXPECT_EQ(expenses::voucherFileName(c.id), c.file) << c.id;
  QTemporaryDir folder;
  // The returned path is compared with the canonical folder because a temporary folder may be
  // reached through a symbolic link, and the two spellings would then differ. The folder must
  // exist for canonicalFilePath to give a result.
  const QString path = expenses::writeDocument("%PDF-", expenses::voucherFileName("../../x"), folder.path());
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).canonicalFilePath());
  // writeDocument makes its own check of the name and throws instead of cleaning it, so a caller
  // that skips voucherFileName still cannot write to the parent folder.
  EXPECT_THROW(expenses::writeDocument("%PDF-", "../x.pdf", folder.path()), std::runtime_error);
}

TEST(ExpenseVoucher, ItIsOneA5PageWithItsTexts) {
  // Both languages must fit on one page. The extracted text is compared for English only; the
  // Arabic page is checked by its size, its page count and its picture.
  for (const char* language : {"en", "ar"}) {
    const auto f =
        expenses::voucherFacts(voucher("EXP-003-2024-25", "Water", 1250.5), kShop, "SAR", language);
    const QByteArray pdf = expenses::voucherPdf(f);
    const QString path = expenses::writeDocument(pdf, f.fileName, QDir::tempPath());
    const QString info = test_support::runTool(QStringLiteral("pdfinfo"), {path}, 20000).text();
    // A5 is 148 x 210 mm, and at 72 points to 25.4 mm that is 419.53 x 595.28.
    EXPECT_TRUE(info.contains("419.53 x 595.28 pts")) << info.toStdString();
    // The word boundary after the 1 keeps a count such as 10 from passing as one page.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b"))) << info.toStdString();
    if (QString(language) == "en") {
      const QString text = expensePdfText(path);
      for (const char* shown : {"EXPENSE VOUCHER", "Voucher No: EXP-003-2024-25", "Water", "N/A",
                                "SAR1250.50", "Authorized Signatory", "Sara"})
        EXPECT_TRUE(text.contains(shown)) << shown;
    }
    savePicture(pdf, QStringLiteral("expense_voucher_%1.png").arg(language));
  }
}

TEST(ExpenseReport, ThePeriodRowsAndTotalAreThoseShown) {
  // The second record holds nothing but an amount written as text, so its row shows every default
  // of the report at once.
  const store::RecordList shown = {voucher("EXP-001-2025-26", "Rent", 100), Record{{"amount", "12.5"}}};
  const auto april = ExpensePeriod::range(QDate(2025, 4, 1), QDate(2025, 4, 30));
  // The current moment is an argument, which makes the report date and the number in the file name
  // predictable.
  const std::int64_t now = QDateTime(QDate(2025, 5, 2), QTime(9, 0)).toMSecsSinceEpoch();
  // The rows are exactly the records handed in: the voucher dated June 2024 is kept although the
  // period is April 2025, so filtering must be done beforehand. The total is handed in too, here
  // 100 + 12.5.
  const auto f = expenses::reportFacts(shown, 112.5, april, kShop, "₹", "en", now);
  EXPECT_EQ(f.periodText, "01/04/2025  To  30/04/2025");
  EXPECT_EQ(f.shareText, "Expense Report (01/04/2025  To  30/04/2025)");
  EXPECT_EQ(f.fileName, QStringLiteral("Expense_Report_%1.pdf").arg(now));
  EXPECT_EQ(f.reportDateLine, "Report Date: 02/05/2025");
  EXPECT_EQ(f.amountHeading, "Amount (₹)");
  // Two expenses and the closing total row.
  ASSERT_EQ(f.rows.size(), 3u);
  EXPECT_EQ(f.rows[0], (QStringList{"15/06/2024 02:05 PM", "EXP-001-2025-26", "Rent", "Card", "100.00"}));
  // A missing timestamp counts as moment zero. Its hour depends on the machine's time zone, so the
  // expected text gets it from Qt.
  EXPECT_EQ(f.rows[1], (QStringList{"01/01/1970 " + QDateTime::fromMSecsSinceEpoch(0).toString("hh:mm AP"),
                                    "-", "Other", "Cash", "12.50"}));
  // The total row has as many cells as the others, with the label in the payment column and the
  // sum under the amounts.
  EXPECT_EQ(f.rows[2], (QStringList{"", "", "", "TOTAL", "112.50"}));
  const QByteArray pdf = expenses::reportPdf(f);
  const QString path = expenses::writeDocument(pdf, f.fileName, QDir::tempPath());
  const QString text = expensePdfText(path);
  // pdftotext may reduce the double spaces around "To" to single ones, so either form is accepted.
  EXPECT_TRUE(text.contains("01/04/2025 To 30/04/2025") || text.contains("01/04/2025  To  30/04/2025"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("EXPENSE REPORT"));
  savePicture(pdf, "expense_report_en.png");

  // An empty period means all time and gets a phrase in place of dates. The category cell, third
  // in the row, is translated as on the voucher.
  const auto ar = expenses::reportFacts(shown, 112.5, {}, kShop, "SAR", "ar", now);
  EXPECT_EQ(ar.periodText, QString::fromUtf8("كل الأوقات"));
  EXPECT_EQ(ar.rows[0][2], QString::fromUtf8("الإيجار"));
  savePicture(expenses::reportPdf(ar), "expense_report_ar.png");
}

TEST(ExpenseReport, ADayWithoutExpensesHasOnlyItsSentence) {
  // An empty list has no total row either, so the page holds its heading and one sentence. The
  // absence of "TOTAL" and "Voucher No" below guards against an empty table being drawn.
  const auto f =
      expenses::reportFacts({}, 0, ExpensePeriod::day(QDate(2025, 4, 10)), Record::object(), "₹", "en", 0);
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(f.periodText, "10/04/2025");
  EXPECT_EQ(f.heading.companyName, "Your Company Name");
  const QString path = expenses::writeDocument(expenses::reportPdf(f), f.fileName, QDir::tempPath());
  const QString text = expensePdfText(path);
  EXPECT_TRUE(text.contains("No expenses found for this period."));
  EXPECT_FALSE(text.contains("TOTAL"));
  EXPECT_FALSE(text.contains("Voucher No"));
  EXPECT_TRUE(text.contains("Your Company Name"));
}

}  // namespace
