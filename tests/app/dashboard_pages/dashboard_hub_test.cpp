/*
 * Drives the hub as a user does: a page is opened for an account or for a staff user with chosen
 * rights, buttons and tiles are found by object name, and the result is read from the selected
 * section, the navigator's top page or the message bar. Actions that wait for an answer are
 * started as tasks, answered through the dialog or page they opened, and only then run to their
 * end. Frame sender, picture loader and routes are shared by the whole process, so small guards
 * put them back. A few tests call the layout, slug and picture rules without a page.
 */
#include <tests/support/dialog_wait.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/fake_window_manager.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/catalog_background_sync.h>
#include <app/cloud/cloud_token.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/dashboard/hub_pictures.h>
#include <app/dashboard/pos_layout.h>
#include <app/dashboard_pages/dashboard_page.h>
#include <app/dashboard_pages/language_rows.h>
#include <app/i18n/app_locale.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/platform/retail_window.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/sales/work_periods.h>
#include <app/startup/route_table.h>
#include <app/store/models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_menu.h>
#include <app/ui/looping_picture.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/users/user_rights.h>
#include <app/users_pages/login_page.h>
#include <app/users_pages/users_page.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using dashboard::DashboardPage;

// Adds to the screen test's navigator and data the steps the hub tests share. The window manager
// is a fake for as long as the fixture lives.
class DashboardHub : public test_support::ScreenTest {
 protected:
  // Waits for the rights before it returns, because until then sections are refused even to a user
  // who holds them. A test about that early state has to build the page itself.
  DashboardPage* open(const store::Record& account) {
    auto* page = new DashboardPage(account);
    nav->replaceAll(page);
    test_support::runTask(page->rightsReady());
    return page;
  }
  // A stored staff user with `rights` as its map, as the login hands it on.
  store::Record staffWith(const store::Record& rights) {
    // The store gives the user its id, and the record needs that id before it goes through the
    // same step as a login.
    store::Record staff = test_support::staffRecord({.rights = rights});
    const auto id = store::Waiter::add(staff);
    EXPECT_TRUE(id);
    staff["id"] = id->toStdString();
    return users::loggedInStaff(staff);
  }
  // Gives null when no button of that name exists. Names are fixed keys and not the translated
  // titles, so the lookup works in any language.
  QAbstractButton* button(QWidget* page, const QString& name) {
    return page->findChild<QAbstractButton*>(name);
  }
  // Without a bar the result is a null string, so a missing message fails the comparison instead
  // of crashing the test.
  QString barMessage() {
    auto* bar = ui::MessageBar::current(nav.get());
    return bar ? bar->message() : QString();
  }

  test_support::FakeWindowManagerScope wm;
};

TEST_F(DashboardHub, AStaffUserWithOneRightSeesOnlyThatTileInTheRightHalf) {
  DashboardPage* page = open(staffWith(store::Record{{"transaction_2", true}}));
  button(page, "bar_transaction")->click();
  ASSERT_EQ(page->selectedSection(), "transaction");
  // Lets the section put up its tiles before they are counted.
  QCoreApplication::processEvents();
  const auto tiles = page->findChildren<ui::MenuWidget*>();
  ASSERT_EQ(tiles.size(), 1);
  EXPECT_EQ(tiles[0]->title(), "Stock Ledger");
  takeScreenshot(nav.get(), "dashboard_staff_transaction");
  // A single tile could as well stand at the left or fill the row. Its left edge has to lie beyond
  // a third of the page's width.
  EXPECT_GT(tiles[0]->mapTo(page, QPoint(0, 0)).x(), page->width() / 3) << "the right half of its row";

  button(page, "bar_master")->click();
  // A refused section neither opens nor sends the user home: the one already open stays.
  EXPECT_EQ(page->selectedSection(), "transaction") << "refused";
  EXPECT_EQ(barMessage(), DashboardPage::kDenied);
}

TEST_F(DashboardHub, OnlyTheBooleanTrueGrantsARight) {
  // The text "true" and the number 1 would both pass a loose test for truth. Neither counts, and a
  // section whose rights are all refused is refused as a whole.
  DashboardPage* page = open(staffWith(store::Record{{"transaction_1", "true"}, {"master_1", 1}}));
  EXPECT_FALSE(page->_allowed("transaction_1"));
  EXPECT_FALSE(page->_allowed("master_1"));
  EXPECT_FALSE(page->sectionAllowed("transaction"));
}

