// The sale receipt as the printer receives it: the captured bytes of a
// loopback network printer, decoded into text lines and a picture.

#include <tests/support/escpos_picture.h>
#include <tests/support/fake_esc_pos_printer.h>
#include <tests/support/in_language.h>
#include <tests/support/loopback_printer.h>
#include <tests/support/recording_bluetooth_printer.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <app/printing/print_invoice.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/store/account.h>
#include <app/store/printer_model.h>
#include <app/zatca/zatca_qr_service.h>

#include <host/plugins/esc_pos_printer.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using printing::PrintInvoice;
using printing::ReceiptPrintOptions;
using printing::UsbNetworkPrinterService;
using store::Record;

// ESC p drives the cash drawer: 0x00 picks the first drawer line, 0x32 and 0xfa are the on and off
// times in units of 2 ms, so 100 ms and 500 ms. The length 5 is passed because the third byte is
// zero; without it QByteArray would stop there and hold only two bytes.
const QByteArray kPulse("\x1b\x70\x00\x32\xfa", 5);
const QByteArray kFs("\x1c\x2e", 2);
// GS V with '1' asks for a partial cut. A network receipt has to end in these three bytes, whether
// or not a drawer pulse stands before them.
const QByteArray kPartialCut("\x1d\x56\x31", 3);

// Takes the base by value, so the caller's record stays untouched. An override replaces the whole
// value under its key and a key the base lacks is added; nested records are not merged, so
// overriding "cart" swaps the complete cart.
Record merged(Record base, const Record& overrides) {
  for (auto it = overrides.begin(); it != overrides.end(); ++it) base[it.key()] = it.value();
  return base;
}

Record shop(const Record& overrides = Record::object()) {
  return merged({{"name", "Al Noor Trading"},
                 {"arabicName", "مؤسسة النور التجارية"},
                 {"address", "King Fahd Road, Riyadh"},
                 {"phone", "0501234567"},
                 {"email", "sales@alnoor.test"},
                 {"taxNo", "300000000000003"},
                 {"taxName", "VAT"},
                 {"crNo", "1010101010"},
                 {"currencySymbol", "ر.س"},
                 {"invoicePrinterType", "receipt"}},
                overrides);
}

// The price of an inclusive line already holds the 15% tax: 115 stands for 100 net. Tests pass
// {"taxType", "exclusive"} or another "tax" to leave that default.
Record line(const char* name, double price, double quantity, const Record& overrides = Record::object()) {
  return merged(
      {{"name", name}, {"price", price}, {"tax", 15}, {"quantity", quantity}, {"taxType", "inclusive"}},
      overrides);
}

// The totals agree with the default cart: 115 x 2 + 11.5 = 241.5, which is 210 net plus 31.5 tax
// at 15%. They are plain fields and are not worked out again when a test overrides the cart, so a
// test that prints or compares totals must override those too.
Record sale(const Record& overrides = Record::object()) {
  Record cart = Record::object();
  cart["P1"] = line("Orange Juice", 115, 2);
  cart["P2"] = line("Croissant", 11.5, 1);
  return merged({{"id", "INV-A1-001-2025-26"},
                 {"timestamp", test_support::kOrderTime},
                 {"paymentStatus", "Paid"},
                 {"paymentMethod", "Cash"},
                 {"waiter", "Omar"},
                 {"customerName", "Walk In Customer"},
                 {"cart", cart},
                 {"taxableTotal", 210},
                 {"taxTotal", 31.5},
                 {"finalTotal", 241.5},
                 {"cashAmount", 241.5}},
                overrides);
}

