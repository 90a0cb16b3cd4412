// Kitchen tickets and summaries on the USB or network printer: the bytes a
// loopback printer captured, decoded into text lines; and the summary
// ticket's own shape.

#include <tests/support/escpos_picture.h>
#include <tests/support/fake_esc_pos_printer.h>
#include <tests/support/loopback_printer.h>
#include <tests/support/recording_bluetooth_printer.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/printing/esc_pos_ticket.h>
#include <app/printing/print_invoice.h>
#include <app/printing/receipt_ticket.h>
#include <app/printing/summary_receipt.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/store/catalog_models.h>

#include <host/plugins/esc_pos_printer.h>

#include <gtest/gtest.h>

namespace {

using printing::PrintInvoice;
using printing::SummaryReceipt;
using printing::SummaryReceiptLine;
using printing::UsbNetworkPrinterService;
using store::Record;

const QString kSeparator44(44, QLatin1Char('-'));

QByteArray tail() {
  printing::EscPosTicket t(printing::PaperSize::mm80);
  t.feed(3);
  t.cut();
  return t.bytes();
}

Record kitchenItems() {
  Record items = Record::object();
  items["P1"] = Record{{"name", "Chicken Burger"}, {"quantity", 2.0}, {"note", "no onions"}};
  items["P2"] = Record{{"name", "Fries"}, {"quantity", 2.5}, {"itemNote", "extra salt"}};
  items["P3"] = Record{{"name", "Water"}};
  return items;
}

class KitchenOnUsb : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    saved_ = UsbNetworkPrinterService::limits();
    printing::PrintLimits quick;
    quick.settleMs = 0;
    quick.writeMs = 2000;
    quick.connectMs = 2000;
    UsbNetworkPrinterService::setLimitsForTesting(quick);
    PrintInvoice::setPrinterManagerForTesting(bluetooth);
    PrintInvoice::setPausePercentForTesting(0);
  }
  void TearDown() override {
    PrintInvoice::setPausePercentForTesting(100);
    PrintInvoice::setPrinterManagerForTesting(nullptr);
    UsbNetworkPrinterService::setLimitsForTesting(saved_);
    DataTest::TearDown();
  }
  void receiptPrinterAt(quint16 port) {
    UsbNetworkPrinterService::saveConfig({"network", "Counter printer", "127.0.0.1", port, 80, false});
  }
  static void addKitchen(Record kitchen) { ASSERT_TRUE(store::Kitchen::add(kitchen)); }
  static Record ownPrinter(quint16 port) {
    return Record{
        {"connectionType", "network"}, {"address", "127.0.0.1"}, {"name", "Grill printer"}, {"port", port}};
  }
  static QStringList texts(const QByteArray& bytes) { return test_support::decodeEscPos(bytes, 576).texts; }

  std::shared_ptr<test_support::RecordingBluetoothPrinter> bluetooth =
      std::make_shared<test_support::RecordingBluetoothPrinter>();
  test_support::EscPosPrinterScope driver{std::make_shared<host::EscPosPrinter>()};
  printing::PrintLimits saved_;
};

TEST_F(KitchenOnUsb, TheTicketOnTheKitchensOwnPrinter) {
  test_support::LoopbackPrinter counter, grill;
  receiptPrinterAt(counter.port());
  addKitchen(Record{{"name", "main"}, {"usbNetworkPrinter", ownPrinter(grill.port())}});
  const QString result = test_support::runTask(
      PrintInvoice::printKOT(kitchenItems(), " MAIN ", QString("en"), "dineIn", "", ""));
  EXPECT_EQ(result, "Kitchen ticket printed successfully via network");
  ASSERT_TRUE(grill.waitForClose());
  EXPECT_EQ(counter.connections(), 0) << "the kitchen's own printer takes it";
  EXPECT_TRUE(bluetooth->calls.isEmpty());
  const QStringList lines = texts(grill.received());
  EXPECT_EQ(lines.value(0), "KITCHEN TICKET");
  EXPECT_EQ(lines.value(1), " MAIN ") << "the name as the caller gave it";
  for (const char* expected : {"1. Chicken Burger", "QTY: 2", "NOTE: no onions", "2. Fries", "QTY: 2.5",
                               "NOTE: extra salt", "3. Water", "QTY: 0"})
    EXPECT_TRUE(lines.contains(expected)) << expected << "\n" << lines.join('\n').toStdString();
  for (const QString& l : lines) {
    EXPECT_FALSE(l.startsWith("Table")) << "an empty table leaves its line out";
    EXPECT_FALSE(l.startsWith("User")) << "an empty staff name leaves its line out";
  }
  EXPECT_TRUE(grill.received().endsWith(QByteArray("\x1d\x56\x31", 3)));
  savePrintPicture(test_support::decodeEscPos(grill.received(), 576), "kitchen_ticket_usb_en");
}

TEST_F(KitchenOnUsb, TableAndStaffLinesAndTheReceiptPrinterWhenTheKitchenHasNone) {
  test_support::LoopbackPrinter counter;
  receiptPrinterAt(counter.port());
  // A printer map of type "usb" with a blank address is no printer of its own.
  addKitchen(
      Record{{"name", "Bar"}, {"usbNetworkPrinter", Record{{"connectionType", "usb"}, {"address", " "}}}});
  const QString result = test_support::runTask(PrintInvoice::printKOT(
      kitchenItems(), "Bar", QString("en"), "takeAway", QString("T4"), QString("Omar")));
  EXPECT_EQ(result, "Kitchen ticket printed successfully via network");
  ASSERT_TRUE(counter.waitForClose());
  const QStringList lines = texts(counter.received());
  EXPECT_TRUE(lines.contains("Table: T4")) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains("User: Omar"));
}

