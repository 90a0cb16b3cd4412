/*
 * Drives the settings page as a user would, by clicking its rows in a real navigator and checking
 * what opens on top. Apart from that, a table of network interfaces checks how the address shown
 * to other devices is picked. Dialog tests start the page's coroutine, find the dialog it opened,
 * work its controls, close it and only then run the task to its end. The LAN server, its port, the
 * device key and the preferences are static state that outlives a page, so the tests that change
 * them put them back. The picture tests run once per language.
 */
#include <tests/support/dialog_wait.h>
#include <tests/support/fake_window_manager.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/temp_data_root.h>

#include <app/dashboard_pages/dashboard_page.h>
#include <app/dashboard_pages/language_rows.h>
#include <app/dashboard_pages/setting_page.h>
#include <app/i18n/app_locale.h>
#include <app/lan_server/device_key.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/preferences.h>
#include <app/printing_pages/usb_network_printer_page.h>
#include <app/store/models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_menu.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/text.h>
#include <app/users/pin.h>
#include <app/users_pages/company_page.h>
#include <app/users_pages/pin_change_page.h>
#include <app/zatca_pages/zatca_phase2_settings_page.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHostAddress>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

using dashboard::NetworkInterfaceInfo;

// The interfaces of one imagined machine and the address that should be picked from them; "" means
// none.
struct AddressCase {
  QList<NetworkInterfaceInfo> interfaces;
  const char* expected;
};

TEST(AdminServerAddress, TakesAPrivateAddressOfAWirelessInterface) {
  for (const AddressCase& c : {
           AddressCase{{{"wlan0", false, {"192.168.1.20"}}}, "192.168.1.20"},
           AddressCase{{{"eth0", false, {"192.168.1.20"}}}, ""},
           AddressCase{{{"Ethernet", false, {"192.168.1.20"}}}, ""},
           AddressCase{{{"my-hotspot", false, {"10.0.0.4"}}}, "10.0.0.4"},
           AddressCase{{{"wlp2s0", true, {"172.200.1.5"}}}, "172.200.1.5"},  // Wi-Fi by its kind
           AddressCase{{{"lo", false, {"127.0.0.1"}}, {"wlan0", false, {"127.0.0.1"}}}, ""},
           AddressCase{{{"wlan0", false, {"8.8.8.8", "169.254.3.3"}}}, "169.254.3.3"},
       })
    EXPECT_EQ(dashboard::pickServerAddress(c.interfaces), QString::fromUtf8(c.expected))
        << (c.interfaces.isEmpty() ? "" : c.interfaces.first().name.toStdString());
}

class SettingsHub : public test_support::ScreenTest {
 protected:
  test_support::FakeWindowManagerScope wm;
};

TEST_F(SettingsHub, TheCustomerDisplayRowOpensItsSettings) {
  auto* page = new dashboard::SettingPage(test_support::accountRecord());
  nav->replaceAll(page);
  // rows() counts from 0 while the test names count from 1, so row six is rows()[5].
  page->rows()[1]->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == 2; }, 2000));
  EXPECT_EQ(nav->top()->objectName(), "SerialDisplaySettings");
  nav->pop();
}

TEST_F(SettingsHub, ThePrinterSettingsRowOpensTheBluetoothPrinterPage) {
  auto* page = new dashboard::SettingPage(test_support::accountRecord());
  nav->replaceAll(page);
  // The indexes used in these tests run up to 8. A row added or removed would shift them, and this
  // check says so before a click lands on the wrong row.
  ASSERT_EQ(page->rows().size(), 9);
  takeScreenshot(nav.get(), "settings_hub_en");
  page->rows()[4]->click();
  EXPECT_EQ(nav->top()->objectName(), "PrinterSettingsPage");
  // qobject_cast gives null for any other type, so this confirms that a real page opened and not
  // the placeholder.
  EXPECT_EQ(qobject_cast<ui::NotAvailablePage*>(nav->top()), nullptr);
  nav->pop();
}

