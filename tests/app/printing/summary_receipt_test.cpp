// The closing report of a work period as a summary receipt: its fifteen
// lines, the money form, the open period's end, the payment statuses, the
// money received over every order, the periods it refuses; and the print,
// with no printer to go to.

#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/printing/print_invoice.h>
#include <app/printing/summary_receipt.h>

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

namespace {

using printing::SummaryReceiptLine;
using store::Record;
using test_support::orderRecord;

// 2025-01-01 12:00:00 and 20:30:15 UTC.
constexpr std::int64_t kStart = 1735732800000000;
constexpr std::int64_t kEnd = 1735763415000000;

Record closedPeriod() {
  return Record{{"id", "WP-1735732800000000"},
                {"started_at", kStart},
                {"ended_at", kEnd},
                {"account_name", "Owner"},
                {"snapshot", "[]"}};
}

// "01 Jan 2025 15:00:00" in the machine's time zone.
QString localTime(std::int64_t micros) {
  return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(micros / 1000),
                               QStringLiteral("dd MMM yyyy HH:mm:ss"));
}

class ClosingReceipt : public ::testing::Test {
 protected:
  void SetUp() override { test_support::startSourceLanguage("en"); }
  void TearDown() override { test_support::resetLanguage(); }
};

TEST_F(ClosingReceipt, FifteenLinesInTheirOrderAndKinds) {
  Record unpaid = orderRecord({.id = "U", .paymentStatus = "Unpaid", .finalTotal = 20, .taxTotal = 2});
  unpaid.erase("paymentStatus");  // a missing status counts as unpaid
  const store::RecordList orders{
      orderRecord({.id = "A", .finalTotal = 1250, .taxTotal = 163.04},
                  {{"finalTotal", 1250.5}, {"cashAmount", 1250.5}}),
      orderRecord({.id = "S", .paymentStatus = "Credit", .finalTotal = 100, .taxTotal = 0},
                  {{"cashAmount", 40}, {"cardAmount", 30}, {"creditAmount", 30}}),
      unpaid,
      orderRecord({.id = "T", .paymentMethod = "UPI", .finalTotal = 10, .taxTotal = 1}),
  };
  const auto receipt = printing::buildWorkPeriodReceipt(
      Record{{"name", "Al Noor Trading"}, {"currencySymbol", " SAR "}}, orders, closedPeriod());
  EXPECT_EQ(receipt.language(), "en");
  const auto title = [](const char* t) { return SummaryReceiptLine::title(QString::fromUtf8(t)); };
  const auto row = [](const char* l, const QString& v) {
    return SummaryReceiptLine::row(QString::fromUtf8(l), v);
  };
  const std::vector<SummaryReceiptLine> expected{
      title("Al Noor Trading"),
      title("Work period report"),
      row("Work period", "WP-1735732800000000"),
      row("Started", localTime(kStart)),
      row("Ended", localTime(kEnd)),
      row("Started by", "Owner"),
      row("Invoices", "4"),
      SummaryReceiptLine::boldRow("Total sales", "SAR 1380.50"),
      row("Tax", "SAR 166.04"),
      row("Paid sales", "SAR 1260.50"),
      row("Unpaid sales", "SAR 20.00"),
      row("Credit sales", "SAR 100.00"),
      row("Cash", "SAR 1290.50"),  // the split's cash is money received, though the bill is "Credit"
      row("Card", "SAR 30.00"),
      row("Bank Transfer", "SAR 10.00"),
  };
  ASSERT_EQ(receipt.lines().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& got = receipt.lines()[i];
    EXPECT_EQ(got, expected[i]) << "line " << i + 1 << ": " << got.label.toStdString() << " / "
                                << got.value.value_or("(none)").toStdString();
  }
}

TEST_F(ClosingReceipt, AnOpenPeriodEndsLiveAndAmountsStandAloneWithoutASymbol) {
  Record open = closedPeriod();
  open["ended_at"] = nullptr;
  const auto receipt =
      printing::buildWorkPeriodReceipt(Record::object(), {orderRecord({}, {{"finalTotal", "1250.5"}})}, open);
  EXPECT_EQ(receipt.lines()[0].label, "") << "an account without a name";
  EXPECT_EQ(receipt.lines()[4].value, "Live");
  EXPECT_EQ(receipt.lines()[7].value, "1250.50");
  EXPECT_EQ(printing::receiptMoney(QString(), 0.125), "0.13");
}

TEST_F(ClosingReceipt, APeriodItCannotReportIsRefused) {
  struct Case {
    const char* what;
    const char* key;
    Record value;
  };
  const Case cases[] = {
      {"an id that is no text", "id", 7},
      {"no opener", "account_name", nullptr},
      {"a start that is no whole number", "started_at", 1.5},
      {"an end given as text", "ended_at", "1735763415000000"},
  };
  for (const Case& c : cases) {
    Record period = closedPeriod();
    period[c.key] = c.value;
    EXPECT_THROW(printing::buildWorkPeriodReceipt(Record::object(), {}, period), std::invalid_argument)
        << c.what;
  }
}

class ClosingReceiptPrint : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage("en");
  }
  void TearDown() override {
    test_support::resetLanguage();
    DataTest::TearDown();
  }
};

TEST_F(ClosingReceiptPrint, WithNoPrinterAtAllThePrintSaysSo) {
  const auto receipt = printing::buildWorkPeriodReceipt(Record::object(), {}, closedPeriod());
  EXPECT_EQ(test_support::runTask(printing::PrintInvoice::printSummaryOverview(receipt)),
            "Printer not configured");
}

}  // namespace
