// The Bluetooth printer page on the recording service: the paired devices,
// choosing the default printer, the live connection, Bluetooth turning off
// and on, the configuration sheet and its failures; on a machine without a
// Bluetooth service, the "Bluetooth is off" page; pictures in English and
// Arabic.

#include <tests/support/in_language.h>
#include <tests/support/recording_bluetooth_printer.h>
#include <tests/support/records.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/second_connection.h>

#include <app/printing/print_invoice.h>
#include <app/printing_pages/printer_settings_page.h>
#include <app/printing_pages/usb_network_printer_widgets.h>
#include <app/store/account.h>
#include <app/store/printer_model.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/users/account_record.h>

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using printing::BluetoothDevice;
using printing::PrinterSettingsPage;
using printing::PrintInvoice;
using store::Record;

const BluetoothDevice kFront{"Front Printer", "AA:BB:CC:DD:EE:01", 0, false};
const BluetoothDevice kBar{"", "AA:BB:CC:DD:EE:02", 0, false};

// Runs the page inside a navigator with a recording service in place of real Bluetooth. A test
// sets up bt and the saved rows, calls open(), taps widgets by object name, and then reads the
// page state, the toast, the store and the recorded calls.
class PrinterSettings : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    nav->resize(720, 1000);
    // The devices must be in place before a page opens, since opening one lists them at once.
    bt->paired = {kFront, kBar};
    PrintInvoice::setPrinterManagerForTesting(bt);
    // Toasts outlive a single page, so one left by an earlier test could be read as the result of
    // this one.
    ui::Toast::dismiss();
  }
  void TearDown() override {
    ui::Toast::dismiss();
    // The pages go first, while the recording service is still installed, and only then is the
    // service taken away.
    nav.reset();
    // Objects passed to deleteLater would otherwise wait for an event loop, which does not run
    // between tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PrintInvoice::setPrinterManagerForTesting(nullptr);
    ScreenTest::TearDown();
  }
  // Returns once the page has opened and its first scan is over. A timeout is recorded as a
  // failure but the page is still returned, so the test goes on.
  PrinterSettingsPage* open(Record account = test_support::accountRecord()) {
    auto* page = new PrinterSettingsPage(std::move(account));
    (void)nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->isOpened() && !page->isScanning(); }, 5000));
    QCoreApplication::processEvents();
    return page;
  }
  // Gives an empty string when no toast is showing, which the waits below use as the sign that
  // nothing has been reported yet.
  static QString toast() {
    ui::ToastView* view = ui::Toast::current();
    return view ? view->message() : QString();
  }
  // Finds widgets by object name and leaves out those hidden within root. isVisibleTo judges by
  // the hidden state up to root, so the result does not depend on root itself being on screen.
  template <class W = QWidget>
  static QList<W*> visible(QWidget* root, const char* name) {
    QCoreApplication::processEvents();  // a rebuilt card shows once its queued show has run
    QList<W*> out;
    for (W* w : root->findChildren<W*>(name))
      if (w->isVisibleTo(root)) out << w;
    return out;
  }
  static void tap(QWidget* w) {
    // A fatal assertion leaves only this helper: a missing widget marks the test as failed without
    // a crash, and the caller continues with its next line.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  static int savedRows() { return int(store::Printer::getAll().size()); }

  std::shared_ptr<test_support::RecordingBluetoothPrinter> bt =
      std::make_shared<test_support::RecordingBluetoothPrinter>();
};

