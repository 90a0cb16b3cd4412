/*
 * Drives the settings page for USB and network receipt printers as a user would: fields are
 * filled, buttons and dialogs are clicked, and the result is read from the message bar, the status
 * card and the stored configuration. Each page is opened on a real navigator and is used only
 * after its load and first scan have ended. A fake driver supplies the USB devices and records
 * what is sent; the test print swaps in the real driver and a loopback printer. Page actions are
 * tasks: some are run to their end, while those that ask a question are held until the dialog has
 * been answered. Configuration and drawer pin are shared through the service, so a test saves them
 * before it opens the page.
 */
#include <tests/support/dialog_wait.h>
#include <tests/support/fake_esc_pos_printer.h>
#include <tests/support/in_language.h>
#include <tests/support/loopback_printer.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/temp_data_root.h>

#include <app/platform/preferences.h>
#include <app/printing_pages/usb_network_printer_page.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/printing_pages/usb_network_printer_widgets.h>
#include <app/store/account.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/users/account_record.h>

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using printing::UsbNetworkPrinterConfig;
using printing::UsbNetworkPrinterPage;
using Service = printing::UsbNetworkPrinterService;

class PrinterPage : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    saved_ = Service::limits();
    // Starts from the default limits and removes only the settling pause. The limits are static,
    // so the old ones are kept in saved_ for TearDown().
    printing::PrintLimits quick;
    quick.settleMs = 0;
    Service::setLimitsForTesting(quick);
    nav = std::make_unique<ui::Navigator>();
    nav->resize(900, 1500);
    nav->show();
    // A plain widget lies at the bottom of the navigator, so popping the page or tapping its back
    // button has something to return to.
    nav->replaceAll(new QWidget);
  }
  void TearDown() override {
    // The pages go first, while the limits and the data they may use are still in place. Objects
    // released with deleteLater() would otherwise wait for an event loop, so their deletion is
    // forced here, before the next test starts.
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Service::setLimitsForTesting(saved_);
    DataTest::TearDown();
  }

  // The page opened on the navigator, its load and first scan over.
  UsbNetworkPrinterPage* open(store::Record account = test_support::accountRecord()) {
    auto* page = new UsbNetworkPrinterPage(std::move(account));
    (void)nav->push(page);
    // Waits up to five seconds. EXPECT is used because the function returns a value, which ASSERT
    // doesn't allow; after a timeout the test goes on with a page that is still busy.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading() && !page->isScanning(); }, 5000));
    QCoreApplication::processEvents();
    return page;
  }
  QString message() {
    // The bar may be put up by a posted event, so pending events are handled before it is looked
    // for. With no bar on show the result is a null string, which fails a comparison with any
    // expected message.
    QCoreApplication::processEvents();
    ui::MessageBarView* bar = ui::MessageBar::current(nav.get());
    return bar ? bar->shownText() : QString();
  }
  QColor messageColour() {
    // Handles no events itself, so tests call it after message(), when the bar is already up.
    ui::MessageBarView* bar = ui::MessageBar::current(nav.get());
    return bar ? bar->background() : QColor();
  }
  static void setNetwork(UsbNetworkPrinterPage* page, const QString& address, const QString& port) {
    page->chooseConnection("network");
    page->addressField()->setText(address);
    page->portField()->setText(port);
  }
  // Taps the button of the dialog on show.
  static bool answer(const char* button) {
    // Returns false when no dialog appears or it has no button of that object name. Callers wrap
    // it in ASSERT_TRUE, because running a task whose question was never answered could not end
    // well.
    ui::DialogBox* box = test_support::waitForDialog();
    if (!box) return false;
    auto* b = box->findChild<QAbstractButton*>(button);
    if (!b) return false;
    b->click();
    return true;
  }

  // The test and the driver scope share this object, so devices can be changed between scans, and
  // scans and jobs can be read at any time.
  std::shared_ptr<test_support::FakeEscPosPrinter> fake = std::make_shared<test_support::FakeEscPosPrinter>();
  test_support::EscPosPrinterScope driver{fake};
  std::unique_ptr<ui::Navigator> nav;
  printing::PrintLimits saved_;
};

