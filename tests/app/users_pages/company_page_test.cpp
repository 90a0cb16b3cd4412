// The company profile: how a stored record fills the form and what a save
// writes back, the currency picker's search, and the screen as a person
// meets it (load, save, the layout preferences, a PIN changed beside it, the
// logo, the picker) in English and Arabic.

#include <tests/app/users/login_test_support.h>

#include <app/platform/preferences.h>
#include <app/store/models.h>
#include <app/ui/busy_overlay.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/controls_upload.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/text.h>
#include <app/users/account_record.h>
#include <app/users_pages/company_page.h>
#include <app/users/company_profile.h>
#include <app/users_pages/currency_picker.h>
#include <app/users/pin.h>
#include <app/users_pages/pin_change_page.h>

#include <tests/support/dialog_wait.h>
#include <tests/support/fake_file_selector.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using login_test::toastText;
using store::Record;
using test_support::settle;

const std::vector<users::CurrencyRow>& table() {
  static const std::vector<users::CurrencyRow> t = users::currencyTable();
  return t;
}

// ---------------------------------------------------------------- the rules

struct OpeningCase {
  Record stored;     // keys over a plain account
  const char* what;  // which reader
  const char* shown;
};

TEST(CompanyForm, OpensOnTheValuesTheStoredRecordGives) {
  for (const OpeningCase& c : {
           OpeningCase{{{"currencySymbol", "$"}}, "currency", "XCD_AG"},  // first "$" in table order
           {{{"currencySymbol", "€"}}, "currency", "EUR_AD"},
           {Record::object(), "currency", "INR"},
           {{{"currencySymbol", ""}}, "currency", "INR"},
           {{{"currencySymbol", "₹"}}, "currency", "INR"},
           {{{"invoicePrinterType", "A4_3"}}, "printer", "a4_3"},
           {{{"invoicePrinterType", "a4_9"}}, "printer", "receipt"},
           {Record::object(), "printer", "receipt"},
           {{{"posScreen", "pos2"}}, "layout", "pos2"},
           {{{"posScreen", "POS2"}}, "layout", "pos1"},  // the layout must match exactly
           {Record::object(), "rate", "0.0"},
           {{{"defaultTaxRate", 5.0}}, "rate", "5.0"},
           {{{"defaultTaxRate", 15}}, "rate", "15"},
           {Record::object(), "taxName", "GST"},
           {{{"taxName", "VAT"}}, "taxName", "VAT"},
           {{{"buildingNo", 1234}}, "building", "1234"},
       }) {
    const users::CompanyForm f = users::companyFormFrom(table(), c.stored);
    const std::string what = c.what;
    const QString got = what == "currency"  ? f.currencyCode
                        : what == "printer" ? f.invoicePrinterType
                        : what == "layout"  ? f.posScreen
                        : what == "rate"    ? f.defaultTaxRate
                        : what == "taxName" ? f.taxName
                                            : f.buildingNo;
    EXPECT_EQ(got, QString::fromUtf8(c.shown)) << what << " of " << c.stored.dump();
  }
}

TEST(CompanyForm, RefusesToOpenAFieldThatHoldsNoText) {
  for (const char* key :
       {"name", "email", "phone", "address", "foodLicenseNo", "taxNo", "taxName", "currencySymbol"})
    EXPECT_THROW(users::companyFormFrom(table(), Record{{key, 42}}), std::runtime_error) << key;
  EXPECT_NO_THROW(users::companyFormFrom(table(), Record{{"email", nullptr}, {"crNo", 7}}));
}

TEST(CompanyForm, ASaveWritesTheCompanyKeysOnly) {
  users::CompanyForm f;
  f.name = "Corner Shop";
  f.email = "  owner@shop.test ";
  f.arabicName = "  متجر الزاوية ";
  f.city = " Riyadh\n";
  f.terms = "No returns.\n\n\n";
  f.currencyCode = "XCD_AG";
  const Record keys = users::companyPatch(table(), f);
  EXPECT_EQ(keys["email"], "  owner@shop.test ") << "typed fields keep their blanks";
  EXPECT_EQ(keys["arabicName"], "متجر الزاوية");
  EXPECT_EQ(keys["city"], "Riyadh");
  EXPECT_EQ(keys["termsConditions"], "No returns.");
  EXPECT_EQ(keys["currencySymbol"], "$");
  EXPECT_TRUE(keys["logo"].is_null());
  EXPECT_TRUE(keys["defaultTaxRate"].is_number_float());
  for (const char* absent : {"pin", "id", "autoPrintOnSale", "image"})
    EXPECT_FALSE(keys.contains(absent)) << absent;
  EXPECT_EQ(keys.size(), 22u);
}