TEST_F(DashboardHub, BeforeTheRightsLoadEndsEverySectionWithAGroupIsRefused) {
  auto* page = new DashboardPage(staffWith(test_support::rightsMap({"transaction_1", "master_1"})));
  nav->replaceAll(page);
  // Makes sure the test looks at the state before loading; if the rights were already there, the
  // loop below would check something else.
  ASSERT_FALSE(page->rightsLoaded());
  // The refusal covers groups the user does hold: transaction is refused here and allowed a few
  // lines further down.
  for (const users::RightGroup& g : users::kRightGroups) EXPECT_FALSE(page->sectionAllowed(g.id)) << g.id;
  test_support::runTask(page->rightsReady());
  EXPECT_TRUE(page->sectionAllowed("transaction"));
  EXPECT_FALSE(page->sectionAllowed("reports"));
}

TEST_F(DashboardHub, ThePrimaryUserHoldsEveryRight) {
  DashboardPage* page = open(test_support::accountRecord());
  EXPECT_FALSE(page->isStaffUser());
  // Goes through the full list of keys, so a right added later is covered without a change here.
  for (const users::RightKey& k : users::allRightKeys()) EXPECT_TRUE(page->_allowed(k.key)) << k.key;
  button(page, "bar_accounts")->click();
  EXPECT_EQ(page->findChildren<ui::MenuWidget*>().size(), 10u) << "the two finance tiles and eight more";
  button(page, "bar_accounts")->click();
  EXPECT_TRUE(page->selectedSection().isEmpty()) << "the open section again: back home";
}

// One row of the table: what is stored for the device and for the user, the account record, and
// the layout that must come out. A null pointer leaves a preference unset, which is not the same
// as storing a value that names no layout.
struct LayoutCase {
  const char* device;   // nullptr: nothing stored
  const char* perUser;  // nullptr: nothing stored
  store::Record account;
  const char* expected;
};

// An unset value passes the choice on: with nothing for the device, "pos5" of the user wins over
// the profile's "pos2". With "junk" for the device an account with an id still gets its profile's
// "pos2", but one without an id ends at "pos1". "junk" for the user also ends at "pos1", even
// though the profile says "pos2". A posScreen that is the number 4 and not a text counts for
// nothing.
TEST_F(DashboardHub, TheSellingLayoutFollowsDeviceThenAccountThenProfile) {
  const store::Record withId{{"id", "a1"}, {"posScreen", "pos2"}};
  for (const LayoutCase& c : {
           LayoutCase{"pos3", "pos5", withId, "pos3"},
           LayoutCase{nullptr, "pos5", withId, "pos5"},
           LayoutCase{nullptr, nullptr, store::Record{{"posScreen", "pos4"}}, "pos4"},
           LayoutCase{nullptr, nullptr, store::Record::object(), "pos1"},
           LayoutCase{"junk", nullptr, withId, "pos2"},
           LayoutCase{"junk", nullptr, store::Record{{"posScreen", "pos2"}}, "pos1"},
           LayoutCase{nullptr, "junk", withId, "pos1"},
           LayoutCase{nullptr, nullptr, store::Record{{"posScreen", 4}}, "pos1"},
       }) {
    // The file is named, removed and named again so that each row starts with no stored keys; a
    // device layout left from the row before would otherwise win over everything below it.
    platform::Preferences::setFile(QDir(data().root()).filePath("layout.ini"));
    QFile::remove(QDir(data().root()).filePath("layout.ini"));
    platform::Preferences::setFile(QDir(data().root()).filePath("layout.ini"));
    if (c.device) platform::Preferences::setString(dashboard::kActiveLayoutKey, c.device);
    // The key is made of the prefix and the account's id, so it can match only the rows whose
    // record has the id "a1".
    if (c.perUser) platform::Preferences::setString(dashboard::kAccountLayoutPrefix + "a1", c.perUser);
    EXPECT_EQ(dashboard::choosePosLayout(c.account), c.expected) << c.account.dump();
  }
  // Lets go of the test's own file, as the choice of file is shared by the whole process.
  platform::Preferences::setFile({});
}