TEST_F(PrinterPage, FirstOpeningScansForUsbAndWaitsForAPrinter) {
  auto* page = open();
  EXPECT_EQ(page->connectionType(), "usb");
  // Opening the page is enough to start one scan, since without a saved configuration it begins on
  // the USB panel.
  EXPECT_EQ(fake->scans, 1);
  EXPECT_FALSE(page->savedConfig());
  EXPECT_EQ(page->statusTitle()->shownText(), "Connect a receipt printer");
  for (int pin : {0, 1}) EXPECT_FALSE(page->drawerButton(pin)->isEnabled()) << pin;
  EXPECT_TRUE(test_support::showsText(page, "Save the receipt printer first to enable testing."));
  EXPECT_TRUE(test_support::showsText(page, "No USB printer found"));
  EXPECT_FALSE(page->removeButton()->isVisible());
  (void)page->_save();
  // With nothing selected the refusal is shown without the task being run to its end, so the
  // returned task is not kept.
  EXPECT_EQ(message(), "Select a connected USB printer first.");
  EXPECT_TRUE(test_support::sameColour(messageColour(), ui::Palette::messageError));
}

TEST_F(PrinterPage, OnePrinterFoundIsSelectedTwoAreNot) {
  fake->devices = {{"POS-80 Printer", "POS-80 Printer"}};
  auto* page = open();
  EXPECT_EQ(page->selectedUsb(), "POS-80 Printer");
  EXPECT_EQ(page->nameField()->text(), "POS-80 Printer");
  // The second page scans again and finds both devices. With more than one there is no obvious
  // choice, so none is made for the user.
  nav->pop();
  fake->devices.push_back({"Kitchen", "Kitchen"});
  auto* second = open();
  EXPECT_FALSE(second->selectedUsb());
}

TEST_F(PrinterPage, NetworkFieldsAreCheckedWhenTheFormIsUsed) {
  auto* page = open();
  struct Case {
    const char* address;
    const char* port;
    const char* addressError;
    const char* portError;
  };
  // An address needs exactly four parts, each up to 255, and a port lies between 1 and 65535; 0
  // and 65536 are the values just outside. The last case has spaces around both and must pass with
  // them trimmed.
  for (const Case& c : {Case{"192.168.1.300", "9100", "Enter a valid IPv4 address", ""},
                        {"192.168.1", "9100", "Enter a valid IPv4 address", ""},
                        {"192.168.1.1.5", "9100", "Enter a valid IPv4 address", ""},
                        {"192.168.1.20", "", "", "Invalid port"},
                        {"192.168.1.20", "0", "", "Invalid port"},
                        {"192.168.1.20", "65536", "", "Invalid port"},
                        {" 10.0.0.7 ", " 9100 ", "", ""}}) {
    setNetwork(page, c.address, c.port);
    // Reading the form also refreshes the error lines. The same page serves all cases, so an error
    // left over from the case before would fail the next one.
    const auto config = page->_formConfig();
    EXPECT_EQ(page->addressGroup()->errorLine()->shownText(), c.addressError) << c.address << " " << c.port;
    EXPECT_EQ(page->portGroup()->errorLine()->shownText(), c.portError) << c.address << " " << c.port;
    // A configuration comes back exactly when neither field has an error.
    EXPECT_EQ(config.has_value(), !*c.addressError && !*c.portError);
    if (config) {
      EXPECT_EQ(*config,
                (UsbNetworkPrinterConfig{"network", "Receipt Printer", "10.0.0.7", 9100, 80, false}));
    }
  }
  // Address and port are still the valid ones of the last case, so only the blank name can make
  // the form refuse.
  page->nameField()->setText("  ");
  EXPECT_FALSE(page->_formConfig());
  EXPECT_EQ(page->nameGroup()->errorLine()->shownText(), "Enter a printer name");
}