// Sends receipts to a real socket on this machine and keeps the bytes of the latest one for
// decoding. The ESC/POS driver is the real one, while Bluetooth is replaced by a recorder, so both
// routes can be checked without hardware. A test calls usePrinter() before print() when it wants
// the network route, and reads last_, decoded() or text() afterwards.
class SaleReceipt : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // The limits and the printer manager are static settings that outlive a test. The old limits
    // are kept here and put back in TearDown(), and the manager is reset to null there, so that
    // later tests don't inherit these short timeouts or a recorder whose fixture is gone.
    saved_ = UsbNetworkPrinterService::limits();
    printing::PrintLimits quick;
    quick.settleMs = 0;
    quick.writeMs = 2000;
    quick.connectMs = 2000;
    UsbNetworkPrinterService::setLimitsForTesting(quick);
    PrintInvoice::setPrinterManagerForTesting(bluetooth);
  }
  void TearDown() override {
    PrintInvoice::setPrinterManagerForTesting(nullptr);
    UsbNetworkPrinterService::setLimitsForTesting(saved_);
    DataTest::TearDown();
  }

  // Port 0 stands for "the loopback printer of this fixture"; another port is for tests that need
  // a connection to fail. The width is also kept in paper_, because the captured bytes don't tell
  // decoded() how wide the paper was.
  void usePrinter(int paperWidth, const QString& name = QStringLiteral("Counter printer"), quint16 port = 0) {
    UsbNetworkPrinterService::saveConfig(
        {"network", name, "127.0.0.1", port ? port : printer_.port(), paperWidth, false});
    paper_ = paperWidth;
  }
  QString print(const Record& account, const Record& order, ReceiptPrintOptions options = {}) {
    // The number of closed connections is read before printing, so the wait below is for this
    // job's connection and not for an earlier one. Reading the bytes before the close could catch
    // half a receipt.
    const int before = printer_.closed();
    const QString result = test_support::runTask(PrintInvoice::printReceipt(account, order, options));
    // Just the network answer contains "successfully via". A Bluetooth success reads "Printed
    // successfully" and a failure has other words; neither is waited for, since no finished
    // connection to the loopback printer need follow.
    if (result.contains(QLatin1String("successfully via"))) {
      EXPECT_TRUE(printer_.waitForClose(before + 1));
    }
    // The loopback printer gathers the bytes of all jobs in one buffer. Taking what lies past
    // offset_ and then moving offset_ to the end gives each print() its own receipt, so a pulse
    // from an earlier job can't satisfy or spoil a later check.
    last_ = printer_.received().mid(offset_);
    offset_ = printer_.received().size();
    return result;
  }
  test_support::EscPosPrint decoded() const {
    // Paper of 58 mm has 384 printable dots across and 80 mm has 576, at 8 dots per millimetre: 48
    // mm and 72 mm of print. A wrong width would give a picture that doesn't match the paper.
    return test_support::decodeEscPos(last_, paper_ == 58 ? 384 : 576);
  }
  QString text() const { return decoded().texts.join(QLatin1Char('\n')); }

  // Shared with PrintInvoice through SetUp(), so a test can set its state before printing and read
  // its list of calls afterwards.
  std::shared_ptr<test_support::RecordingBluetoothPrinter> bluetooth =
      std::make_shared<test_support::RecordingBluetoothPrinter>();
  test_support::EscPosPrinterScope driver{std::make_shared<host::EscPosPrinter>()};
  test_support::LoopbackPrinter printer_;
  QByteArray last_;
  qsizetype offset_ = 0;
  int paper_ = 80;
  printing::PrintLimits saved_;
};