TEST_F(DashboardHub, LogoutAsksFirst) {
  DashboardPage* page = open(test_support::accountRecord());
  // No comes first, because the same page has to be there for the second turn. After Yes the page
  // pointer is not used again.
  for (bool yes : {false, true}) {
    // The task stops at the dialog and is kept while the button is pressed. Running it to its end
    // first would wait for an answer nobody gives.
    auto asking = page->_confirmLogout();
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>(yes ? "yesLogout" : "no")->click();
    test_support::runTask(std::move(asking));
    if (!yes) {
      EXPECT_EQ(nav->top(), page) << "No keeps the hub";
    }
  }
  // A depth of 1 shows that the login took the hub's place and does not lie on top of it, so there
  // is no way back to the hub.
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_NE(qobject_cast<users::LoginPage*>(nav->top()), nullptr) << "only the login route";
}

TEST_F(DashboardHub, UserRegistrationOpensTheUsersPage) {
  DashboardPage* page = open(test_support::accountRecord());
  (void)page->onHomeShortcutTap(14);
  // Checked straight after the tap on slot 14: the page is on the navigator before the call comes
  // back.
  ASSERT_NE(qobject_cast<users::WaitersPage*>(nav->top()), nullptr);
}

TEST_F(DashboardHub, EntryPointsOfLaterScreensOpenThePlainPage) {
  DashboardPage* page = open(test_support::accountRecord());
  // Every screen the hub names is built now: a route no screen registers
  // stands for one still to come.
  (void)nav->push(
      ui::makeRouteOrPlaceholder(QStringLiteral("aScreenStillToCome"), QStringLiteral("QR Orders")));
  ASSERT_NE(qobject_cast<ui::NotAvailablePage*>(nav->top()), nullptr);
  takeScreenshot(nav.get(), "dashboard_not_available");
  nav->pop();
  // The bar's backup button opens a page of its own instead of selecting a section. The page is
  // told by its object name, so the test needs no knowledge of its class.
  button(page, "bar_backup")->click();
  EXPECT_EQ(nav->top()->objectName(), "BackupRestorePage") << "the backup screen by its route";
  nav->pop();
  button(page, "bar_master")->click();
  QCoreApplication::processEvents();
  page->findChild<ui::MenuWidget*>("tile_master_2")->click();
  EXPECT_EQ(nav->top()->objectName(), "ProductCategoriesPage") << "the categories page by its route";
}

TEST_F(DashboardHub, WhileTheCatalogueExportsThePointerReachesNothing) {
  DashboardPage* page = open(test_support::accountRecord());
  // The export flag is process-wide. The guard clears it even when an ASSERT leaves the test
  // early, or later pages would take no input.
  auto clear = qScopeGuard([] { cloud::CatalogBackgroundSync::resetForTests(); });
  QAbstractButton* accounts = button(page, "bar_accounts");
  QWindow* window = page->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  // Through the window, as a pointer arrives: it goes to whatever lies on top.
  const auto tap = [&] {
    // The position is mapped to the top-level window because the event is sent there. Calling
    // click() on the button would reach it even with something lying above it.
    QTest::mouseClick(window, Qt::LeftButton, {}, accounts->mapTo(page->window(), accounts->rect().center()));
  };

  cloud::CatalogBackgroundSync::setWritingForTesting(true);
  EXPECT_FALSE(page->takesPointerInput());
  tap();
  // The tap aims at a button that would open its section, so an empty selection means that the
  // press never arrived.
  EXPECT_TRUE(page->selectedSection().isEmpty()) << "the tap went nowhere";

  cloud::CatalogBackgroundSync::setWritingForTesting(false);
  EXPECT_TRUE(page->takesPointerInput());
  tap();
  EXPECT_EQ(page->selectedSection(), "accounts") << "input again as soon as the export ends";
}

