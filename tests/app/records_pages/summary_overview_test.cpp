// The sales summary: its figures from the rows the records page holds, its
// number texts, the ticket it prints and the A4 PDF it shares, read back
// with poppler's tools and rendered to pictures.

#include <tests/app/records/summary_pdf_tools.h>
#include <tests/support/in_language.h>
#include <tests/support/screen_test.h>

#include <app/records/summary_overview.h>
#include <app/ui/text.h>

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace summary_overview_test {

using records::SummaryFigures;
using records::SummaryInput;
using store::Record;

Record row(Record fields) { return fields; }

// The smallest input the summary needs: a named account, a currency, a tax name and the rows.
// Tests that need filters, a scope or a company set them on the result.
SummaryInput input(store::RecordList rows) {
  SummaryInput in;
  in.account = Record{{"name", "Al Noor"}};
  in.currencySymbol = "SAR";
  in.taxName = "VAT";
  in.rows = std::move(rows);
  return in;
}

// Flattens the ticket so that it can be compared as text: "# " marks a centred line and " = "
// joins a label to its value. A value that is present but empty leaves a trailing " = ", whereas a
// line without a value has none.
QStringList ticketTexts(const records::SummaryFacts& facts) {
  QStringList out;
  for (const auto& line : facts.ticket.lines())
    out << (line.centered ? "# " : "") + line.label + (line.value ? " = " + *line.value : QString());
  return out;
}

class SummaryFiguresTest : public test_support::ScreenTest {};

TEST_F(SummaryFiguresTest, NoRowsCountNothing) {
  const records::SummaryFacts facts = records::makeSummaryFacts(input({}), QDateTime::currentDateTime());
  EXPECT_EQ(facts.figures.bills, 0);
  const QStringList lines = ticketTexts(facts);
  // The labels go through translate() because the ticket is written in the current language. With
  // no rows, the amounts must still be printed as zero and not left out.
  for (const char* label : {"Total Taxable Amount:", "Total VAT Amount:", "Total Final Amount:",
                            "Total Paid Amount:", "By Cash:", "By Transfer:", "By Card:", "Total Account:"})
    EXPECT_TRUE(lines.contains(ui::translate(label) + " = SAR0.00"))
        << label << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains("Total Bill: = 0"));
  // The text ends in " = " because this line has a value, which is empty.
  EXPECT_TRUE(lines.contains("No paid product sales = "));
}

TEST_F(SummaryFiguresTest, StatusesAndMethods) {
  struct Case {
    const char* what;
    Record row;
    // The rows below fill these by position, so their order matters. Status decides among paid,
    // unpaid and credit, method or recorded parts among cash, transfer and card, while final takes
    // the amount whatever the status is.
    double paid, unpaid, credit, cash, transfer, card, final;
  };
  const Case cases[] = {
      {"missing status counts unpaid", Record{{"finalTotal", 40}}, 0, 40, 0, 0, 0, 0, 40},
      {"lower-case paid is in none of the three", Record{{"finalTotal", 25}, {"paymentStatus", "paid"}}, 0, 0,
       0, 0, 0, 0, 25},
      {"a paid cash sale without parts counts whole",
       Record{{"finalTotal", 50}, {"paymentStatus", "Paid"}, {"paymentMethod", "Cash"}}, 50, 0, 0, 50, 0, 0,
       50},
      {"recorded parts win over the method",
       Record{{"finalTotal", 50},
              {"paymentStatus", "Paid"},
              {"paymentMethod", "Cash"},
              {"cashAmount", 30},
              {"cardAmount", "20"}},
       50, 0, 0, 30, 0, 20, 50},
      {"a split without parts is paid under no method",
       Record{{"finalTotal", 70}, {"paymentStatus", "Paid"}, {"paymentMethod", "Split"}}, 70, 0, 0, 0, 0, 0,
       70},
      {"a transfer without parts",
       Record{{"finalTotal", "12.5"}, {"paymentStatus", "Paid"}, {"paymentMethod", "Bank Transfer"}}, 12.5, 0,
       0, 0, 12.5, 0, 12.5},
      {"credit", Record{{"finalTotal", 9}, {"paymentStatus", "Credit"}}, 0, 0, 9, 0, 0, 0, 9},
      {"unreadable amounts are 0", Record{{"finalTotal", "12,5"}, {"paymentStatus", "Paid"}}, 0, 0, 0, 0, 0,
       0, 0},
  };
  // Each row is summed alone, so a wrong figure points at one rule. In the parts case, cash 30 and
  // card "20" give 30 and 20 although the method says Cash, and paid stays 50.
  for (const Case& c : cases) {
    const SummaryFigures f = records::summaryFigures({c.row});
    EXPECT_EQ(f.bills, 1) << c.what;
    EXPECT_DOUBLE_EQ(f.paid, c.paid) << c.what;
    EXPECT_DOUBLE_EQ(f.unpaid, c.unpaid) << c.what;
    EXPECT_DOUBLE_EQ(f.credit, c.credit) << c.what;
    EXPECT_DOUBLE_EQ(f.cash, c.cash) << c.what;
    EXPECT_DOUBLE_EQ(f.transfer, c.transfer) << c.what;
    EXPECT_DOUBLE_EQ(f.card, c.card) << c.what;
    EXPECT_DOUBLE_EQ(f.finalTotal, c.final) << c.what;
  }
}