TEST_F(PrinterSettings, ListsThePairedDevicesAndChoosesTheDefault) {
  auto* page = open();
  EXPECT_FALSE(page->defaultPrinter());
  EXPECT_EQ(page->devices().size(), 2u);
  EXPECT_TRUE(test_support::showsText(page, "No default printer set"));
  EXPECT_TRUE(test_support::showsText(page, "Front Printer"));
  EXPECT_TRUE(test_support::showsText(page, "Unknown Device"));
  ASSERT_EQ(visible(page, "selectDevice").size(), 2);
  tap(visible(page, "selectDevice").front());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->defaultPrinter().has_value(); }, 3000));
  EXPECT_EQ(toast(), "Printer set as Default!");
  EXPECT_EQ(store::text(*page->defaultPrinter(), "address"), kFront.address);
  EXPECT_EQ(store::num(*page->defaultPrinter(), "type"), 0);
  // The mark is waited for separately, because the page state can change before the cards are
  // rebuilt.
  EXPECT_TRUE(QTest::qWaitFor([&] { return visible(page, "selectedMark").size() == 1; }, 2000));
  // A second choice replaces the row; the nameless device is saved as "Printer".
  tap(visible(page, "selectDevice").front());
  // A default already exists from the first choice, so has_value() would be true at once; the wait
  // has to look at the address. The tap above reaches the second device because the chosen one now
  // shows a mark in place of its button.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return page->defaultPrinter() && store::text(*page->defaultPrinter(), "address") == kBar.address;
      },
      3000));
  EXPECT_EQ(savedRows(), 1);
  EXPECT_EQ(store::text(store::Printer::getAll().front(), "name"), "Printer");
  EXPECT_FALSE(bt->calls.contains("connect Printer AA:BB:CC:DD:EE:02")) << "selecting does not connect";
}

TEST_F(PrinterSettings, ARowThatKeepsItsAddressUnderMac) {
  // Some saved rows hold the address under "mac" instead of "address", and the page has to read
  // both.
  ASSERT_TRUE(store::Printer::add(Record{{"name", "Old"}, {"mac", kFront.address.toStdString()}}));
  auto* page = open();
  EXPECT_TRUE(test_support::showsText(page, kFront.address));
  EXPECT_TRUE(page->isDefault(kFront));
  EXPECT_FALSE(page->isDefault(kBar));
  EXPECT_EQ(visible(page, "selectedMark").size(), 1);
  tap(visible(page, "liveToggle").value(0));
  // Both flags are needed: the attempt must be over and must have ended in a connection.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->isConnected() && !page->isConnecting(); }, 3000));
  QCoreApplication::processEvents();
  // The name comes from the saved row, "Old", and not from the paired device with the same
  // address.
  EXPECT_TRUE(bt->calls.contains("connect Old AA:BB:CC:DD:EE:01"));
  EXPECT_EQ(toast(), "Printer Connected! Blue light should be ON.");
  EXPECT_TRUE(test_support::showsText(page, "Live: Connected"));
  tap(visible(page, "liveToggle").value(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isConnected() && !page->isConnecting(); }, 3000));
  EXPECT_EQ(toast(), "Disconnected. Blue light should turn off/blink.");
  // Makes the next attempt fail. The toggle serves for connecting and disconnecting, so this third
  // tap is an attempt to connect again.
  bt->connectSucceeds = false;
  tap(visible(page, "liveToggle").value(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isConnecting(); }, 3000));
  EXPECT_FALSE(page->isConnected());
  EXPECT_EQ(toast(), "Printer Connection failure: Printer not found or not connected.");
}

TEST_F(PrinterSettings, BluetoothTurningOffAndOn) {
  auto* page = open();
  bt->emitState(printing::BluetoothPrinterService::kStateOff);
  // Read without a wait, so the page has to take in the state while the signal is being sent; the
  // texts follow after the events have been processed.
  EXPECT_FALSE(page->bluetoothOn());
  QCoreApplication::processEvents();
  EXPECT_TRUE(test_support::showsText(page, "Bluetooth is off"));
  EXPECT_TRUE(test_support::showsText(page, "Turn on Bluetooth to see devices."));
  EXPECT_FALSE(page->refreshButton()->isEnabled());
  EXPECT_TRUE(page->devices().empty());
  // Opening the page has already recorded a listing. With the record emptied, "pairedDevices" can
  // only come from Bluetooth turning on again.
  bt->calls.clear();
  bt->emitState(printing::BluetoothPrinterService::kStateOn);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->devices().size() == 2; }, 3000))
      << bt->calls.join(" | ").toStdString() << " on=" << page->bluetoothOn()
      << " scanning=" << page->isScanning();
  EXPECT_TRUE(bt->calls.contains("pairedDevices")) << "listed again without a tap";
  EXPECT_TRUE(page->refreshButton()->isEnabled());
}