TEST_F(DashboardHub, CloudSyncNowRunsTheStoreLinksSyncAndSaysWhatItDid) {
  DashboardPage* page = open(test_support::accountRecord());
  // The tile's click only starts the sync, so the step waits until the page no longer reports one
  // running; the message is complete only then. An ASSERT in here leaves this lambda and not the
  // whole test.
  const auto tapSync = [&] {
    page->onSectionTap(QStringLiteral("retail-cloud"));
    QCoreApplication::processEvents();
    auto* tile = page->findChild<ui::MenuWidget*>("tile_retail_cloud_5");
    ASSERT_NE(tile, nullptr);
    tile->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->cloudSyncing(); }, 5000));
  };
  tapSync();
  EXPECT_EQ(barMessage(), "Configure Retail Cloud first") << "the sync's own sentence without a link";

  // Placed here so that the half without a link is checked on every machine; only the half that
  // needs a stored token is skipped.
  if (!test_support::ScratchSecureStorage::serviceReachable()) GTEST_SKIP() << "no secret service";
  const QString tokenKey = QString::fromLatin1(cloud::kCloudTokenKey);
  test_support::ScratchSecureStorage secrets(QStringList{tokenKey});
  secrets.put(tokenKey, QString(40, QLatin1Char('k')));
  test_support::FakeGateway gateway;
  platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                   gateway.baseUrl().toString());
  platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "retail-shop1");
  // Both addresses are given a good answer, so neither post can spoil the outcome; only the
  // catalog's is counted below.
  gateway.on("POST", "/internal/v1/catalog", test_support::GatewayReply::json({{"ok", true}}));
  gateway.on("POST", "/internal/v1/report-snapshot", test_support::GatewayReply::json({{"ok", true}}));
  // Takes away the first half's sentence, so that the message read below has to come from the
  // second sync.
  ui::MessageBar::clear(nav.get());
  tapSync();
  EXPECT_EQ(gateway.requestsTo("/internal/v1/catalog").size(), 1u);
  // Only the beginning is fixed; the whole message is printed if it differs.
  EXPECT_TRUE(barMessage().startsWith("Catalog synced: ")) << barMessage().toStdString();
}

TEST_F(DashboardHub, TheMuteSwitchIsStored) {
  DashboardPage* page = open(test_support::accountRecord());
  EXPECT_FALSE(page->muted());
  button(page, "bar_sound")->click();
  EXPECT_TRUE(page->muted());
  // The default is false, so a switch that was never stored would fail here.
  EXPECT_TRUE(platform::Preferences::getBool(DashboardPage::kMutePreference, false));
}

// Runs the fixture's steps once for each language named at the end of the file.
class DashboardPictures : public DashboardHub, public ::testing::WithParamInterface<const char*> {};

TEST_P(DashboardPictures, HomeGridStaysLeftToRight) {
  // Set before the page is built, so that its texts and its direction are those of the language
  // under test.
  test_support::InLanguage lang(GetParam());
  DashboardPage* page = open(test_support::accountRecord());
  QCoreApplication::processEvents();
  takeScreenshot(nav.get(), QStringLiteral("dashboard_home_") + GetParam());
  auto* first = button(page, "home_1");
  auto* ninth = button(page, "home_9");
  ASSERT_TRUE(first && ninth);
  // Slot 9 begins the second block, which stays to the right of the first even in Arabic, where a
  // mirrored layout would swap them.
  EXPECT_LT(first->mapTo(page, QPoint()).x(), ninth->mapTo(page, QPoint()).x());
  // Cell by cell, left to right then down: slots 15 and 8 traded places.
  const int left[] = {1, 2, 3, 4, 5, 6, 7, 15};
  for (int i = 1; i < 8; ++i) {
    auto* a = button(page, QStringLiteral("home_%1").arg(left[i - 1]));
    auto* b = button(page, QStringLiteral("home_%1").arg(left[i]));
    ASSERT_TRUE(a && b);
    const QPoint pa = a->mapTo(page, QPoint()), pb = b->mapTo(page, QPoint());
    // The next cell is either further down or in the same row and further right. Cells of one row
    // have to share exactly the same top for the second half to hold.
    EXPECT_TRUE(pb.y() > pa.y() || (pb.y() == pa.y() && pb.x() > pa.x())) << left[i];
  }
  auto* logout = button(page, "bar_logout");
  ASSERT_NE(logout, nullptr);
  auto asking = page->_confirmLogout();
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  takeScreenshot(dialog, QStringLiteral("dashboard_logout_") + GetParam());
  // No leaves the hub open, as the last picture still needs it.
  dialog->findChild<QPushButton*>("no")->click();
  test_support::runTask(std::move(asking));
  button(page, "bar_transaction")->click();
  QCoreApplication::processEvents();
  takeScreenshot(nav.get(), QStringLiteral("dashboard_transaction_") + GetParam());
}

// ---------------------------------------------------------------- selling

