// The online reports' PIN screen: the checks that stop an attempt before
// anything is sent, the one request that goes out, the replies that do not
// confirm this store, and the PIN fields emptied whatever the end.

#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/report_pin_link.h>
#include <app/cloud_pages/retail_report_login_link_page.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/store/account.h>
#include <app/store/staff.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace report_pin_screen_test {

using test_support::GatewayReply;

const QString kStoreTokenKey = QString::fromLatin1(cloud::kCloudTokenKey);
// The "retail-" prefix is required: the case with plain "shop7" below is refused before anything
// is sent.
const QString kSlug = QStringLiteral("retail-shop7");

// Each test starts with a linked store and one owner account. Tests change the link or script a
// reply first, then open the screen and make an attempt.
class ReportPinScreen : public test_support::ScreenTest {
 protected:
  // link() uses both the gateway and the secure storage, so they are made before it. When the
  // secret service cannot be reached the skip returns here, and TearDown finds both pointers null,
  // which reset() accepts.
  void SetUp() override {
    ScreenTest::SetUp();
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(QStringList{kStoreTokenKey});
    gateway_ = std::make_unique<test_support::FakeGateway>();
    link(kSlug, QString(40, QLatin1Char('s')));
    store::Record owner = test_support::accountRecord();  // PIN 4821
    owner_ = *store::Account::add(owner);
  }
  void TearDown() override {
    gateway_.reset();
    secrets_.reset();
    ScreenTest::TearDown();
  }
  // Writes the three things the screen needs to reach the store: the gateway address and the slug
  // in the preferences, the token in secure storage. Calling it again replaces them, which the
  // tests use to vary one value.
  void link(const QString& slug, const QString& token) {
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                     gateway_->baseUrl().toString());
    platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), slug);
    secrets_->put(kStoreTokenKey, token);
  }
  // The signed-in user as the route receives it, with the id of the stored account but no PIN.
  store::Record ownerUser() const { return {{"id", owner_.toStdString()}, {"name", "Corner Shop"}}; }
  // The route takes the user record, so a test decides here who is signed in.
  cloud::RetailReportLoginLinkPage* open(const store::Record& user) {
    auto* page = qobject_cast<cloud::RetailReportLoginLinkPage*>(
        ui::Routes::make(ui::routes::kRetailReportLoginLink, user));
    EXPECT_NE(page, nullptr) << "the route opens the screen";
    (void)nav->push(page);
    test_support::settle();
    return page;
  }
  // Types the three PINs and presses the button; gives the status shown.
  static QString attempt(cloud::RetailReportLoginLinkPage* page, const QString& current, const QString& fresh,
                         const QString& confirm) {
    page->currentPinField()->setText(current);
    page->newPinField()->setText(fresh);
    page->confirmPinField()->setText(confirm);
    // Runs the link task to its end instead of clicking, so the checks below see the finished
    // state without a wait.
    test_support::runTask(page->link());
    // These checks stand here so that every attempt in the file, refused, failed or successful,
    // proves that the PINs are gone and the screen is free again.
    EXPECT_TRUE(page->currentPinField()->text().isEmpty());
    EXPECT_TRUE(page->newPinField()->text().isEmpty());
    EXPECT_TRUE(page->confirmPinField()->text().isEmpty());
    EXPECT_FALSE(page->isBusy());
    return page->statusText();
  }
  // Scripts the reply to the one POST the screen makes. A later call sets the reply for the next
  // attempt.
  void answer(GatewayReply reply) {
    gateway_->on("POST", QString::fromLatin1(cloud::kReportAccountPath), reply);
  }

  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<test_support::FakeGateway> gateway_;
  // The id that the store gave the owner's account in SetUp.
  QString owner_;
};

