// The first-run wizard driven as a user would: fields typed, buttons clicked,
// on a fresh data folder; what the store holds afterwards.

#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/users/pin.h>
#include <app/users_pages/create_account_pages.h>
#include <app/users_pages/create_account_widgets.h>
#include <app/users_pages/login_page.h>
#include <tests/support/temp_data_root.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using users::CreateAccount1Page;
using users::CreateAccount2Page;
using users::CreateAccount3Page;
using users::CreateAccount4Page;
using users::CreateAccountResultPage;

// Runs the wizard in a real Navigator: SetUp() puts step 1 on the stack, fillTo3() and fillTo4()
// type and click their way forward, and finish() commits and waits for the result page. Tests ask
// for the top page by its type, so a step that refused to advance shows up as a null pointer. A
// failed ASSERT in a helper returns from that helper alone; the caller goes on unless it wraps the
// call in ASSERT_NO_FATAL_FAILURE.
class WizardTest : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    nav_ = std::make_unique<ui::Navigator>();
    nav_->resize(1280, 800);
    nav_->show();
    nav_->replaceAll(new CreateAccount1Page);
    // Toasts are reached through a static accessor, so one left by an earlier test would be read
    // by toast() as a message of this one.
    ui::Toast::dismiss();
  }
  // The order matters: the navigator goes first, then the deletions still queued are carried out,
  // and the base class cleans up last, when no page is left that could use its data.
  void TearDown() override {
    ui::Toast::dismiss();
    nav_.reset();
    // processEvents() does not deliver DeferredDelete events, so objects released with
    // deleteLater() would outlive the test without this explicit send.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DataTest::TearDown();
  }

  // The top page, laid out as it is drawn.
  template <class Page>
  Page* top() const {
    // Pending events run first, so a page just pushed has its layout and a click lands on the
    // button's real position. The cast gives nullptr when another kind of page is on top.
    QCoreApplication::processEvents();
    return qobject_cast<Page*>(nav_->top());
  }

  // Sends key events instead of calling setText(), so that validators and edit signals act as they
  // do for a user. An empty text just leaves the field cleared.
  static void type(ui::CustomTextFromField* field, const QString& text) {
    QLineEdit* edit = field->lineEdit();
    edit->setFocus();
    // Without this, a second call on the same field would add to the old entry; the test that goes
    // back to step 2 retypes its PINs this way.
    edit->clear();
    for (QChar c : text) {
      // QTest only maps ASCII to keys; other characters arrive as text.
      if (c.unicode() < 0x80)
        QTest::keyClick(edit, c.toLatin1());
      else
        QTest::sendKeyEvent(QTest::KeyAction::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  static void click(QAbstractButton* button) {
    // Returns from click() alone, so a null button is reported but the calling test runs on.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  static QString toast() {
    auto* view = ui::Toast::current();
    // With no toast up the result is an empty string, so a comparison with an expected message
    // fails cleanly instead of reading through a null pointer.
    return view ? view->message() : QString();
  }

  // Steps 1 and 2 with the given entries; ends on step 3. `step2` receives
  // the step-2 page, which stays on the stack underneath.
  void fillTo3(const QString& name, const QString& pin = "1234", CreateAccount2Page** step2 = nullptr) {
    auto* p1 = top<CreateAccount1Page>();
    ASSERT_NE(p1, nullptr);
    type(p1->nameField(), name);
    click(p1->actionButton());
    auto* p2 = top<CreateAccount2Page>();
    // A step that stays put explains itself in a toast, so its text is added to the failure
    // message.
    ASSERT_NE(p2, nullptr) << toast().toStdString();
    // Set before the PINs are typed, so the caller has the page even if the move to step 3 fails.
    if (step2) *step2 = p2;
    type(p2->pinField(), pin);
    type(p2->confirmField(), pin);
    click(p2->actionButton());
    ASSERT_NE(top<CreateAccount3Page>(), nullptr) << toast().toStdString();
  }

  // Steps 1 to 3 with the given entries; ends on step 4.
  void fillTo4(const QString& name, const QString& pin = "1234") {
    // Without the wrapper a failure in fillTo3() would be recorded and the next line would call
    // through a null step-3 page.
    ASSERT_NO_FATAL_FAILURE(fillTo3(name, pin));
    // Step 3 is passed untouched, so the account gets that page's default tax scheme, rate and
    // currency.
    click(top<CreateAccount3Page>()->actionButton());
    ASSERT_NE(top<CreateAccount4Page>(), nullptr);
  }

  // Taps Finish and waits for the result page: the account is stored off
  // the UI thread (the test's rule stops at a commit made on it).
  void finish() {
    auto* p4 = top<CreateAccount4Page>();
    ASSERT_NE(p4, nullptr);
    click(p4->actionButton());
    // qWaitFor() keeps the event loop running between checks, which lets the outcome of the
    // background write reach the page. It gives up after its default timeout, and the assertion
    // then fails.
    ASSERT_TRUE(QTest::qWaitFor([this] { return top<CreateAccountResultPage>() != nullptr; }));
  }

  // Uses EXPECT because gtest's fatal assertions need a function returning void. With nothing
  // stored it hands back an empty record, since front() on an empty list is undefined.
  store::Record finishAndReadBack() {
    finish();
    const auto all = store::Account::getAll();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? store::Record{} : all.front();
  }

  std::unique_ptr<ui::Navigator> nav_;
};

TEST_F(WizardTest, StartsOnStepOneWithoutABackArrow) {
  auto* p1 = top<CreateAccount1Page>();
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1->backButton(), nullptr);
  EXPECT_EQ(p1->stepLabel()->sourceText(), "Step 1/4");
  for (auto* f : {p1->nameField(), p1->emailField(), p1->phoneField(), p1->addressField()})
    EXPECT_TRUE(f->text().isEmpty());
}

TEST_F(WizardTest, BlankCompanyNameStaysOnStepOne) {
  // Both passes work on the same page: nothing typed at all, then four blanks, which must count as
  // no name. The e-mail is filled in so that the name is the entry at fault.
  for (const QString& name : {QString(), QStringLiteral("    ")}) {
    auto* p1 = top<CreateAccount1Page>();
    ASSERT_NE(p1, nullptr);
    type(p1->nameField(), name);
    type(p1->emailField(), "a@b.c");
    click(p1->actionButton());
    EXPECT_EQ(toast(), "*Company Name is mandatory.") << '"' << name.toStdString() << '"';
    EXPECT_TRUE(ui::Toast::current()->isError());
    EXPECT_EQ(nav_->depth(), 1);
    EXPECT_NE(top<CreateAccount1Page>(), nullptr);
  }
}

// One row of the PIN table: the two entries and the toast they must produce.
struct PinEntry {
  const char* pin;
  const char* confirmation;
  const char* message;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of PinEntry;
// otherwise failures print the struct as raw bytes.
void PrintTo(const PinEntry& c, std::ostream* os) {
  *os << '"' << c.pin << "\" / \"" << c.confirmation << '"';
}

class WizardPinStep : public WizardTest, public testing::WithParamInterface<PinEntry> {};

TEST_P(WizardPinStep, ShowsTheFirstFailingCheckAndStays) {
  auto* p1 = top<CreateAccount1Page>();
  type(p1->nameField(), "Acme");
  click(p1->actionButton());
  auto* p2 = top<CreateAccount2Page>();
  ASSERT_NE(p2, nullptr);
  EXPECT_TRUE(p2->pinField()->obscure());
  EXPECT_TRUE(p2->confirmField()->obscure());
  // The table holds UTF-8 bytes, and the row with Arabic-Indic digits must be decoded before
  // type() sends it character by character.
  type(p2->pinField(), QString::fromUtf8(GetParam().pin));
  type(p2->confirmField(), QString::fromUtf8(GetParam().confirmation));
  click(p2->actionButton());
  EXPECT_EQ(toast(), QString::fromUtf8(GetParam().message));
  // Comparing the pointer, and not just the type, shows that the page was kept and not replaced by
  // a fresh step 2.
  EXPECT_EQ(top<CreateAccount2Page>(), p2);
}

// The rows fix the order of the checks. "12" with no confirmation is also too short, yet the
// missing confirmation is reported first; "123" and "124" also differ, yet the length is reported
// first. Four Arabic-Indic digits are refused although they are four digits to Unicode.
INSTANTIATE_TEST_SUITE_P(Table, WizardPinStep,
                         testing::Values(PinEntry{"", "", "* Please enter a PIN"},
                                         PinEntry{"12", "", "* Please confirm your PIN"},
                                         PinEntry{"١٢٣٤", "١٢٣٤", "* PIN must be exactly 4 digits long"},
                                         PinEntry{"123", "124", "* PIN must be exactly 4 digits long"},
                                         PinEntry{"1234", "4321", "* Confirm PIN didn't match"}));

TEST_F(WizardTest, FinishStoresTheRecordInItsKeyOrder) {
  auto* p1 = top<CreateAccount1Page>();
  type(p1->nameField(), "  Acme Stores ");
  type(p1->emailField(), "owner@acme.sa");
  type(p1->phoneField(), "+966 50 000 0000");
  type(p1->addressField(), "King Fahd Rd");
  click(p1->actionButton());
  auto* p2 = top<CreateAccount2Page>();
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->entries().name, "  Acme Stores ") << "texts travel as typed";
  // The blanks are on one side only, so the two entries match only if they are trimmed before
  // being compared. The leading zero must survive as well.
  type(p2->pinField(), " 0427 ");
  type(p2->confirmField(), "0427");
  click(p2->actionButton());
  auto* p3 = top<CreateAccount3Page>();
  ASSERT_NE(p3, nullptr);
  EXPECT_EQ(p3->entries().pin, "0427") << "the PIN travels trimmed";
  type(p3->crNumberField(), "1010123456");
  type(p3->taxNumberField(), "300123456700003");
  // Blanks around a rate are tolerated: this must be stored as 15.0, not as the 0 given for text
  // that is no number.
  type(p3->taxRateField(), " 15 ");
  click(p3->actionButton());

  const store::Record r = finishAndReadBack();
  // Collecting the keys by iteration checks their order and catches extra ones, neither of which a
  // lookup by name would show.
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {
      "name",          "logo",  "image",   "email",          "phone",          "address",         "pin",
      "foodLicenseNo", "taxNo", "taxName", "defaultTaxRate", "currencySymbol", "autoPrintOnSale", "id"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(r["name"], "  Acme Stores ");
  EXPECT_TRUE(r["logo"].is_null());
  EXPECT_TRUE(r["image"].is_null());
  EXPECT_EQ(r["email"], "owner@acme.sa");
  EXPECT_EQ(r["phone"], "+966 50 000 0000");
  EXPECT_EQ(r["address"], "King Fahd Rd");
  // The entry of crNumberField is stored under this key, and no "crNo" key may appear beside it.
  EXPECT_EQ(r["foodLicenseNo"], "1010123456");
  EXPECT_FALSE(r.contains("crNo"));
  EXPECT_EQ(r["taxNo"], "300123456700003");
  EXPECT_EQ(r["taxName"], "VAT");
  // Checked apart from the value, because an integer 15 would also convert to 15.0 in the next
  // line.
  EXPECT_TRUE(r["defaultTaxRate"].is_number_float());
  EXPECT_DOUBLE_EQ(r["defaultTaxRate"].get<double>(), 15.0);
  EXPECT_EQ(r["currencySymbol"], "ر.س");
  EXPECT_EQ(r["autoPrintOnSale"], false);
  EXPECT_EQ(r["id"].get<std::string>().size(), 8u);

  const QString stored = QString::fromStdString(r["pin"].get<std::string>());
  EXPECT_TRUE(users::isStoredForm(stored)) << "the PIN is never kept in clear";
  EXPECT_FALSE(stored.contains("0427"));
  EXPECT_TRUE(users::matchRecordPin(r, "0427", users::PinKind::Account).matched);
  // "427" is what is left of "0427" when a PIN is treated as a number, so this guards the leading
  // zero.
  EXPECT_FALSE(users::matchRecordPin(r, "427", users::PinKind::Account).matched);
}

TEST_F(WizardTest, UntouchedStepsGiveTheDefaults) {
  fillTo4("Acme");
  const store::Record r = finishAndReadBack();
  EXPECT_EQ(r["email"], "");
  EXPECT_EQ(r["phone"], "");
  EXPECT_EQ(r["address"], "");
  EXPECT_EQ(r["taxName"], "VAT");
  EXPECT_EQ(r["currencySymbol"], "ر.س");
  EXPECT_DOUBLE_EQ(r["defaultTaxRate"].get<double>(), 0.0);
  EXPECT_EQ(r["taxNo"], "");
  EXPECT_EQ(r["foodLicenseNo"], "");
  // Fields left blank are stored as empty strings, as checked above, while these keys must be
  // missing altogether.
  for (const char* absent : {"crNo", "invoicePrinterType", "posScreen", "termsConditions", "city"})
    EXPECT_FALSE(r.contains(absent)) << absent;
}

TEST_F(WizardTest, TaxToggleSwitchesSchemeAndLabels) {
  ASSERT_NO_FATAL_FAILURE(fillTo3("Acme", "1111"));
  auto* p3 = top<CreateAccount3Page>();
  EXPECT_EQ(p3->taxToggle()->shownText(), "VAT");
  EXPECT_FALSE(p3->taxToggle()->isChecked());
  EXPECT_EQ(p3->taxNumberLabel()->text(), "VAT Number");
  EXPECT_EQ(p3->taxRateLabel()->text(), "Default VAT Rate");

  click(p3->taxToggle());
  EXPECT_TRUE(p3->taxToggle()->isChecked());
  EXPECT_EQ(p3->taxToggle()->shownText(), "GST");
  EXPECT_EQ(p3->taxName(), "GST");
  EXPECT_EQ(p3->taxNumberLabel()->text(), "GST Number");
  EXPECT_EQ(p3->taxRateLabel()->text(), "Default GST Rate");

  // Back to VAT, to show that the labels follow the switch in both directions. The third click
  // below leaves it on GST for the stored record.
  click(p3->taxToggle());
  EXPECT_EQ(p3->taxName(), "VAT");
  EXPECT_EQ(p3->taxRateLabel()->text(), "Default VAT Rate");
  click(p3->taxToggle());

  type(p3->taxRateField(), "5%");
  click(p3->actionButton());
  const store::Record r = finishAndReadBack();
  EXPECT_EQ(r["taxName"], "GST");
  EXPECT_DOUBLE_EQ(r["defaultTaxRate"].get<double>(), 0.0) << "a rate with a percent sign reads as 0";
}

TEST_F(WizardTest, CurrencyListShowsEveryRowAndStoresTheChosenSymbol) {
  ASSERT_NO_FATAL_FAILURE(fillTo3("Acme", "1111"));
  auto* p3 = top<CreateAccount3Page>();
  QComboBox* list = p3->currencyList();
  ASSERT_EQ(list->count(), 194);
  EXPECT_EQ(list->itemText(0), "؋ - Afghanistan (AFN)");
  // The item data is the key of a row and not always the bare currency code: Saudi Arabia has
  // "SAR", but Germany has "EUR_DE" although its text shows EUR.
  EXPECT_EQ(list->currentData().toString(), "SAR");
  EXPECT_EQ(list->currentText(), "ر.س - Saudi Arabia (SAR)");

  // Choose "€ - Germany (EUR)" with the keyboard, as a user would.
  list->setFocus();
  const int germany = list->findData("EUR_DE");
  // findData() gives -1 for an unknown key, and the loop below would then press Up for ever, since
  // the current index never gets there.
  ASSERT_GE(germany, 0);
  while (list->currentIndex() != germany) {
    QTest::keyClick(list, list->currentIndex() < germany ? Qt::Key_Down : Qt::Key_Up);
  }
  EXPECT_EQ(p3->selectedCurrency(), "EUR_DE");
  click(p3->actionButton());
  // The record keeps the symbol, not the row's key "EUR_DE".
  EXPECT_EQ(finishAndReadBack()["currencySymbol"], "€");
}

TEST_F(WizardTest, BackFromStepThreeKeepsThePinFields) {
  CreateAccount2Page* p2 = nullptr;
  ASSERT_NO_FATAL_FAILURE(fillTo3("Acme", "1234", &p2));
  auto* p3 = top<CreateAccount3Page>();
  click(p3->backButton());
  // The same object must come back, because its fields hold the PINs that the next lines expect.
  ASSERT_EQ(top<CreateAccount2Page>(), p2);
  EXPECT_EQ(p2->pinField()->text(), "1234");
  EXPECT_EQ(p2->confirmField()->text(), "1234");
  type(p2->pinField(), "5678");
  type(p2->confirmField(), "5678");
  click(p2->actionButton());
  // Fetched again because going back took the earlier step 3 off the stack. The new one has to
  // carry the changed PIN.
  p3 = top<CreateAccount3Page>();
  ASSERT_NE(p3, nullptr);
  EXPECT_EQ(p3->entries().pin, "5678");
  // Steps 1, 2 and 3: the earlier step 3 must not remain underneath.
  EXPECT_EQ(nav_->depth(), 3);
}

TEST_F(WizardTest, AfterFinishBackCannotReturnIntoTheWizard) {
  fillTo4("Acme");
  EXPECT_EQ(nav_->depth(), 4);
  ASSERT_NO_FATAL_FAILURE(finish());
  auto* result = top<CreateAccountResultPage>();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->stored());
  // The depth falls from 4 to 1, so the result page has replaced the whole stack instead of being
  // pushed on top of the steps.
  EXPECT_EQ(nav_->depth(), 1);
  EXPECT_FALSE(nav_->canPop());
  EXPECT_FALSE(nav_->maybePop());
  EXPECT_EQ(top<CreateAccountResultPage>(), result);
}

TEST_F(WizardTest, FinishTappedTwiceStoresOneAccount) {
  fillTo4("Acme");
  auto* p4 = top<CreateAccount4Page>();
  click(p4->actionButton());
  // The store is still being written, or the page is gone from the stack
  // but not yet deleted; a queued second tap must not store a second record.
  QMetaObject::invokeMethod(p4->actionButton(), "click", Qt::QueuedConnection);
  // The second tap is delivered inside this wait, the first time the event loop runs after it was
  // queued. Qt drops the queued call if the button has been deleted by then.
  ASSERT_TRUE(QTest::qWaitFor([this] { return top<CreateAccountResultPage>() != nullptr; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(store::Account::getAll().size(), 1u);
}

TEST_F(WizardTest, AFailedStoreShowsTheFailureAndLeadsBackToStepOne) {
  fillTo4("Acme");
  // A folder where the database file should be: nothing can be stored.
  store::Database::closeForTesting();
  // mkpath() fails if a file already has this name, so the assertion also shows that no database
  // file existed up to here. The store was closed first so that the write has to open the path
  // anew.
  ASSERT_TRUE(QDir().mkpath(data().databaseFile()));
  // finish() succeeds here too: the result page comes up for either outcome, and stored() tells
  // them apart.
  ASSERT_NO_FATAL_FAILURE(finish());
  auto* result = top<CreateAccountResultPage>();
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->stored());
  EXPECT_EQ(nav_->depth(), 1);
  click(result->actionButton());
  EXPECT_NE(top<CreateAccount1Page>(), nullptr);
  EXPECT_EQ(nav_->depth(), 1);
}

}  // namespace

namespace {

// The same button leads to step 1 after a failed store; after a successful one it must go to the
// login and leave nothing to go back to.
TEST_F(WizardTest, AlrightLeadsToTheLoginAsTheOnlyRoute) {
  fillTo4("Acme");
  ASSERT_NO_FATAL_FAILURE(finish());
  auto* result = top<CreateAccountResultPage>();
  ASSERT_NE(result, nullptr);
  click(result->actionButton());
  EXPECT_NE(top<users::LoginPage>(), nullptr);
  EXPECT_EQ(nav_->depth(), 1);
  EXPECT_FALSE(nav_->canPop());
}

QString describe(QWidget* w) {
  if (!w) return QStringLiteral("nothing");
  return QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName();
}

// Tab walks a step's fields in their order and then reaches its button;
// Tab from there goes round to the start, Backtab walks back the same way.
TEST_F(WizardTest, TabReachesTheStepButtonAndBacktabWalksBack) {
  // QApplication::focusWidget() is null while no window of the application is active, so the focus
  // checks need this wait.
  QApplication::setActiveWindow(nav_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav_.get()));
  // Goes through the order once with Tab, one step further to afterLast, and then back to the
  // first field with Backtab. The checks do not stop at a failure, so one run reports each wrong
  // stop.
  auto walk = [](const std::vector<QWidget*>& order, QWidget* afterLast) {
    EXPECT_EQ(QApplication::focusWidget(), order.front()) << "the page opens in its first field";
    for (size_t i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), order[i])
          << "Tab " << i << ": " << describe(QApplication::focusWidget()).toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), afterLast) << describe(QApplication::focusWidget()).toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), order.back())
        << describe(QApplication::focusWidget()).toStdString();
    // The test comes before the decrement: with five widgets i starts at 4 and the body sees 3, 2,
    // 1, 0, so the unsigned index never wraps inside the loop.
    for (size_t i = order.size() - 1; i-- > 0;) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      EXPECT_EQ(QApplication::focusWidget(), order[i])
          << "Backtab to " << i << ": " << describe(QApplication::focusWidget()).toStdString();
    }
  };
  auto* p1 = top<CreateAccount1Page>();
  ASSERT_NE(p1, nullptr);
  // Step 1 has no back arrow, so Tab from the button returns to the name field. On the later steps
  // the back arrow comes next instead.
  walk({p1->nameField()->editor(), p1->emailField()->editor(), p1->phoneField()->editor(),
        p1->addressField()->editor(), p1->actionButton()},
       p1->nameField()->editor());

  // The keyboard alone goes on: the name typed, Tab to "Continue", Space.
  type(p1->nameField(), "Acme");
  // type() left the focus in the name field, so four Tabs pass e-mail, phone and address and end
  // on the button.
  for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), p1->actionButton());
  QTest::keyClick(p1->actionButton(), Qt::Key_Space);
  auto* p2 = top<CreateAccount2Page>();
  ASSERT_NE(p2, nullptr);
  walk({p2->pinField()->editor(), p2->confirmField()->editor(), p2->actionButton()}, p2->backButton());

  type(p2->pinField(), "1234");
  type(p2->confirmField(), "1234");
  click(p2->actionButton());
  auto* p3 = top<CreateAccount3Page>();
  ASSERT_NE(p3, nullptr);
  walk({p3->crNumberField()->editor(), p3->taxNumberField()->editor(), p3->taxRateField()->editor(),
        p3->currencyList(), p3->actionButton()},
       p3->backButton());
}

}  // namespace
