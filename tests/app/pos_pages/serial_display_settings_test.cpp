// The pole display's settings page: what it loads, the QPOS preset, saving
// as the system names ports, and the test and reset sends.

#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/serial_pty.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/platform/preferences.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/pos_pages/serial_display_settings.h>
#include <app/ui/controls_text_field.h>

#include <engine/plugin_registry.h>
#include <host/plugins/serial_port.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::Preferences;
using pos::SerialDisplaySettings;
namespace k = pos::serial_keys;

class SerialSettings : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    pos::SerialCustomerDisplay::resetForTesting();
    engine::plugins().registerPlugin("serial_port", std::make_shared<host::SerialPort>());
  }
  void TearDown() override {
    page_.reset();
    engine::plugins().unregisterPlugin("serial_port");
    test_support::resetLanguage();
    DataTest::TearDown();
  }
  SerialDisplaySettings* open() {
    page_ = std::make_unique<SerialDisplaySettings>();
    page_->resize(720, 1200);
    page_->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page_->loading(); }, 3000));
    QCoreApplication::processEvents();
    return page_.get();
  }
  static void setField(QWidget* page, const char* name, const QString& text) {
    page->findChild<ui::CustomTextFromField*>(name)->setText(text);
  }
  std::unique_ptr<SerialDisplaySettings> page_;
};

TEST_F(SerialSettings, TheQposPresetSetsItsLineAtOnceAndFillsNoPortHere) {
  for (const char* port : {"", "/dev/null"}) {
    Preferences::setString(k::port, port);
    SerialDisplaySettings* page = open();
    page->selectProtocol("QPOS LED Display");
    EXPECT_EQ(page->baud(), 2400);
    EXPECT_EQ(page->bits(), 8);
    EXPECT_EQ(page->stop(), 1);
    EXPECT_EQ(page->parity(), "None");
    EXPECT_EQ(page->findChild<QComboBox*>("baud")->currentText(), "2400") << "shown at once";
    EXPECT_EQ(page->portText(), port) << "Linux has no COM2 to preset";
  }
}

TEST_F(SerialSettings, AnInvalidTestAmountLeavesTheStoredSettings) {
  Preferences::setInt(k::baud, 4800);
  for (const char* amount : {"abc", "-1", ""}) {
    SerialDisplaySettings* page = open();
    page->selectProtocol("ASCII raw");
    setField(page, "testAmount", amount);
    test_support::runTask(page->test(false));
    EXPECT_EQ(page->statusText(), "Invalid test amount") << amount;
    EXPECT_FALSE(Preferences::contains(k::protocol)) << "nothing saved";
    EXPECT_EQ(Preferences::getInt(k::baud, 0), 4800);
  }
}

TEST_F(SerialSettings, AnEmptyPortIsSavedAndThenRefused) {
  SerialDisplaySettings* page = open();
  setField(page, "port", "");
  test_support::runTask(page->test(false));
  EXPECT_EQ(page->statusText(), "Exception: Choose a COM port");
  EXPECT_TRUE(Preferences::contains(k::port)) << "saved before the send";
  EXPECT_FALSE(Preferences::getBool(k::enabled, true)) << "the switch saved as off";
}

TEST_F(SerialSettings, ATypedDevicePathIsSavedAsTyped) {
  SerialDisplaySettings* page = open();
  setField(page, "port", "  /dev/ttyUSB0 ");
  page->save(true);
  EXPECT_EQ(Preferences::getString(k::port, ""), "/dev/ttyUSB0");
  EXPECT_EQ(page->statusText(), "Saved");
}

TEST_F(SerialSettings, TestAndResetWriteToThePort) {
  test_support::SerialPtyPair pty;
  if (!pty.available()) GTEST_SKIP() << "socat is not installed: no pty pair for a port";
  SerialDisplaySettings* page = open();
  setField(page, "port", pty.port());
  setField(page, "testAmount", "125.50");
  test_support::runTask(page->test(false));
  EXPECT_EQ(page->statusText(), "Bytes sent. Confirm the physical display.");
  EXPECT_EQ(pty.readAll(), QByteArray("125.50\r"));
  test_support::runTask(page->test(true));
  EXPECT_EQ(pty.readAll(), QByteArray("0.00\r"));
  EXPECT_EQ(Preferences::getString(k::port, ""), pty.port());
}

TEST_F(SerialSettings, LooksFinishedInEnglishAndArabic) {
  for (const char* language : {"en", "ar"}) {
    test_support::startSourceLanguage(language);
    SerialDisplaySettings* page = open();
    page->selectProtocol("QPOS LED Display");
    saveScreenshot(page, QString("serial_display_settings_") + language);
    EXPECT_EQ(page->layoutDirection(), QString(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
  }
}

}  // namespace
