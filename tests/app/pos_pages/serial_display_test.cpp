// The pole display: the bytes of each command format, the amount checks,
// the repeat rule and the single pending amount, written through the real
// serial-port plug-in to a socat pty pair; the paths without a plug-in; and
// a covered screen that reaches nothing.

#include <tests/support/run_task.h>
#include <tests/support/serial_pty.h>
#include <tests/support/temp_data_root.h>

#include <app/platform/preferences.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/ui/navigator.h>

#include <engine/plugin_registry.h>
#include <host/plugins/serial_port.h>

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using pos::SerialCustomerDisplay;
namespace k = pos::serial_keys;

struct BytesCase {
  const char* format;
  const char* amount;
  QByteArray bytes;
};

TEST(PoleDisplayFormat, EachFormatFramesTheAmountText) {
  for (const BytesCase& c : {
           BytesCase{"ASCII CR", "125.00", QByteArray("\x31\x32\x35\x2E\x30\x30\x0D")},
           BytesCase{"ASCII raw", "3.50", QByteArray("3.50")},
           BytesCase{"ASCII CR LF", "3.50", QByteArray("3.50\r\n")},
           BytesCase{"ESC/POS clear + CR", "0.00",
                     QByteArray("\x0C"
                                "0.00\r")},
           BytesCase{"QPOS LED Display", "9.99",
                     QByteArray("\x1B\x40\x1B\x51\x41"
                                "9.99\r")},
           BytesCase{"Anything else", "1.00", QByteArray("1.00\r")},
       })
    EXPECT_EQ(SerialCustomerDisplay::commandBytes(c.format, c.amount), c.bytes) << c.format;
  EXPECT_EQ(SerialCustomerDisplay::holdMs("QPOS LED Display"), 1000);
  EXPECT_EQ(SerialCustomerDisplay::holdMs("ASCII CR"), 0);
  EXPECT_EQ(SerialCustomerDisplay::amountText(125), "125.00");
  EXPECT_EQ(SerialCustomerDisplay::amountText(3.5), "3.50");
}

class PoleDisplay : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    SerialCustomerDisplay::resetForTesting();
    engine::plugins().registerPlugin("serial_port", std::make_shared<host::SerialPort>());
  }
  void TearDown() override {
    engine::plugins().unregisterPlugin("serial_port");
    SerialCustomerDisplay::resetForTesting();
    DataTest::TearDown();
  }
  // The display switched on at `port` in "ASCII CR".
  static void configure(const QString& port, int baud = 9600) {
    platform::Preferences::setBool(k::enabled, true);
    platform::Preferences::setString(k::port, port);
    platform::Preferences::setInt(k::baud, baud);
    platform::Preferences::setString(k::protocol, "ASCII CR");
  }
  static QString testFailure(double amount) {
    try {
      test_support::runTask(SerialCustomerDisplay::send(amount, true));
    } catch (const pos::SerialDisplayError& e) {
      return e.text();
    }
    return {};
  }
};

#define NEED_PTY(pty)                                                                     \
  test_support::SerialPtyPair pty;                                                        \
  if (!pty.available()) GTEST_SKIP() << "socat is not installed: no pty pair for a port"; \
  static_assert(true)

TEST_F(PoleDisplay, AnAmountIsWrittenOnceWithinTenSecondsUnlessASettingChanges) {
  NEED_PTY(pty);
  configure(pty.port());
  test_support::runTask(SerialCustomerDisplay::send(125));
  EXPECT_EQ(pty.readAll(), QByteArray("\x31\x32\x35\x2E\x30\x30\x0D"));
  test_support::runTask(SerialCustomerDisplay::send(125));
  EXPECT_EQ(pty.readAll(), QByteArray()) << "same amount, same settings, within 10 s";
  platform::Preferences::setInt(k::baud, 19200);
  test_support::runTask(SerialCustomerDisplay::send(125));
  EXPECT_EQ(pty.readAll(), QByteArray("125.00\r")) << "the baud rate changed";
}

TEST_F(PoleDisplay, RequestsDuringASendCollapseIntoTheLatest) {
  NEED_PTY(pty);
  configure(pty.port());
  auto first = SerialCustomerDisplay::send(1);
  ASSERT_TRUE(SerialCustomerDisplay::isBusy());
  for (double amount : {2.0, 3.0, 4.0}) test_support::runTask(SerialCustomerDisplay::send(amount));
  test_support::runTask(std::move(first));
  ASSERT_TRUE(QTest::qWaitFor([] { return !SerialCustomerDisplay::isBusy(); }, 3000));
  QTest::qWait(50);
  EXPECT_EQ(pty.readAll(), QByteArray("1.00\r4.00\r"));
}

TEST_F(PoleDisplay, AmountsBeyondEightDigitsOrNegativeFail) {
  NEED_PTY(pty);
  configure(pty.port());
  EXPECT_EQ(testFailure(2500000.50), "Amount exceeds 8 digits");
  EXPECT_EQ(testFailure(-1), "Invalid amount");
  EXPECT_EQ(testFailure(999999.99), QString());
  EXPECT_EQ(pty.readAll(), QByteArray("999999.99\r"));
}

TEST_F(PoleDisplay, OffItWritesNothingButATestStillWrites) {
  NEED_PTY(pty);
  configure(pty.port());
  platform::Preferences::setBool(k::enabled, false);
  test_support::runTask(SerialCustomerDisplay::send(7));
  EXPECT_EQ(pty.readAll(), QByteArray());
  EXPECT_EQ(testFailure(7), QString());
  EXPECT_EQ(pty.readAll(), QByteArray("7.00\r"));
}

TEST_F(PoleDisplay, APortThatIsNoDeviceIsRefused) {
  configure("COM3");
  EXPECT_EQ(testFailure(5), "Choose a COM port");
  test_support::LogCapture log;
  configure("/tmp");
  test_support::runTask(SerialCustomerDisplay::send(5));
  EXPECT_TRUE(log.contains("Customer display: Choose a COM port")) << log.lines().join("\n").toStdString();
}

TEST_F(PoleDisplay, OnlyTheTopmostScreenReachesTheDisplay) {
  NEED_PTY(pty);
  configure(pty.port());
  ui::Navigator nav;
  auto* below = new QWidget;
  nav.replaceAll(below);
  auto covering = nav.push(new QWidget);
  SerialCustomerDisplay::update(below, 42);
  QTest::qWait(50);
  EXPECT_EQ(pty.readAll(), QByteArray()) << "covered";
  SerialCustomerDisplay::update(nav.top(), 43);
  QTest::qWait(50);
  EXPECT_EQ(pty.readAll(), QByteArray("43.00\r"));
}

class PoleDisplayWithoutPlugin : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    SerialCustomerDisplay::resetForTesting();
    engine::plugins().unregisterPlugin("serial_port");
    platform::Preferences::setBool(k::enabled, true);
    platform::Preferences::setString(k::port, "COM2");
  }
};

TEST_F(PoleDisplayWithoutPlugin, ATestFailsWithAClearTextAndASendLogsIt) {
  bool failed = false;
  try {
    test_support::runTask(SerialCustomerDisplay::send(5, true));
  } catch (const pos::SerialDisplayError& e) {
    failed = true;
    EXPECT_EQ(e.text(), SerialCustomerDisplay::kNoPlugin);
  }
  EXPECT_TRUE(failed);
  test_support::LogCapture log;
  test_support::runTask(SerialCustomerDisplay::send(5));
  EXPECT_TRUE(log.contains("Customer display: " + SerialCustomerDisplay::kNoPlugin));
}

}  // namespace