TEST_F(SummaryFiguresTest, ProductsOfPaidRowsBySalesThenName) {
  // Expected sales are quantity times price: Tea 2 × 5 = 10, Bun 1.5 × 4 = 6, Apple 3 × 2 = 6. A
  // line without a price stays with 0. Lines without a quantity, with an empty name, or that are
  // no object at all drop out, which leaves four of the seven.
  const Record cart{{"a", {{"name", " Tea "}, {"quantity", 2}, {"price", 5}}},
                    {"b", {{"name", "Bun"}, {"quantity", "1.5"}, {"price", 4}}},
                    {"c", {{"name", "Apple"}, {"quantity", 3}, {"price", 2}}},
                    {"d", {{"name", "No quantity"}, {"price", 3}}},
                    {"e", {{"name", "No price"}, {"quantity", 2}}},
                    {"f", {{"name", ""}, {"quantity", 2}, {"price", 1}}},
                    {"g", "not a line"}};
  // Only the first row feeds the list. Its status is in capitals and still counts here, while the
  // unpaid row and the row without a status add nothing. The last row is paid, but its cart is a
  // word and must be skipped without harm.
  const store::RecordList rows{Record{{"paymentStatus", "PAID"}, {"cart", cart}},
                               Record{{"paymentStatus", "Unpaid"}, {"cart", cart}}, Record{{"cart", cart}},
                               Record{{"paymentStatus", "Paid"}, {"cart", "x"}}};
  const SummaryFigures f = records::summaryFigures(rows);
  // Stops here on a wrong count, since the lines below index up to products[3].
  ASSERT_EQ(f.products.size(), 4u);
  // The blanks around the stored name " Tea " are gone.
  EXPECT_EQ(f.products[0], (records::SummaryProduct{"Tea", 2, 10}));
  // Apple and Bun both sold 6: by name.
  EXPECT_EQ(f.products[1].name, "Apple");
  EXPECT_EQ(f.products[2].name, "Bun");
  EXPECT_EQ(f.products[3], (records::SummaryProduct{"No price", 2, 0}));
  // A whole quantity is written without decimals, any other with two.
  EXPECT_EQ(records::summaryQuantity(1.5), "1.50");
  EXPECT_EQ(records::summaryQuantity(2), "2");
  const QStringList lines = ticketTexts(records::makeSummaryFacts(input(rows), QDateTime::currentDateTime()));
  // The amount after the × is the product's whole sales, not its unit price: 2 cups at 5 print as
  // 2 × SAR10.00.
  EXPECT_TRUE(lines.contains("Tea = 2 × SAR10.00"));
  EXPECT_TRUE(lines.contains("Bun = 1.50 × SAR6.00"));
}