TEST_F(PrinterPage, TestPrintStoresThePrinterAndTellsTheOutcome) {
  // Takes the place of the fixture's fake driver for this test, so that bytes really reach the
  // loopback printer.
  test_support::EscPosPrinterScope real(std::make_shared<host::EscPosPrinter>());
  test_support::LoopbackPrinter printer;
  auto* page = open();
  setNetwork(page, "127.0.0.1", QString::number(printer.port()));
  page->choosePaper(58);
  test_support::runTask(page->_test());
  EXPECT_EQ(message(), "Test receipt printed successfully.");
  EXPECT_TRUE(test_support::sameColour(messageColour(), ui::Palette::messageSuccess));
  // The message can be there before the printer has read everything; the closed connection shows
  // that the whole job has arrived.
  ASSERT_TRUE(printer.waitForClose());
  EXPECT_TRUE(printer.received().contains("PRINTER TEST"));
  EXPECT_TRUE(printer.received().contains(QByteArray(32, '-'))) << "58 mm";
  EXPECT_EQ(page->statusTitle()->shownText(), "Receipt printer ready");
  EXPECT_EQ(page->statusLine()->text(), QString("Receipt Printer • 127.0.0.1:%1").arg(printer.port()));

  // A printer that is gone: still stored, and the failure in red.
  const quint16 gone = test_support::refusedPort();
  page->portField()->setText(QString::number(gone));
  test_support::runTask(page->_test());
  EXPECT_EQ(message(), QString("Printer error: Cannot connect to 127.0.0.1:%1").arg(gone));
  EXPECT_TRUE(test_support::sameColour(messageColour(), ui::Palette::messageError));
  // The new port is stored although nothing could be printed: the configuration is saved before
  // the connection is tried.
  EXPECT_EQ(Service::loadConfig()->port, gone);
  EXPECT_TRUE(page->removeButton()->isVisible());
}

TEST_F(PrinterPage, DrawerTestAsksSendsAndSavesThePin) {
  fake->devices = {{"POS-80", "POS-80"}};
  Service::saveConfig({"usb", "POS-80", "POS-80", 9100, 80, false});
  auto* page = open();
  ASSERT_TRUE(page->drawerButton(1)->isEnabled());
  // The task stops at its confirmation dialog and is kept in a variable, so the test can answer
  // both dialogs before running it to the end.
  auto drawer = page->_testDrawer(1);
  ASSERT_TRUE(answer("sendTest"));
  // The first dialog may still be on show just after its click, so the wait is for the second one
  // by name. It also looks for a null dialog between the two.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return test_support::visibleDialog() && test_support::visibleDialog()->objectName() == "drawerOpened";
      },
      3000));
  ASSERT_EQ(fake->jobs.size(), 1u);
  // ESC @ resets the printer, FS . follows, and ESC p pulses with 0x01, the second drawer line.
  // There is no text and no cut.
  EXPECT_EQ(fake->jobs[0].bytes, QByteArray::fromHex("1b40 1c2e 1b700132fa"));
  ASSERT_TRUE(answer("savePin"));
  test_support::runTask(std::move(drawer));
  // The stored value is the index 1, while the message names the connector pin, 5.
  EXPECT_EQ(Service::_cashDrawerPin(), 1);
  EXPECT_EQ(message(), "Cash drawer pin 5 saved for future receipts.");

  // Cancelled: nothing is sent.
  auto cancelled = page->_testDrawer(0);
  ASSERT_TRUE(answer("cancel"));
  test_support::runTask(std::move(cancelled));
  EXPECT_EQ(fake->jobs.size(), 1u);
}

TEST_F(PrinterPage, AChangedPrinterMustBeSavedBeforeTheDrawerTest) {
  Service::saveConfig({"network", "Bar", "10.0.0.7", 9100, 80, false});
  auto* page = open();
  EXPECT_EQ(page->connectionType(), "network");
  EXPECT_EQ(fake->scans, 0) << "no scan for a network printer";
  page->nameField()->setText("Bar 2");
  page->choosePaper(58);
  // Name and paper may differ: the confirmation comes.
  auto asking = page->_testDrawer(0);
  ASSERT_TRUE(answer("cancel"));
  test_support::runTask(std::move(asking));
  page->addressField()->setText("10.0.0.8");
  // A different address is another device. The task ends without asking anything, which is why it
  // can be run at once and no dialog is left open.
  test_support::runTask(page->_testDrawer(0));
  EXPECT_EQ(test_support::visibleDialog(), nullptr);
  EXPECT_EQ(message(), "You changed the printer. Tap Save printer before testing the cash drawer.");
}