// Each row has one thing wrong and the rest good, so the text shown tells which check stopped it.
// The gateway has no reply scripted, as nothing may reach it.
TEST_F(ReportPinScreen, EachCheckStopsTheAttemptBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    QString slug;
    // The limit lies between 31 and 32: a token of 31 is refused, while one of 32 passes on to the
    // later checks.
    int tokenLength;
    // Signs in a waiter instead of the owner. The id is valid among the staff but belongs to no
    // account, so the account is reported as not found.
    bool staff;
    // Uses an id made of two spaces, so a blank id must count as missing just as an empty one
    // would.
    bool noId;
    const char* current;
    const char* fresh;
    const char* confirm;
    const char* shown;
  };
  // In the last three rows the confirmation matches the new PIN, so what refuses them is the rule
  // against predictable PINs and not the mismatch check.
  const Case cases[] = {
      {"token of 31", kSlug, 31, false, false, "4821", "2580", "2580",
       "Save the Retail store ID and private token in Cloud Menu Settings first."},
      {"slug without retail-", "shop7", 40, false, false, "4821", "2580", "2580",
       "Save the Retail store ID and private token in Cloud Menu Settings first."},
      {"no user id", kSlug, 32, false, true, "4821", "2580", "2580",
       "Signed-in Android account ID is missing. Log out and sign in again, then retry."},
      {"current PIN of 3", kSlug, 32, false, false, "482", "2580", "2580",
       "Enter your existing 4-digit Android account PIN."},
      {"staff user", kSlug, 32, true, false, "2468", "2580", "2580",
       "Signed-in Android account was not found on this device. Log in again."},
      {"wrong PIN", kSlug, 32, false, false, "4822", "2580", "2580",
       "Android account PIN verification failed."},
      {"new PIN of 3", kSlug, 32, false, false, "4821", "258", "258",
       "Choose a 4-digit Retail Reports login PIN."},
      {"mismatch", kSlug, 32, false, false, "4821", "2580", "2581",
       "Retail Reports PIN confirmation does not match."},
      {"0000 confirmed", kSlug, 32, false, false, "4821", "0000", "0000",
       "Choose a less predictable report PIN."},
      {"1234", kSlug, 32, false, false, "4821", "1234", "1234", "Choose a less predictable report PIN."},
      {"4321", kSlug, 32, false, false, "4821", "4321", "4321", "Choose a less predictable report PIN."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Linked anew for each case, before the screen opens, so that no slug or token carries over
    // from the case before.
    link(c.slug, QString(c.tokenLength, QLatin1Char('t')));
    store::Record user = ownerUser();
    if (c.staff) {
      store::Record staff = test_support::staffRecord();
      user = {{"id", store::Waiter::add(staff)->toStdString()}, {"name", "Aisha"}, {"role", "waiter"}};
    }
    if (c.noId) user = {{"id", "  "}, {"name", "Corner Shop"}};
    auto* page = open(user);
    EXPECT_EQ(attempt(page, c.current, c.fresh, c.confirm), c.shown);
    EXPECT_FALSE(page->isLinked());
    EXPECT_EQ(page->linkButton()->label(), "Link / Update Reports PIN");
    nav->pop();
  }
  // Asked once after all the cases and for every path, so a single request from any of them fails
  // the test.
  EXPECT_TRUE(gateway_->requests().empty()) << "no check that failed sent anything";
}

TEST_F(ReportPinScreen, OnlyTheNewPinGoesOutWithTheStoreToken) {
  // The shortest length that is accepted, and a different letter from the token in SetUp, so the
  // header checked below proves that the newly saved token was used.
  const QString token = QString(32, QLatin1Char('k'));
  link(kSlug, token);
  // Success needs both parts: ok must be true and the restaurant must be this store's slug.
  answer(GatewayReply::json({{"ok", true}, {"restaurant", kSlug.toStdString()}}));
  // Capturing starts before the screen opens, so lines logged while it is being opened are checked
  // too.
  test_support::LogCapture log;
  auto* page = open(ownerUser());
  EXPECT_EQ(page->storeText(), "Store: " + kSlug);
  EXPECT_EQ(attempt(page, "4821", "2580", "2580"),
            "Retail Reports PIN linked successfully to " + kSlug +
                ". Scan Online Report QR and sign in with the new PIN.");
  EXPECT_TRUE(page->isLinked());
  EXPECT_EQ(page->reportsLinkText(), gateway_->baseUrl().toString() + "/r/" + kSlug + "/reports");

  const auto sent = gateway_->requestsTo(QString::fromLatin1(cloud::kReportAccountPath));
  ASSERT_EQ(sent.size(), 1u);
  // Compared byte for byte, so the current PIN or any other extra field in the body would fail
  // here.
  EXPECT_EQ(sent[0].body, QByteArray(R"({"pin":"2580"})"));
  EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token.toUtf8());
  EXPECT_TRUE(sent[0].header("content-type").startsWith("application/json"));
  // Neither PIN nor the token may appear in a log line, even though the attempt succeeded.
  for (const QString& line : log.lines()) {
    EXPECT_FALSE(line.contains("4821")) << line.toStdString();
    EXPECT_FALSE(line.contains("2580")) << line.toStdString();
    EXPECT_FALSE(line.contains(token)) << line.toStdString();
  }
  EXPECT_FALSE(test_support::showsText(page, "4821"));
  EXPECT_FALSE(test_support::showsText(page, "2580"));
}