// Stands in for the host: counts the full-screen frame's enters and leaves.
struct FrameRequests {
  // Static, because the sender is handed over as a plain function and has no object to count in.
  // Two of these guards at once would share the counts.
  static inline int enters = 0;
  static inline int leaves = 0;
  // Mode 3 counts as an enter and mode 4 as a leave; other modes pass uncounted. The answer is
  // always true, so the caller sees each request as carried out.
  static bool send(int mode) {
    if (mode == 3) ++enters;
    if (mode == 4) ++leaves;
    return true;
  }
  FrameRequests() {
    // Set to zero before the sender is installed, so each test counts from its own start.
    enters = leaves = 0;
    platform::RetailWindow::setSenderForTesting(&FrameRequests::send);
  }
  ~FrameRequests() { platform::RetailWindow::setSenderForTesting(nullptr); }
};

TEST_F(DashboardHub, TwoQuickTapsOpenOneSellingScreenAndTheFrameIsLeftOnce) {
  FrameRequests frame;
  // With a work period already open the gate has nothing to ask, and the taps lead straight to the
  // selling screen.
  sales::WorkPeriod::start(QStringLiteral("Owner"));
  DashboardPage* page = open(test_support::accountRecord());
  // Both calls are made before the event loop turns again, so the second arrives while the first
  // is still on its way.
  auto first = page->_openPointOfSale();
  auto second = page->_openPointOfSale();
  // The second is run first because it ends by itself. The first lasts as long as the selling
  // screen is open and would keep the test waiting here.
  test_support::runTask(std::move(second));
  EXPECT_TRUE(page->posOpen());
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == 2; }, 3000));
  // Gives a wrongly opened second screen time to appear before the depth is read again.
  QTest::qWait(50);
  EXPECT_EQ(nav->depth(), 2) << "one selling screen";
  EXPECT_NE(qobject_cast<pos::PointOfSalePage*>(nav->top()), nullptr) << "pos1 is the main selling screen";
  // The hub and the selling screen each go one level into the frame.
  EXPECT_EQ(FrameRequests::enters, 2);
  EXPECT_EQ(FrameRequests::leaves, 0) << "still selling";
  nav->pop();
  test_support::runTask(std::move(first));
  // The popped page is deleted only when its posted deletion is delivered. That happens before the
  // leaves are counted, so the selling screen's own level is included.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(FrameRequests::leaves, 2) << "each level left once";
  EXPECT_FALSE(page->posOpen());
}

TEST_F(DashboardHub, ASellingScreenThatFailsToOpenLeavesTheFrameAndFreesTheTile) {
  FrameRequests frame;
  sales::WorkPeriod::start(QStringLiteral("Owner"));
  // The guard stands before the route is replaced, so the real routes return however the test
  // ends. Otherwise later tests would meet the throwing one.
  auto restore = qScopeGuard([] { startup::registerRoutes(); });
  ui::Routes::define(QString::fromUtf8(ui::routes::kPointOfSale),
                     [](const store::Record&) -> QWidget* { throw std::runtime_error("no selling screen"); });
  DashboardPage* page = open(test_support::accountRecord());
  auto opening = page->_openPointOfSale();
  EXPECT_THROW(test_support::runTask(std::move(opening)), std::runtime_error) << "the caller hears of it";
  // Only the hub's own level was entered, since no selling screen came to be. It has to be left
  // once even though the opening ended in an exception; enters and leaves must match on each path.
  EXPECT_EQ(FrameRequests::enters, 1);
  EXPECT_EQ(FrameRequests::leaves, 1);
  // The open flag has to fall on the failing path too. If it stayed up, later taps would be taken
  // for a second tap and do nothing.
  EXPECT_FALSE(page->posOpen()) << "a later tap may try again";
  EXPECT_EQ(nav->depth(), 1);
}

TEST_F(DashboardHub, ACancelledGateOpensNothing) {
  FrameRequests frame;
  // No work period is started here, unlike in the two tests above, and that is what brings up the
  // gate.
  DashboardPage* page = open(test_support::accountRecord());
  auto opening = page->_openPointOfSale();
  ui::DialogBox* gate = test_support::waitForDialog();
  ASSERT_NE(gate, nullptr) << "no open period: the gate asks";
  gate->findChild<QPushButton*>("cancel")->click();
  test_support::runTask(std::move(opening));
  EXPECT_EQ(nav->depth(), 1);
  // The frame is entered only after the gate has let the user through, so a cancelled gate has
  // nothing to undo.
  EXPECT_EQ(FrameRequests::enters, 0);
  EXPECT_FALSE(page->posOpen()) << "a later tap may try again";
  // Cancelling must not start a period on the way out.
  EXPECT_FALSE(sales::WorkPeriod::active().has_value());
}