TEST_F(SaleReceipt, OnlyTheSaleJustSavedOpensTheDrawerAndOnlyForCash) {
  usePrinter(80);
  struct Case {
    const char* what;
    Record order;
    bool askDrawer;
    bool pulse;
  };
  // The drawer needs two things at once: the caller asks for it, and the order is a paid,
  // first-time sale with cash in it. The first two cases use the same order and differ only in
  // askDrawer. In the others the caller asks, so the order alone decides; a split with 100 in cash
  // opens it, a split with 0 does not.
  const Case cases[] = {
      {"cash sale just saved", sale(), true, true},
      {"the same cash order printed again", sale(), false, false},
      {"card sale", sale({{"paymentMethod", "Card"}, {"cashAmount", 0}, {"cardAmount", 241.5}}), true, false},
      {"split without cash", sale({{"paymentMethod", "Split"}, {"cashAmount", 0}, {"cardAmount", 241.5}}),
       true, false},
      {"split with cash", sale({{"paymentMethod", "Split"}, {"cashAmount", 100}, {"cardAmount", 141.5}}),
       true, true},
      {"reprint marker", sale({{"isReprint", "TRUE"}}), true, false},
      {"credit note", sale({{"documentType", "creditNote"}, {"id", "CN-INV-A1-001"}}), true, false},
      {"unpaid", sale({{"paymentStatus", "Unpaid"}}), true, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(print(shop(), c.order, {.languageCode = "en", .openCashDrawer = c.askDrawer}),
              "Printed successfully via network printer")
        << c.what;
    // The place of the pulse matters as well as its presence: it comes after FS . and directly
    // before the cut. The next check looks through the whole receipt, so a pulse sent earlier by
    // mistake is caught too.
    EXPECT_EQ(last_.endsWith(kFs + kPulse + kPartialCut), c.pulse)
        << c.what << " " << last_.right(12).toHex().toStdString();
    EXPECT_EQ(last_.contains(kPulse), c.pulse) << c.what;
    EXPECT_TRUE(last_.endsWith(kPartialCut)) << c.what;
  }
}

TEST_F(SaleReceipt, TheDrawerRuleReadsTheOrderAlone) {
  struct Case {
    Record overrides;
    bool opens;
  };
  // Each case changes the paid cash sale of 241.5, so a field not named here still speaks for
  // cash. A cash amount of 0 keeps the drawer shut for "cash+card". A null amount is not a zero: a
  // payments list with 5 in cash opens the drawer, and so does "mixed" with no list at all.
  const Case cases[] = {
      {{{"paymentMethod", "نقداً"}}, true},
      {{{"paymentMethod", ""}, {"payment_mode", "cash"}}, true},
      {{{"printType", "Duplicate copy"}}, false},
      {{{"paymentStatus", "completed"}}, true},
      {{{"paymentMethod", "cash+card"}, {"cashAmount", 0}}, false},
      {{{"paymentMethod", "Split"},
        {"cashAmount", nullptr},
        {"payments", {{{"method", "cash"}, {"amount", 5}}}}},
       true},
      {{{"paymentMethod", "mixed"}, {"cashAmount", nullptr}}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UsbNetworkPrinterService::_cashDrawerAllowed(sale(c.overrides)), c.opens) << c.overrides.dump();
}

TEST_F(SaleReceipt, ACreditNoteSaysWhatItCancels) {
  usePrinter(80);
  const Record note = sale({{"documentType", "creditNote"},
                            {"id", "CN-INV-A1-001"},
                            {"originalInvoiceId", "INV-A1-001"},
                            {"creditNoteReason", "Cancellation of invoice"}});
  // The drawer is asked for on purpose. The note keeps the paid cash fields of sale(), so the
  // missing pulse at the end of this test comes from its being a credit note and not from the
  // request or the payment.
  ASSERT_EQ(print(shop(), note, {.languageCode = "en", .openCashDrawer = true}),
            "Printed successfully via network printer");
  const QString t = text();
  for (const char* expected :
       {"[ CREDIT NOTE ]", "Credit Note No: CN-INV-A1-001", "Invoice cancelled",
        "Original invoice: INV-A1-001", "Reason: Cancellation of invoice", "Total Credit"})
    EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected << "\n" << t.toStdString();
  // A credit note has its own total line and no payment part. These words must be absent, since a
  // receipt that showed both totals would still pass the checks above.
  for (const char* absent : {"Payment Method", "Payment Breakdown", "Grand Total"})
    EXPECT_FALSE(t.contains(QString::fromUtf8(absent))) << absent;
  EXPECT_FALSE(last_.contains(kPulse));
}

TEST_F(SaleReceipt, TheBilingualDesignSendsOnlyPaintedLinesOnEightyMillimetres) {
  usePrinter(80);
  // The layout name is given in capitals with spaces around it, and still has to select the
  // bilingual design: the value is matched without regard to case or outer spaces.
  ASSERT_EQ(print(shop({{"invoicePrinterType", " RECEIPT_2 "}}), sale()),
            "Printed successfully via network printer");
  const auto bilingual = decoded();
  // In this design every visible line travels as a raster image. Line feeds may still decode as
  // empty texts, so the loop allows entries in texts but no characters in them.
  EXPECT_GT(bilingual.rasters, 30);
  for (const QString& l : bilingual.texts) EXPECT_TRUE(l.isEmpty()) << l.toStdString();
  savePrintPicture(bilingual, "receipt_2_80mm");

  // The bilingual design is for 80 mm only. On 58 mm the same setting prints the standard layout,
  // recognised by its text line; the bill number there has lost the "-2025-26" of the order's id.
  usePrinter(58);
  ASSERT_EQ(print(shop({{"invoicePrinterType", "receipt_2"}}), sale()),
            "Printed successfully via network printer");
  EXPECT_TRUE(text().contains("Bill No : INV-A1-001")) << "the standard layout on 58 mm";
}

TEST_F(SaleReceipt, TheTaxLineNamesTheRateOnlyWhenEveryTaxedLineHasIt) {
  usePrinter(80);
  // Two lines at 5% and one at 0%: the untaxed line doesn't count as a second rate, so the label
  // can still say 5%.
  Record five = Record::object();
  five["A"] = line("Water", 10.5, 2, {{"tax", 5}});
  five["B"] = line("Bread", 21, 1, {{"tax", 5}});
  five["C"] = line("Stamp", 1, 1, {{"tax", 0}});
  ASSERT_TRUE(print(shop(), sale({{"cart", five}}), {.languageCode = "en"}).contains("success"));
  EXPECT_TRUE(text().contains("VAT AMOUNT (5%)")) << text().toStdString();

  // This is a copy, so five keeps its rates. With 5% and 15% in one cart no single rate would be
  // true, and the label must carry none.
  Record mixed = five;
  mixed["B"]["tax"] = 15;
  ASSERT_TRUE(print(shop(), sale({{"cart", mixed}}), {.languageCode = "en"}).contains("success"));
  EXPECT_TRUE(text().contains("VAT AMOUNT ")) << text().toStdString();
  EXPECT_FALSE(text().contains("%)"));

  // With the tax named "gst", in any case of letters as this lower-case one shows, the total is
  // printed as two equal halves: 31.5 becomes 15.75 for CGST and 15.75 for SGST.
  ASSERT_TRUE(print(shop({{"taxName", "gst"}}), sale(), {.languageCode = "en"}).contains("success"));
  EXPECT_TRUE(text().contains("CGST Amount                            15.75")) << text().toStdString();
  EXPECT_TRUE(text().contains("SGST Amount                            15.75"));
}

TEST_F(SaleReceipt, ItemRowsOnEnglishPaper) {
  usePrinter(80);
  Record cart = Record::object();
  // Rows show net prices. The inclusive 115 becomes 115 / 1.15 = 100.00, while the exclusive 100
  // stays as it is, so both give 200.00 for two. The untaxed 10 x 1.5 gives 15.00. A quantity of
  // 2.0 prints as 2, and 1.5 keeps its fraction.
  cart["A"] = line("Sparkling Lemon Mint", 115, 2);
  cart["B"] = line("Water", 100, 2.0, {{"taxType", "exclusive"}});
  cart["C"] = line("Ice Tea", 10, 1.5, {{"tax", 0}, {"itemNote", "no ice"}});
  ASSERT_TRUE(print(shop(), sale({{"cart", cart}}), {.languageCode = "en"}).contains("success"));
  const QStringList lines = decoded().texts;
  // QStringList::contains compares whole lines, so the padding is part of the check: a row is 42
  // characters wide. The name breaks between words and its rest, "Mint", goes to a line of its own
  // that is padded to the same width.
  EXPECT_TRUE(lines.contains("1   Sparkling Lemon      2  100.00  200.00")) << text().toStdString();
  EXPECT_TRUE(lines.contains("    Mint                                  "));
  EXPECT_TRUE(lines.contains("2   Water                2  100.00  200.00"));
  EXPECT_TRUE(lines.contains("3   Ice Tea            1.5   10.00   15.00"));
  EXPECT_TRUE(lines.contains("   no ice"));
}

TEST_F(SaleReceipt, AStaffUsersReceiptCarriesTheShopsHeaderAndTaxQr) {
  Record company = shop();
  // The staff record holds no tax number or shop name. The company has to be in the store before
  // printing, because the header and the QR code can only come from there.
  ASSERT_TRUE(store::Account::add(company));
  usePrinter(80, "HPRT TP80");
  const Record staff = {{"name", "Aisha"}, {"role", "waiter"}};
  ASSERT_TRUE(print(staff, sale(), {.languageCode = "en"}).contains("success"));
  // From here on the name print means the decoded receipt and hides the fixture's print(), so
  // nothing more can be printed in this test.
  const auto print = decoded();
  EXPECT_TRUE(print.texts.join('\n').contains("VAT: 300000000000003"));
  EXPECT_EQ(print.nativeQrCodes, 1);
  // The text read back from the printed code is compared with what the service makes from the
  // stored company, not from the staff user. sale() builds an equal record on each call, so both
  // sides describe the same order.
  EXPECT_EQ(QString::fromUtf8(print.lastQrText), *zatca::ZatcaQrService::generate(company, sale()));
  EXPECT_TRUE(print.texts.contains("ZATCA E-INVOICE"));
}

TEST_F(SaleReceipt, ALayoutThatFailsAnswersItsReason) {
  usePrinter(80);
  // A seller name too long for any QR code makes the QR block fail.
  const Record account = shop({{"name", std::string(3000, 'N')}, {"taxNo", ""}});
  // A failure while the receipt is being laid out names the printer and the reason. The largest QR
  // code holds 2953 bytes, so 3000 letters can't fit in any version or correction level.
  EXPECT_EQ(print(account, sale(), {.languageCode = "en"}),
            "Could not print to Counter printer: Unable to build the QR code: the text is too long");
  // The network printer has to go first, because it is used before a stored Bluetooth printer. On
  // the Bluetooth route the same account gives the fixed connection text, without the reason.
  UsbNetworkPrinterService::clearConfig();
  ASSERT_TRUE(store::Printer::add({{"name", "BT"}, {"address", "AA:BB:CC:DD:EE:FF"}}));
  EXPECT_EQ(print(account, sale(), {.languageCode = "en"}), "Printer Connection Error");
}

TEST_F(SaleReceipt, EveryOutcomeIsAResultText) {
  EXPECT_EQ(print(shop(), sale()), "Printer not configured");
  ASSERT_TRUE(
      store::Printer::add({{"id", "p1"}, {"name", "BT"}, {"address", ""}, {"mac", "AA:BB:CC:DD:EE:FF"}}));
  EXPECT_EQ(print(shop(), sale()), "Printer MAC address is missing");
  ASSERT_TRUE(store::Printer::add({{"id", "p1"}, {"name", "BT"}, {"mac", "AA:BB:CC:DD:EE:FF"}}));
  PrintInvoice::setPrinterManagerForTesting(nullptr);
  EXPECT_EQ(print(shop(), sale()), "Printer Connection Error") << "no Bluetooth service on this platform";
  PrintInvoice::setPrinterManagerForTesting(bluetooth);

  // A network printer that refuses the connection ends the attempt: the stored Bluetooth printer
  // is not tried instead. The list of calls is never cleared in this test, so its being empty also
  // shows that none of the earlier outcomes reached the Bluetooth service.
  usePrinter(80, "Counter printer", test_support::refusedPort());
  const QString refused = print(shop(), sale());
  EXPECT_TRUE(refused.startsWith("Printer error: Cannot connect")) << refused.toStdString();
  EXPECT_TRUE(bluetooth->calls.isEmpty()) << bluetooth->calls.join(", ").toStdString();
}

TEST_F(SaleReceipt, ReceiptsAsAPersonSeesThem) {
  struct Case {
    const char* language;
    int paper;
    const char* name;
  };
  // The totals below belong to this cart: 230 + 11.5 + 69 = 310.5, which is 270 net and 40.5 tax.
  // The long and the Arabic names are there to show wrapping and right-to-left text in the saved
  // pictures.
  Record cart = Record::object();
  cart["P1"] = line("Orange Juice", 115, 2, {{"note", "less sugar"}});
  cart["P2"] = line("Croissant Butter Almond", 11.5, 1);
  cart["P3"] = line("كعك بالتمر", 23, 3);
  const Record order = sale({{"cart", cart},
                             {"taxableTotal", 270},
                             {"taxTotal", 40.5},
                             {"finalTotal", 310.5},
                             {"cashAmount", 310.5},
                             {"customerPhone", "0559876543"},
                             {"tableName", "T4"}});
  for (const Case& c : {Case{"en", 80, "receipt_en_80mm"}, Case{"en", 58, "receipt_en_58mm"},
                        Case{"ar", 80, "receipt_ar_80mm"}, Case{"ar", 58, "receipt_ar_58mm"},
                        Case{"fr", 80, "receipt_fr_80mm"}}) {
    usePrinter(c.paper);
    ASSERT_TRUE(
        print(shop(), order, {.languageCode = c.language, .openCashDrawer = true}).contains("success"));
    const auto picture = decoded();
    EXPECT_FALSE(savePrintPicture(picture, c.name).isEmpty());
    // Exactly one of each: a second pulse or cut would not show in the picture.
    EXPECT_EQ(picture.drawerPulses, 1) << c.name;
    EXPECT_EQ(picture.cuts, 1) << c.name;
  }
}

TEST_F(SaleReceipt, ALocalBillNumberIsNeverSplitAcrossLines) {
  // The numbering's local form: "INV-LW", 32 hex digits, "-", a counter.
  const QString local = QStringLiteral("INV-LW0123456789ABCDEF0123456789ABCDEF-1234");
  struct Case {
    const char* language;
    int paper;
    bool asText;  // fits the paper's characters per line
  };
  for (const Case& c : {Case{"en", 80, true}, Case{"en", 58, false}, Case{"ar", 58, false}}) {
    const QString name = QStringLiteral("receipt_local_number_%1_%2mm").arg(c.language).arg(c.paper);
    usePrinter(c.paper);
    ASSERT_TRUE(
        print(shop(), sale({{"id", local.toStdString()}}), {.languageCode = c.language}).contains("success"));
    const auto picture = decoded();
    EXPECT_FALSE(savePrintPicture(picture, name).isEmpty());
    for (const QString& line : picture.texts) {
      // The hex digits hold "89ABCDEF" twice, so a number broken in the middle leaves one of these
      // marks in a text line. Such a line has to contain the whole number.
      if (line.contains(QLatin1String("89ABCDEF")) || line.contains(QLatin1String("INV-LW"))) {
        EXPECT_TRUE(line.contains(local))
            << name.toStdString() << ": a piece of the number: " << line.toStdString();
      }
    }
    // The whole line must equal the number, so on 80 mm it stands alone without its label. On 58
    // mm it must not appear as text at all.
    EXPECT_EQ(picture.texts.contains(local), c.asText) << name.toStdString();
  }
}

// ---- the Bluetooth receipt, against the recording service

TEST_F(SaleReceipt, ALocalBillNumberOnBluetoothIsNeverCutByThePrinter) {
  ASSERT_TRUE(store::Printer::add({{"name", "BT-58"}, {"address", "AA:BB:CC:DD:EE:FF"}}));
  bluetooth->connected = true;
  // The printer cuts its text at 42 characters.
  struct Case {
    QString number;
    QStringList sent;  // what follows the rule above the number
  };
  const QString fits = QStringLiteral("INV-LW0123456789ABCDEF0123456789ABCDEF-12");
  const QString longer = fits + QStringLiteral("34");
  // There are three ways to send a number. "Bill No : INV-7" fits one line. The second number has
  // 41 characters, which fit within 42 only without the label, so label and number take a line
  // each. The third has 43 and can't be sent as text, so it goes as bytes.
  for (const Case& c : {Case{"INV-7", {"text 3 1 Bill No : INV-7"}},
                        Case{fits, {"text 3 1 Bill No :", "text 3 1 " + fits}}, Case{longer, {"bytes"}}}) {
    // The recorder keeps adding to its list, and indexOf() finds the first match. Without
    // clearing, the second case would be checked against the first receipt.
    bluetooth->calls.clear();
    ASSERT_EQ(print(shop(), sale({{"id", c.number.toStdString()}}), {.languageCode = "en"}),
              "Printed successfully");
    // The first rule of 42 dashes stands right above the bill number, so it marks where to look
    // without counting the header lines. As many calls as the case expects are taken after it.
    const qsizetype rule = bluetooth->calls.indexOf("text 1 1 " + QString(42, QLatin1Char('-')));
    ASSERT_GE(rule, 0) << bluetooth->calls.join(" | ").toStdString();
    QStringList sent = bluetooth->calls.mid(rule + 1, c.sent.size());
    for (QString& call : sent)
      if (call.startsWith("bytes ")) call = "bytes";  // without its length
    EXPECT_EQ(sent, c.sent) << c.number.toStdString();
  }
}

TEST_F(SaleReceipt, TheBluetoothReceiptSendsItsSectionsInOrder) {
  ASSERT_TRUE(store::Printer::add({{"name", "BT-58"}, {"address", "AA:BB:CC:DD:EE:FF"}}));
  // The service says it is connected, yet the expected list goes on with a disconnect and a new
  // connect: an open connection is not reused for a receipt.
  bluetooth->connected = true;
  Record cart = Record::object();
  cart["P1"] = line("Orange Juice", 115, 2);
  // Written out rather than taken from sale(), so that waiter and customer are missing. The totals
  // fit the cart: 230 is 200 net plus 30 tax.
  const Record order = {{"id", "INV-A1-001-2025-26"},
                        {"timestamp", test_support::kOrderTime},
                        {"paymentStatus", "Paid"},
                        {"paymentMethod", "Cash"},
                        {"cart", cart},
                        {"taxableTotal", 200},
                        {"taxTotal", 30},
                        {"finalTotal", 230},
                        {"cashAmount", 230}};
  const Record account = {{"name", "Al Noor"}, {"taxNo", "300000000000003"}, {"currencySymbol", "SAR"}};
  ASSERT_EQ(print(account, order, {.languageCode = "ar"}), "Printed successfully");
  const QString rule = QString(42, QLatin1Char('-'));
  // The order of these calls is the order on paper. Arabic lines go out as bytes and table rows as
  // images, while Latin header lines go as text. Missing shop details don't drop their lines: the
  // address is sent blank and the contact as a lone ", ".
  const QStringList expected{
      "isConnected",
      "disconnect",
      "connect BT-58 AA:BB:CC:DD:EE:FF",
      "bytes",                          // [ فاتورة ]
      "text 3 1 Al Noor",               // shop name
      "text 0 1 VAT: 300000000000003",  // tax numbers
      "text 0 1 ",                      // address
      "text 0 1 , ",                    // contact
      "text 1 1 " + rule,
      "bytes",  // the Arabic bill number
      "bytes",  // date and status
      "bytes",  // payment method
      "text 1 1 " + rule,
      "bytes",  // customer info
      "text 1 1 " + rule,
      "image",  // heading row
      "text 1 1 " + rule,
      "image",  // the item
      "text 1 1 " + rule,
      "bytes",  // taxable amount
      "bytes",  // tax
      "text 1 1 " + rule,
      "bytes",  // grand total
      "bytes",  // amount in words
      "text 1 1 " + rule,
      "bytes",  // ZATCA E-INVOICE
      "bytes",  // scan to verify
      "newLine",
      "image",  // the QR code
      "newLine",
      "text 0 1 " + rule,
      "bytes",  // thank you
      "newLine",
      "newLine",
  };
  QStringList calls;
  // The length in a "bytes" call changes with the encoded or drawn content, so it is removed; this
  // test is about order alone.
  for (const QString& c : bluetooth->calls) calls << (c.startsWith("bytes ") ? QStringLiteral("bytes") : c);
  EXPECT_EQ(calls, expected) << calls.join("\n").toStdString();
}

TEST_F(SaleReceipt, ABluetoothFailureIsTheConnectionError) {
  ASSERT_TRUE(store::Printer::add({{"name", "BT"}, {"address", "AA:BB:CC:DD:EE:FF"}}));
  bluetooth->failFromCall = 5;
  EXPECT_EQ(print(shop(), sale(), {.languageCode = "en"}), "Printer Connection Error");
  // Printing gives up on failure instead of sending the rest: six calls are recorded here, against
  // 34 for the full receipt in the test above.
  EXPECT_EQ(bluetooth->calls.size(), 6);
}

TEST(BluetoothRows, FormatRowCutsAndPadsFortyTwoCharacters) {
  // A Bluetooth row is one line: the name is cut to its column and "Mint" is lost, where the
  // network receipt carries it over. The numbers are aligned to the right, and a row of empty
  // cells is still 42 characters long.
  EXPECT_EQ(PrintInvoice::formatRow("1", "Sparkling Lemon Mint", "2", "100.00", "200.00"),
            "1   Sparkling Lemon      2  100.00  200.00");
  EXPECT_EQ(PrintInvoice::formatRow("", "", "", "", "").size(), 42);
  const Record id = "INV-A1-001-2025-26";
  // The trailing "-2025-26" is left out of the number shown, and an id without such an ending
  // comes back unchanged. The argument is a pointer, so the records are named variables that
  // outlive the call.
  EXPECT_EQ(PrintInvoice::_displayBillNumber(&id), "INV-A1-001");
  const Record plain = "INV-A1-001";
  EXPECT_EQ(PrintInvoice::_displayBillNumber(&plain), "INV-A1-001");
}

}  // namespace
