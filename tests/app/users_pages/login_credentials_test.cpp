// The user-name form of the shop layouts: which layout shows it, who logs in
// with which name, and the refusal of a name that fits two people.

#include <tests/app/users/login_test_support.h>

#include <app/users/login_logic.h>
#include <app/users/login_texts.h>

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace login_test;

// One row of the layout table: the values in the three places a layout can come from, and whether
// the user-name form must appear instead of the keypad. A null pointer means that the value is not
// written at all, which is a different case from an empty string.
struct LayoutCase {
  const char* name;
  const char* activePref;      // nullptr: not set
  const char* perAccountPref;  // nullptr: not set
  const char* posScreen;       // nullptr: absent
  bool credentials;
};
// Prints the row's name in failure messages; gtest would otherwise dump the struct's bytes,
// pointers included.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LoginLayoutChoice : public LoginFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LoginLayoutChoice, PreferencesBeforeTheRecord) {
  const LayoutCase& c = GetParam();
  store::Record account = makeAccount("owner@shop.test", "4821");
  // Changed before the record is added, so that the stored account already carries the layout.
  if (c.posScreen) account["posScreen"] = c.posScreen;
  ASSERT_TRUE(store::Account::add(account));
  if (c.activePref) platform::Preferences::setString("orbay_retail_pos_layout_active", c.activePref);
  // The key ends in the account's id, so this preference belongs to one account, while the
  // "active" one above is shared.
  if (c.perAccountPref)
    platform::Preferences::setString("orbay_retail_pos_layout_" + store::text(account, "id"),
                                     c.perAccountPref);
  // Opened last, because the page picks its mode from what is stored when it loads.
  auto* page = openLogin();
  EXPECT_EQ(page->credentialMode(), c.credentials);
  EXPECT_EQ(page->passwordField() != nullptr, c.credentials) << "the fields are made for the form alone";
}

// The active preference wins over the account's own, and that one over the record. In the fourth
// row "pos9" is passed over and "pos4" gives the form, although the record's "pos1" alone would
// give the keypad.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginLayoutChoice,
    ::testing::Values(LayoutCase{"NothingSetIsTheKeypad", nullptr, nullptr, nullptr, false},
                      LayoutCase{"ActivePos3BeatsRecordPos1", "pos3", nullptr, "pos1", true},
                      LayoutCase{"ActivePos1BeatsRecordPos6", "pos1", nullptr, "pos6", false},
                      LayoutCase{"UnlistedActiveFallsToPerAccount", "pos9", "pos4", "pos1", true},
                      LayoutCase{"UnlistedBothFallToRecord", "pos9", "POS3", "pos5", true},
                      LayoutCase{"RecordPos2IsTheKeypad", nullptr, nullptr, "pos2", false}));

class LoginCredentials : public LoginFixture {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can rely on the account
  // being stored.
  void SetUp() override {
    LoginFixture::SetUp();
    // "pos3" selects the form, which submit() and the tests below need.
    platform::Preferences::setString("orbay_retail_pos_layout_active", "pos3");
    account = makeAccount("owner@shop.test", "4821", "Corner Shop");
    ASSERT_TRUE(store::Account::add(account));
  }
  // One attempt through the form; the user logged in, or nothing.
  std::optional<store::Record> submit(const QString& name, const QString& password) {
    // Stays on the login page if it is already on top, so an attempt can follow another one;
    // otherwise a new page is opened.
    auto* page = qobject_cast<users::LoginPage*>(nav->top());
    if (!page) page = openLogin();
    EXPECT_TRUE(page->credentialMode());
    page->userNameField()->setText(name);
    page->passwordField()->setText(password);
    // attempt() must return true for a refused login as well. Whether somebody got in is read from
    // the dashboard afterwards.
    EXPECT_TRUE(attempt(page, [&] { page->findChild<QAbstractButton*>("loginButton")->click(); }));
    if (auto* d = dashboard()) return d->account();
    return std::nullopt;
  }
  store::Record account;
};

