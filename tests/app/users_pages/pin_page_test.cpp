// PIN change and the forgotten-PIN reset: their checks in order, what they
// write, and that the new PIN logs in where the old one no longer does.

#include <tests/app/users/login_test_support.h>

#include <app/ui/controls_text_field.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/text.h>
#include <app/users_pages/pin_change_page.h>
#include <app/users_pages/pin_reset_page.h>

#include <tests/support/in_language.h>

#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace login_test;

class PinPages : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    account = makeAccount("Owner@Shop.test", "4821");
    account["phone"] = "+966 50 123 4567";
    ASSERT_TRUE(store::Account::add(account));
    nav->push(new QLabel("below"));
  }
  template <class Page, class F>
  bool run(Page* page, F&& start) {
    bool ended = false;
    auto c = QObject::connect(page, &Page::attemptFinished, page, [&] { ended = true; });
    start();
    const bool ok = QTest::qWaitFor([&] { return ended; }, 5000);
    QObject::disconnect(c);
    return ok;
  }
  bool logsIn(const QString& pin) { return users::accountLogin("owner@shop.test", pin).has_value(); }
  store::Record stored() { return *store::Account::get(store::text(account, "id")); }

  store::Record account;
};

struct ChangeCase {
  const char* name;
  const char* current;
  const char* fresh;
  const char* confirm;
  const char* toast;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangePinChecks : public PinPages, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangePinChecks, FirstFailingCheckSpeaksAndNothingChanges) {
  const ChangeCase& c = GetParam();
  const std::string pinBefore = store::text(stored(), "pin").toStdString();
  auto* page = new users::ChangePinPage(account);
  nav->push(page);
  page->currentField()->setText(c.current);
  page->newField()->setText(c.fresh);
  page->confirmField()->setText(c.confirm);
  ASSERT_TRUE(run(page, [&] { page->_updatePin(); }));
  EXPECT_EQ(toastText(), QString::fromUtf8(c.toast));
  EXPECT_FALSE(page->busy());
  EXPECT_EQ(nav->top(), page) << "the screen stays";
  EXPECT_EQ(page->newField()->text(), QString::fromUtf8(c.fresh)) << "entries stay in their fields";
  EXPECT_EQ(store::text(stored(), "pin").toStdString(), pinBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangePinChecks,
    ::testing::Values(
        ChangeCase{"CurrentEmpty", "  ", "1234", "1234", "* Please enter your current PIN"},
        ChangeCase{"WrongCurrentBeforeAnythingElse", "1111", "", "", "* Incorrect current PIN"},
        ChangeCase{"NewEmpty", "4821", " ", "", "* Please enter a new PIN"},
        ChangeCase{"NewFiveDigits", "4821", "12345", "12345", "* New PIN must be exactly 4 digits long"},
        ChangeCase{"NewWithALetter", "4821", "12a4", "12a4", "* New PIN must be exactly 4 digits long"},
        ChangeCase{"NewSameAsOld", "4821", "4821", "4821", "* New PIN cannot be the same as the old PIN"},
        ChangeCase{"ConfirmEmpty", "4821", "1234", "", "* Please confirm your new PIN"},
        ChangeCase{"ConfirmDiffers", "4821", "1234", "1243", "* Confirm PIN didn't match"}));

TEST_F(PinPages, ChangeWritesOnlyThePinOfTheRecordAsStoredNow) {
  // The page holds the record from login time; since then the profile was
  // saved with another name and a key this page knows nothing of.
  store::Record newer = stored();
  newer["name"] = "Renamed Shop";
  newer["termsConditions"] = "No refunds";
  ASSERT_TRUE(store::Account::update(newer));

  auto* page = new users::ChangePinPage(account);
  auto popped = nav->push(page);
  page->currentField()->setText(" 4821 ");
  page->newField()->setText("7390");
  page->confirmField()->setText("7390");
  ASSERT_TRUE(run(page, [&] { page->_updatePin(); }));
  EXPECT_EQ(toastText(), "PIN changed successfully!");

  const QVariant result = QCoro::waitFor(popped);
  ASSERT_TRUE(result.canConvert<store::Record>());
  const store::Record now = stored();
  EXPECT_EQ(store::text(now, "name"), "Renamed Shop") << "the stale copy was not written back";
  EXPECT_EQ(store::text(now, "termsConditions"), "No refunds");
  EXPECT_EQ(result.value<store::Record>(), now);
  EXPECT_TRUE(users::isStoredForm(store::text(now, "pin")));
  EXPECT_TRUE(logsIn("7390"));
  EXPECT_FALSE(logsIn("4821"));
}

// The accounts cannot be read (a damaged row): the change tells the failure,
// not a wrong PIN, and writes nothing.
TEST_F(PinPages, AStoreFailureDuringTheChangeIsToldAsAFailure) {
  const std::string before = store::text(stored(), "pin").toStdString();
  store::Database::write([](SQLite::Database& db) {
    db.exec("INSERT INTO accounts (id, data) VALUES ('damaged', '{not json')");
  });
  const auto reading = store::Account::getAllChecked();
  ASSERT_TRUE(reading.failed);
  auto* page = new users::ChangePinPage(account);
  nav->push(page);
  page->currentField()->setText("4821");
  page->newField()->setText("7390");
  page->confirmField()->setText("7390");
  ASSERT_TRUE(run(page, [&] { page->_updatePin(); }));
  EXPECT_EQ(toastText(), ui::translate(QStringLiteral("* Failed to update PIN: @arg0"),
                                       {{QStringLiteral("arg0"), ui::failureText(reading.error)}}));
  EXPECT_NE(toastText(), "* Incorrect current PIN");
  EXPECT_EQ(nav->top(), page);
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM accounts WHERE id = 'damaged'"); });
  EXPECT_EQ(store::text(stored(), "pin").toStdString(), before);
}

TEST_F(PinPages, ForgotPinWithOtherCaseAndExactPhoneResetsIt) {
  auto* page = new users::ForgotPinPage;
  nav->push(page);
  page->emailField()->setText("  OWNER@shop.TEST ");
  page->phoneField()->setText(" +966 50 123 4567 ");
  ASSERT_TRUE(run(page, [&] { page->_verifyIdentity(); }));
  EXPECT_EQ(toastText(), "Identity verified, set a new PIN.");
  ASSERT_TRUE(page->verified());

  page->newField()->setText("5566");
  page->confirmField()->setText("5566");
  ASSERT_TRUE(run(page, [&] { page->_resetPin(); }));
  EXPECT_EQ(toastText(), "PIN Reset Successfully! You can now login.");
  EXPECT_NE(nav->top(), page) << "the screen closes";

  // The login screen now takes the new PIN and refuses the old one.
  auto* login = openLogin();
  ASSERT_TRUE(attempt(login, [&] { typeOnKeypad(login, "4821"); }));
  EXPECT_EQ(toastText(), "*Invalid PIN. Please try again.");
  ASSERT_TRUE(attempt(login, [&] { typeOnKeypad(login, "5566"); }));
  EXPECT_NE(dashboard(), nullptr);
}

struct VerifyCase {
  const char* name;
  const char* email;
  const char* phone;
  const char* toast;
};
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class ForgotPinVerify : public PinPages, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(ForgotPinVerify, RefusedDetailsKeepTheFirstStep) {
  auto* page = new users::ForgotPinPage;
  nav->push(page);
  page->emailField()->setText(GetParam().email);
  page->phoneField()->setText(GetParam().phone);
  ASSERT_TRUE(run(page, [&] { page->_verifyIdentity(); }));
  EXPECT_EQ(toastText(), GetParam().toast);
  EXPECT_FALSE(page->verified());
  EXPECT_FALSE(page->busy());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForgotPinVerify,
    ::testing::Values(VerifyCase{"EmailEmpty", " ", "+966 50 123 4567",
                                 "* Please enter both Email and Phone"},
                      VerifyCase{"PhoneEmpty", "owner@shop.test", "", "* Please enter both Email and Phone"},
                      VerifyCase{"PhoneWithoutCountryCode", "owner@shop.test", "50 123 4567",
                                 "* No account found with these details."},
                      VerifyCase{"PhoneWithoutBlanks", "owner@shop.test", "+966501234567",
                                 "* No account found with these details."},
                      VerifyCase{"OtherEmail", "other@shop.test", "+966 50 123 4567",
                                 "* No account found with these details."}));

struct ResetCase {
  const char* name;
  const char* fresh;
  const char* confirm;
  const char* toast;
};
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class ForgotPinReset : public PinPages, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ForgotPinReset, BadNewPinsAreRefused) {
  auto* page = new users::ForgotPinPage;
  nav->push(page);
  page->emailField()->setText("owner@shop.test");
  page->phoneField()->setText("+966 50 123 4567");
  ASSERT_TRUE(run(page, [&] { page->_verifyIdentity(); }));
  page->newField()->setText(GetParam().fresh);
  page->confirmField()->setText(GetParam().confirm);
  ASSERT_TRUE(run(page, [&] { page->_resetPin(); }));
  EXPECT_EQ(toastText(), GetParam().toast);
  EXPECT_TRUE(logsIn("4821"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForgotPinReset,
    ::testing::Values(ResetCase{"ThreeDigits", "123", "123", "* PIN must be exactly 4 digits"},
                      ResetCase{"Letters", "12b4", "12b4", "* PIN must be exactly 4 digits"},
                      ResetCase{"ConfirmDiffers", "1234", "4321", "* Confirm PIN does not match"}));

TEST_F(PinPages, ForgotPinResetsTheFirstOfTwoMatchingAccounts) {
  store::Record second = makeAccount("owner@shop.test", "1111");
  second["phone"] = "+966 50 123 4567";
  ASSERT_TRUE(store::Account::add(second));
  auto* page = new users::ForgotPinPage;
  nav->push(page);
  page->emailField()->setText("owner@shop.test");
  page->phoneField()->setText("+966 50 123 4567");
  ASSERT_TRUE(run(page, [&] { page->_verifyIdentity(); }));
  EXPECT_EQ(store::text(*page->verifiedAccount(), "id"), store::text(account, "id"));
  page->newField()->setText("4821");
  page->confirmField()->setText("4821");
  ASSERT_TRUE(run(page, [&] { page->_resetPin(); }));
  EXPECT_EQ(toastText(), "PIN Reset Successfully! You can now login.") << "the old PIN may be set again";
  const auto secondNow = store::Account::get(store::text(second, "id"));
  EXPECT_TRUE(users::matchRecordPin(*secondNow, "1111", users::PinKind::Account).matched);
}

TEST_F(PinPages, LeavingTheResetInItsSecondStepChangesNothing) {
  const QString pinBefore = store::text(stored(), "pin");
  auto* page = new users::ForgotPinPage;
  nav->push(page);
  page->emailField()->setText("owner@shop.test");
  page->phoneField()->setText("+966 50 123 4567");
  ASSERT_TRUE(run(page, [&] { page->_verifyIdentity(); }));
  page->newField()->setText("9999");
  page->confirmField()->setText("9999");
  page->findChild<QAbstractButton*>("back")->click();
  EXPECT_NE(nav->top(), page);
  EXPECT_EQ(store::text(stored(), "pin"), pinBefore);
}

// The reason inside a failure toast is a sentence of the screen's language
// too: the account vanished between the two steps, and nothing of it is told
// in English outside English.
TEST_F(PinPages, AResetFailureToldInTheScreensLanguage) {
  const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
  for (const char* code : {"ar", "ur", "bn", "en"}) {
    test_support::InLanguage language(code);
    auto* page = new users::ForgotPinPage;
    nav->push(page);
    page->emailField()->setText("owner@shop.test");
    page->phoneField()->setText("+966 50 123 4567");
    ASSERT_TRUE(run(page, [&] { page->_verifyIdentity(); })) << code;
    ASSERT_TRUE(store::Account::remove(store::text(account, "id"))) << code;
    page->newField()->setText("1234");
    page->confirmField()->setText("1234");
    ASSERT_TRUE(run(page, [&] { page->_resetPin(); })) << code;
    const QString shown = toastText();
    EXPECT_EQ(shown, ui::translate(QStringLiteral("* Failed to reset PIN: @arg0"),
                                   {{QStringLiteral("arg0"), ui::translate(ui::reason::accountMissing)}}))
        << code;
    if (QByteArray(code) == "en")
      EXPECT_EQ(shown, "* Failed to reset PIN: the account record no longer exists");
    else
      EXPECT_FALSE(latinWord.match(shown).hasMatch()) << code << ": " << shown.toStdString();
    ASSERT_TRUE(store::Account::add(account)) << code;
    nav->remove(page, {});
  }
}

}  // namespace
