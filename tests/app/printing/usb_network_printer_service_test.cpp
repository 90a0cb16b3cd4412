#include <tests/support/fake_esc_pos_printer.h>
#include <tests/support/loopback_printer.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <app/platform/preferences.h>
#include <app/printing/usb_network_printer_service.h>

#include <host/plugins/esc_pos_printer.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::Preferences;
using printing::UsbNetworkPrinterConfig;
using printing::UsbNetworkPrinterService;
using Service = printing::UsbNetworkPrinterService;

QByteArray escPos(const char* text) { return QByteArray::fromHex(text); }

UsbNetworkPrinterConfig network(quint16 port, bool fullCut = false) {
  return {"network", "Counter printer", "127.0.0.1", port, 80, fullCut};
}
UsbNetworkPrinterConfig usb(const QString& name = "POS-80") { return {"usb", name, name, 9100, 58, false}; }

// No test waits long: a stuck printer fails in a fraction of a second.
class PrinterService : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    saved_ = Service::limits();
    printing::PrintLimits quick;
    quick.settleMs = 0;
    quick.writeMs = 300;
    quick.connectMs = 2000;
    Service::setLimitsForTesting(quick);
  }
  void TearDown() override {
    Service::setLimitsForTesting(saved_);
    DataTest::TearDown();
  }
  printing::PrintLimits saved_;
};

class RealDriver : public PrinterService {
 protected:
  test_support::EscPosPrinterScope driver{std::make_shared<host::EscPosPrinter>()};
};

class FakeDriver : public PrinterService {
 protected:
  std::shared_ptr<test_support::FakeEscPosPrinter> fake = std::make_shared<test_support::FakeEscPosPrinter>();
  test_support::EscPosPrinterScope driver{fake};
};

// ---- configuration

TEST_F(PrinterService, LoadsOnlyAUsbOrNetworkPrinterWithAnAddress) {
  EXPECT_FALSE(Service::loadConfig());
  struct Case {
    const char* type;
    const char* address;
    bool loads;
  };
  for (const Case& c : {Case{"usb", "  ", false},
                        {"bluetooth", "AA:BB", false},
                        {"usb", " POS-80 ", true},
                        {"network", "10.0.0.9", true}}) {
    Preferences::setString("receipt_printer_connection_type", c.type);
    Preferences::setString("receipt_printer_address", c.address);
    EXPECT_EQ(Service::loadConfig().has_value(), c.loads) << c.type << " '" << c.address << "'";
  }
  const auto loaded = Service::loadConfig();
  EXPECT_EQ(*loaded,
            (UsbNetworkPrinterConfig{"network", "Network Receipt Printer", "10.0.0.9", 9100, 80, false}));
  Preferences::setString("receipt_printer_connection_type", "usb");
  EXPECT_EQ(Service::loadConfig()->name, "USB Receipt Printer");
}

TEST_F(PrinterService, SavesSixKeysClearsThemAndKeepsTheDrawerPin) {
  Service::setCashDrawerPin(1);
  Service::saveConfig({"network", " Bar ", "192.168.1.50", 9101, 58, true});
  EXPECT_EQ(*Service::loadConfig(),
            (UsbNetworkPrinterConfig{"network", " Bar ", "192.168.1.50", 9101, 58, true}));
  Service::clearConfig();
  EXPECT_FALSE(Service::loadConfig());
  for (const char* key :
       {"receipt_printer_connection_type", "receipt_printer_name", "receipt_printer_address",
        "receipt_printer_port", "receipt_printer_paper_width", "receipt_printer_full_cut"})
    EXPECT_FALSE(Preferences::contains(key)) << key;
  EXPECT_EQ(Service::_cashDrawerPin(), 1);
}

TEST_F(PrinterService, DrawerPinIsZeroOrOne) {
  EXPECT_EQ(Service::_cashDrawerPin(), 0);
  for (int bad : {2, -1, 5}) {
    try {
      Service::setCashDrawerPin(bad);
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "pin: Use 0 (pin 2) or 1 (pin 5)");
    }
  }
  Preferences::setInt("receipt_cash_drawer_pin", 7);
  EXPECT_EQ(Service::_cashDrawerPin(), 0);
  EXPECT_EQ(Service::_drawerPulse(1), escPos("1b700132fa"));
  EXPECT_EQ(Service::_drawerPulse(0), escPos("1b700032fa"));
}

