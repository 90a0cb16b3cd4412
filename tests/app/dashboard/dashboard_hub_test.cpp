#include <tests/support/dialog_wait.h>
#include <tests/support/fake_window_manager.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/temp_data_root.h>

#include <app/dashboard/dashboard_page.h>
#include <app/dashboard/pos_layout.h>
#include <app/i18n/app_locale.h>
#include <app/platform/preferences.h>
#include <app/store/models.h>
#include <app/ui/controls_menu.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/users/login_page.h>
#include <app/users/user_rights.h>
#include <app/users/users_page.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using dashboard::DashboardPage;

class DashboardHub : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    i18n::AppLocale::resetForTests();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 720);
    nav->show();
  }
  void TearDown() override {
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DataTest::TearDown();
  }

  DashboardPage* open(const store::Record& account) {
    auto* page = new DashboardPage(account);
    nav->replaceAll(page);
    test_support::runTask(page->rightsReady());
    return page;
  }
  // A stored staff user with `rights` as its map, as the login hands it on.
  store::Record staffWith(const store::Record& rights) {
    store::Record staff = test_support::staffRecord({.rights = rights});
    const auto id = store::Waiter::add(staff);
    EXPECT_TRUE(id);
    staff["id"] = id->toStdString();
    return users::loggedInStaff(staff);
  }
  QAbstractButton* button(QWidget* page, const QString& name) {
    return page->findChild<QAbstractButton*>(name);
  }
  QString barMessage() {
    auto* bar = ui::MessageBar::current(nav.get());
    return bar ? bar->message() : QString();
  }

  test_support::FakeWindowManagerScope wm;
  std::unique_ptr<ui::Navigator> nav;
};

TEST_F(DashboardHub, AStaffUserWithOneRightSeesOnlyThatTileInTheRightHalf) {
  DashboardPage* page = open(staffWith(store::Record{{"transaction_2", true}}));
  button(page, "bar_transaction")->click();
  ASSERT_EQ(page->selectedSection(), "transaction");
  QCoreApplication::processEvents();
  const auto tiles = page->findChildren<ui::MenuWidget*>();
  ASSERT_EQ(tiles.size(), 1);
  EXPECT_EQ(tiles[0]->title(), "Stock Ledger");
  takeScreenshot(nav.get(), "dashboard_staff_transaction");
  EXPECT_GT(tiles[0]->mapTo(page, QPoint(0, 0)).x(), page->width() / 3) << "the right half of its row";

  button(page, "bar_master")->click();
  EXPECT_EQ(page->selectedSection(), "transaction") << "refused";
  EXPECT_EQ(barMessage(), DashboardPage::kDenied);
}

TEST_F(DashboardHub, OnlyTheBooleanTrueGrantsARight) {
  DashboardPage* page = open(staffWith(store::Record{{"transaction_1", "true"}, {"master_1", 1}}));
  EXPECT_FALSE(page->_allowed("transaction_1"));
  EXPECT_FALSE(page->_allowed("master_1"));
  EXPECT_FALSE(page->sectionAllowed("transaction"));
}

TEST_F(DashboardHub, BeforeTheRightsLoadEndsEverySectionWithAGroupIsRefused) {
  auto* page = new DashboardPage(staffWith(test_support::rightsMap({"transaction_1", "master_1"})));
  nav->replaceAll(page);
  ASSERT_FALSE(page->rightsLoaded());
  for (const users::RightGroup& g : users::kRightGroups) EXPECT_FALSE(page->sectionAllowed(g.id)) << g.id;
  test_support::runTask(page->rightsReady());
  EXPECT_TRUE(page->sectionAllowed("transaction"));
  EXPECT_FALSE(page->sectionAllowed("reports"));
}

