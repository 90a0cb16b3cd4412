// The dispatcher's kitchen, payment, split and summary prints on the
// recording Bluetooth service: which printer each picks, the layouts as the
// service receives them, and the result texts, also on a machine without a
// Bluetooth service.

#include <tests/support/recording_bluetooth_printer.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/printing/payment_receipt.h>
#include <app/printing/print_invoice.h>
#include <app/printing/summary_receipt.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>
#include <app/store/printer_model.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using printing::PrintInvoice;
using printing::SummaryReceipt;
using printing::SummaryReceiptLine;
using store::Record;

class BluetoothPrints : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage("en");
    PrintInvoice::setPrinterManagerForTesting(bt);
    PrintInvoice::setPausePercentForTesting(0);
  }
  void TearDown() override {
    PrintInvoice::setPausePercentForTesting(100);
    PrintInvoice::setPrinterManagerForTesting(nullptr);
    test_support::resetLanguage();
    DataTest::TearDown();
  }
  static void savePrinter(Record printer) { ASSERT_TRUE(store::Printer::add(printer)); }
  static void addKitchen(const char* name, const char* printer) {
    Record k{{"name", name}};
    if (printer) k["printer"] = printer;
    ASSERT_TRUE(store::Kitchen::add(k));
  }
  static Record items() {
    Record i = Record::object();
    i["P1"] = Record{{"name", "Chicken Burger"}, {"quantity", 2.0}, {"note", "no onions"}};
    i["P2"] = Record{{"name", "Fries"}, {"quantity", 1.5}};
    i["P3"] = Record{{"name", "Water"}, {"itemNote", "cold"}};
    return i;
  }
  QString kot(const QString& kitchen) {
    return test_support::runTask(PrintInvoice::printKOT(items(), kitchen, QString("en"), "dineIn"));
  }
  QStringList callsStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& c : bt->calls)
      if (c.startsWith(prefix)) out << c;
    return out;
  }

  std::shared_ptr<test_support::RecordingBluetoothPrinter> bt =
      std::make_shared<test_support::RecordingBluetoothPrinter>();
};

// ---- kitchen tickets

TEST_F(BluetoothPrints, AKitchenFindsItsPrinter) {
  savePrinter({{"name", "Main Kitchen Printer"}, {"address", "AA:BB:CC:DD:EE:01"}});
  savePrinter({{"name", "Bar"}, {"mac", "AA:BB:CC:DD:EE:02"}});
  struct Case {
    const char* kitchen;
    const char* printerText;
    const char* connect;  // the connect call, or nullptr when none is made
    const char* result;
  };
  const Case cases[] = {
      {"Grill", "kitchen printer", "connect Main Kitchen Printer AA:BB:CC:DD:EE:01",
       "Printed successfully on Main Kitchen Printer"},
      {"Drinks", "  the BAR counter ", "connect Bar AA:BB:CC:DD:EE:02", "Printed successfully on Bar"},
      {"Pastry", "aa:bb:cc:dd:ee:02", "connect Bar AA:BB:CC:DD:EE:02", "Printed successfully on Bar"},
      {"Pizza", "11:22:33:44:55:66", "connect Pizza 11:22:33:44:55:66", "Printed successfully on Pizza"},
      {"Salad", "nowhere", nullptr,
       "Bluetooth printer not found for \"Salad\". Select a paired Bluetooth printer or use USB/network "
       "setup."},
      {"Soup", nullptr, "connect Main Kitchen Printer AA:BB:CC:DD:EE:01",
       "Printed successfully on Main Kitchen Printer"},
  };
  for (const Case& c : cases) addKitchen(c.kitchen, c.printerText);
  for (const Case& c : cases) {
    bt->calls.clear();
    EXPECT_EQ(kot(c.kitchen), c.result) << c.kitchen;
    const QStringList connects = callsStartingWith("connect");
    if (c.connect) {
      EXPECT_EQ(connects, QStringList{c.connect}) << c.kitchen;
    } else {
      EXPECT_TRUE(bt->calls.isEmpty()) << c.kitchen;
    }
  }
}

TEST_F(BluetoothPrints, KitchenFallbacksWithoutAUsablePrinter) {
  addKitchen("Grill", nullptr);
  EXPECT_EQ(kot("Grill"), "Printer not configured");
  addKitchen("Bar", "Bar printer");
  EXPECT_EQ(kot("Bar"),
            "Bluetooth printer not found for \"Bar\". Select a paired Bluetooth printer or use "
            "USB/network setup.");
  savePrinter({{"address", "AA:BB:CC:DD:EE:01"}});
  bt->calls.clear();
  EXPECT_EQ(kot("Grill"), "Printed successfully on Default_Printer");
  EXPECT_EQ(callsStartingWith("connect"), QStringList{"connect Default_Printer AA:BB:CC:DD:EE:01"});
}