TEST_F(PrinterSettings, AFailedListingAsksForPermissions) {
  // Set before open(), because the first listing is the one that has to fail. The page must still
  // finish its scan, or open() would run into its timeout.
  bt->pairedFails = true;
  auto* page = open();
  EXPECT_TRUE(page->devices().empty());
  EXPECT_EQ(toast(), "Make sure location permissions are granted for Bluetooth.");
  EXPECT_TRUE(test_support::showsText(page, "No Paired Devices Found"));
}

TEST_F(PrinterSettings, WithoutABluetoothServiceThePageSaysBluetoothIsOff) {
  // Takes away the service that SetUp installed before the page looks for one. The default printer
  // comes from the store, so it does not depend on Bluetooth.
  PrintInvoice::setPrinterManagerForTesting(nullptr);
  ASSERT_TRUE(store::Printer::add(Record{{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}}));
  auto* page = open();
  EXPECT_FALSE(page->bluetoothOn());
  EXPECT_TRUE(page->defaultPrinter()) << "the default printer still shows";
  EXPECT_TRUE(test_support::showsText(page, "Bluetooth is off"));
  EXPECT_TRUE(test_support::showsText(page, "Turn on Bluetooth to see devices."));
  EXPECT_FALSE(visible(page, "liveToggle").value(0)->isEnabled());
}

TEST_F(PrinterSettings, AutomaticPrintingIsWrittenAndAFailedWriteSwitchesBack) {
  store::Record account = test_support::accountRecord();
  const auto id = store::Account::add(account);
  ASSERT_TRUE(id);
  // The page needs the id to write to the stored row; the record it is given has to carry the one
  // the store just assigned.
  account["id"] = id->toStdString();
  ASSERT_TRUE(store::Printer::add(Record{{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}}));
  auto* page = open(account);
  QDialog* sheet = page->openConfigSheet();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 2000));
  auto* toggle = sheet->findChild<printing::PrinterSwitch*>("autoPrintSwitch");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isOn());
  tap(toggle);
  // Reads the account back from the store, so the switch alone cannot satisfy the wait; the write
  // must have arrived and the saving state must be over.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !page->isSavingAutoPrint() && users::autoPrintOnSale(*store::Account::get(*id)); }, 3000));
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(page->autoPrint());
  // The company row goes: the write fails and the switch goes back.
  ASSERT_TRUE(store::Account::remove(*id));
  tap(toggle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toast() == "Could not update automatic printing."; }, 3000));
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(page->autoPrint());
  sheet->close();
}

TEST_F(PrinterSettings, ForgettingTheSavedPrinter) {
  ASSERT_TRUE(store::Printer::add(Record{{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}}));
  auto* page = open();
  QDialog* sheet = page->openConfigSheet();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 2000));
  saveScreenshot(sheet, "printer_settings_sheet_en");
  tap(sheet->findChild<QWidget*>("forgetPrinter"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->defaultPrinter(); }, 3000));
  // The toast appears although there was no live connection: forgetting removes the saved row, and
  // the service is not called.
  EXPECT_EQ(toast(), "Printer disconnected.");
  EXPECT_EQ(savedRows(), 0);
  EXPECT_FALSE(bt->calls.contains("disconnect")) << "no live connection to close";
}