// Row 1 opens the company profile with the hub's account, and the hub
// draws itself again when the profile closes.
TEST_F(SettingsHub, RowOneOpensTheCompanyProfile) {
  store::Record account = test_support::accountRecord();
  const auto id = store::Account::add(account);
  ASSERT_TRUE(id);
  // The account is stored first and its new id put into the record, so the profile opened from the
  // page refers to an account that exists in the store.
  account["id"] = id->toStdString();
  auto* page = new dashboard::SettingPage(account);
  nav->replaceAll(page);
  QPointer<QWidget> firstRow = page->rows()[0];  // goes when the hub draws itself again
  page->rows()[0]->click();
  auto* profile = qobject_cast<users::EditCompanyPage*>(nav->top());
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !profile->loading(); }, 5000));
  // company() may hold nothing; the empty record then gives an ordinary failed comparison instead
  // of reading an empty optional.
  EXPECT_EQ(profile->company().value_or(store::Record()).value("name", ""), "Corner Shop");
  profile->backButton()->click();
  // Both parts are needed: the page on top shows that the profile closed, and the emptied pointer
  // shows that the old rows were destroyed and not just refreshed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == page && !firstRow; }, 5000));
}

TEST_F(SettingsHub, RowSixOpensTheEInvoicingSettings) {
  auto* page = new dashboard::SettingPage(test_support::accountRecord());
  nav->replaceAll(page);
  page->rows()[5]->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == 2; }, 2000));
  EXPECT_NE(qobject_cast<zatca::ZatcaPhase2SettingsPage*>(nav->top()), nullptr);
  EXPECT_EQ(qobject_cast<ui::NotAvailablePage*>(nav->top()), nullptr);
  nav->pop();
}

TEST_F(SettingsHub, RowThreeOpensTheUsbAndNetworkPrinterPage) {
  auto* page = new dashboard::SettingPage(test_support::accountRecord());
  nav->replaceAll(page);
  page->rows()[2]->click();
  EXPECT_NE(qobject_cast<printing::UsbNetworkPrinterPage*>(nav->top()), nullptr);
  nav->pop();
}

// Searches all widgets of the application, because the dialog is not a page of the navigator.
// Gives null when there is none, so it can be called again and again while waiting.
QDialog* findCleaner() {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == "JunkCleanerDialog") return qobject_cast<QDialog*>(w);
  return nullptr;
}

// Row 7 opens the images folder's cleaner as a dialog over the settings.
TEST_F(SettingsHub, RowSevenOpensTheCleaner) {
  auto* page = new dashboard::SettingPage(test_support::accountRecord());
  nav->replaceAll(page);
  page->rows()[6]->click();
  QDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = findCleaner()) != nullptr; }, 2000));
  // The settings page is still on top, so the cleaner was opened over it and not pushed as a page.
  EXPECT_EQ(nav->top(), page);
  // The button can exist before it is shown, so the wait is for its being visible.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return dialog->findChild<QWidget*>("closeCleaner")->isVisible(); }, 10000));
  // Closed again, so no later test finds it on show.
  QPointer<QDialog> open(dialog);
  qobject_cast<QAbstractButton*>(dialog->findChild<QWidget*>("closeCleaner"))->click();
  // The dialog may be hidden or already deleted once closed. The QPointer turns null on deletion,
  // so it is tested before isVisible() is called.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 3000));
}

TEST_F(SettingsHub, APinChangedInTheSettingsReachesTheHub) {
  store::Record account = test_support::accountRecord();
  const auto id = store::Account::add(account);
  ASSERT_TRUE(id);
  account["id"] = id->toStdString();
  auto* hub = new dashboard::DashboardPage(account);
  nav->replaceAll(hub);
  // The hub's rights have to be settled before its bar is used.
  test_support::runTask(hub->rightsReady());
  // The names are looked up letter for letter, so the spelling with three t's has to match the one
  // the hub gives its buttons. A mismatch makes findChild return null.
  hub->findChild<QAbstractButton*>("bar_Pos Settting")->click();
  QCoreApplication::processEvents();
  hub->findChild<ui::MenuWidget*>("tile_pos_settting_1")->click();
  auto* settings = qobject_cast<dashboard::SettingPage*>(nav->top());
  ASSERT_NE(settings, nullptr);
  settings->rows()[7]->click();
  auto* pin = qobject_cast<users::ChangePinPage*>(nav->top());
  ASSERT_NE(pin, nullptr);
  QSignalSpy done(pin, &users::ChangePinPage::attemptFinished);
  pin->currentField()->setText("4821");
  pin->newField()->setText("7390");
  pin->confirmField()->setText("7390");
  (void)pin->_updatePin();
  // The PIN page closes by itself after a successful change, so settings on top again means that
  // the new PIN was accepted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == settings; }, 5000));
  settings->backButton()->click();
  // `account` still holds the record from before the change. The hub's copy must differ from it
  // after the return, which shows that the change travelled back through the settings page.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return nav->top() == hub && store::text(hub->account(), "pin") != store::text(account, "pin"); },
      5000));
  // Comparing whole records also catches a hub that took over only the PIN and left other changed
  // fields behind.
  const store::Record stored = *store::Account::get(*id);
  EXPECT_EQ(hub->account(), stored) << "every field as stored, the new PIN's digest included";
}