TEST(PrinterConfigMap, AKitchenPrinterMap) {
  using R = store::Record;
  EXPECT_FALSE(UsbNetworkPrinterConfig::fromMap(R("usb")));
  EXPECT_FALSE(UsbNetworkPrinterConfig::fromMap(R{{"connectionType", "USB"}, {"address", "x"}}));
  EXPECT_FALSE(UsbNetworkPrinterConfig::fromMap(R{{"connectionType", "network"}, {"address", " "}}));
  const auto kitchen = UsbNetworkPrinterConfig::fromMap(
      R{{"connectionType", "network"}, {"address", " 10.0.0.7 "}, {"port", "9a"}, {"fullCut", "true"}});
  EXPECT_EQ(*kitchen, (UsbNetworkPrinterConfig{"network", "Kitchen Printer", "10.0.0.7", 9100, 80, false}));
  const auto full = UsbNetworkPrinterConfig::fromMap(R{{"connectionType", "usb"},
                                                       {"address", "K1"},
                                                       {"name", "Grill"},
                                                       {"port", 9200},
                                                       {"paperWidth", "58"},
                                                       {"fullCut", true}});
  EXPECT_EQ(*full, (UsbNetworkPrinterConfig{"usb", "Grill", "K1", 9200, 58, true}));
}

TEST(PrinterConfigName, HprtAndTp80nbPrintTheirOwnQrCodes) {
  for (auto [name, native] : {std::pair{"hprt tp-80nb", true},
                              {"HPRT", true},
                              {"my TP80NB", true},
                              {"Epson TM-T20", false},
                              {"TP-80", false}}) {
    UsbNetworkPrinterConfig c{"usb", name, name};
    EXPECT_EQ(c.isHprtTp80(), native) << name;
  }
}

TEST(PrinterCut, FullCutOrTheDriversCut) {
  printing::EscPosTicket full(printing::PaperSize::mm80), partial(printing::PaperSize::mm80);
  Service::_finishCut(full, {"usb", "p", "p", 9100, 80, true});
  Service::_finishCut(partial, {"usb", "p", "p", 9100, 80, false});
  EXPECT_TRUE(full.bytes().endsWith(escPos("1c2e 1b320a 1b6402 1d5600")));
  EXPECT_EQ(partial.bytes(), escPos("1d5631"));
}

// ---- the test print