TEST_F(SummaryFiguresTest, MoneyPeriodAndDeviceTexts) {
  EXPECT_EQ(records::summaryMoney("SAR", 1250.5), "SAR1250.50");
  EXPECT_EQ(records::summaryMoney("", 1250.5), "1250.50");
  // The symbol comes first and the minus sign follows it directly.
  EXPECT_EQ(records::summaryMoney("SAR", -3), "SAR-3.00");
  EXPECT_EQ(records::summaryPeriodText(QDate(2026, 12, 1), QDate(2026, 12, 13)), "01/12/2026 - 13/12/2026");
  // An open end shows the start date alone, without a dash; with neither date the text is "All".
  EXPECT_EQ(records::summaryPeriodText(QDate(2026, 12, 1), std::nullopt), "01/12/2026");
  EXPECT_EQ(records::summaryPeriodText(std::nullopt, std::nullopt), "All");
  // The known device names get a code in brackets, while the wide scope is shown as it is. "This
  // device" and "Windows" share one code.
  EXPECT_EQ(records::summaryDeviceLabel("This device"), "This device (W01)");
  EXPECT_EQ(records::summaryDeviceLabel("Windows"), "Windows (W01)");
  EXPECT_EQ(records::summaryDeviceLabel("Android"), "Android (A01)");
  EXPECT_EQ(records::summaryDeviceLabel("All devices"), "All devices");
  // Upper-casing stands in for a translation and makes it visible that the label passes through
  // the given function.
  const records::RecordsText upper = [](const QString& t) { return t.toUpper(); };
  EXPECT_EQ(records::summaryDeviceLabel("This device", upper), "THIS DEVICE (W01)");
}

TEST_F(SummaryFiguresTest, TicketLinesFollowTheModeAndFilters) {
  SummaryInput in = input({});
  // The widest scope, chosen because it is the one that also brings the remote note into the
  // heading.
  in.deviceScope = "All devices";
  in.filters.status = "Unpaid";
  in.filters.waiter = "Omar";
  in.filters.tax = "No Tax";
  // Given with blanks on both sides; the ticket must show "ali".
  in.filters.search = "  ali ";
  in.filters.from = QDate(2026, 12, 1);
  // The hour and minute need leading zeros, so 9:05 has to print as 09:05.
  const QDateTime opened(QDate(2026, 12, 13), QTime(9, 5));
  QStringList lines = ticketTexts(records::makeSummaryFacts(in, opened));
  // Cuts off the lines up to the first section heading. Their order is part of the check, so a new
  // heading line means changing both the count and the list.
  const QStringList head = lines.mid(0, 11);
  EXPECT_EQ(head,
            (QStringList{"# Al Noor", "# Summary Overview", "Date: 13/12/2026 09:05", "Period = 01/12/2026",
                         "Device scope = All devices", QString(records::kRemoteNote), "Status = Unpaid",
                         "Waiter = Omar", "Tax Series = No Tax", "Search = ali", "# Amount Summary"}))
      << lines.join('\n').toStdString();
  const auto pdf = records::summaryPdfRows(in, records::makeSummaryFacts(in, opened), opened);
  // The PDF rows are flattened in the same way as the ticket lines, without a mark for headings.
  QStringList titles;
  for (const auto& r : pdf) titles << r.title + (r.value ? " = " + *r.value : QString());
  EXPECT_TRUE(titles.contains("User = Omar")) << "the PDF names the waiter filter User";
  EXPECT_TRUE(titles.contains("Tax Series = No Tax"));

  // The scope is still "All devices", so the missing scope line and remote note below are due to
  // the credit note mode alone.
  in.creditNotes = true;
  lines = ticketTexts(records::makeSummaryFacts(in, opened));
  EXPECT_TRUE(lines.contains("# Credit Notes"));
  EXPECT_FALSE(lines.join('\n').contains("Device scope"));
  EXPECT_FALSE(lines.contains(QString(records::kRemoteNote)));
  // The heading flag is checked along with the title, so an ordinary row called "Credit" would not
  // satisfy this.
  bool credit = false;
  for (const auto& r : records::summaryPdfRows(in, records::makeSummaryFacts(in, opened), opened))
    credit = credit || (r.heading && r.title == "Credit");
  EXPECT_TRUE(credit);
}

