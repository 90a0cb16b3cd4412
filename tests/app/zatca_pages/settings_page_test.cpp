/*
 * Drives the ZATCA settings page as a user would, against an in-process gateway and a scratch
 * secret store, and checks both what the page shows and what ends up stored. The fixture first
 * sets up storage, gateway, gateway address and company profile. A test may then seed stored
 * state, and after that opens the page, because loading is when the page picks up its environment
 * and field values. Page actions are tasks: runTask drives one to its end, except where a dialog
 * must be answered while the task is still pending.
 */
#include <app/platform/preferences.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/text.h>
#include <app/zatca_pages/zatca_phase2_settings_page.h>
#include <app/zatca/zatca_secure_store.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/einvoice_authority.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace settings_page_test {

using namespace zatca;
using test_support::runTask;
using Env = ZatcaEnvironment;
using store::Record;

const QString kSandboxBase = QStringLiteral("/e-invoicing/developer-portal");

class SettingsPage : public test_support::ScreenTest {
 protected:
  // The order matters: the gateway's port is known only once the gateway exists, and the
  // preference holding it must be written before a page opens.
  void SetUp() override {
    ScreenTest::SetUp();
    // The skip leaves SetUp here, so secrets_ and gateway_ stay null. GoogleTest then passes over
    // the test body but still runs TearDown, where resetting a null pointer does nothing.
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    // Collects the active-environment key plus each item's key in the three environments, so with
    // n items the list has 1 + 3n keys.
    QStringList keys{ZatcaSecureStore::activeEnvironmentKey()};
    for (Env e : {Env::sandbox, Env::simulation, Env::production})
      for (const QString& item : ZatcaSecureStore::items()) keys << ZatcaSecureStore::key(e, item);
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(keys);
    gateway_ = std::make_unique<test_support::FakeGateway>();
    platform::Preferences::setString(QString::fromLatin1(kGatewayHostKey),
                                     QStringLiteral("127.0.0.1:%1").arg(gateway_->port()));
    // Onboarding is served under the sandbox path alone, which is why the simulation tests seed a
    // stored credential instead of requesting one.
    authority_.serveOnboarding(*gateway_, kSandboxBase, QString::fromLatin1(kSandboxOtp));
    // The company profile the defaults come from.
    store::Account::add(
        test_support::accountRecord({}, {{"address", "King Fahd Road"}, {"taxNo", "300000000000003"}}));
  }
  void TearDown() override {
    // Only forgets the pointer; the page was handed to nav in open() and is not deleted here.
    page_ = nullptr;
    gateway_.reset();
    secrets_.reset();
    ScreenTest::TearDown();
  }

  // The default signed-in name differs from the company's, so a test can tell which of the two
  // filled the seller name. Stored state must be seeded before this call.
  ZatcaPhase2SettingsPage* open(const Record& signedIn = {{"name", "Staff Member"}}) {
    page_ = new ZatcaPhase2SettingsPage(signedIn);
    nav->replaceAll(page_);
    // Loading is asynchronous, so fields are read only after it ends. A timeout of 10 seconds
    // records a failure but still returns the page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page_->isLoading(); }, 10000));
    return page_;
  }
  QString fieldText(const char* key) const { return page_->field(QString::fromLatin1(key))->text(); }
  void type(const char* key, const QString& text) { page_->field(QString::fromLatin1(key))->setText(text); }
  // Fills what the profile cannot give.
  void completeForm() {
    type("crn", "1010010000");
    type("building", "1234");
    type("district", "Al Olaya");
    type("city", "Riyadh");
    type("postalCode", "12345");
  }
  // The whole page in one picture: a window as tall as its form.
  void shoot(const QString& name) {
    // The form's size hint plus 200 pixels leaves room for what surrounds the form. The short wait
    // lets the new layout take effect before the picture, and the usual window size is put back
    // afterwards.
    nav->resize(1100, page_->form()->sizeHint().height() + 200);
    QTest::qWait(50);
    saveScreenshot(nav.get(), name);
    nav->resize(1280, 720);
  }
  // Answers the dialog the page opened with the button of that name.
  static void answer(const char* button) {
    ui::DialogBox* box = test_support::waitForDialog();
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_NE(box, nullptr);
    auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr);
    b->click();
  }
  // Stores an onboarded simulation for VAT 300000000000003.
  void seedSimulation() {
    // Must run before open(). The active environment is stored as well, so the next page opens on
    // the simulation rather than the sandbox.
    ZatcaPhase2Config c = test_support::validConfig();
    c.vatNumber = QStringLiteral("300000000000003");
    runTask(ZatcaSecureStore::saveConfig(c, Env::simulation));
    runTask(ZatcaSecureStore::savePrivateKey(QStringLiteral("KEY"), Env::simulation));
    runTask(ZatcaSecureStore::saveCompliance(
        {QStringLiteral("CERT"), QStringLiteral("S"), QStringLiteral("1")}, Env::simulation));
    // The credential's VAT number is stored apart from the configuration's. Both are equal here,
    // so a mismatch appears only once a test saves another number in the form.
    runTask(ZatcaSecureStore::saveCredentialVat(c.vatNumber, Env::simulation));
    runTask(ZatcaSecureStore::commitChain(Env::simulation, 2, QStringLiteral("pih-2")));
    runTask(ZatcaSecureStore::setEnabled(true, Env::simulation));
    runTask(ZatcaSecureStore::setEnvironment(Env::simulation));
  }

  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<test_support::FakeGateway> gateway_;
  test_support::DeviceAuthority authority_;
  // Points at the page opened last; a test that opens several replaces it each time.
  ZatcaPhase2SettingsPage* page_ = nullptr;
};