class SettingsPictures : public SettingsHub, public ::testing::WithParamInterface<const char*> {};

TEST_P(SettingsPictures, TheHubTheLanguageSheetAndTheServerAddress) {
  // Set before the page is built, so its texts are made in this language from the start.
  test_support::InLanguage lang(GetParam());
  // Without a reachable secret service the pictures are still taken, only without scratch storage.
  // The optional keeps the storage, when there is one, until the test ends.
  std::optional<test_support::ScratchSecureStorage> secrets;
  if (test_support::ScratchSecureStorage::serviceReachable())
    secrets.emplace(QStringList{lan_server::kDeviceKeyName});
  // Comes after the scratch storage is in place, so a key held from an earlier test does not carry
  // over into this one.
  lan_server::DeviceKey::resetForTesting();
  auto* page = new dashboard::SettingPage(test_support::accountRecord());
  nav->replaceAll(page);
  QCoreApplication::processEvents();
  takeScreenshot(nav.get(), QStringLiteral("settings_hub_") + GetParam());

  // The task stays unfinished while the sheet is open. It is kept in a variable and run to its end
  // only after the click has closed the sheet; waiting for it here would block the test.
  auto sheet = page->_showLanguageSelector();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  takeScreenshot(box, QStringLiteral("settings_language_sheet_") + GetParam());
  auto* current = box->findChild<dashboard::LanguageRow*>(QStringLiteral("language_option_") + GetParam());
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(current->isCurrent());
  current->click();  // the language in use: closes, changes nothing, still says so
  test_support::runTask(std::move(sheet));
  EXPECT_EQ(i18n::AppLocale::languageCode(), QString::fromUtf8(GetParam()));

  auto address = page->showAdminServerIp();
  box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  auto* shown = box->findChild<QLabel*>("serverIpBox");
  ASSERT_NE(shown, nullptr);
  // The address and the key are filled in separately, so each has its own wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown->text() != ui::translate("loading"); }, 3000));
  auto* keyBox = box->findChild<QLabel*>("deviceKeyBox");
  ASSERT_NE(keyBox, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return keyBox->text() != ui::translate("loading"); }, 5000));
  auto* allow = box->findChild<QAbstractButton*>("allowUnpaired");
  allow->click();  // the warning in red, in the picture too
  QCoreApplication::processEvents();
  takeScreenshot(box, QStringLiteral("settings_server_ip_") + GetParam());
  // The second click undoes the first, so the preference is off again after the picture.
  allow->click();
  // The machine running the test may have no suitable address, and the box then shows a message.
  // Copy and share are expected only when the text parses as an address, so the test holds on
  // either kind of machine.
  const bool isAddress = !QHostAddress(shown->text()).isNull();
  EXPECT_EQ(box->findChild<QPushButton*>("copy")->isVisible(), isAddress);
  EXPECT_EQ(box->findChild<QPushButton*>("share")->isVisible(), isAddress);
  box->findChild<QPushButton*>("close")->click();
  test_support::runTask(std::move(address));
}

// A LAN server that could not listen says why in its row, and only there;
// once it listens the row is the plain one again.
TEST_F(SettingsHub, TheServerRowSaysWhyTheServerIsNotRunning) {
  // Holds a port the system picked, so that starting the LAN server on the same number is bound to
  // fail.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
  lan_server::LocalPOSServer::setPort(other.serverPort());
  EXPECT_THROW(test_support::runTask(lan_server::LocalPOSServer::startServer()), std::runtime_error);
  auto* page = new dashboard::SettingPage(test_support::accountRecord());
  nav->replaceAll(page);
  // The translated prefix is followed by the reason with the port number in it, so the row names
  // the exact port that was taken.
  EXPECT_EQ(page->rows()[8]->subtitle(), ui::translate("lan_server_not_running") +
                                             QString(": Could not listen on port %1: The bound address is "
                                                     "already in use")
                                                 .arg(other.serverPort()));
  // Closing frees the port. The server's port setting has not changed, so the second start
  // succeeds on the same number.
  other.close();
  test_support::runTask(lan_server::LocalPOSServer::startServer());
  // A new page is built, because the first one was made while the server was down.
  auto* again = new dashboard::SettingPage(test_support::accountRecord());
  nav->replaceAll(again);
  // Compared with the translation key itself, whereas the failure text above was already
  // translated.
  EXPECT_EQ(again->rows()[8]->subtitle(), "view_admin_server_ip");
  lan_server::LocalPOSServer::stopServer();
  lan_server::LocalPOSServer::setPort(lan_server::LocalPOSServer::kPort);
}