TEST_F(SummaryFiguresTest, TheHeadingsNameTheCompanyUnderAStaffLogin) {
  SummaryInput in = input({});
  in.account = Record{{"name", "Omar (staff)"}, {"role", "waiter"}};
  // With both records present the company's name must win, or a waiter's name would head the
  // printed summary.
  in.company = Record{{"name", "Al Noor Trading"}};
  const records::SummaryFacts facts = records::makeSummaryFacts(in, QDateTime::currentDateTime());
  EXPECT_EQ(facts.ticket.lines().front().label, "Al Noor Trading");
  EXPECT_EQ(records::summaryPdfRows(in, facts, QDateTime::currentDateTime()).front().title,
            "Al Noor Trading");
  // Neither record holds a name now. The ticket and the PDF each fall back to a fixed text, and
  // the two texts differ.
  in.company.reset();
  in.account = Record::object();
  const records::SummaryFacts nameless = records::makeSummaryFacts(in, QDateTime::currentDateTime());
  EXPECT_EQ(nameless.ticket.lines().front().label, ui::translate("dinerline"));
  EXPECT_EQ(records::summaryPdfRows(in, nameless, QDateTime::currentDateTime()).front().title, "Orbay POS");
}

// ---- the PDF

store::RecordList someRows() {
  // One paid and one unpaid sale: final 115 + 30 = 145, tax 15, and one product with 2 × 50 = 100
  // in sales. The PDF order test looks for these amounts.
  return {Record{{"finalTotal", 115},
                 {"taxableTotal", 100},
                 {"taxTotal", 15},
                 {"paymentStatus", "Paid"},
                 {"paymentMethod", "Cash"},
                 {"cart", {{"1", {{"name", "Karak Tea"}, {"quantity", 2}, {"price", 50}}}}}},
          Record{{"finalTotal", 30}, {"paymentStatus", "Unpaid"}}};
}

TEST_F(SummaryFiguresTest, ThePdfIsOneA4ColumnInRowOrder) {
  const SummaryInput in = input(someRows());
  // The seconds matter: they are part of the file name, though the page shows the time only to the
  // minute.
  const QDateTime now(QDate(2026, 12, 13), QTime(18, 30, 5));
  const records::SummaryFacts facts = records::makeSummaryFacts(in, now);
  const QByteArray pdf = records::summaryPdf(records::summaryPdfRows(in, facts, now),
                                             records::summaryPdfFace(), Qt::LeftToRight);
  EXPECT_EQ(QFileInfo(records::summaryPdfPath(now)).fileName(), "Summary_Overview_20261213_183005.pdf");
  const QString path = records_test::writeTemp(pdf, "summary_order_test.pdf");
  const QString info = records_test::pdfInfo(path);
  // These are the measures of an A4 page in PDF points.
  EXPECT_TRUE(info.contains("595.28 x 841.89 pts")) << info.toStdString();
  const QString text = records_test::pdfText(path, true);
  // Starts at -1 so that the first search begins at position 0.
  int at = -1;
  for (const char* piece : {"Al Noor",
                            "Summary Overview",
                            "Date",
                            "13/12/2026 18:30",
                            "Period",
                            "Device scope",
                            "This device (W01)",
                            "Amount Summary",
                            "Total Bill:",
                            "Total VAT Amount:",
                            "SAR15.00",
                            "Total Final Amount:",
                            "SAR145.00",
                            "Payment Summary",
                            "Total Unpaid Amount:",
                            "SAR30.00",
                            "Method Breakdown (Paid Only)",
                            "By Cash:",
                            "SAR115.00",
                            "Product Sales (Paid Only)",
                            "Karak Tea",
                            "2 × SAR100.00"}) {
    // Searching on from the last hit turns the list into an order check: a text that occurs
    // earlier on the page does not count. A missing piece gives -1 and fails, but leaves the
    // position alone, so the pieces after it are still checked.
    const int next = text.indexOf(piece, at + 1);
    EXPECT_GT(next, at) << piece << "\n" << text.toStdString();
    if (next > at) at = next;
  }
  records_test::savePicture(records_test::renderPage(pdf), "summary_pdf_en");
}