TEST_F(BluetoothPrints, TheKitchenTicketLayout) {
  savePrinter({{"name", "K1"}, {"address", "AA:BB:CC:DD:EE:01"}});
  bt->connected = true;
  EXPECT_EQ(test_support::runTask(PrintInvoice::printKOT(items(), "grill", QString("en"), "takeAway",
                                                         QString("T4"), QString("Omar"))),
            "Printed successfully on K1");
  const QStringList& c = bt->calls;
  ASSERT_GE(c.size(), 4);
  EXPECT_EQ(c.mid(0, 4), (QStringList{"isConnected", "disconnect", "connect K1 AA:BB:CC:DD:EE:01",
                                      "text 1 1 " + QString(42, '=')}));
  EXPECT_TRUE(c.contains("text 3 1 KITCHEN TICKET"));
  EXPECT_TRUE(c.contains("text 1 1 GRILL"));
  EXPECT_TRUE(c.contains("leftRight 1 Table:|T4"));
  EXPECT_TRUE(c.contains("leftRight 0 User:|Omar"));
  EXPECT_TRUE(c.contains("text 1 0 " + PrintInvoice::formatKOTRow("1", "Chicken Burger", "2")));
  EXPECT_TRUE(c.contains("text 1 0 " + PrintInvoice::formatKOTRow("2", "Fries", "1.5")));
  EXPECT_TRUE(c.contains("text 1 0     ** NOTE: no onions **"));
  EXPECT_TRUE(c.contains("text 1 0     ** NOTE: cold **")) << "the item note when there is no note";
  EXPECT_EQ(c.mid(c.size() - 3), (QStringList{"text 1 1 " + QString(42, '='), "newLine", "cut"}));
}

TEST_F(BluetoothPrints, KitchenRowsAreFortyTwoCharacters) {
  EXPECT_EQ(PrintInvoice::formatKOTRow("12", "Tea", "1"),
            "12  Tea" + QString(27, ' ') + " " + QString(6, ' ') + "1");
  const QString row = PrintInvoice::formatKOTRow("1234", QString(40, 'x'), "12345678");
  EXPECT_EQ(row.size(), 42);
  EXPECT_TRUE(row.startsWith("123 " + QString(30, 'x') + " 1234567"));
}

TEST_F(BluetoothPrints, AnArabicKitchenTicketPaintsItsLabels) {
  savePrinter({{"name", "K1"}, {"address", "AA:BB:CC:DD:EE:01"}});
  EXPECT_EQ(test_support::runTask(PrintInvoice::printKOT(items(), "grill", QString("ar"), "dineIn",
                                                         std::nullopt, QString("Omar"))),
            "Printed successfully on K1");
  EXPECT_FALSE(bt->calls.contains("text 3 1 KITCHEN TICKET"));
  EXPECT_GE(callsStartingWith("bytes").size(), 3) << "title, labels and heading are painted";
}

// ---- split bills

Record splitOrder(const Record& splitCount) {
  Record order =
      test_support::orderRecord({.id = "INV-A1-007-2025-26", .finalTotal = 300, .taxTotal = 0},
                                {{"taxableTotal", 300}, {"User", "Omar"}, {"customerName", "Sara"}});
  if (!splitCount.is_null()) order["splitCount"] = splitCount;
  return order;
}

TEST_F(BluetoothPrints, ASplitPrintsOneTicketPerShare) {
  savePrinter({{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}});
  const Record shop{{"name", "Corner Shop"}, {"currencySymbol", "$"}};
  struct Case {
    Record count;
    int copies;
    const char* result;
  };
  for (const Case& c : {Case{3, 3, "Printed 3 copies successfully!"},
                        {"2", 2, "Printed 2 copies successfully!"},
                        {1, 1, "Printed 1 copy successfully!"},
                        {0, 1, "Printed 1 copy successfully!"},
                        {-4, 1, "Printed 1 copy successfully!"},
                        {"three", 1, "Printed 1 copy successfully!"},
                        {nullptr, 1, "Printed 1 copy successfully!"},
                        {20, 20, "Printed 20 copies successfully!"}}) {
    bt->calls.clear();
    EXPECT_EQ(test_support::runTask(PrintInvoice::printSplit(shop, splitOrder(c.count))), c.result)
        << c.count.dump();
    EXPECT_EQ(bt->calls.count("text 1 1 [ SPLIT INVOICE ]"), c.copies) << c.count.dump();
  }
  bt->calls.clear();
  (void)test_support::runTask(PrintInvoice::printSplit(shop, splitOrder(3)));
  EXPECT_EQ(bt->calls.count("leftRight 3 AMOUNT DUE (1 OF 3)|100.00"), 3);
  EXPECT_EQ(bt->calls.count("text 0 2 (ONE HUNDRED DOLLARS ONLY)"), 3);
  EXPECT_TRUE(bt->calls.contains("text 1 1 Bill No: INV-A1-007"));
  EXPECT_TRUE(bt->calls.contains("leftRight 1 |User: Omar"));
  EXPECT_TRUE(bt->calls.contains("text 0 0 Name: Sara"));
  EXPECT_TRUE(bt->calls.contains("leftRight 0 Grand Total|300.00"));
  EXPECT_TRUE(callsStartingWith("qr").isEmpty()) << "no VAT number, no tax QR block";
  EXPECT_EQ(bt->calls.last(), "newLine") << "a split ticket has no cut";
}