TEST_F(LoginCredentials, AdminInCapitalsWithBlanksIsThePrimaryUser) {
  auto* page = openLogin();
  EXPECT_EQ(page->userNameField()->text(), "admin") << "prefilled";
  // Neither the capitals nor the blanks may matter: this has to find the same user as the
  // prefilled "admin".
  auto user = submit(" ADMIN ", "4821");
  ASSERT_TRUE(user);
  EXPECT_EQ(store::text(*user, "id"), store::text(account, "id"));
  EXPECT_FALSE(user->contains("role")) << "the primary user's record as stored, nothing added";
}

TEST_F(LoginCredentials, AStaffNameSharedByTwoRecordsIsRefused) {
  ASSERT_TRUE(store::Waiter::add(makeStaff("Sara", "2468")));
  // Without case and blanks this is the same name as the first, and the PIN is the same too, so
  // nothing tells the two apart and neither may be logged in.
  ASSERT_TRUE(store::Waiter::add(makeStaff(" sara ", "2468")));
  EXPECT_FALSE(submit("Sara", "2468"));
  EXPECT_EQ(toastText(), "Invalid username or password");
  auto* page = qobject_cast<users::LoginPage*>(nav->top());
  EXPECT_EQ(page->passwordField()->text(), "") << "the password is cleared";
  // With the focus back and the page no longer busy, the user can type the next attempt at once.
  EXPECT_TRUE(page->passwordField()->hasFocus());
  EXPECT_FALSE(page->busy());
}

// The PIN fits both records, so a search by PIN alone could return Sara; the name, here in small
// letters, has to pick Omar.
TEST_F(LoginCredentials, TheNameDecidesBetweenStaffWithOnePin) {
  ASSERT_TRUE(store::Waiter::add(makeStaff("Sara", "2468")));
  ASSERT_TRUE(store::Waiter::add(makeStaff("Omar", "2468")));
  auto user = submit("omar", "2468");
  ASSERT_TRUE(user);
  EXPECT_EQ(store::text(*user, "name"), "Omar");
  EXPECT_EQ(store::text(*user, "role"), "waiter");
}

// One row of the login table: what is typed, and whether it must lead to a dashboard.
struct CredentialCase {
  const char* name;
  const char* user;
  const char* password;
  bool logsIn;
};
void PrintTo(const CredentialCase& c, std::ostream* os) { *os << c.name; }

class LoginCredentialTable : public LoginCredentials, public ::testing::WithParamInterface<CredentialCase> {
 protected:
  void SetUp() override {
    LoginCredentials::SetUp();
    // A waiter who is really called "admin": the name still belongs to the primary user, so this
    // PIN must not open the shop under it.
    ASSERT_TRUE(store::Waiter::add(makeStaff("admin", "1357")));
    ASSERT_TRUE(store::Waiter::add(makeStaff("Idle", "9999", false)));
    store::Record texty = makeStaff("Zed", "8642");
    // A flag stored as text with blanks around it, not as a boolean, must still count as inactive.
    texty["isActive"] = " 0 ";
    ASSERT_TRUE(store::Waiter::add(texty));
    store::Record named = makeStaff("Nadia", "1122");
    // The username and e-mail differ from the name, so the table can reach this record through
    // each of them separately.
    named["username"] = "nadia.k";
    named["email"] = "Nadia@Shop.Test";
    ASSERT_TRUE(store::Waiter::add(named));
  }
};

TEST_P(LoginCredentialTable, WhoLogsIn) {
  const CredentialCase& c = GetParam();
  EXPECT_EQ(submit(c.user, c.password).has_value(), c.logsIn);
}