TEST_F(DashboardHub, TheBackupTileIsBehindItsRight) {
  for (bool held : {false, true}) {
    // The other right of the section is held in both turns, so the section opens each time and
    // only the backup right makes the difference.
    DashboardPage* page = open(staffWith(store::Record{{"pos_settting_2", held}, {"pos_settting_1", true}}));
    button(page, "bar_Pos Settting")->click();
    QCoreApplication::processEvents();
    auto* tile = page->findChild<ui::MenuWidget*>("tile_pos_settting_2");
    EXPECT_EQ(tile != nullptr, held);
    // The bar's button leads to the same page by another way, so it has to check the right on its
    // own and not lean on the hidden tile.
    button(page, "bar_backup")->click();
    if (held) {
      ASSERT_EQ(nav->top()->objectName(), "BackupRestorePage");
      nav->pop();
      // The tile found before is still valid: the backup page lay over the hub and did not replace
      // it.
      tile->click();
      EXPECT_EQ(nav->top()->objectName(), "BackupRestorePage");
      nav->pop();
    } else {
      EXPECT_EQ(nav->top(), page);
      EXPECT_EQ(barMessage(), DashboardPage::kDenied);
    }
  }
}

TEST_F(DashboardHub, TurkishNamesTheSettingsSectionAraclar) {
  test_support::InLanguage lang("tr");
  DashboardPage* page = open(test_support::accountRecord());
  auto* bar = button(page, "bar_Pos Settting");
  ASSERT_NE(bar, nullptr);
  // The object name keeps the untranslated key while the accessible name follows the language, so
  // the button is found by the one and checked by the other.
  EXPECT_EQ(bar->accessibleName(), QStringLiteral("Araçlar"));
}

// The shape is "retail-" followed by at least one character, with small letters, digits and
// hyphens accepted as in "retail-abc-12". The bare prefix, a capital in either part and an
// underscore are each refused.
TEST(StoreSlug, OnlyTheCloudSettingsShapeOpensTheScanner) {
  for (const auto& [slug, ok] : std::initializer_list<std::pair<const char*, bool>>{
           {"retail-abc-12", true},
           {"retail-", false},
           {"Retail-abc", false},
           {"retail-ab_c", false},
           {"retail-aBc", false},
           {"", false},
       })
    EXPECT_EQ(dashboard::isStoreSlug(QString::fromUtf8(slug)), ok) << slug;
}

TEST_F(DashboardHub, TheCashOrderScanAsksForTheCloudSettingsFirst) {
  DashboardPage* page = open(test_support::accountRecord());
  // Without a slug the scan ends by itself with a message, so it can be run to its end at once.
  // With one it waits for the scanner page, which is why the later call is kept as a task until
  // the page is popped.
  test_support::runTask(page->_scanRetailCashQr());
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_EQ(barMessage(), "Configure Retail Cloud Settings first.");
  // The blanks at both ends would fail the slug's shape; the scanner opens only if they are cut
  // off first.
  platform::Preferences::setString("orbay_retail_cloud_slug", "  retail-main-1 ");
  auto scanning = page->_scanRetailCashQr();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == 2; }, 2000))
      << "blanks trimmed: the scanner opens";
  nav->pop();
  test_support::runTask(std::move(scanning));
}

// ---------------------------------------------------------------- pictures

// Serves the pack but for the keys named missing, counting every attempt.
struct PictureStandIn {
  // Static for the same reason as the frame counts: the loader is a plain function without an
  // object behind it.
  static inline QSet<QString> missing;
  static inline QHash<QString, int> tries;
  // The attempt is counted before the key is looked up, so failed tries are counted too. A null
  // image is the sign for a picture that is not there; any other key yields a small grey one.
  static QImage load(const QString& key) {
    ++tries[key];
    if (missing.contains(key)) return {};
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
  }
  // The counts are emptied before the loader is installed, so a scope sees only its own attempts.
  explicit PictureStandIn(QSet<QString> gone) {
    missing = std::move(gone);
    tries.clear();
    dashboard::setPictureLoaderForTesting(&PictureStandIn::load);
  }
  // An empty loader brings back the real one.
  ~PictureStandIn() { dashboard::setPictureLoaderForTesting({}); }
};