// The pairing part of the server address dialog: the key as the devices
// type it, a new key that turns the old one away, and the switch that lets
// devices in without one.
TEST_F(SettingsHub, TheServerAddressDialogShowsTheDeviceKeyAndMakesANewOne) {
  // The key is expected in the secret storage below, so without that service there is nothing to
  // compare with and the test is skipped.
  if (!test_support::ScratchSecureStorage::serviceReachable()) GTEST_SKIP() << "no secret service";
  test_support::ScratchSecureStorage secrets({lan_server::kDeviceKeyName});
  lan_server::DeviceKey::resetForTesting();
  auto* page = new dashboard::SettingPage(test_support::accountRecord());
  nav->replaceAll(page);
  auto address = page->showAdminServerIp();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  auto* key = box->findChild<QLabel*>("deviceKeyBox");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return key->text() != ui::translate("loading"); }, 5000));
  const QString first = lan_server::DeviceKey::current();
  // Six groups of four and one of two make the 26 characters; the pattern below checks the same
  // shape with the spaces in it.
  ASSERT_EQ(first.size(), 26);
  EXPECT_EQ(secrets.get(lan_server::kDeviceKeyName), first);
  // Groups of four, as a person reads and types them.
  EXPECT_EQ(key->text(), lan_server::DeviceKey::grouped(first));
  EXPECT_TRUE(QRegularExpression("^([A-Z2-7]{4} ){6}[A-Z2-7]{2}$").match(key->text()).hasMatch())
      << key->text().toStdString();
  EXPECT_TRUE(box->findChild<QWidget*>("deviceKeyQr")->isVisible());
  box->findChild<QPushButton*>("copyKey")->click();
  // The clipboard gets the key without the spaces that the label shows.
  EXPECT_EQ(QApplication::clipboard()->text(), first);

  box->findChild<QPushButton*>("newKey")->click();
  // Two waits, because the key changes first and the label follows. Reading the label at once
  // could still find the old key.
  ASSERT_TRUE(QTest::qWaitFor([&] { return lan_server::DeviceKey::current() != first; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return key->text() == lan_server::DeviceKey::grouped(lan_server::DeviceKey::current()); }, 5000));
  // matches() takes the value with its "Bearer " prefix. The old key must stop working as soon as
  // the new one is in place.
  EXPECT_FALSE(lan_server::DeviceKey::matches("Bearer " + first.toLatin1()));
  EXPECT_TRUE(lan_server::DeviceKey::matches("Bearer " + lan_server::DeviceKey::current().toLatin1()));
  // The stored key has to follow as well, or the old one would come back the next time the key is
  // read from storage.
  EXPECT_EQ(secrets.get(lan_server::kDeviceKeyName), lan_server::DeviceKey::current());

  auto* allow = box->findChild<QAbstractButton*>("allowUnpaired");
  auto* warning = box->findChild<QWidget*>("unpairedWarning");
  ASSERT_NE(allow, nullptr);
  EXPECT_FALSE(allow->isChecked());
  EXPECT_FALSE(warning->isVisible());
  allow->click();
  // The default passed is the opposite of what is expected, here and after the second click, so a
  // preference that was never written fails the check.
  EXPECT_TRUE(platform::Preferences::getBool(lan_server::kAllowUnpairedPreference, false));
  EXPECT_TRUE(warning->isVisible());
  allow->click();
  EXPECT_FALSE(platform::Preferences::getBool(lan_server::kAllowUnpairedPreference, true));
  box->findChild<QPushButton*>("close")->click();
  test_support::runTask(std::move(address));
  // Done while the scratch storage still exists, so the key made here is not left over for the
  // next test.
  lan_server::DeviceKey::resetForTesting();
}

// Each value makes one run and ends the names of its pictures, as in settings_hub_ar. English and
// Arabic cover both a left-to-right and a right-to-left layout.
INSTANTIATE_TEST_SUITE_P(Languages, SettingsPictures, ::testing::Values("en", "ar"));

}  // namespace
