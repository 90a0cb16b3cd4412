// The LAN server's print routes as a waiter device calls them, from the
// server's own thread, against printers on loopback: a network receipt
// printer that reads the ticket's bytes, and a Bluetooth service whose
// printer is a socket too. Each print must leave the server answering and
// Qt without a word about a wrong thread (the test mains fail a test on
// one). Also the server whose port is taken.

#include <app/lan_server/local_pos_server.h>
#include <app/printing/print_invoice.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/store/printer_model.h>
#include <host/plugins/esc_pos_printer.h>
#include <tests/support/fake_esc_pos_printer.h>
#include <tests/support/lan_server_test.h>
#include <tests/support/loopback_printer.h>
#include <tests/support/raw_http_client.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/socket_bluetooth_printer.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using lan_server::LocalPOSServer;
using printing::UsbNetworkPrinterService;
using store::Record;
using test_support::LoopbackPrinter;
using test_support::RawHttpClient;

class LanPrinting : public test_support::LanServerTest {
 protected:
  void SetUp() override {
    LanServerTest::SetUp();
    printing::PrintInvoice::setPausePercentForTesting(0);
  }
  void TearDown() override {
    printing::PrintInvoice::setPrinterManagerForTesting(nullptr);
    printing::PrintInvoice::setPausePercentForTesting(100);
    UsbNetworkPrinterService::clearConfig();
    LanServerTest::TearDown();
  }

  static void useNetworkPrinter(const QString& address, quint16 port) {
    UsbNetworkPrinterService::saveConfig({"network", "Counter printer", address, port, 80, false});
  }

  RawHttpClient::Answer post(const QByteArray& path, const QByteArray& body) const {
    RawHttpClient client(LocalPOSServer::port());
    client.send("POST " + path + " HTTP/1.1\r\nHost: till\r\nAuthorization: " + bearer() +
                "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\n\r\n" + body);
    auto answer = client.readAnswer();
    EXPECT_TRUE(answer) << path.toStdString();
    return answer.value_or(RawHttpClient::Answer{});
  }
  static Record json(const RawHttpClient::Answer& a) {
    return Record::parse(a.body.toStdString(), nullptr, false);
  }
  // The till still answers, after the printer connection has gone.
  static void expectTheServerAnswers() {
    RawHttpClient client(LocalPOSServer::port());
    client.send("GET /settings/tax.json HTTP/1.1\r\nHost: till\r\n\r\n");
    const auto answer = client.readAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  }

  // A printer that takes nothing fails in a fraction of a second.
  test_support::QuickPrintLimits limits_{300};
};

class LanPrintingRealDriver : public LanPrinting {
 protected:
  test_support::EscPosPrinterScope driver{std::make_shared<host::EscPosPrinter>()};
};

std::string orderText(const Record& overrides = Record::object()) {
  return test_support::orderRecord({.id = "INV-A1-007-2025-26", .finalTotal = 300, .taxTotal = 0}, overrides)
      .dump();
}

