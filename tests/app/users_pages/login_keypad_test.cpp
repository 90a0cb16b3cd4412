// The login keypad: the fourth digit submits, wrong PINs, physical keys, the
// staff fallback and the replacement of every route by the dashboard.

#include <tests/app/users/login_test_support.h>

#include <app/users_pages/login_widgets.h>

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

using namespace login_test;

// Each test stores its accounts or staff first, opens the login page, makes its login inside
// attempt() and then reads the outcome from the dashboard, the toast or the page's own state. The
// order matters, since the page picks up the primary user from the store when it starts. The
// primary account's PIN is tried before the staff list, so a staff test needs a PIN that the
// account does not have. The parameterized table covers the choice among staff, while the plain
// tests cover typing, conversion of stored PINs and the route stack.
class LoginKeypad : public LoginFixture {};

TEST_F(LoginKeypad, FourthDigitLogsThePrimaryUserIn) {
  store::Record account = makeAccount("owner@shop.test", "4821");
  ASSERT_TRUE(store::Account::add(account));
  auto* page = openLogin();
  ASSERT_FALSE(page->credentialMode());
  EXPECT_EQ(page->primaryEmail(), "owner@shop.test");

  // Typed outside attempt(), because three digits must start no login; only the fourth, below,
  // goes inside it.
  typeOnKeypad(page, "482");
  EXPECT_EQ(page->pinText(), "482");
  EXPECT_FALSE(page->busy()) << "three digits do not submit";
  ASSERT_TRUE(attempt(page, [&] { typeOnKeypad(page, "1"); }));

  auto* dash = dashboard();
  ASSERT_NE(dash, nullptr);
  EXPECT_EQ(store::text(dash->account(), "id"), store::text(account, "id"));
  EXPECT_FALSE(dash->isStaffUser());
  EXPECT_EQ(nav->depth(), 1) << "nothing below the dashboard";
  EXPECT_FALSE(nav->canPop());
}

TEST_F(LoginKeypad, WrongPinClearsTheDotsAndSaysSo) {
  ASSERT_TRUE(store::Account::add(makeAccount("owner@shop.test", "4821")));
  auto* page = openLogin();
  // No staff are stored here, so after missing 4821 the PIN has nobody else to match.
  ASSERT_TRUE(attempt(page, [&] { typeOnKeypad(page, "1111"); }));
  EXPECT_EQ(toastText(), "*Invalid PIN. Please try again.");
  EXPECT_EQ(page->pinText(), "");
  EXPECT_EQ(page->findChild<users::PinDots*>()->count(), 0);
  EXPECT_FALSE(page->busy());
  EXPECT_EQ(nav->top(), page);
}

TEST_F(LoginKeypad, SubmitKeyTriesWhatIsTypedAndEnterNeedsFourDigits) {
  ASSERT_TRUE(store::Account::add(makeAccount("owner@shop.test", "4821")));
  auto* page = openLogin();
  auto* submit = page->findChild<QAbstractButton*>("keySubmit");
  ASSERT_TRUE(attempt(page, [&] { submit->click(); }));
  EXPECT_EQ(toastText(), "*Please enter your PIN");

  // Without this the earlier message could still be up, and the empty toastText() below would not
  // show that Enter raised nothing.
  ui::Toast::dismiss();
  typeOnKeypad(page, "482");
  QTest::keyClick(page, Qt::Key_Return);
  EXPECT_EQ(page->pinText(), "482") << "Enter with three digits does nothing";
  EXPECT_EQ(toastText(), "");

  ASSERT_TRUE(attempt(page, [&] { submit->click(); }));
  EXPECT_EQ(toastText(), "*Invalid PIN. Please try again.") << "a three-digit PIN is tried and fails";
}

TEST_F(LoginKeypad, PhysicalKeysTypeAndEdit) {
  ASSERT_TRUE(store::Account::add(makeAccount("owner@shop.test", "4821")));
  auto* page = openLogin();
  QTest::keyClick(page, Qt::Key_4);
  QTest::keyClick(page, Qt::Key_8, Qt::KeypadModifier);
  QTest::keyClick(page, Qt::Key_2, Qt::ControlModifier);  // with Ctrl: not a digit
  EXPECT_EQ(page->pinText(), "48");
  QTest::keyClick(page, Qt::Key_Backspace);
  EXPECT_EQ(page->pinText(), "4");
  QTest::keyClick(page, Qt::Key_9);
  // The field holds "49" by now, so the empty result shows that Delete clears the whole PIN, where
  // Backspace took off one digit.
  QTest::keyClick(page, Qt::Key_Delete);
  EXPECT_EQ(page->pinText(), "");
  // This needs the empty field: with a 4 left over, "448" plus the next digit would submit "4482"
  // before the last key.
  ASSERT_TRUE(attempt(page, [&] { QTest::keyClicks(page, "4821"); }));
  EXPECT_NE(dashboard(), nullptr);
}

