// The users pages as a person meets them: the list a primary and a staff
// viewer see, the add and edit forms, the rights page and the primary user's
// editor, their saves, and how they look in English and Arabic.

#include <tests/app/users/login_test_support.h>

#include <app/platform/data_paths.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/controls_upload.h>
#include <app/ui/toast.h>
#include <app/ui/picture_choice.h>
#include <app/users/pin.h>
#include <app/users_pages/primary_user_page.h>
#include <app/users_pages/rights_page.h>
#include <app/users_pages/staff_pages.h>
#include <app/users/user_rights.h>
#include <app/users_pages/users_page.h>
#include <app/ui/users_widgets.h>

#include <tests/support/fake_file_selector.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace login_test;
using store::Record;
using test_support::settle;

class UsersPages : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    account = test_support::accountRecord({.name = "Corner Shop"}, {{"id", "acc"}});
    ASSERT_TRUE(store::Account::add(account));
    ASSERT_TRUE(
        store::Waiter::add(test_support::staffRecord({.name = "ann", .pin = "1357"}, {{"id", "ann"}})));
    ASSERT_TRUE(store::Waiter::add(test_support::staffRecord(
        {.name = "Bob", .pin = "2468"}, {{"id", "bob"}, {"isLoggedIn", true}, {"isActive", "false"}})));
    nav->push(new QLabel("below"));
  }
  template <class Page, class Signal>
  bool waitFor(Page* page, Signal signal, std::function<void()> start = {}) {
    bool ended = false;
    auto c = QObject::connect(page, signal, page, [&] { ended = true; });
    if (start) start();
    const bool ok = QTest::qWaitFor([&] { return ended; }, 5000);
    QObject::disconnect(c);
    return ok;
  }
  users::WaitersPage* openUsers(const Record& viewer) {
    auto* page = new users::WaitersPage(viewer);
    nav->push(page);
    EXPECT_TRUE(waitFor(page, &users::WaitersPage::reloaded));
    settle();
    return page;
  }
  static QStringList names(const store::RecordList& rows) {
    QStringList out;
    for (const Record& r : rows) out << store::text(r, "name");
    return out;
  }
  Record account;
};

TEST_F(UsersPages, APrimaryViewerSeesBothListsSortedByCharacterCode) {
  auto* page = openUsers(account);
  EXPECT_EQ(names(page->shownAccounts()).join(','), "Corner Shop");
  EXPECT_EQ(names(page->shownStaff()).join(','), "Bob,ann") << "upper case sorts first";
  EXPECT_TRUE(page->addButton()->isEnabled());
  EXPECT_EQ(page->cardsArea()->findChildren<QToolButton*>("rightsButton").size(), 2);
  const auto badges = page->cardsArea()->findChildren<ui::StatusBadge*>();
  QStringList texts;
  for (auto* b : badges) texts << b->text();
  EXPECT_EQ(texts.join(','), "Inactive,Logged In,Active");
}

TEST_F(UsersPages, AStaffViewerSeesStaffOnlyAndCannotAddOrOpenRights) {
  auto* page = openUsers(users::loggedInStaff(*store::Waiter::get("ann")));
  EXPECT_TRUE(page->shownAccounts().empty());
  EXPECT_EQ(page->shownStaff().size(), 2u);
  EXPECT_FALSE(page->addButton()->isEnabled());
  EXPECT_TRUE(page->cardsArea()->findChildren<QToolButton*>("rightsButton").isEmpty());
  page->setSearch("corner");
  settle();
  EXPECT_TRUE(test_support::showsText(page, "No users found."));
}

TEST_F(UsersPages, TheSearchLooksInsideNamePhoneEmailAndCompany) {
  ASSERT_TRUE(store::Waiter::patch("ann", Record{{"email", "ANN.X@SHOP.TEST"}}));
  ASSERT_TRUE(store::Account::patch("acc", Record{{"companyName", "Xylo Traders"}}));
  auto* page = openUsers(account);
  page->setSearch("  x ");
  EXPECT_EQ(names(page->shownStaff()).join(','), "ann");
  EXPECT_EQ(page->shownAccounts().size(), 1u);
}

TEST_F(UsersPages, TheTruthRuleOfTheBadges) {
  struct Case {
    Record value;
    bool expected;
  };
  for (const Case& c : {Case{true, true}, Case{1, true}, Case{"TRUE", true}, Case{"false", false},
                        Case{0, false}, Case{"yes", false}})
    EXPECT_EQ(users::usersPageTruth(Record{{"k", c.value}}, "k", false), c.expected) << c.value.dump();
  EXPECT_TRUE(users::usersPageTruth(Record::object(), "k", true));
}