// The ticket as the cashier gets it: the control bytes dropped, one text
// line per LF.
QStringList printedLines(const QByteArray& bytes) {
  QStringList lines;
  QByteArray line;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' || c == '\x1d') {
      const char op = i + 1 < bytes.size() ? bytes[i + 1] : 0;
      i += (c == '\x1d' && op == 'V') ? 2 : (op == '@' ? 1 : 2);
      continue;
    }
    if (c == '\n') {
      lines << QString::fromLatin1(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

TEST_F(RealDriver, TestPrintReachesANetworkPrinter) {
  test_support::LoopbackPrinter printer;
  const QString result = test_support::runTask(Service::printTest(network(printer.port(), true)));
  EXPECT_EQ(result, "Test receipt printed successfully.");
  ASSERT_TRUE(printer.waitForClose());
  const QByteArray bytes = printer.received();
  EXPECT_TRUE(bytes.startsWith(escPos("1b40"))) << "ESC @ on connect";
  EXPECT_TRUE(bytes.contains("PRINTER TEST"));
  EXPECT_TRUE(bytes.contains(escPos("1b6101 1b4501 1d2111") + "PRINTER TEST\n")) << "bold, centred, double";
  EXPECT_TRUE(bytes.endsWith(escPos("1b6403 1c2e 1b320a 1b6402 1d5600")));
  const QStringList lines = printedLines(bytes);
  // What the cashier reads.
  for (const QString& line : lines) std::printf("    | %s\n", qPrintable(line));
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines[0], "PRINTER TEST");
  EXPECT_EQ(lines[1], "Counter printer");
  EXPECT_EQ(lines[2], QString(42, '-'));
  EXPECT_EQ(lines[3], "Connection: Network");
  EXPECT_EQ(lines[4], QString("Address: 127.0.0.1:%1").arg(printer.port()));
  EXPECT_EQ(lines[5], "Paper: 80 mm");
  EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d (AM|PM)$").match(lines[6]).hasMatch())
      << lines[6].toStdString();
  EXPECT_EQ(lines[8], "Configuration successful");
}

TEST_F(RealDriver, ARefusedConnectionIsAPrinterError) {
  const quint16 port = test_support::refusedPort();
  EXPECT_EQ(test_support::runTask(Service::printTest(network(port))),
            QString("Printer error: Cannot connect to 127.0.0.1:%1").arg(port));
}

TEST_F(RealDriver, APrinterThatNeverReadsRunsOutOfTheWriteLimit) {
  test_support::LoopbackPrinter stuck(test_support::LoopbackPrinter::Mode::neverRead);
  printing::PrinterConnectionManager manager;
  // Far more than the kernel buffers of both ends hold.
  const QByteArray ticket(24 * 1024 * 1024, 'x');
  auto config = network(stuck.port());
  EXPECT_THROW(test_support::runTask(Service::_sendTicket(&manager, config, ticket)), printing::PrintTimeout);
  test_support::runTask(manager.dispose());
  // The whole job answers a text, after the same time-out.
  auto job = Service::printJob(config,
                               [&] {
                                 auto t = std::make_unique<printing::EscPosTicket>(printing::PaperSize::mm80);
                                 t->rawBytes(ticket);
                                 return t;
                               },
                               {"ok", "Test failed: ", "USB/network test printing failed: "});
  EXPECT_EQ(test_support::runTask(std::move(job)),
            "Test failed: The printer did not take the ticket within 0.3 s.");
}

TEST_F(PrinterService, WithoutTheDriverEveryJobIsAPrinterError) {
  const QString expected = QString("Printer error: ") + printing::kNoPrinterDriver;
  EXPECT_EQ(test_support::runTask(Service::printTest(network(9100))), expected);
  EXPECT_EQ(test_support::runTask(Service::printTest(usb())), expected);
  Service::saveConfig(usb());
  EXPECT_EQ(test_support::runTask(Service::testCashDrawer(0)),
            QString("Cash drawer test failed: ") + printing::kNoPrinterDriver);
}

TEST_F(FakeDriver, TestPrintOnAUsbPrinterIsOneSpoolerJob) {
  EXPECT_EQ(test_support::runTask(Service::printTest(usb())), "Test receipt printed successfully.");
  ASSERT_EQ(fake->jobs.size(), 1u);
  EXPECT_EQ(fake->jobs[0].printer, "POS-80");
  EXPECT_TRUE(fake->jobs[0].finished);
  const QStringList lines = printedLines(fake->jobs[0].bytes);
  EXPECT_EQ(lines[2], QString(32, '-')) << "58 mm paper";
  EXPECT_EQ(lines[3], "Connection: USB");
  EXPECT_EQ(lines[4], "Device: POS-80");
  EXPECT_TRUE(fake->jobs[0].bytes.endsWith(escPos("1b6403 1d5631")));
}

TEST_F(FakeDriver, ThePrintersOwnErrorsAreReported) {
  fake->openError = "Failed to open printer POS-80";
  EXPECT_EQ(test_support::runTask(Service::printTest(usb())), "Printer error: Failed to open printer POS-80");
  fake->openError.clear();
  fake->writeError = "USB spooler write failed";
  EXPECT_EQ(test_support::runTask(Service::printTest(usb())), "Printer error: USB spooler write failed");
}

// ---- the drawer test

TEST_F(FakeDriver, DrawerTestSendsThePulseAlone) {
  EXPECT_EQ(test_support::runTask(Service::testCashDrawer(5)), "Invalid pin: use 0 or 1.");
  EXPECT_EQ(test_support::runTask(Service::testCashDrawer(1)), "No receipt printer configured.");
  EXPECT_TRUE(fake->jobs.empty());
  Service::saveConfig(usb());
  for (auto [pin, text, pulse] : {std::tuple{1, "Sent drawer kick on pin 5.", "1c2e1b700132fa"},
                                  {0, "Sent drawer kick on pin 2.", "1c2e1b700032fa"}}) {
    fake->jobs.clear();
    EXPECT_EQ(test_support::runTask(Service::testCashDrawer(pin)), text);
    ASSERT_EQ(fake->jobs.size(), 1u);
    EXPECT_EQ(fake->jobs[0].bytes, escPos("1b40") + escPos(pulse)) << "ESC @, then the pulse; no cut";
  }
}

TEST_F(RealDriver, DrawerTestOnANetworkPrinter) {
  test_support::LoopbackPrinter printer;
  Service::saveConfig(network(printer.port()));
  EXPECT_EQ(test_support::runTask(Service::testCashDrawer(1)), "Sent drawer kick on pin 5.");
  ASSERT_TRUE(printer.waitForClose());
  EXPECT_EQ(printer.received(), escPos("1b40 1c2e1b700132fa"));
}

}  // namespace