// An HTTP 200 is not enough. A reply for another store or with ok false fails as well, and the
// user sees the reply's own reason if it has one, else a general text with the HTTP status.
TEST_F(ReportPinScreen, AReplyThatDoesNotConfirmThisStoreFails) {
  struct Case {
    const char* what;
    GatewayReply reply;
    const char* shown;
  };
  // The redirect case ends with 302 in the text, which shows that the token and the PIN were not
  // sent on to the other address.
  const Case cases[] = {
      {"another store, with its reason",
       GatewayReply::json({{"ok", true}, {"restaurant", "retail-other"}, {"error", "Store mismatch"}}),
       "Store mismatch"},
      {"another store, no reason", GatewayReply::json({{"ok", true}, {"restaurant", "retail-other"}}),
       "Could not link PIN (HTTP 200). Check store token and gateway."},
      {"ok false", GatewayReply::json({{"ok", false}, {"restaurant", kSlug.toStdString()}}),
       "Could not link PIN (HTTP 200). Check store token and gateway."},
      {"401 not JSON", GatewayReply::raw("<html>denied</html>", 401, "text/html"),
       "Could not link PIN (HTTP 401). Check store token and gateway."},
      {"redirect not followed", GatewayReply::redirect(QUrl("https://elsewhere.test/x")),
       "Could not link PIN (HTTP 302). Check store token and gateway."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer(c.reply);
    auto* page = open(ownerUser());
    EXPECT_EQ(attempt(page, "4821", "2580", "2580"), c.shown);
    EXPECT_FALSE(page->isLinked());
    nav->pop();
  }
}

TEST_F(ReportPinScreen, ClosingTheScreenEmptiesTheFields) {
  (void)nav->push(new QWidget);  // the page below, so the screen can be popped
  auto* page = open(ownerUser());
  // A QPointer turns null when the field is deleted, so it can still be asked after the screen has
  // gone.
  QPointer<ui::CustomTextFromField> field = page->currentPinField();
  field->setText("4821");
  EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field->lineEdit()->maxLength(), 4);
  // Typed as key presses, since setText() would bypass the filtering that applies to typing. Of
  // "12a3456" the letter is dropped, 1234 fills the field, and 5 and 6 no longer fit.
  QTest::keyClicks(page->newPinField()->lineEdit(), "12a3456");
  EXPECT_EQ(page->newPinField()->text(), "1234") << "digits only, at most four";
  page->newPinField()->clear();
  // Clearing one field must leave the others alone. It also shows that there is still a PIN to
  // lose when the screen closes.
  EXPECT_EQ(field->text(), "4821");
  nav->pop();
  // Either outcome will do, a deleted field or an empty one, and it may come some time after pop()
  // returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return field.isNull() || field->text().isEmpty(); }, 3000))
      << "no PIN stays behind a screen that went";
}

TEST_F(ReportPinScreen, InEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    // Done again inside the language scope, as the scope has its own preferences file and the link
    // from SetUp is not in it.
    link(kSlug, QString(40, QLatin1Char('s')));
    // A refusal, so that the picture shows the screen with a failure text in each language.
    answer(GatewayReply::json({{"ok", false}}, 403));
    auto* page = open(ownerUser());
    (void)attempt(page, "4821", "2580", "2580");
    takeScreenshot(nav.get(), QStringLiteral("report_pin_link_%1").arg(code));
    nav->pop();
  }
}

}  // namespace report_pin_screen_test