TEST_F(SummaryFiguresTest, ArabicRunsRightToLeftAndAMissingFontStillMakesThePdf) {
  // Held for the whole test, because the facts, the rows and summaryLanguage() all read the
  // current language.
  test_support::InLanguage arabic("ar");
  const SummaryInput in = input(someRows());
  const QDateTime now = QDateTime::currentDateTime();
  const records::SummaryFacts facts = records::makeSummaryFacts(in, now);
  EXPECT_EQ(records::summaryLanguage(), "ar");
  const auto rows = records::summaryPdfRows(in, facts, now);
  // The direction is passed on its own and does not follow from the language, so the two must be
  // set together.
  const QByteArray rtl = records::summaryPdf(rows, records::summaryPdfFace(), Qt::RightToLeft);
  const QImage page = records_test::renderPage(rtl);
  ASSERT_FALSE(page.isNull());
  records_test::savePicture(page, "summary_pdf_ar");
  // The "Date" row (third band of the page): its title stands at the right,
  // its value at the left.
  const QString path = records_test::writeTemp(rtl, "summary_rtl_test.pdf");
  const QString text = records_test::pdfText(path, true);
  const QString stamp = now.toString("dd/MM/yyyy");
  // The first text line that holds today's date, or an empty string when none does, which the next
  // check reports with the full text.
  const QString dateLine = text.split('\n').filter(stamp).value(0);
  ASSERT_FALSE(dateLine.isEmpty()) << text.toStdString();
  // The text tool keeps the layout, so a character's position stands for its place across the
  // page. The value must begin in the first third of the line.
  EXPECT_LT(dateLine.indexOf(stamp), dateLine.size() / 3)
      << "the value at the left: " << dateLine.toStdString();
  // At least 20 more characters must follow the date, which is where the row's title sits when the
  // page runs right to left.
  EXPECT_GT(dateLine.size() - dateLine.indexOf(stamp), stamp.size() + 20) << "the title far right of it";

  // No asset at all: Qt's own sans face, and the document is still made.
  const printing::PdfFace fallback =
      records::summaryPdfFace([](const QString&) { return QByteArray(); }, {"assets/fonts/none.ttf"});
  // The loader above gives empty bytes for its one key, so the family named here cannot have come
  // from an asset.
  EXPECT_FALSE(fallback.family.isEmpty());
  const QByteArray plain = records::summaryPdf(rows, fallback, Qt::RightToLeft);
  // Having the PDF signature and exactly one page shows that the fallback face yields a whole
  // document.
  EXPECT_TRUE(plain.startsWith("%PDF"));
  EXPECT_EQ(records_test::pageCount(plain), 1);
}

TEST_F(SummaryFiguresTest, AnAssetFaceIsTakenInKeyOrder) {
  QStringList asked;
  const records::AssetLoader load = [&asked](const QString& key) {
    // Noted before the key is judged, so failed attempts are on record too.
    asked << key;
    if (key.endsWith("test-face.ttf")) {
      // Needs this font installed on the machine. If it cannot be opened, the loader returns empty
      // bytes and the family check below fails.
      QFile f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    return QByteArray();
  };
  const QStringList keys{"assets/fonts/a.ttf", "assets/fonts/b.ttf", "assets/fonts/test-face.ttf"};
  const printing::PdfFace face = records::summaryPdfFace(load, keys);
  // All three keys were asked for once, in list order: an empty answer moves on to the next key.
  EXPECT_EQ(asked, keys);
  // The family name is read from the font data; the key says only "test-face".
  EXPECT_EQ(face.family, "DejaVu Sans");
}

}  // namespace summary_overview_test