TEST_F(PrinterSettings, StoreFailuresShowAndClaimNoSuccess) {
  auto* page = open();
  {
    // The trigger is created over a connection of its own, which closes at the end of the block,
    // before the page writes. RAISE(ABORT) then makes the page's own insert fail inside the
    // database.
    test_support::SecondConnection other;
    ASSERT_EQ(other.tryExec("CREATE TRIGGER refuse_printers BEFORE INSERT ON printers "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              0);
  }
  tap(visible(page, "selectDevice").front());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().isEmpty(); }, 3000));
  EXPECT_EQ(toast(), "Could not save the default printer.");
  EXPECT_FALSE(page->defaultPrinter());
  {
    test_support::SecondConnection other;
    // The first trigger has to go, or the row added next would be refused as well.
    ASSERT_EQ(other.tryExec("DROP TRIGGER refuse_printers"), 0);
  }
  ASSERT_TRUE(store::Printer::add(Record{{"name", "Front"}, {"address", "AA:BB:CC:DD:EE:01"}}));
  {
    // A BEFORE DELETE trigger fires per row, so the printer had to be saved first for the removal
    // to have something to fail on.
    test_support::SecondConnection other;
    ASSERT_EQ(other.tryExec("CREATE TRIGGER keep_printers BEFORE DELETE ON printers "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              0);
  }
  (void)page->loadDevicesFromDatabase();
  // The row was added behind the page's back, so the page is told to reload and must know the
  // printer before the sheet can offer to forget it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->defaultPrinter().has_value(); }, 3000));
  // Clears the message of the first failure; otherwise the wait below would end at once on the old
  // text.
  ui::Toast::dismiss();
  QDialog* sheet = page->openConfigSheet();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 2000));
  tap(sheet->findChild<QWidget*>("forgetPrinter"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().isEmpty(); }, 3000));
  EXPECT_EQ(toast(), "Could not remove the saved printer.");
  EXPECT_EQ(savedRows(), 1);
}

TEST_F(PrinterSettings, TheBarOpensTheCustomerDisplaySettings) {
  auto* page = open();
  EXPECT_EQ(page->displayButton()->toolTip(), "Customer Display");
  EXPECT_EQ(page->refreshButton()->toolTip(), "Rescan Bluetooth");
  // Drops the listing made on opening, so that the one waited for below comes from the tap. The
  // scanning flag alone would not do, as it is also false before a scan begins.
  bt->calls.clear();
  tap(page->refreshButton());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !page->isScanning() && bt->calls.contains("pairedDevices"); }, 3000));
}

// Adds only the language parameter; the set-up, clean-up and helpers are those of PrinterSettings.
class PrinterSettingsPictures : public PrinterSettings, public ::testing::WithParamInterface<const char*> {};

TEST_P(PrinterSettingsPictures, DevicesAndTheBluetoothOffPage) {
  // The language is set before the page is built, so that its texts and direction are made in it.
  // The expected texts go through ui::translate and so follow the same language.
  test_support::InLanguage language(GetParam());
  ASSERT_TRUE(store::Printer::add(Record{{"name", "Front Printer"}, {"address", "AA:BB:CC:DD:EE:01"}}));
  // The service reports a connection from the start, so the page must show it as live without a
  // tap.
  bt->connected = true;
  auto* page = open();
  EXPECT_EQ(page->layoutDirection(), QString(GetParam()) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
  EXPECT_TRUE(test_support::showsText(page, ui::translate("DEFAULT PRINTER")));
  EXPECT_TRUE(test_support::showsText(page, ui::translate("Live: Connected")));
  EXPECT_TRUE(takeScreenshot(nav.get(), QString("printer_settings_%1").arg(GetParam())).saved());
  // Leaves the first page before a second is opened without a service, so the second picture shows
  // the off state from a fresh start.
  page->backButton()->click();
  QCoreApplication::processEvents();

  PrintInvoice::setPrinterManagerForTesting(nullptr);
  auto* off = open();
  EXPECT_TRUE(test_support::showsText(off, ui::translate("Bluetooth is off")));
  EXPECT_TRUE(test_support::showsText(off, ui::translate("Turn on Bluetooth to see devices.")));
  EXPECT_TRUE(takeScreenshot(nav.get(), QString("printer_settings_off_%1").arg(GetParam())).saved());
}

// The code is also part of the picture names, which keeps the English and Arabic runs from writing
// over each other.
INSTANTIATE_TEST_SUITE_P(Languages, PrinterSettingsPictures, ::testing::Values("en", "ar"));

}  // namespace