TEST_F(SettingsPage, TheFirstOpenShowsTheSandboxDefaultsFromTheCompanyProfile) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    test_support::InLanguage in(language);
    open();
    EXPECT_EQ(page_->environment(), Env::sandbox);
    // The sandbox shows its own fixed test number, not the 300000000000003 of the profile, and the
    // field is read-only.
    EXPECT_EQ(fieldText("vatNumber"), "399999999900003");
    EXPECT_TRUE(page_->field("vatNumber")->lineEdit()->isReadOnly());
    // Text that does not parse gives a null UUID, so this rejects an empty or malformed value; the
    // next check asks for a random (version 4) one.
    EXPECT_FALSE(QUuid::fromString(fieldText("egsUuid")).isNull());
    EXPECT_EQ(QUuid::fromString(fieldText("egsUuid")).version(), QUuid::Random);
    EXPECT_EQ(fieldText("deviceId"), "OrbayREST-" + QSysInfo::machineHostName());
    EXPECT_EQ(fieldText("industry"), "Restaurant and food services");
    EXPECT_EQ(fieldText("sellerName"), "Corner Shop") << "the company profile, not the signed-in record";
    EXPECT_EQ(fieldText("branchName"), "Corner Shop");
    EXPECT_EQ(fieldText("street"), "King Fahd Road");
    EXPECT_EQ(page_->otpField()->text(), "907418");
    EXPECT_EQ(page_->stepsDone(), (QList<bool>{false, false, false, false, false}));
    EXPECT_FALSE(page_->productionButton()->isEnabled());
    EXPECT_FALSE(page_->processingSwitch()->isEnabled());
    EXPECT_FALSE(page_->mismatchNotice()->isVisible());
    // The environment name is translated first and then placed into the translated title, so the
    // same expectation holds in both languages.
    EXPECT_EQ(page_->title()->shownText(),
              ui::translate("ZATCA Phase 2 · @arg0", {{"arg0", ui::translate("Developer Sandbox")}}));
    shoot(QStringLiteral("zatca_settings_sandbox_") + language);
  }
}

TEST_F(SettingsPage, LiveAsksFirstAndCancelChangesNothing) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    test_support::InLanguage in(language);
    open();
    type("sellerName", "Typed Name");
    // The task is kept, not run to its end here: it cannot finish until the dialog is answered,
    // and runTask would wait on it with nobody to click.
    auto switching = page_->_changeEnvironment(Env::production);
    ui::DialogBox* box = test_support::waitForDialog();
    ASSERT_NE(box, nullptr);
    // Compares the untranslated source text, so the check also holds in the Arabic pass.
    EXPECT_EQ(box->titleText()->sourceText(), "Switch to real ZATCA production?");
    saveScreenshot(box, QStringLiteral("zatca_settings_live_confirm_") + language);
    answer("cancel");
    runTask(std::move(switching));
    EXPECT_EQ(page_->environment(), Env::sandbox);
    // The stored choice is checked beside the shown one, since a cancelled switch must leave both
    // on the sandbox.
    EXPECT_EQ(runTask(ZatcaSecureStore::loadEnvironment()), Env::sandbox);
    EXPECT_EQ(fieldText("sellerName"), "Typed Name");
    EXPECT_EQ(page_->otpField()->text(), "907418");
    EXPECT_FALSE(page_->isBusy());
  }

  // Continues on the page from the last pass of the loop, whose form still holds the typed seller
  // name.
  auto switching = page_->_changeEnvironment(Env::production);
  answer("confirm");
  runTask(std::move(switching));
  EXPECT_EQ(page_->environment(), Env::production);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadEnvironment()), Env::production);
  // The one-time password is prefilled for the sandbox alone, so it must not be carried over into
  // production.
  EXPECT_EQ(page_->otpField()->text(), "");
  EXPECT_EQ(fieldText("sellerName"), "Typed Name") << "nothing saved there: the form's values stay";
  EXPECT_FALSE(page_->connectButton()->isVisible());
  EXPECT_EQ(page_->lastNotice(), "Production environment selected.");
  shoot(QStringLiteral("zatca_settings_production_en"));
}