TEST(HomePictures, EachSlotHasItsCandidatesInOrder) {
  const QString d = QStringLiteral("assets/images/deshboard/");
  // The order is the preference: for slot 7 the receipt is tried first and the inventory picture
  // only if that is missing.
  EXPECT_EQ(dashboard::homeShortcutCandidates(7), QStringList({d + "receipt.png", d + "Inventory.jpg"}));
  EXPECT_EQ(dashboard::homeShortcutCandidates(8), QStringList({d + "reb.jpg"}));
  EXPECT_EQ(dashboard::homeShortcutCandidates(3), QStringList({d + "Purchase Entry.jpg"}));
  const QStringList five = dashboard::homeShortcutCandidates(5);
  ASSERT_EQ(five.size(), 7);
  EXPECT_EQ(five.first(), d + "AI Manu.jpg");
  EXPECT_EQ(five.last(), d + "ai menu.jpg");
  // Slot 16 has no title of its own and gets one made from its number.
  EXPECT_EQ(dashboard::homeShortcutAssetTitle(16), "Button 16");
}

TEST(HomePictures, AMissingPictureFallsToTheNextAndIsNeverTriedAgain) {
  const QString d = QStringLiteral("assets/images/deshboard/");
  {
    PictureStandIn pack({d + "receipt.png"});
    const QStringList seven = dashboard::homeShortcutCandidates(7);
    EXPECT_FALSE(dashboard::shortcutPicture(seven).isNull()) << "Inventory.jpg in its place";
    // The second call shows the memory at work: the receipt failed in the first and is passed over
    // now, so its count stays at 1 where a fresh search would make it 2.
    EXPECT_FALSE(dashboard::shortcutPicture(seven).isNull());
    EXPECT_EQ(PictureStandIn::tries.value(d + "receipt.png"), 1);
    EXPECT_TRUE(dashboard::missingShortcutAssets().contains(d + "receipt.png"));
  }
  {
    PictureStandIn pack({d + "receipt.png", d + "Inventory.jpg"});
    // With no candidate left the result is a null picture and not an error; the caller has to be
    // ready for it.
    EXPECT_TRUE(dashboard::shortcutPicture(dashboard::homeShortcutCandidates(7)).isNull()) << "the sign";
  }
  {
    QSet<QString> gone;
    const QStringList five = dashboard::homeShortcutCandidates(5);
    // Six of the seven candidates are taken away, so the search has to walk the whole list to the
    // last. Each name is tried once on the way.
    for (int i = 0; i < 6; ++i) gone.insert(five[i]);
    PictureStandIn pack(gone);
    EXPECT_FALSE(dashboard::shortcutPicture(five).isNull());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PictureStandIn::tries.value(five[i]), 1) << five[i].toStdString();
    EXPECT_EQ(PictureStandIn::tries.value(five[6]), 1);
  }
}

TEST_F(DashboardHub, APortraitWindowStacksEachBlockInOneScrollingColumn) {
  // The window is made taller than wide before the page is built, so the page has the portrait
  // shape from its first layout.
  nav->resize(720, 1100);
  DashboardPage* page = open(test_support::accountRecord());
  QCoreApplication::processEvents();
  auto* first = button(page, "home_1");
  auto* second = button(page, "home_2");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->x(), second->x()) << "one column";
  EXPECT_GT(second->y(), first->y());
  // The cells keep their shape at whatever width the column has: 360 wide by 300 high gives 1.2,
  // and the tolerance allows for rounding to whole pixels.
  EXPECT_NEAR(double(first->width()) / first->height(), 1.2, 0.02);
  takeScreenshot(nav.get(), "dashboard_home_portrait");
}