struct StaffCase {
  const char* name;
  std::vector<store::Record> staff;
  const char* pin;
  const char* expected;  // name of the staff user logged in, nullptr: nobody
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StaffCase; without it a failure prints the raw bytes of the case.
void PrintTo(const StaffCase& c, std::ostream* os) { *os << c.name; }

// LoginFixture already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring a second one.
class LoginStaffFallback : public LoginFixture, public ::testing::WithParamInterface<StaffCase> {};

TEST_P(LoginStaffFallback, WalksStaffInStoredOrder) {
  const StaffCase& c = GetParam();
  // No row of the table types 4821, so each one misses the primary account and goes on to the
  // staff.
  ASSERT_TRUE(store::Account::add(makeAccount("owner@shop.test", "4821")));
  for (store::Record s : c.staff) ASSERT_TRUE(store::Waiter::add(s));
  auto* page = openLogin();
  ASSERT_TRUE(attempt(page, [&] { typeOnKeypad(page, c.pin); }));
  // A null name must leave here, before it reaches the text comparison below.
  if (!c.expected) {
    EXPECT_EQ(dashboard(), nullptr);
    EXPECT_EQ(toastText(), "*Invalid PIN. Please try again.");
    return;
  }
  ASSERT_NE(dashboard(), nullptr);
  EXPECT_EQ(store::text(dashboard()->account(), "name"), c.expected);
  EXPECT_EQ(store::text(dashboard()->account(), "role"), "waiter");
  EXPECT_EQ(store::text(dashboard()->account(), "userType"), "waiter");
}

// The pin is a Record so that a row can store text with blanks, " 2468 ", or the number 2468; it
// overwrites the "0000" given to makeStaff.
store::Record plainPinStaff(const char* name, store::Record pin) {
  store::Record s = makeStaff(name, "0000");
  s["pin"] = std::move(pin);
  return s;
}

// Where Aisha and Omar share 2468, the first stored wins, unless she is inactive, and then the
// walk goes on to Omar. In the last row 1357 matches neither 4821 nor 2468, so nobody logs in.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginStaffFallback,
    ::testing::Values(
        StaffCase{"SamePinFirstInStoredOrder",
                  {makeStaff("Aisha", "2468"), makeStaff("Omar", "2468")},
                  "2468",
                  "Aisha"},
        StaffCase{"InactiveIsNeverLoggedIn", {makeStaff("Aisha", "2468", false)}, "2468", nullptr},
        StaffCase{"WithoutIsActiveLogsIn", {makeStaff("Aisha", "2468", std::nullopt)}, "2468", "Aisha"},
        StaffCase{"InactiveSkippedForTheNextMatch",
                  {makeStaff("Aisha", "2468", false), makeStaff("Omar", "2468")},
                  "2468",
                  "Omar"},
        StaffCase{"PlainPinWithBlanks", {plainPinStaff("Aisha", " 2468 ")}, "2468", "Aisha"},
        StaffCase{"PlainPinAsNumber", {plainPinStaff("Aisha", 2468)}, "2468", "Aisha"},
        StaffCase{"PrimaryPinIsNotAStaffPin", {makeStaff("Aisha", "2468")}, "1357", nullptr}));

TEST_F(LoginKeypad, PlainPinsAreReplacedByTheirStoredFormAtLogin) {
  store::Record account = makeAccount("owner@shop.test", "0000");
  // The leading zero matters: handled as a number, 0123 would become 123 and no longer match the
  // four typed digits.
  account["pin"] = "0123";  // older data kept it in clear
  ASSERT_TRUE(store::Account::add(account));
  store::Record staff = plainPinStaff("Aisha", " 0777 ");
  ASSERT_TRUE(store::Waiter::add(staff));

  auto* page = openLogin();
  ASSERT_TRUE(attempt(page, [&] { typeOnKeypad(page, "0123"); }));
  ASSERT_NE(dashboard(), nullptr);
  // Read back from the store by id, since the login's replacement has to be saved there and not
  // just used for the comparison.
  const QString storedAccountPin = store::text(*store::Account::get(store::text(account, "id")), "pin");
  EXPECT_TRUE(users::isStoredForm(storedAccountPin));

  dashboard()->logout();
  auto* again = qobject_cast<users::LoginPage*>(nav->top());
  ASSERT_NE(again, nullptr);
  // Logout made this page without openLogin(), so the test itself waits for the start data before
  // typing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return again->loaded(); }, 5000));
  ASSERT_TRUE(attempt(again, [&] { typeOnKeypad(again, "0777"); }));
  ASSERT_NE(dashboard(), nullptr);
  EXPECT_TRUE(users::isStoredForm(store::text(*store::Waiter::get(store::text(staff, "id")), "pin")));
}

TEST_F(LoginKeypad, NoAccountShowsTheKeypadAndStaffStillLogIn) {
  ASSERT_TRUE(store::Waiter::add(makeStaff("Aisha", "2468")));
  auto* page = openLogin();
  EXPECT_FALSE(page->credentialMode());
  EXPECT_EQ(page->primaryEmail(), "");
  ASSERT_TRUE(attempt(page, [&] { typeOnKeypad(page, "2468"); }));
  ASSERT_NE(dashboard(), nullptr);
  EXPECT_TRUE(dashboard()->isStaffUser());
}

TEST_F(LoginKeypad, LogoutMakesANewLoginAndBackNeverReturns) {
  ASSERT_TRUE(store::Account::add(makeAccount("owner@shop.test", "4821")));
  auto* first = openLogin();
  // The page is destroyed later in the test; a QPointer turns null then, while the raw pointer
  // would dangle.
  QPointer<users::LoginPage> firstPage(first);
  ASSERT_TRUE(attempt(first, [&] { typeOnKeypad(first, "4821"); }));
  EXPECT_FALSE(nav->maybePop()) << "the dashboard is alone: Back has nothing to return to";
  dashboard()->logout();
  // deleteLater() only posts an event, so the pending deletions are run here, before the pointer
  // is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(firstPage.isNull());
  auto* second = qobject_cast<users::LoginPage*>(nav->top());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(nav->depth(), 1);
}

}  // namespace