TEST_F(LanPrintingRealDriver, EveryPrintRoutePrintsFromTheServersThreadAndTheServerLivesOn) {
  struct Case {
    const char* path;
    std::string body;
    bool bluetooth;  // false: the network receipt printer
    const char* message;
  };
  const std::string kot =
      R"({"kitchenName": "Grill", "items": {"p1": {"name": "Falafel", "quantity": 2}}, "orderType": "dineIn",)"
      R"( "tableName": "T4", "waiterName": "Sam", "languageCode": "en"})";
  const Case cases[] = {
      {"/print_kot", kot, false, "Kitchen ticket printed successfully via network"},
      {"/print_receipt", R"({"languageCode": "en", "order": )" + orderText() + "}", false,
       "Printed successfully via network printer"},
      {"/print_split", R"({"order": )" + orderText({{"splitCount", 2}}) + "}", true,
       "Printed 2 copies successfully!"},
      {"/print_payment",
       R"({"customer": {"name": "Sara"}, "transaction": {"credit": 250, "ref": "RCPT-1 | Cash"}})", true,
       "Printed successfully on Front"},
  };
  ASSERT_TRUE(store::Printer::add(Record{{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LoopbackPrinter printer;
    if (c.bluetooth) {
      UsbNetworkPrinterService::clearConfig();
      printing::PrintInvoice::setPrinterManagerForTesting(
          std::make_shared<test_support::SocketBluetoothPrinter>(printer.port()));
    } else {
      useNetworkPrinter("127.0.0.1", printer.port());
    }
    for (int round = 0; round < 3; ++round) {
      const auto answer = post(c.path, QByteArray::fromStdString(c.body));
      EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
      EXPECT_EQ(json(answer).value("message", ""), c.message);
    }
    // The Bluetooth service keeps its last connection for the next print.
    ASSERT_TRUE(printer.waitForClose(c.bluetooth ? 2 : 3));
    EXPECT_EQ(printer.connections(), 3);
    EXPECT_FALSE(printer.received().isEmpty());
    expectTheServerAnswers();
  }
}

TEST_F(LanPrintingRealDriver, APrinterThatFailsIsAnsweredWithItsPrintResult) {
  struct Case {
    const char* what;
    LoopbackPrinter::Mode mode;
    const char* address;  // nullptr: the loopback printer's
    QStringList answers;  // what the kitchen route may answer
  };
  // A ticket this small fits the system's buffers: a printer that never
  // reads may still take it, or run out of the write limit.
  const Case cases[] = {
      {"never reads",
       LoopbackPrinter::Mode::neverRead,
       nullptr,
       {"Kitchen ticket printed successfully via network",
        "Could not print to Counter printer: The printer did not take the ticket within 0.3 s."}},
      {"resets mid-ticket",
       LoopbackPrinter::Mode::resetOnFirstBytes,
       nullptr,
       {"Kitchen ticket printed successfully via network",
        "Printer error: Failed to write bytes to printer"}},
      {"does not resolve",
       LoopbackPrinter::Mode::capture,
       "printer.invalid",
       {"Printer error: Cannot connect to printer.invalid:9100"}},
  };
  const QByteArray kot = R"({"kitchenName": "Grill", "items": {"p1": {"name": "Falafel", "quantity": 2}}})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackPrinter printer(c.mode);
    if (c.address)
      useNetworkPrinter(c.address, 9100);
    else
      useNetworkPrinter("127.0.0.1", printer.port());
    const auto answer = post("/print_kot", kot);
    const Record reply = json(answer);
    const QString message = QString::fromStdString(reply.value("message", ""));
    EXPECT_TRUE(c.answers.contains(message)) << message.toStdString();
    EXPECT_EQ(answer.status, message.contains("success") ? 200 : 500);
    EXPECT_EQ(reply.value("status", ""), message.contains("success") ? "success" : "error");
    expectTheServerAnswers();
  }
}

// ---- a port that another program holds

// The threads of this process named as the server's thread is.
int serverThreads() {
  int found = 0;
  for (const QString& task :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "LAN server") ++found;
  }
  return found;
}

// A thread that has ended may take a moment more to leave the system's
// list (QThread::wait returns before it is reaped): waited for, within a
// bound for a broken run.
bool noServerThreadLeft() {
  return QTest::qWaitFor([] { return serverThreads() == 0; }, 5000);
}

TEST_F(LanPrintingRealDriver, AServerWhosePortIsTakenLeavesNothingBehindAndSaysWhyOnce) {
  LocalPOSServer::stopServer();
  ASSERT_TRUE(noServerThreadLeft());
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
  LocalPOSServer::setPort(other.serverPort());
  std::string error;
  try {
    test_support::runTask(LocalPOSServer::startServer());
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  const std::string expected = "Could not listen on port " + std::to_string(other.serverPort()) +
                               ": The bound address is already in use";
  EXPECT_EQ(error, expected);
  EXPECT_FALSE(LocalPOSServer::isRunning());
  EXPECT_TRUE(noServerThreadLeft());
  EXPECT_EQ(LocalPOSServer::startFailure().toStdString(), expected);
  // The rest of the till's own work goes on: its printing, for one.
  LoopbackPrinter printer;
  auto test = UsbNetworkPrinterService::printTest(
      {"network", "Counter printer", "127.0.0.1", printer.port(), 80, false});
  EXPECT_EQ(test_support::runTask(std::move(test)), "Test receipt printed successfully.");
  // Once the port is free a start listens, and the failure is gone.
  other.close();
  test_support::runTask(LocalPOSServer::startServer());
  EXPECT_TRUE(LocalPOSServer::isRunning());
  EXPECT_EQ(serverThreads(), 1);
  EXPECT_TRUE(LocalPOSServer::startFailure().isEmpty());
  expectTheServerAnswers();
}

}  // namespace