TEST_F(KitchenOnUsb, AnItemThatIsNotAMapFailsTheJob) {
  test_support::LoopbackPrinter counter;
  receiptPrinterAt(counter.port());
  Record items = kitchenItems();
  items["P4"] = "Cola";
  EXPECT_EQ(test_support::runTask(PrintInvoice::printKOT(items, "main", QString("en"), "dineIn")),
            "Could not print to Counter printer: The kitchen item P4 is not a map");
}

TEST_F(KitchenOnUsb, QuantitiesLoseATrailingZeroFraction) {
  struct Case {
    Record quantity;
    const char* shown;
  };
  for (const Case& c :
       {Case{2.0, "2"}, {2.5, "2.5"}, {nullptr, "0"}, {"3.00", "3"}, {10, "10"}, {"1.50", "1.50"}}) {
    Record item{{"name", "x"}};
    if (!c.quantity.is_null()) item["quantity"] = c.quantity;
    EXPECT_EQ(UsbNetworkPrinterService::_kitchenQuantity(item), c.shown) << c.quantity.dump();
  }
}

// ---- summaries

class SummaryTicket : public ::testing::Test {
 protected:
  void SetUp() override { test_support::startSourceLanguage("en"); }
  void TearDown() override { test_support::resetLanguage(); }
};

TEST_F(SummaryTicket, NLinesCarryNPlusOneSeparatorsThenTheFeedAndTheCut) {
  const SummaryReceipt receipt(
      {SummaryReceiptLine::title("Sales summary"), SummaryReceiptLine::row("Invoices", "4"),
       SummaryReceiptLine::boldRow("Total", "SAR 10.00"), SummaryReceiptLine::row("Plain")},
      "en");
  const QByteArray bytes = receipt.buildTicket(80)->bytes();
  EXPECT_TRUE(bytes.contains(QByteArray("\x1b\x40", 2))) << "a reset";
  EXPECT_TRUE(bytes.endsWith(tail()));
  const QStringList lines = test_support::decodeEscPos(bytes, 576).texts;
  EXPECT_EQ(lines.count(kSeparator44), 5);
  EXPECT_EQ(lines, (QStringList{kSeparator44, "Sales summary", kSeparator44, "Invoices", "4", kSeparator44,
                                "Total", "SAR 10.00", kSeparator44, "Plain", kSeparator44}));
  const QStringList narrow = test_support::decodeEscPos(receipt.buildTicket(58)->bytes(), 384).texts;
  EXPECT_EQ(narrow.count(QString(32, QLatin1Char('-'))), 5);
}

TEST_F(SummaryTicket, NoLinesIsOneSeparatorTheFeedAndTheCut) {
  const QByteArray bytes = SummaryReceipt({}, "en").buildTicket(80)->bytes();
  EXPECT_EQ(test_support::decodeEscPos(bytes, 576).texts, QStringList{kSeparator44});
  EXPECT_TRUE(bytes.endsWith(tail()));
}

TEST_F(SummaryTicket, FrenchAndTurkishPaintEveryLine) {
  for (const char* language : {"fr", "tr"}) {
    const SummaryReceipt receipt(
        {SummaryReceiptLine::title("Ventes"), SummaryReceiptLine::row("Factures", "4")}, language);
    const auto print = test_support::decodeEscPos(receipt.buildTicket(80)->bytes(), 576);
    EXPECT_EQ(print.rasters, 3) << language;
    EXPECT_EQ(print.texts.count(kSeparator44), 3) << "separators stay text";
    EXPECT_FALSE(print.texts.contains("Factures"));
  }
}

TEST_F(SummaryTicket, TheClosingReportPrintsItsFifteenLines) {
  const store::RecordList orders{test_support::orderRecord({.id = "A"}, {{"finalTotal", 1250.5}})};
  const Record period{{"id", "WP-1"}, {"started_at", 1735732800000000}, {"account_name", "Owner"}};
  const SummaryReceipt receipt = printing::buildWorkPeriodReceipt(
      Record{{"name", "Corner Shop"}, {"currencySymbol", "SAR"}}, orders, period);
  const auto print = test_support::decodeEscPos(receipt.buildTicket(80)->bytes(), 576);
  EXPECT_EQ(print.texts.count(kSeparator44), 16);
  EXPECT_TRUE(print.texts.contains("SAR 1250.50")) << print.texts.join('\n').toStdString();
  EXPECT_TRUE(print.texts.contains("Live"));
  savePrintPicture(print, "summary_closing_report_en");
}

TEST_F(KitchenOnUsb, TheSummaryGoesToTheReceiptPrinter) {
  test_support::LoopbackPrinter counter;
  receiptPrinterAt(counter.port());
  const SummaryReceipt receipt({SummaryReceiptLine::title("Day"), SummaryReceiptLine::row("Sales", "1.00")},
                               "en");
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSummaryOverview(receipt)), "Printed successfully");
  ASSERT_TRUE(counter.waitForClose());
  EXPECT_TRUE(texts(counter.received()).contains("Sales"));
  EXPECT_TRUE(bluetooth->calls.isEmpty());
  // A printer that refuses: the USB result comes back and Bluetooth is not tried.
  receiptPrinterAt(test_support::refusedPort());
  const QString refused = test_support::runTask(PrintInvoice::printSummaryOverview(receipt));
  EXPECT_NE(refused, "Printed successfully");
  EXPECT_FALSE(refused.isEmpty());
  EXPECT_TRUE(bluetooth->calls.isEmpty());
}

}  // namespace