TEST_F(UsersPages, AddingRefusesADuplicateAndStoresANewUser) {
  auto* page = new users::AddWaiterPage;
  nav->push(page);
  page->nameField()->setText(" ANN ");
  page->pinField()->setText("9999");
  ASSERT_TRUE(waitFor(page, &users::StaffFormPage::attemptFinished, [&] { page->save(); }));
  EXPECT_EQ(toastText(), "* User with this name already exists");
  page->nameField()->setText("Cara");
  page->pinField()->setText("12a4");
  ASSERT_TRUE(waitFor(page, &users::StaffFormPage::attemptFinished, [&] { page->save(); }));
  EXPECT_EQ(toastText(), "* PIN must contain only numbers");
  page->pinField()->setText("9999");
  ASSERT_TRUE(waitFor(page, &users::StaffFormPage::attemptFinished, [&] { page->save(); }));
  EXPECT_EQ(toastText(), "Successfully created");
  EXPECT_EQ(store::Waiter::getAll().size(), 3u);
}

TEST_F(UsersPages, APictureFromTheLibraryIsKeptSmallAndACancelChangesNothing) {
  test_support::FakeFileSelectorScope selector;
  auto* page = new users::AddWaiterPage;
  nav->push(page);
  bool called = false;
  ui::choosePicture(page, ui::PictureSource::photoLibrary, [&](const QString&) { called = true; });
  QTest::qWait(50);
  EXPECT_FALSE(called) << "nothing chosen";

  QTemporaryDir dir;
  QImage shop(900, 600, QImage::Format_RGB32);
  shop.fill(Qt::darkCyan);
  const QString source = dir.filePath("shop.png");
  ASSERT_TRUE(shop.save(source));
  selector->answer = source;
  QString kept;
  ui::choosePicture(page, ui::PictureSource::photoLibrary, [&](const QString& path) { kept = path; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !kept.isEmpty(); }, 5000));
  EXPECT_EQ(QFileInfo(kept).absolutePath(),
            QFileInfo(platform::AppFileSystem::getResourcesDir()).absoluteFilePath());
  EXPECT_EQ(QImage(kept).size(), QSize(300, 200));
}

TEST_F(UsersPages, TheCameraWithoutACameraLeavesThePictureAsItWas) {
  auto* page = new users::AddWaiterPage;
  nav->push(page);
  page->setPicture(QStringLiteral("/kept.jpg"));
  bool called = false;
  ui::choosePicture(page, ui::PictureSource::camera, [&](const QString&) { called = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != page; }, 3000)) << "the camera page opens";
  nav->pop();
  QTest::qWait(50);
  EXPECT_FALSE(called);
  EXPECT_EQ(page->picture().value_or(QString()), "/kept.jpg");
}

TEST_F(UsersPages, ThePictureSearchWithoutAServiceFindsNothing) {
  auto* page = new users::AddWaiterPage;
  nav->push(page);
  ASSERT_TRUE(waitFor(page, &users::StaffFormPage::attemptFinished, [&] { page->searchPicture(); }));
  EXPECT_EQ(toastText(), "Please enter image name");
  page->nameField()->setText("Cara");
  ASSERT_TRUE(waitFor(page, &users::StaffFormPage::attemptFinished, [&] { page->searchPicture(); }));
  EXPECT_EQ(toastText(), "No matching image found. Try a different name.");
  EXPECT_FALSE(page->picture());
}

TEST_F(UsersPages, DeletingAUserNamedOnALiveOrderIsRefused) {
  Record o = test_support::orderRecord({.id = "o1"});
  o["waiter"] = " ANN";
  ASSERT_TRUE(store::Order::add(o));
  auto* page = new users::EditWaiterPage("ann");
  nav->push(page);
  ASSERT_TRUE(waitFor(page, &users::EditWaiterPage::loadFinished));
  ASSERT_TRUE(waitFor(page, &users::StaffFormPage::attemptFinished, [&] { page->deleteConfirmed(); }));
  EXPECT_EQ(toastText(), "Can't delete! This waiter is linked to past order records.");
  EXPECT_TRUE(store::Waiter::get("ann"));
  EXPECT_EQ(nav->top(), page);
}

