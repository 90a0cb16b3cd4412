// The A4 payment receipt: what it prints of the company, the customer and
// the entry in either language, its file name, and the page it makes.

#include <app/customers/payment_receipt_a4.h>
#include <tests/support/outside_tool.h>
#include <tests/support/source_tree.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using customers::PaymentReceiptA4;
using store::Record;

const Record kEntry = {
    {"date", 1710064800000LL},    {"debit", 0.0},         {"credit", 150}, {"voucher", "Receipt"},
    {"ref", "RCPT-12 | By Cash"}, {"receivedBy", "Admin"}};

TEST(PaymentReceiptA4, TheEntryGivesNumberMethodAndAmount) {
  const Record company = {{"name", "Corner Shop"}, {"currencySymbol", "SAR"}, {"vatNumber", "300"}};
  const PaymentReceiptA4 r = PaymentReceiptA4::from(company, Record{{"name", "Ali"}}, kEntry, false);
  EXPECT_EQ(r.receiptNumber, "RCPT-12");
  EXPECT_EQ(r.method, "By Cash");
  EXPECT_EQ(r.amountText, "SAR 150.00");
  EXPECT_EQ(r.companyVat, "300");
  EXPECT_EQ(customers::paymentReceiptFileName(kEntry), "Customer_Receipt_RCPT-12.pdf");

  struct Case {
    const char* ref;
    const char* number;
    const char* method;
    const char* file;
  };
  const Case cases[] = {{"R-7", "R-7", "-", "Customer_Receipt_R-7.pdf"},
                        {"RCPT 1/2 | A | B", "RCPT 1/2", "A | B", "Customer_Receipt_RCPT_1_2.pdf"}};
  for (const Case& c : cases) {
    Record e = kEntry;
    e["ref"] = c.ref;
    const PaymentReceiptA4 x = PaymentReceiptA4::from(std::nullopt, Record::object(), e, false);
    EXPECT_EQ(x.receiptNumber, c.number) << c.ref;
    EXPECT_EQ(x.method, c.method) << c.ref;
    EXPECT_EQ(customers::paymentReceiptFileName(e), c.file) << c.ref;
    EXPECT_EQ(x.amountText, "150.00") << "no symbol, no leading blank";
    EXPECT_EQ(x.companyName, "Company");
  }
}

TEST(PaymentReceiptA4, TheShopsVatNumberIsTheAccountsTaxNumber) {
  struct Case {
    const char* what;
    Record company;
    const char* vat;
  };
  const Case cases[] = {
      {"as the account stores it", Record{{"name", "Corner Shop"}, {"taxNo", "310123456700003"}},
       "310123456700003"},
      {"taxNo before older spellings", Record{{"taxNo", "311"}, {"vatNo", "300"}}, "311"},
      {"an older record", Record{{"vatNo", "300"}}, "300"},
      {"none", Record{{"name", "Corner Shop"}}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PaymentReceiptA4::from(c.company, Record{{"name", "Ali"}}, kEntry, false).companyVat, c.vat)
        << c.what;
}

TEST(PaymentReceiptA4, InArabicTheArabicNamesComeFirstElseTheNames) {
  const Record company = {{"name", "Corner Shop"}, {"nameAr", "متجر الزاوية"}};
  const PaymentReceiptA4 r =
      PaymentReceiptA4::from(company, Record{{"name", "Ali"}, {"arabicName", ""}}, kEntry, true);
  EXPECT_EQ(r.companyName, "متجر الزاوية");
  EXPECT_EQ(r.customerName, "Ali");
  EXPECT_EQ(PaymentReceiptA4::from(std::nullopt, Record::object(), kEntry, true).companyName, "الشركة");
}

TEST(PaymentReceiptA4, ThePageIsA4AndCarriesTheTitleAndAmount) {
  const Record company = {{"name", "Corner Shop"}, {"currencySymbol", "₹"}};
  Record entry = kEntry;
  entry["credit"] = 12.5;
  entry["ref"] = "RCPT-8 | By Cash";
  const QString out = (test_support::testOutputDir() + QStringLiteral("/documents"));
  QDir().mkpath(out);
  for (bool arabic : {false, true}) {
    const QByteArray pdf = customers::paymentReceiptA4Pdf(
        PaymentReceiptA4::from(company, Record{{"name", "Ali"}, {"phone", "0501"}}, entry, arabic));
    const QString path = out + (arabic ? "/Customer_Receipt_RCPT-8_ar.pdf" : "/Customer_Receipt_RCPT-8.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    const auto info = test_support::runTool("pdfinfo", {path});
    EXPECT_TRUE(info.out.contains("595.28 x 841.89 pts")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("Pages:           1")) << info.out.toStdString();
    if (!arabic) {
      const auto text = test_support::runTool("pdftotext", {path, "-"});
      EXPECT_TRUE(text.out.contains("CUSTOMER PAYMENT RECEIPT"));
      EXPECT_TRUE(text.out.contains("₹ 12.50"));
    }
  }
}

}  // namespace