// The names are typed in another case than they are stored. The last row misses by one digit, 1123
// for 1122, so a known name does not suffice.
INSTANTIATE_TEST_SUITE_P(Table, LoginCredentialTable,
                         ::testing::Values(CredentialCase{"AdminWithAStaffPinFails", "admin", "1357", false},
                                           CredentialCase{"AccountByEmail", "OWNER@shop.test", "4821", true},
                                           CredentialCase{"AccountByName", "corner shop", "4821", true},
                                           CredentialCase{"InactiveFalse", "idle", "9999", false},
                                           CredentialCase{"InactiveTextZero", "zed", "8642", false},
                                           CredentialCase{"StaffByUsername", "NADIA.K", "1122", true},
                                           CredentialCase{"StaffByEmail", "nadia@shop.test", "1122", true},
                                           CredentialCase{"RightNameWrongPin", "nadia", "1123", false}));

TEST_F(LoginCredentials, AnIncompleteFormIsNotTried) {
  auto* page = openLogin();
  page->userNameField()->setText("  ");
  // The PIN is the right one, so the blank name is what must stop the attempt.
  page->passwordField()->setText("4821");
  // Called directly, so the method's own check is tested whatever state the button is in.
  page->_submitCredentials();
  EXPECT_EQ(toastText(), "Enter username and four-digit password");
  page->userNameField()->setText("admin");
  page->passwordField()->setText("482");
  page->_submitCredentials();
  // Not busy means that no attempt was started; the missing dashboard alone would also fit one
  // that is still running.
  EXPECT_FALSE(page->busy());
  EXPECT_EQ(dashboard(), nullptr);
  EXPECT_EQ(page->passwordField()->text(), "482") << "the form stays as it is";
}

TEST_F(LoginCredentials, PasswordFieldTakesFourDigitsOnly) {
  auto* page = openLogin();
  QLineEdit* pw = page->passwordField();
  pw->clear();
  pw->setFocus();
  // Typed as keys because setText() bypasses a validator. The "a" is dropped, 3 and 4 fill the
  // field, and the 5 is one too many, which leaves "1234".
  QTest::keyClicks(pw, "12a345");
  EXPECT_EQ(pw->text(), "1234");
  EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
  page->togglePasswordShown();
  EXPECT_EQ(pw->echoMode(), QLineEdit::Normal);
}

TEST_F(LoginCredentials, ThePasswordHasTheFocusEvenWhenTheFormWasReadyBeforeItShowed) {
  // The start data can be read before the navigator shows the page, which
  // then focuses the page.
  auto* page = new users::LoginPage;
  // The wait runs the event loop while the page is on no navigator yet, so the form is ready
  // before it is ever shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->loaded(); }, 5000));
  ASSERT_TRUE(page->credentialMode());
  nav->push(page);
  EXPECT_TRUE(page->passwordField()->hasFocus());
}

TEST_F(LoginCredentials, TheKeyboardButtonSaysWhenThereIsNoKeyboard) {
  auto* page = openLogin();
  page->findChild<QAbstractButton*>("keyboardButton")->click();
  EXPECT_EQ(toastText(), "Could not open keyboard");
  // The click moved the user away from typing, so the focus has to return to the password even
  // though no keyboard came up.
  EXPECT_TRUE(page->passwordField()->hasFocus());
}

TEST(LoginTexts, SixLanguagesWithEnglishAndKeyFallbacks) {
  struct Case {
    const char* key;
    const char* code;
    const char* expected;
  };
  // A language without its own text gets the English one, an unknown key comes back unchanged, and
  // "BN" in capitals must still find the Bengali text.
  for (const Case& c : {Case{"Exit", "ar", "خروج"}, Case{"Exit", "tr", "Çıkış"},
                        Case{"Tillwise POS Login", "fr", "Tillwise POS Login"},
                        Case{"*Invalid PIN. Please try again.", "ur", "*غلط پن۔ دوبارہ کوشش کریں۔"},
                        Case{"Login", "de", "Login"}, Case{"Not in the table", "ar", "Not in the table"},
                        Case{"Retry", "BN", "আবার চেষ্টা"}}) {
    EXPECT_EQ(users::localizedLoginText(c.key, c.code), QString::fromUtf8(c.expected))
        << c.key << " " << c.code;
  }
}

}  // namespace