TEST_F(UsersPages, TheRightsPageClearsAllFiftySevenAndKeepsUnknownKeys) {
  ASSERT_TRUE(
      store::Waiter::patch("ann", Record{{users::kRightsMapKey, {{"home_1", true}, {"custom", true}}}}));
  auto* page = new users::RetailUserRightsPage("ann");
  auto popped = nav->push(page);
  ASSERT_TRUE(waitFor(page, &users::RetailUserRightsPage::loadFinished));
  EXPECT_TRUE(page->switchFor("home_1")->isChecked());
  page->clearAll();
  EXPECT_FALSE(page->switchFor("home_1")->isChecked());
  ASSERT_TRUE(waitFor(page, &users::RetailUserRightsPage::saveFinished, [&] { page->save(); }));
  const Record stored = (*store::Waiter::get("ann"))[users::kRightsMapKey];
  EXPECT_EQ(stored.size(), 58u);
  for (const auto& k : users::allRightKeys()) EXPECT_EQ(stored[k.key], false) << k.key;
  EXPECT_EQ(stored["custom"], true);
}

TEST_F(UsersPages, AWrongCurrentPinWritesNothing) {
  const std::string pinBefore = store::text(*store::Account::get("acc"), "pin").toStdString();
  auto* page = new users::EditPrimaryUserPage("acc");
  nav->push(page);
  ASSERT_TRUE(waitFor(page, &users::EditPrimaryUserPage::loaded));
  page->nameField()->setText("Renamed");
  page->currentPinField()->setText("1111");
  page->newPinField()->setText("2222");
  ASSERT_TRUE(waitFor(page, &users::EditPrimaryUserPage::saveFinished, [&] { page->_save(); }));
  EXPECT_EQ(page->errorText(), "The current App PIN is incorrect.");
  const Record now = *store::Account::get("acc");
  EXPECT_EQ(store::text(now, "name"), "Corner Shop");
  EXPECT_EQ(store::text(now, "pin").toStdString(), pinBefore);
}

TEST_F(UsersPages, ThePrimaryUserEditorChecksEveryFieldAtOnce) {
  auto* page = new users::EditPrimaryUserPage("acc");
  nav->push(page);
  ASSERT_TRUE(waitFor(page, &users::EditPrimaryUserPage::loaded));
  page->nameField()->setText(" ");
  page->emailField()->setText("no-at");
  page->newPinField()->setText("123");
  ASSERT_TRUE(waitFor(page, &users::EditPrimaryUserPage::saveFinished, [&] { page->_save(); }));
  EXPECT_EQ(page->fieldError(page->nameField()), "Enter a user name");
  EXPECT_EQ(page->fieldError(page->emailField()), "Enter a valid email");
  EXPECT_EQ(page->fieldError(page->currentPinField()), "Enter your current 4-digit PIN");
  EXPECT_EQ(page->fieldError(page->newPinField()), "PIN must be 4 digits");
}

class UsersScreens : public UsersPages, public ::testing::WithParamInterface<const char*> {};

TEST_P(UsersScreens, DrawnInTheLanguage) {
  test_support::InLanguage language(GetParam());
  const QString code = QString::fromLatin1(GetParam());
  auto* list = openUsers(account);
  EXPECT_TRUE(takeScreenshot(nav.get(), "users_page_" + code).saved());
  EXPECT_TRUE(test_support::showsText(list, users::usersPageText("Users")));

  auto* add = new users::AddWaiterPage;
  nav->push(add);
  settle();
  EXPECT_TRUE(takeScreenshot(nav.get(), "users_add_" + code).saved());

  auto* edit = new users::EditWaiterPage("bob");
  nav->push(edit);
  ASSERT_TRUE(waitFor(edit, &users::EditWaiterPage::loadFinished));
  edit->sessionSwitch()->setChecked(true);
  settle();
  EXPECT_TRUE(takeScreenshot(nav.get(), "users_edit_" + code).saved());

  auto* rights = new users::RetailUserRightsPage("ann");
  nav->push(rights);
  ASSERT_TRUE(waitFor(rights, &users::RetailUserRightsPage::loadFinished));
  settle();
  EXPECT_TRUE(takeScreenshot(nav.get(), "users_rights_" + code).saved());

  auto* primary = new users::EditPrimaryUserPage("acc");
  nav->push(primary);
  ASSERT_TRUE(waitFor(primary, &users::EditPrimaryUserPage::loaded));
  settle();
  EXPECT_TRUE(takeScreenshot(nav.get(), "users_primary_" + code).saved());
}

INSTANTIATE_TEST_SUITE_P(Languages, UsersScreens, ::testing::Values("en", "ar"));

}  // namespace