TEST(CompanyForm, TheRateFieldReadsAsANumberOrZero) {
  struct Case {
    const char* typed;
    double stored;
  };
  for (const Case& c : {Case{"5", 5}, {" 7.5 ", 7.5}, {"5%", 0}, {"abc", 0}, {"", 0}}) {
    users::CompanyForm f;
    f.defaultTaxRate = QString::fromUtf8(c.typed);
    EXPECT_DOUBLE_EQ(users::companyPatch(table(), f)["defaultTaxRate"].get<double>(), c.stored) << c.typed;
  }
}

TEST(CompanyForm, ACodeThatNamesNoRowStoresTheFirstRowsSymbol) {
  users::CompanyForm f;
  f.currencyCode = "NOPE";
  EXPECT_EQ(users::companyPatch(table(), f)["currencySymbol"], table().front().symbol.toStdString());
}

TEST(CurrencySearch, ListsTheRowsWhoseCodeSymbolOrNameHoldTheQuery) {
  struct Case {
    const char* query;
    std::size_t count;
  };
  for (const Case& c : {Case{"", 194},
                        {"   ", 194},
                        {"eur", 25},
                        {" EuR ", 25},
                        {"usd", 7},
                        {"xof", 8},
                        {"aud", 5},
                        {"$", 44},
                        {"zzzz", 0}})
    EXPECT_EQ(users::filterCurrencies(table(), QString::fromUtf8(c.query)).size(), c.count) << c.query;
  QStringList ind;
  for (const auto& r : users::filterCurrencies(table(), "ind")) ind << r.code;
  EXPECT_EQ(ind.join(','), "INR,IDR");
  const auto rupee = users::filterCurrencies(table(), "₹");
  ASSERT_EQ(rupee.size(), 1u);
  EXPECT_EQ(rupee.front().code, "INR");
}

// ---------------------------------------------------------------- the screen

class CompanyScreen : public login_test::LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    account = test_support::accountRecord({.name = "Corner Shop"},
                                          {{"id", "acc"},
                                           {"address", "King Fahd Road"},
                                           {"taxNo", "310123456700003"},
                                           {"taxName", "VAT"},
                                           {"defaultTaxRate", 15.0},
                                           {"currencySymbol", "$"},
                                           {"invoicePrinterType", "A4_3"},
                                           {"posScreen", "pos2"},
                                           {"city", "Riyadh"},
                                           {"termsConditions", "Goods once sold are not taken back."}});
    ASSERT_TRUE(store::Account::add(account));
    nav->push(new QLabel("settings"));
  }
  users::EditCompanyPage* open(const Record& opener) {
    auto* page = new users::EditCompanyPage(opener);
    nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 5000));
    settle();
    return page;
  }
  bool save(users::EditCompanyPage* page) {
    bool ended = false;
    auto c = QObject::connect(page, &users::EditCompanyPage::saveFinished, [&] { ended = true; });
    page->_saveCompanyWithBusyIndicator();
    const bool ok = QTest::qWaitFor([&] { return ended; }, 5000);
    QObject::disconnect(c);
    return ok;
  }
  static Record stored() { return store::Account::get("acc").value_or(Record()); }
  Record account;
};

TEST_F(CompanyScreen, OpensOnTheFirstDollarRowAndSavesTheDollarAndTheDesignInSmallLetters) {
  auto* page = open(account);
  EXPECT_EQ(page->selectedCurrency(), "XCD_AG");
  EXPECT_EQ(page->currencyBox()->row().name, "$ - Antigua and Barbuda (XCD)");
  EXPECT_EQ(page->printerTypeList()->currentText(), "A4 Invoice 2 (Detailed Tax Invoice)");
  EXPECT_EQ(page->layoutList()->currentText(), "POS 2 - Grocery");
  EXPECT_EQ(page->field(users::CompanyField::defaultTaxRate)->text(), "15.0");
  EXPECT_EQ(page->taxNumberLabel()->shownText(), "VAT Number");
  EXPECT_EQ(page->defaultRateLabel()->shownText(), "Default VAT Rate");
  QPointer<users::EditCompanyPage> shown(page);
  ASSERT_TRUE(save(page));
  EXPECT_EQ(toastText(), "Successfully updated");
  const Record now = stored();
  EXPECT_EQ(now["currencySymbol"], "$");
  EXPECT_EQ(now["invoicePrinterType"], "a4_3");
  EXPECT_DOUBLE_EQ(now["defaultTaxRate"].get<double>(), 15.0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown; }, 2000)) << "the screen closes";
}