TEST_F(BluetoothPrints, ASplitOfMoreThanTwentyPrintsNothing) {
  savePrinter({{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}});
  for (const Record& count : {Record(21), Record(500), Record("500")}) {
    EXPECT_EQ(test_support::runTask(PrintInvoice::printSplit(Record::object(), splitOrder(count))),
              "Split count must be between 1 and 20");
  }
  EXPECT_TRUE(bt->calls.isEmpty());
}

TEST_F(BluetoothPrints, SplitAndPaymentWithoutAUsablePrinter) {
  const Record customer{{"name", "Sara"}};
  const Record payment{{"credit", 250}, {"ref", "RCPT-1 | Cash"}};
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSplit(Record::object(), splitOrder(2))),
            "No Default Printer Configured! Save one in Settings.");
  EXPECT_EQ(test_support::runTask(PrintInvoice::printPayment(customer, payment)),
            "No Default Printer Configured! Save one in Settings.");
  savePrinter({{"name", "Front"}, {"address", ""}, {"mac", "AA:BB:CC:DD:EE:01"}});
  EXPECT_EQ(test_support::runTask(PrintInvoice::printPayment(customer, payment)),
            "Printer MAC address is missing");
  EXPECT_TRUE(bt->calls.isEmpty());
  ASSERT_TRUE(store::Printer::clear());
  savePrinter({{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}});
  bt->failFromCall = 3;  // a failure among the lines sent without waiting
  EXPECT_EQ(test_support::runTask(PrintInvoice::printPayment(customer, payment)), "Printer Connection Error");
  bt->failFromCall = -1;
  Record badTime = splitOrder(2);
  badTime["timestamp"] = "soon";
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSplit(Record::object(), badTime)),
            "Printer Connection Error");
}

// ---- payment receipts

TEST_F(BluetoothPrints, ThePaymentReceiptLayout) {
  savePrinter({{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}});
  Record company = test_support::accountRecord();
  company["name"] = "Corner Shop";
  company["address"] = "King Fahd Road";
  company["currencySymbol"] = "₹";
  ASSERT_TRUE(store::Account::add(company));
  const Record payment{
      {"credit", "250"}, {"date", 1735732800000LL}, {"ref", "RCPT-12 | Cash"}, {"receivedBy", "Omar"}};
  EXPECT_EQ(test_support::runTask(PrintInvoice::printPayment(Record{{"name", "Sara"}}, payment)),
            "Printed successfully on Front");
  const QStringList expectedStart{"isConnected",          "connect Front AA:BB:CC:DD:EE:01", "newLine",
                                  "text 2 1 Corner Shop", "text 0 1 King Fahd Road",         "newLine",
                                  "text 1 1 RECEIPT"};
  EXPECT_EQ(bt->calls.mid(0, expectedStart.size()), expectedStart);
  EXPECT_TRUE(bt->calls.contains("leftRight 0 Receipt No:|RCPT-12"));
  EXPECT_TRUE(bt->calls.contains("leftRight 0 Payment Mode:|Cash"));
  EXPECT_TRUE(bt->calls.contains("leftRight 0 Customer:|Sara"));
  EXPECT_TRUE(bt->calls.contains("leftRight 1 Received Amount:|250.00"));
  EXPECT_TRUE(bt->calls.contains("text 0 2 (TWO HUNDRED FIFTY RUPEES ONLY)"));
  EXPECT_TRUE(bt->calls.contains("leftRight 0 Received By:|Omar"));
  EXPECT_EQ(bt->calls.mid(bt->calls.size() - 3), (QStringList{"newLine", "newLine", "newLine"}));
  EXPECT_FALSE(bt->calls.contains("cut"));
}