TEST_F(SettingsPage, AFiveDigitOtpIsRefusedAtTheFieldAndNothingIsSent) {
  open();
  completeForm();
  page_->otpField()->setText("90741");
  runTask(page_->_requestCompliance());
  EXPECT_EQ(page_->otpGroup()->errorLine()->shownText(), "Enter 6 digits");
  EXPECT_EQ(page_->lastNotice(), "Please correct the highlighted fields.");
  EXPECT_TRUE(page_->lastNoticeWasError());
  EXPECT_TRUE(gateway_->requests().empty());
  // Validation comes before any side effect: neither a configuration nor a private key may be left
  // behind by a refused request.
  EXPECT_FALSE(runTask(ZatcaSecureStore::loadConfig(Env::sandbox)));
  EXPECT_FALSE(runTask(ZatcaSecureStore::loadPrivateKey(Env::sandbox)));

  // A missing required field names its label.
  page_->otpField()->setText("907418");
  // A single space counts as missing, so the value is not judged by its length alone.
  type("city", " ");
  runTask(page_->_requestCompliance());
  EXPECT_EQ(page_->fieldGroup("city")->errorLine()->shownText(), "City is required");
  EXPECT_TRUE(gateway_->requests().empty());
}

TEST_F(SettingsPage, OnboardingInTheSandboxStoresTheCredentialAndWaitsForAnInvoice) {
  open();
  completeForm();
  runTask(page_->_requestCompliance());
  EXPECT_EQ(page_->lastNotice(), "Developer Sandbox test CSID issued and stored on this device.");
  ASSERT_TRUE(page_->status());
  EXPECT_TRUE(page_->status()->hasCompliance);
  // The last entry follows processing, which onboarding switches on; the fourth stays false until
  // the production credential is issued.
  EXPECT_EQ(page_->stepsDone(), (QList<bool>{true, true, false, false, true}));
  EXPECT_EQ(page_->complianceButton()->label(), "Re-onboard developer sandbox device");
  EXPECT_FALSE(page_->productionButton()->isEnabled()) << "no invoice has passed the check yet";
  EXPECT_TRUE(page_->processingSwitch()->isEnabled());
  EXPECT_TRUE(runTask(ZatcaSecureStore::loadCompliance(Env::sandbox)));

  // As if the device's three compliance documents had gone through: the
  // authority then grants the production credential.
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 3, QStringLiteral("pih-3")));
  // The chain count above is the device's side of the story; this is the authority's. Production
  // issuing is tried only after both are in place.
  authority_.passAllComplianceSteps();
  // The chain was written straight to the store, behind the page's back. After this action the
  // production button is found enabled, so the page has taken up the new count.
  runTask(page_->_setProcessing(false));
  EXPECT_FALSE(runTask(ZatcaSecureStore::isEnabled(Env::sandbox)));
  EXPECT_EQ(page_->lastNotice(), "Developer Sandbox processing paused.");
  EXPECT_TRUE(page_->productionButton()->isEnabled());
  runTask(page_->_issueProduction());
  EXPECT_EQ(page_->lastNotice(), "Developer Sandbox test production CSID issued.");
  // The fourth entry is now true, while the last stays false: issuing the production credential
  // does not resume paused processing.
  EXPECT_EQ(page_->stepsDone(), (QList<bool>{true, true, false, true, false}));
  for (const char* language : {"en", "ar"}) {
    test_support::InLanguage in(language);
    shoot(QStringLiteral("zatca_settings_onboarded_") + language);
  }
}