TEST_F(PrinterPage, RemovingKeepsTheFormAndTheDrawerPin) {
  Service::setCashDrawerPin(1);
  Service::saveConfig({"network", "Bar", "10.0.0.7", 9100, 80, false});
  auto* page = open();
  test_support::runTask(page->_remove());
  EXPECT_FALSE(Service::loadConfig());
  // The pin is kept apart from the printer configuration, so removing the printer leaves it at 1
  // for the next one.
  EXPECT_EQ(Service::_cashDrawerPin(), 1);
  EXPECT_EQ(page->addressField()->text(), "10.0.0.7");
  EXPECT_FALSE(page->removeButton()->isVisible());
  EXPECT_EQ(page->statusTitle()->shownText(), "Connect a receipt printer");
  EXPECT_EQ(message(), "USB/network receipt printer removed.");
}

TEST_F(PrinterPage, AutomaticPrintingIsWrittenToTheCompanyRow) {
  store::Record account = test_support::accountRecord();
  const auto id = store::Account::add(account);
  ASSERT_TRUE(id);
  // The page is given the id of the stored row; without it there would be no row for the switch to
  // write to.
  account["id"] = id->toStdString();
  auto* page = open(account);
  EXPECT_FALSE(page->autoPrint());
  page->autoPrintSwitch()->click();
  // The write may end after the click has returned, so the stored row is read again until it shows
  // the new value.
  ASSERT_TRUE(QTest::qWaitFor([&] { return users::autoPrintOnSale(*store::Account::get(*id)); }, 3000));
  EXPECT_TRUE(page->autoPrintSwitch()->isOn());
  // Leaving hands the record back as it now stands.
  auto* nav2 = ui::Navigator::of(page);
  page->backButton()->click();
  (void)nav2;
}

TEST_F(PrinterPage, AutomaticPrintingThatCannotBeWrittenSwitchesBack) {
  auto* page = open();  // no company row to write
  page->autoPrintSwitch()->click();
  // The switch moves before the write is known to have worked. When it fails, the switch, the
  // page's value and the account record all have to show off again, or the page would promise
  // printing that was never stored.
  EXPECT_TRUE(page->autoPrint()) << "at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->autoPrint(); }, 3000));
  EXPECT_FALSE(page->autoPrintSwitch()->isOn());
  EXPECT_FALSE(users::autoPrintOnSale(page->account()));
  EXPECT_EQ(message(), "Could not update automatic printing.");
}

class PrinterPagePictures : public PrinterPage, public ::testing::WithParamInterface<const char*> {};

TEST_P(PrinterPagePictures, UsbAndNetworkPanels) {
  // The language is set before the page is built, so its texts and its direction are made in that
  // language.
  test_support::InLanguage language(GetParam());
  fake->devices = {{"POS-80 Series", "POS-80 Series"}, {"EPSON TM-T20III", "EPSON TM-T20III"}};
  Service::saveConfig({"usb", "POS-80 Series", "POS-80 Series", 9100, 80, true});
  auto* page = open();
  // Two devices are found, so the selection can't come from the rule for a single one; it is the
  // saved printer that is picked.
  EXPECT_EQ(page->selectedUsb(), "POS-80 Series");
  const auto usb = takeScreenshot(page, QString("usb_network_printer_usb_%1").arg(GetParam()));
  EXPECT_TRUE(usb.saved());
  EXPECT_EQ(page->layoutDirection(), QString(GetParam()) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
  EXPECT_TRUE(test_support::showsText(page, ui::translate("TEST CASH DRAWER - PIN 5")));
  EXPECT_TRUE(test_support::showsText(page, "POS-80 Series"));
  page->chooseConnection("network");
  // Both values are invalid on purpose: reading the form brings up the two error lines, which then
  // appear in the picture.
  page->addressField()->setText("192.168.1.300");
  page->portField()->setText("0");
  EXPECT_FALSE(page->_formConfig());
  QTest::qWait(300);  // the cross-fade's end, for the picture
  const auto network = takeScreenshot(page, QString("usb_network_printer_network_%1").arg(GetParam()));
  EXPECT_TRUE(network.saved());
  EXPECT_TRUE(test_support::showsText(page, "Enter a valid IPv4 address"));
}

// Runs the picture test once from left to right and once from right to left. The language is part
// of each picture's name, so the two runs don't overwrite each other.
INSTANTIATE_TEST_SUITE_P(Languages, PrinterPagePictures, ::testing::Values("en", "ar"));

}  // namespace