// The picture between the blocks plays only while it can be seen: another
// page over the hub, another window in front or a minimised window rest it,
// and it takes up where it was when the hub is seen again. Its frames are
// the same pixmaps on every turn of the loop: decoded and scaled once.
TEST_F(DashboardHub, ThePictureBetweenTheBlocksPlaysOnlyWhileItIsSeen) {
  DashboardPage* page = open(test_support::accountRecord());
  nav->activateWindow();
  // Whether the picture plays depends on the window being in front, so the test has to wait until
  // it is.
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
  QCoreApplication::processEvents();
  auto* picture = page->findChild<ui::LoopingPicture*>();
  ASSERT_NE(picture, nullptr);
  // With a single frame the later checks that the picture rests would hold even if it were
  // playing.
  ASSERT_GT(picture->frameCount(), 1);
  EXPECT_TRUE(picture->isPlaying());

  // A picture of its own (the hub's is scaled to the hub's box as it draws):
  // one whole turn shows the very pixmaps it showed first.
  ui::LoopingPicture own(
      platform::orbayProtectedAssets().loadSync(QStringLiteral("assets/images/splesh.gif")));
  ASSERT_EQ(own.frameCount(), picture->frameCount());
  const QSize box(180, 180);
  // The key belongs to the pixmap's data, so an equal key later means the same pixmap and not one
  // that merely looks alike.
  const qint64 first = own.frameFitting(box).cacheKey();
  QSignalSpy frames(&own, &ui::LoopingPicture::frameChanged);
  own.setPlaying(true);
  // The test stands at the end because the picture begins at frame 0; a check at the top would end
  // the loop before it began. With three frames the signals bring 1, 2 and 0, three in all, which
  // is the count compared below.
  do {
    ASSERT_TRUE(frames.wait(2000));
  } while (own.currentFrame() != 0);
  EXPECT_EQ(frames.size(), own.frameCount()) << "one whole turn";
  EXPECT_EQ(own.frameFitting(box).cacheKey(), first) << "the frame was made again";
  own.setPlaying(false);

  // A way to hide the hub and the way to bring it back. Each pair has to leave the hub's window in
  // front again, as the next one starts from there.
  struct Cover {
    const char* name;
    std::function<void()> cover;
    std::function<void()> uncover;
  };
  // Declared before the table, whose functions refer to it, so it outlives them.
  QWidget other;
  const Cover covers[] = {
      {"a page over the hub", [&] { (void)nav->push(new QLabel("over")); }, [&] { nav->pop(); }},
      {"another window in front",
       [&] {
         other.show();
         other.activateWindow();
         // An ASSERT here ends only this function; the failure is still recorded for the test.
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
       },
       [&] {
         other.hide();
         nav->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
       }},
      {"the window minimised", [&] { nav->showMinimized(); },
       [&] {
         nav->showNormal();
         nav->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
       }},
  };
  for (const Cover& c : covers) {
    c.cover();
    QCoreApplication::processEvents();
    EXPECT_FALSE(picture->isPlaying()) << c.name;
    // The flag could say stopped while frames still change, so the frame number is watched for a
    // while as well.
    const int rested = picture->currentFrame();
    QTest::qWait(150);
    EXPECT_EQ(picture->currentFrame(), rested) << c.name;
    c.uncover();
    QCoreApplication::processEvents();
    EXPECT_TRUE(picture->isPlaying()) << c.name;
  }
}

TEST_F(DashboardHub, TheLanguagePickerMarksTheLanguageInUseAndStoresTheChoice) {
  DashboardPage* page = open(test_support::accountRecord());
  auto picking = page->_showLanguagePicker();
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  takeScreenshot(dialog, "dashboard_language_picker");
  auto* english = dialog->findChild<dashboard::LanguageRow*>("language_en");
  ASSERT_NE(english, nullptr);
  // The tests start in English, so this is the row that has to bear the mark before anything is
  // chosen.
  EXPECT_TRUE(english->isCurrent());
  // One click both chooses the language and closes the dialog, which lets the waiting task end.
  dialog->findChild<dashboard::LanguageRow*>("language_ar")->click();
  test_support::runTask(std::move(picking));
  EXPECT_EQ(i18n::AppLocale::languageCode(), "ar");
  EXPECT_EQ(platform::Preferences::getString(i18n::AppLocale::kPreferenceKey), "ar");
  // The language is shared by the whole process and would otherwise stay Arabic for the tests that
  // follow.
  i18n::AppLocale::change(QStringLiteral("en"));
}

// One language written left to right and one written right to left, so the fixed direction of the
// grid is put to the test.
INSTANTIATE_TEST_SUITE_P(Languages, DashboardPictures, ::testing::Values("en", "ar"));

}  // namespace