TEST_F(BluetoothPrints, APaymentWithoutCompanyOrCustomerName) {
  savePrinter({{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}});
  EXPECT_EQ(test_support::runTask(PrintInvoice::printPayment(Record::object(), Record{{"credit", 250}})),
            "Printed successfully on Front");
  EXPECT_TRUE(bt->calls.contains("text 2 1 Company Name"));
  EXPECT_TRUE(bt->calls.contains("leftRight 0 Customer:|Customer"));
  EXPECT_TRUE(bt->calls.contains("text 0 2 (TWO HUNDRED FIFTY RUPEES ONLY)"));
  EXPECT_TRUE(bt->calls.contains("leftRight 0 Receipt No:|"));
  EXPECT_TRUE(bt->calls.contains("leftRight 0 Payment Mode:|-"));
}

TEST(PaymentReference, ReceiptNumberAndMode) {
  struct Case {
    const char* ref;
    const char* number;
    const char* mode;
  };
  for (const Case& c : {Case{"RCPT-12 | Cash", "RCPT-12", "Cash"},
                        {"Cash | RCPT-12", "RCPT-12", "Cash"},
                        {"Cash|", "Cash|", "Cash"},
                        {"By cheque", "-", "By cheque"},
                        {"R-7", "R-7", "-"},
                        {"", "", "-"},
                        {"RCPT-3 |", "RCPT-3", "-"},
                        {"UPI wallet", "-", "UPI wallet"}}) {
    const printing::PaymentReference r = printing::splitPaymentReference(c.ref);
    EXPECT_EQ(r.receiptNumber, c.number) << c.ref;
    EXPECT_EQ(r.mode, c.mode) << c.ref;
  }
}

// ---- summaries

TEST_F(BluetoothPrints, OnlyTitleLinesGetARuleOnBluetooth) {
  savePrinter({{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}});
  const SummaryReceipt receipt(
      {SummaryReceiptLine::title("Sales summary"), SummaryReceiptLine::row("Invoices", "4"),
       SummaryReceiptLine::boldRow("Total", "SAR 10.00"), SummaryReceiptLine::title("Pay")},
      "en");
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSummaryOverview(receipt)), "Printed successfully");
  const QString rule = "text 0 1 " + QString(32, '-');
  EXPECT_EQ(bt->calls.mid(2),
            (QStringList{rule, "text 1 1 Sales summary", "text 0 0 Invoices", "text 0 2 4", "text 1 0 Total",
                         "text 1 2 SAR 10.00", rule, "text 1 1 Pay", "newLine", "newLine", "cut"}));
  bt->calls.clear();
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSummaryOverview(SummaryReceipt({}, "en"))),
            "Printed successfully");
  EXPECT_EQ(bt->calls.mid(bt->calls.size() - 3), (QStringList{"newLine", "newLine", "cut"}));
  EXPECT_FALSE(bt->calls.contains(rule)) << "no rule at the end";
}

TEST_F(BluetoothPrints, AFrenchSummaryPaintsEveryLine) {
  savePrinter({{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}});
  const SummaryReceipt receipt(
      {SummaryReceiptLine::title("Ventes"), SummaryReceiptLine::row("Factures", "4")}, "fr");
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSummaryOverview(receipt)), "Printed successfully");
  EXPECT_EQ(callsStartingWith("bytes").size(), 3);
  EXPECT_EQ(callsStartingWith("text").size(), 1) << "only the rule";
}

TEST_F(BluetoothPrints, SummaryResults) {
  const SummaryReceipt receipt({SummaryReceiptLine::row("Sales", "1.00")}, "en");
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSummaryOverview(receipt)), "Printer not configured");
  savePrinter({{"name", "Front"}});
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSummaryOverview(receipt)),
            "Printer MAC address is missing");
  ASSERT_TRUE(store::Printer::clear());
  savePrinter({{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}});
  bt->failFromCall = 2;
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSummaryOverview(receipt)),
            "Printer Connection Error: The recording printer was told to fail.");
}

// ---- no Bluetooth service on this machine

TEST_F(BluetoothPrints, WithoutAServiceEveryBluetoothPrintEndsInItsErrorText) {
  PrintInvoice::setPrinterManagerForTesting(nullptr);
  savePrinter({{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}});
  const QString why = "No Bluetooth printer service on this platform.";
  EXPECT_EQ(test_support::runTask(PrintInvoice::printPayment(Record::object(), Record{{"credit", 1}})),
            "Printer Connection Error");
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSplit(Record::object(), splitOrder(2))),
            "Printer Connection Error");
  EXPECT_EQ(test_support::runTask(PrintInvoice::printSummaryOverview(SummaryReceipt({}, "en"))),
            "Printer Connection Error: " + why);
  EXPECT_EQ(kot("Grill"), "Print Error: " + why);
}

}  // namespace