TEST_F(CompanyScreen, ASaveWritesBothLayoutPreferences) {
  auto* page = open(account);
  page->layoutList()->setCurrentIndex(page->layoutList()->findData("pos5"));
  Q_EMIT page->layoutList()->activated(page->layoutList()->currentIndex());
  ASSERT_TRUE(save(page));
  EXPECT_EQ(platform::Preferences::getString(users::layoutPrefKey("acc"), ""), "pos5");
  EXPECT_EQ(platform::Preferences::getString("orbay_retail_pos_layout_active", ""), "pos5");
  EXPECT_EQ(users::layoutPrefKey("acc"), "orbay_retail_pos_layout_acc");
  EXPECT_EQ(stored()["posScreen"], "pos5");
}

TEST_F(CompanyScreen, APinChangedWhileTheScreenIsOpenStays) {
  auto* page = open(account);
  ASSERT_TRUE(store::Account::patch("acc", Record{{"pin", users::makeStoredPin("7390").toStdString()}}));
  page->field(users::CompanyField::city)->setText("Jeddah");
  ASSERT_TRUE(save(page));
  const Record now = stored();
  EXPECT_EQ(now["city"], "Jeddah");
  EXPECT_TRUE(users::matchRecordPin(now, "7390", users::PinKind::Account).matched);
}

TEST_F(CompanyScreen, AChangedPinAfterwardsKeepsTheProfile) {
  auto* page = open(account);
  page->field(users::CompanyField::streetName)->setText(" Olaya Street ");
  page->setSelectedCurrency("EUR_DE");
  ASSERT_TRUE(save(page));
  auto* pin = new users::ChangePinPage(stored());
  nav->push(pin);
  bool changed = false;
  QObject::connect(pin, &users::ChangePinPage::attemptFinished, [&](bool ok) { changed = ok; });
  pin->currentField()->setText("4821");
  pin->newField()->setText("7390");
  pin->confirmField()->setText("7390");
  (void)pin->_updatePin();
  ASSERT_TRUE(QTest::qWaitFor([&] { return changed; }, 5000));
  const Record now = stored();
  EXPECT_TRUE(users::matchRecordPin(now, "7390", users::PinKind::Account).matched);
  EXPECT_EQ(now["streetName"], "Olaya Street");
  EXPECT_EQ(now["currencySymbol"], "€");
  EXPECT_EQ(now["invoicePrinterType"], "a4_3");
}

TEST_F(CompanyScreen, ARecordWithABlankNameIsNotSaved) {
  ASSERT_TRUE(store::Account::patch("acc", Record{{"name", "  "}, {"city", "Riyadh"}}));
  auto* page = open(account);
  page->field(users::CompanyField::city)->setText("Jeddah");
  ASSERT_TRUE(save(page));
  EXPECT_EQ(toastText(), "* Company name required");
  EXPECT_EQ(stored()["city"], "Riyadh");
  EXPECT_EQ(nav->top(), page);
  EXPECT_TRUE(page->bottomButton()->isEnabled()) << "another Update may try again";
}

TEST_F(CompanyScreen, ARowGoneBeforeTheSaveFailsAndLeavesThePreferences) {
  auto* page = open(account);
  platform::Preferences::setString("orbay_retail_pos_layout_active", "pos3");
  ASSERT_TRUE(store::Account::remove("acc"));
  ASSERT_TRUE(save(page));
  EXPECT_EQ(toastText(), "Failed to update");
  EXPECT_EQ(platform::Preferences::getString("orbay_retail_pos_layout_active", ""), "pos3");
  EXPECT_FALSE(platform::Preferences::contains(users::layoutPrefKey("acc")));
  EXPECT_FALSE(store::Account::get("acc")) << "a patch creates no row";
  EXPECT_EQ(nav->top(), page);
}