TEST_F(DashboardHub, ThePrimaryUserHoldsEveryRight) {
  DashboardPage* page = open(test_support::accountRecord());
  EXPECT_FALSE(page->isStaffUser());
  for (const users::RightKey& k : users::allRightKeys()) EXPECT_TRUE(page->_allowed(k.key)) << k.key;
  button(page, "bar_accounts")->click();
  EXPECT_EQ(page->findChildren<ui::MenuWidget*>().size(), 10u) << "the two finance tiles and eight more";
  button(page, "bar_accounts")->click();
  EXPECT_TRUE(page->selectedSection().isEmpty()) << "the open section again: back home";
}

struct LayoutCase {
  const char* device;   // nullptr: nothing stored
  const char* perUser;  // nullptr: nothing stored
  store::Record account;
  const char* expected;
};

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
    platform::Preferences::setFile(QDir(data().root()).filePath("layout.ini"));
    QFile::remove(QDir(data().root()).filePath("layout.ini"));
    platform::Preferences::setFile(QDir(data().root()).filePath("layout.ini"));
    if (c.device) platform::Preferences::setString(dashboard::kActiveLayoutKey, c.device);
    if (c.perUser) platform::Preferences::setString(dashboard::kAccountLayoutPrefix + "a1", c.perUser);
    EXPECT_EQ(dashboard::choosePosLayout(c.account), c.expected) << c.account.dump();
  }
  platform::Preferences::setFile({});
}

TEST_F(DashboardHub, LogoutAsksFirst) {
  DashboardPage* page = open(test_support::accountRecord());
  for (bool yes : {false, true}) {
    auto asking = page->_confirmLogout();
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>(yes ? "yesLogout" : "no")->click();
    test_support::runTask(std::move(asking));
    if (!yes) {
      EXPECT_EQ(nav->top(), page) << "No keeps the hub";
    }
  }
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_NE(qobject_cast<users::LoginPage*>(nav->top()), nullptr) << "only the login route";
}

TEST_F(DashboardHub, UserRegistrationOpensTheUsersPage) {
  DashboardPage* page = open(test_support::accountRecord());
  (void)page->onHomeShortcutTap(14);
  ASSERT_NE(qobject_cast<users::WaitersPage*>(nav->top()), nullptr);
}

TEST_F(DashboardHub, EntryPointsOfLaterScreensOpenThePlainPage) {
  DashboardPage* page = open(test_support::accountRecord());
  button(page, "bar_backup")->click();
  ASSERT_NE(qobject_cast<ui::NotAvailablePage*>(nav->top()), nullptr);
  takeScreenshot(nav.get(), "dashboard_not_available");
  nav->pop();
  button(page, "bar_master")->click();
  QCoreApplication::processEvents();
  page->findChild<ui::MenuWidget*>("tile_master_2")->click();
  ASSERT_NE(qobject_cast<ui::NotAvailablePage*>(nav->top()), nullptr);
}

TEST_F(DashboardHub, TheMuteSwitchIsStored) {
  DashboardPage* page = open(test_support::accountRecord());
  EXPECT_FALSE(page->muted());
  button(page, "bar_sound")->click();
  EXPECT_TRUE(page->muted());
  EXPECT_TRUE(platform::Preferences::getBool(DashboardPage::kMutePreference, false));
}

class DashboardPictures : public DashboardHub, public ::testing::WithParamInterface<const char*> {};

TEST_P(DashboardPictures, HomeGridStaysLeftToRight) {
  test_support::InLanguage lang(GetParam());
  DashboardPage* page = open(test_support::accountRecord());
  QCoreApplication::processEvents();
  takeScreenshot(nav.get(), QStringLiteral("dashboard_home_") + GetParam());
  auto* first = button(page, "home_1");
  auto* ninth = button(page, "home_9");
  ASSERT_TRUE(first && ninth);
  EXPECT_LT(first->mapTo(page, QPoint()).x(), ninth->mapTo(page, QPoint()).x());
  button(page, "bar_transaction")->click();
  QCoreApplication::processEvents();
  takeScreenshot(nav.get(), QStringLiteral("dashboard_transaction_") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Languages, DashboardPictures, ::testing::Values("en", "ar"));

}  // namespace