TEST_F(SettingsPage, SavingAnotherVatThanTheCredentialsTurnsProcessingOffAndSaysSo) {
  seedSimulation();
  open();
  ASSERT_EQ(page_->environment(), Env::simulation);
  EXPECT_FALSE(page_->vatMismatch());
  EXPECT_EQ(fieldText("vatNumber"), "300000000000003");
  EXPECT_FALSE(page_->field("vatNumber")->lineEdit()->isReadOnly());
  // A well-formed number, so saving succeeds; only the comparison with the credential's
  // 300000000000003 fails.
  type("vatNumber", "311111111111113");
  runTask(page_->_save());
  EXPECT_EQ(page_->lastNotice(), "Simulation business details saved securely.");
  EXPECT_TRUE(page_->vatMismatch());
  // isHidden looks at the notice's own state, whereas isVisible would also depend on its parents
  // being shown.
  EXPECT_FALSE(page_->mismatchNotice()->isHidden());
  EXPECT_FALSE(runTask(ZatcaSecureStore::isEnabled(Env::simulation)));
  // The new number is kept even though it does not fit the credential; the save is not rolled
  // back.
  EXPECT_EQ(runTask(ZatcaSecureStore::loadConfig(Env::simulation))->vatNumber, "311111111111113");
  const QList<bool> steps = page_->stepsDone();
  EXPECT_FALSE(steps[1]);
  EXPECT_FALSE(steps[3]);
  EXPECT_FALSE(page_->productionButton()->isEnabled());
  EXPECT_FALSE(page_->processingSwitch()->isEnabled());
  for (const char* language : {"en", "ar"}) {
    test_support::InLanguage in(language);
    shoot(QStringLiteral("zatca_settings_vat_mismatch_") + language);
  }

  // Five digits fail the format check, so this save stops at the field, unlike the mismatch above.
  type("vatNumber", "31111");
  runTask(page_->_save());
  EXPECT_EQ(page_->fieldGroup("vatNumber")->errorLine()->shownText(),
            "Enter a valid 15-digit Saudi VAT number");
  EXPECT_EQ(page_->lastNotice(), "Please correct the highlighted fields.");
}

TEST_F(SettingsPage, ASwitchToABrokenConfigurationKeepsTheActiveEnvironment) {
  // Only the simulation's entry is broken. Keys are separate for each environment, so the page
  // still opens normally on the sandbox.
  secrets_->put(ZatcaSecureStore::key(Env::simulation, ZatcaSecureStore::items().first()), "{not json");
  open();
  // Runs straight to its end with no dialog answered, unlike the switch to production.
  runTask(page_->_changeEnvironment(Env::simulation));
  EXPECT_EQ(page_->environment(), Env::sandbox);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadEnvironment()), Env::sandbox) << "the stored target was taken back";
  // Only the fixed beginning is compared, because the rest carries the underlying error's text.
  EXPECT_TRUE(page_->lastNotice().startsWith("Could not change ZATCA environment: "))
      << page_->lastNotice().toStdString();
  EXPECT_TRUE(page_->lastNoticeWasError());
  EXPECT_FALSE(page_->isBusy());
}

TEST_F(SettingsPage, TheSandboxWithTheOwnersVatOpensAsTheSimulationAndSwitchingBackShowsTheTestVat) {
  ZatcaPhase2Config own = test_support::validConfig();
  own.vatNumber = QStringLiteral("300000000000003");
  // No active environment is stored, so the page would start on the sandbox; the owner's own VAT
  // number in that configuration is what moves it to the simulation.
  runTask(ZatcaSecureStore::saveConfig(own, Env::sandbox));
  open();
  EXPECT_EQ(page_->environment(), Env::simulation);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadEnvironment()), Env::simulation);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadConfig(Env::simulation)), own);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadConfig(Env::sandbox)), own) << "the sandbox copy stays";
  EXPECT_EQ(page_->otpField()->text(), "");

  runTask(page_->_changeEnvironment(Env::sandbox));
  // The sandbox copy still holds the owner's number, yet the form shows the fixed test number.
  EXPECT_EQ(fieldText("vatNumber"), "399999999900003");
  EXPECT_EQ(page_->otpField()->text(), "907418");
}

TEST_F(SettingsPage, AResetRemovesTheShownEnvironmentsIdentityAndKeepsTheForm) {
  seedSimulation();
  open();
  // Typed but never saved, so its survival below shows that the reset does not reload the form.
  type("city", "Jeddah");
  auto resetting = page_->_confirmReset();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->titleText()->shownText(), "Reset Simulation identity?");
  answer("confirm");
  runTask(std::move(resetting));
  EXPECT_EQ(page_->lastNotice(), "Simulation identity removed.");
  EXPECT_EQ(page_->status(), ZatcaPhase2Status{});
  EXPECT_FALSE(runTask(ZatcaSecureStore::loadCompliance(Env::simulation)));
  EXPECT_FALSE(runTask(ZatcaSecureStore::loadConfig(Env::simulation)));
  EXPECT_EQ(fieldText("city"), "Jeddah");
  // This number came from the configuration just removed; it now lives only in the form.
  EXPECT_EQ(fieldText("vatNumber"), "300000000000003");
}

}  // namespace settings_page_test