TEST_F(CompanyScreen, WhileSavingTheBodyIsCoveredAndUpdateIsOff) {
  auto* page = open(account);
  bool ended = false;
  QObject::connect(page, &users::EditCompanyPage::saveFinished, [&] { ended = true; });
  page->_saveCompanyWithBusyIndicator();
  EXPECT_TRUE(page->busyOverlay()->isShowing());
  EXPECT_EQ(page->busyOverlay()->text(), "Update");
  EXPECT_FALSE(page->bottomButton()->isEnabled());
  EXPECT_EQ(page->busyOverlay()->geometry(), page->scrollArea()->rect());
  page->_saveCompanyWithBusyIndicator();  // a second tap starts nothing
  QPointer<users::EditCompanyPage> alive(page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
  // A saved profile closes its page; one still open shows no overlay.
  QCoreApplication::processEvents();
  if (alive) {
    EXPECT_FALSE(alive->busyOverlay()->isShowing());
  }
}

TEST_F(CompanyScreen, AMissingRecordShowsTheFailureAndRetryLoadsIt) {
  auto* page = open(Record{{"id", "later"}});
  EXPECT_EQ(page->loadError().value_or(""), "Company record not found");
  EXPECT_TRUE(page->failureView()->isVisible());
  EXPECT_TRUE(test_support::showsText(page, "Failed to update"));
  EXPECT_FALSE(page->bottomButton()->isEnabled());
  ASSERT_TRUE(store::Account::add(test_support::accountRecord({.name = "Later Shop"}, {{"id", "later"}})));
  page->failureView()->findChild<ui::PrimaryButton*>("retry")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->company().has_value(); }, 5000));
  EXPECT_FALSE(page->failureView()->isVisible());
  EXPECT_EQ(page->field(users::CompanyField::name)->text(), "Later Shop");
}

TEST_F(CompanyScreen, AFieldThatHoldsNoTextFailsTheLoad) {
  ASSERT_TRUE(store::Account::patch("acc", Record{{"phone", 501234567}}));
  test_support::LogCapture log;
  auto* page = open(account);
  EXPECT_TRUE(page->loadError());
  EXPECT_TRUE(log.contains("Company edit load failed: ")) << log.lines().join('\n').toStdString();
  EXPECT_FALSE(page->company());
}

TEST_F(CompanyScreen, TheNameIsShownButNotEdited) {
  auto* page = open(account);
  QLineEdit* name = page->field(users::CompanyField::name)->lineEdit();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "Corner Shop");
  EXPECT_TRUE(name->isReadOnly());
  EXPECT_EQ(name->focusPolicy(), Qt::NoFocus);
  // As a person double-clicks it: through the window, to whatever lies there.
  const QPoint at = name->mapTo(nav.get(), name->rect().center());
  QTest::mouseDClick(nav->windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(name->hasFocus());
  EXPECT_FALSE(name->hasSelectedText());
}

TEST_F(CompanyScreen, APictureFromTheLibraryBecomesTheLogoAndACancelKeepsIt) {
  const QString logo = data().root() + "/images/logo.png";
  QDir().mkpath(data().root() + "/images");
  QImage(8, 8, QImage::Format_RGB32).save(logo);
  ASSERT_TRUE(store::Account::patch("acc", Record{{"logo", logo.toStdString()}}));
  test_support::LogCapture log;
  test_support::FakeFileSelectorScope selector;
  auto* page = open(account);
  EXPECT_TRUE(log.contains("Error recovering lost image data: "));
  EXPECT_EQ(page->logo().value_or(""), logo);
  auto pick = [&] {
    auto choosing = page->choosePictureSource();
    ui::DialogBox* sheet = test_support::waitForDialog();
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QPushButton*>("photoLibrary")->click();
    test_support::runTask(std::move(choosing));
  };
  pick();  // the file dialog answers nothing
  QTest::qWait(50);
  EXPECT_EQ(page->logo().value_or(""), logo) << "a cancel keeps the logo";

  const QString shop = data().root() + "/shop.png";
  QImage(640, 320, QImage::Format_RGB32).save(shop);
  selector->answer = shop;
  pick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->logo().value_or("") != logo; }, 5000));
  EXPECT_EQ(QImage(*page->logo()).size(), QSize(300, 150)) << "a small copy in the images folder";
}

TEST_F(CompanyScreen, RemovingTheLogoStoresNull) {
  ASSERT_TRUE(store::Account::patch("acc", Record{{"logo", "/gone/logo.png"}}));
  auto* page = open(account);
  EXPECT_EQ(page->logo().value_or(""), "/gone/logo.png");
  page->setLogo(std::nullopt);
  ASSERT_TRUE(save(page));
  EXPECT_TRUE(stored()["logo"].is_null());
}

users::CurrencyPickerSheet* openPicker() {
  users::CurrencyPickerSheet* sheet = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::allWidgets())
          if ((sheet = qobject_cast<users::CurrencyPickerSheet*>(w)) && sheet->isVisible()) return true;
        sheet = nullptr;
        return false;
      },
      3000);
  return sheet;
}

TEST_F(CompanyScreen, ThePickerSearchesAndAnswersTheTappedRow) {
  auto* page = open(account);
  auto picking = page->_showCurrencyPicker();
  users::CurrencyPickerSheet* sheet = openPicker();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->countLine()->shownText(), "194 currencies available");
  EXPECT_EQ(sheet->panel()->height(), int(nav->height() * 0.88));
  EXPECT_TRUE(sheet->searchField()->isFocused());
  EXPECT_FALSE(sheet->clearButton()->isVisible());
  QTest::keyClicks(sheet->searchField()->lineEdit(), " EUR");
  EXPECT_EQ(sheet->listedCodes().size(), 25);
  EXPECT_EQ(sheet->countLine()->shownText(), "25 currencies available");
  EXPECT_TRUE(sheet->clearButton()->isVisible());
  sheet->setQuery("zzzz");
  EXPECT_TRUE(sheet->emptyView()->isVisible());
  EXPECT_TRUE(test_support::showsText(sheet, "No currencies found"));
  sheet->clearButton()->click();
  EXPECT_EQ(sheet->fieldNumber(), 1);
  EXPECT_EQ(sheet->searchField()->text(), "");
  EXPECT_EQ(sheet->listedCodes().size(), 194);
  qobject_cast<QAbstractButton*>(sheet->findChild<QWidget*>("currency_EUR_DE"))->click();
  test_support::runTask(std::move(picking));
  EXPECT_EQ(page->selectedCurrency(), "EUR_DE");
  EXPECT_EQ(page->currencyBox()->row().name, "€ - Germany (EUR)");
}

TEST_F(CompanyScreen, ClosingThePickerChangesNothing) {
  auto* page = open(account);
  for (const char* how : {"close", "escape", "outside"}) {
    auto picking = page->_showCurrencyPicker();
    users::CurrencyPickerSheet* sheet = openPicker();
    ASSERT_NE(sheet, nullptr) << how;
    const std::string h = how;
    if (h == "close") sheet->closeButton()->click();
    if (h == "escape") QTest::keyClick(sheet->searchField()->lineEdit(), Qt::Key_Escape);
    if (h == "outside") QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 10));
    test_support::runTask(std::move(picking));
    EXPECT_EQ(page->selectedCurrency(), "XCD_AG") << how;
  }
}

class CompanyScreens : public CompanyScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(CompanyScreens, DrawnInTheLanguage) {
  test_support::InLanguage language(GetParam());
  const QString code = QString::fromLatin1(GetParam());
  ASSERT_TRUE(store::Account::patch("acc", Record{{"arabicName", "متجر الزاوية"}, {"taxName", "GST"}}));
  auto* page = open(account);
  EXPECT_EQ(page->title()->shownText(), users::companyText("editCompany"));
  EXPECT_TRUE(test_support::showsText(page, users::companyText("label")));
  EXPECT_EQ(page->defaultRateLabel()->shownText(), users::companyText("defaultRate").replace("{tax}", "GST"));
  EXPECT_EQ(page->layoutDirection(), code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
  EXPECT_TRUE(takeScreenshot(nav.get(), "company_profile_" + code).saved());
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  settle();
  EXPECT_TRUE(takeScreenshot(nav.get(), "company_profile_middle_" + code).saved());
  bar->setValue(bar->maximum());
  settle();
  EXPECT_TRUE(test_support::showsText(page, users::companyText("posScreen")));
  EXPECT_TRUE(takeScreenshot(nav.get(), "company_profile_end_" + code).saved());

  page->busyOverlay()->show(users::companyText("update"));
  settle();
  EXPECT_TRUE(takeScreenshot(nav.get(), "company_profile_saving_" + code).saved());
  page->busyOverlay()->hide();

  auto picking = page->_showCurrencyPicker();
  users::CurrencyPickerSheet* sheet = openPicker();
  ASSERT_NE(sheet, nullptr);
  settle();
  EXPECT_TRUE(test_support::showsText(sheet, users::companyText("selectCurrency")));
  EXPECT_TRUE(takeScreenshot(nav.get(), "company_currency_picker_" + code).saved());
  sheet->setQuery("xyz");
  settle();
  EXPECT_TRUE(takeScreenshot(nav.get(), "company_currency_none_" + code).saved());
  sheet->closeButton()->click();
  test_support::runTask(std::move(picking));

  auto choosing = page->choosePictureSource();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(takeScreenshot(box, "company_logo_sheet_" + code).saved());
  box->reject();
  test_support::runTask(std::move(choosing));
}

INSTANTIATE_TEST_SUITE_P(Languages, CompanyScreens, ::testing::Values("en", "ar"));

}  // namespace
