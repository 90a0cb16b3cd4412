// The customer screens driven as a user drives them: the list and its
// search, the add sheet's checks and its one save, the picker that returns
// the record to the checkout, the shortcut's matches, and the ledger's
// period, payment (one receipt for a double tap) and PIN-checked deletion.

#include <app/a4_pages/a4_preview_page.h>
#include <app/customers/customer_writes.h>
#include <app/customers_pages/customers_page.h>
#include <app/customers_pages/ledger_page.h>
#include <app/customers_pages/receive_payment_page.h>
#include <app/customers_pages/statement_share.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/store/account.h>
#include <app/store/party_models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <engine/plugin_registry.h>
#include <host/plugins/pdf_render.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/toast_wait.h>

#include <QFileInfo>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using customers::CustomerLedgerPage;
using customers::CustomersPage;
using store::Record;

Record receipt(const char* ref, double credit, std::int64_t date = 1710028800000LL) {
  return Record{{"date", date},         {"debit", 0.0}, {"credit", credit},
                {"voucher", "Receipt"}, {"ref", ref},   {"receivedBy", "Admin"}};
}

class CustomerScreens : public test_support::ScreenTest {
 protected:
  void addCustomer(const char* id, const char* name, const char* phone, const char* address = "",
                   const Record& entries = Record::array(), double debit = 0, double credit = 0) {
    Record c = {{"id", id},       {"name", name},     {"phone", phone},         {"address", address},
                {"debit", debit}, {"credit", credit}, {"transactions", entries}};
    ASSERT_TRUE(store::Customer::add(c));
  }
  template <class Page>
  Page* push(Page* page) {
    (void)nav->push(page);
    return page;
  }
  CustomersPage* openList(bool selection) {
    auto* page = push(new CustomersPage(selection));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    return page;
  }
  QStringList shownNames(CustomersPage* page) {
    QStringList out;
    for (int i = 0; i < page->model()->rowCount(); ++i)
      out << page->model()->data(page->model()->index(i), customers::CustomerListModel::NameRole).toString();
    return out;
  }
  QString toastText() { return test_support::waitForToast(); }
};

TEST_F(CustomerScreens, TheSearchFindsNamesPhonesAndAddressesInNameOrder) {
  addCustomer("c1", "Ali Khan", "0501");
  addCustomer("c2", "Omar", "0777", "Ali Street");
  addCustomer("c3", "bilal", "0555");
  CustomersPage* page = openList(false);
  EXPECT_EQ(shownNames(page), (QStringList{"Ali Khan", "bilal", "Omar"}));
  struct Case {
    const char* query;
    QStringList names;
  };
  const Case cases[] = {{"ali", {"Ali Khan", "Omar"}},
                        {"  ali khan ", {"Ali Khan"}},
                        {"0555", {"bilal"}},
                        {"street", {"Omar"}},
                        {"zzz", {}}};
  for (const Case& c : cases) {
    page->search()->setText(c.query);
    EXPECT_EQ(shownNames(page), c.names) << c.query;
  }
  page->search()->clear();
  EXPECT_EQ(
      page->model()->data(page->model()->index(2), customers::CustomerListModel::BalanceRole).toString(),
      "Balance: ₹ 0.00");
}

TEST_F(CustomerScreens, AnAddedNameAlreadyTakenIsRefusedAndASaveStoresOneCustomer) {
  addCustomer("c1", "Ali Khan", "0501");
  CustomersPage* page = openList(false);
  page->addButton()->click();
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  auto field = [&](const char* key) { return sheet->findChild<ui::CustomTextFromField*>(key); };
  auto* save = sheet->findChild<ui::PrimaryButton*>("saveCustomer");
  field("name")->setText("  ALI KHAN ");
  field("phone")->setText("0502");
  takeScreenshot(nav.get(), "customers_add_sheet_en");
  save->click();
  EXPECT_EQ(toastText(), "* Customer with this name already exists");
  field("name")->setText("Sara");
  // A double tap: the button is off while the write runs.
  save->click();
  save->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return test_support::visibleDialog() == nullptr; }, 5000));
  EXPECT_EQ(store::Customer::getAll().size(), 2u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->model()->rowCount() == 2; }, 5000));
}

TEST_F(CustomerScreens, ThePickerReturnsTheChosenRecordWhole) {
  addCustomer("c1", "Ali", "0501", "Riyadh", Record::array({receipt("RCPT-1 | By Cash", 5)}));
  (void)nav->push(new QWidget);  // the checkout the picker returns to
  auto* page = new CustomersPage(true);
  auto picked = nav->push(page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
  EXPECT_EQ(page->title()->sourceText(), "Select Customer");
  takeScreenshot(nav.get(), "customers_picker_en");
  const QRect first = page->list()->visualRect(page->model()->index(0));
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, first.center());
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->findChild<QPushButton*>("editCustomer"), nullptr);
  sheet->findChild<QPushButton*>("selectForCheckout")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != page; }, 5000)) << "the picker pops";
  const QVariant result = test_support::runTask(std::move(picked));
  ASSERT_TRUE(result.canConvert<Record>());
  const Record chosen = result.value<Record>();
  EXPECT_EQ(chosen["address"], "Riyadh");
  EXPECT_EQ(chosen["transactions"].size(), 1u);
}

TEST_F(CustomerScreens, TheShortcutShowsFortyMatchesInNameOrder) {
  for (int i = 0; i < 60; ++i) {
    Record c = {
        {"id", "k" + std::to_string(i)}, {"name", "Khan " + std::to_string(100 + i)}, {"phone", "05"}};
    ASSERT_TRUE(store::Customer::add(c));
  }
  auto* page = push(new customers::CustomerReceivePaymentShortcutPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
  page->search()->setText("khan");
  EXPECT_EQ(page->shownMatches(), 40);
  takeScreenshot(nav.get(), "receive_payment_shortcut_en");
  page->search()->setText("nobody");
  EXPECT_EQ(page->shownMatches(), 1) << "the line that says nothing matches";
}

class LedgerScreens : public CustomerScreens {
 protected:
  CustomerLedgerPage* openLedger(const char* id, bool pay = false) {
    return push(new CustomerLedgerPage(*store::Customer::get(id), pay));
  }
};

TEST_F(LedgerScreens, ThePeriodDecidesTheTotalsAndTheClosingBalance) {
  const std::int64_t march10 = QDateTime(QDate(2024, 3, 10), QTime(9, 0)).toMSecsSinceEpoch();
  addCustomer(
      "c1", "Ali", "0501", "",
      Record::array(
          {Record{{"date", march10}, {"debit", 500}, {"credit", 0}, {"voucher", "Bill"}, {"ref", "INV-1"}},
           receipt("RCPT-1 | By Cash", 200, march10 + 1000),
           Record{{"date", march10 + 86400000}, {"debit", 900}, {"voucher", "Bill"}}}));
  CustomerLedgerPage* page = openLedger("c1");
  page->setPeriod(customers::LedgerPeriod::days(QDate(2024, 3, 10), QDate(2024, 3, 10)));
  EXPECT_EQ(page->shown().lines.size(), 2u);
  EXPECT_EQ(page->shown().balance(), 300);
  EXPECT_EQ(page->entries()->model()->rowCount(), 2);
  takeScreenshot(nav.get(), "customer_ledger_en");
  page->_clearDateFilter();
  EXPECT_EQ(page->shown().balance(), 1200);
}

// The statement is a work file in the program's own temporary folder, gone
// once the share has its copy, and also when the share was given up or
// failed.
TEST_F(LedgerScreens, TheStatementsWorkFileGoesOnceItIsShared) {
  addCustomer("c1", "Ali", "0501", "", Record::array({receipt("RCPT-1 | By Cash", 200)}));
  CustomerLedgerPage* page = openLedger("c1");
  const struct {
    const char* name;
    bool cancel;
    const char* failWith;
  } cases[] = {{"saved", false, ""}, {"given up", true, ""}, {"failed", false, "disk full"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::RecordingShareScope share;
    QTemporaryDir chosen;
    share->copyInto = chosen.path();
    share->cancel = c.cancel;
    share->failWith = QString::fromUtf8(c.failWith);
    test_support::runTask(customers::shareLedgerStatement(page, *store::Customer::get("c1"), {}));
    ui::Toast::dismiss();
    ASSERT_EQ(share->shared.size(), 1);
    const QString work = share->shared.first();
    EXPECT_TRUE(work.startsWith(platform::privateTempFolder() + "/")) << work.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work)) << work.toStdString();
    if (!c.cancel && !*c.failWith) {
      EXPECT_TRUE(QFileInfo::exists(chosen.filePath(QFileInfo(work).fileName())));
    }
  }
}

TEST_F(LedgerScreens, APaymentIsRefusedUntilItsAmountReadsAndADoubleTapStoresOne) {
  addCustomer("c1", "Ali", "0501", "", Record::array({receipt("RCPT-7 | By Card", 1)}), 0, 1);
  CustomerLedgerPage* page = openLedger("c1", true);
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  takeScreenshot(nav.get(), "customer_ledger_payment_en");
  auto* amount = dialog->findChild<ui::CustomTextFromField*>("amount");
  auto* confirm = dialog->findChild<QPushButton*>("confirmPayment");
  for (const char* bad : {"0", "-5", "abc", "NaN"}) {
    amount->setText(bad);
    confirm->click();
    EXPECT_EQ(toastText(), "Enter a valid amount") << bad;
    EXPECT_EQ(amount->text(), bad) << "a refusal keeps the input";
  }
  amount->setText("12.5");
  confirm->click();
  confirm->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return store::num(page->customerData(), "credit") == 13.5; }, 5000));
  EXPECT_EQ(toastText(), "Payment added: ₹12.5");
  const Record stored = *store::Customer::get("c1");
  ASSERT_EQ(stored["transactions"].size(), 2u);
  EXPECT_EQ(stored["transactions"][1]["ref"], "RCPT-8 | By Cash");
}

TEST_F(LedgerScreens, AWrongPinDeletesNothingAndTheRightOneDeletesTheReceipt) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord({.pin = "1111"})));
  addCustomer("c1", "Ali", "0501", "", Record::array({receipt("RCPT-1 | By Cash", 100)}), 0, 60);
  CustomerLedgerPage* page = openLedger("c1");
  const Record entry = page->customerData()["transactions"][0];
  auto deleting = page->_confirmAndDeleteTransaction(entry);
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<ui::CustomTextFromField*>("pin")->setText("9072");
  dialog->findChild<QPushButton*>("delete")->click();
  EXPECT_EQ(toastText(), "Invalid PIN code");
  ASSERT_TRUE(test_support::visibleDialog());
  dialog->findChild<ui::CustomTextFromField*>("pin")->setText("1111");
  dialog->findChild<QPushButton*>("delete")->click();
  test_support::runTask(std::move(deleting));
  const Record stored = *store::Customer::get("c1");
  EXPECT_EQ(stored["transactions"].size(), 0u);
  EXPECT_EQ(stored["credit"], 0.0);
}

class CustomerScreensInLanguage : public CustomerScreens,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(CustomerScreensInLanguage, EveryPageShowsItsTexts) {
  test_support::InLanguage language(GetParam());
  const QString code = QString::fromLatin1(GetParam());
  addCustomer("c1", "Ali Khan", "0501", "Riyadh", Record::array({receipt("RCPT-3 | By Cash", 50)}), 120, 50);
  addCustomer("c2", "Sara", "0502");
  CustomersPage* list = openList(false);
  EXPECT_EQ(list->model()->rowCount(), 2);
  EXPECT_TRUE(takeScreenshot(nav.get(), "customers_" + code).saved());
  CustomerLedgerPage* ledger = push(new CustomerLedgerPage(*store::Customer::get("c1"), false));
  QTest::qWait(50);
  EXPECT_EQ(ledger->entries()->model()->rowCount(), 1);
  EXPECT_TRUE(takeScreenshot(nav.get(), "customer_ledger_" + code).saved());

  // The dialogs over it, each grabbed on its own.
  platform::fireAndForget(ledger->_receivePayment(), QStringLiteral("payment"));
  ui::DialogBox* payment = test_support::waitForDialog();
  ASSERT_NE(payment, nullptr);
  EXPECT_TRUE(takeScreenshot(payment, "customer_ledger_payment_dialog_" + code).saved());
  payment->findChild<QPushButton*>("cancel")->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));
  platform::fireAndForget(ledger->_confirmAndDeleteTransaction(ledger->customerData()["transactions"][0]),
                          QStringLiteral("delete"));
  ui::DialogBox* pin = test_support::waitForDialog();
  ASSERT_NE(pin, nullptr);
  EXPECT_TRUE(takeScreenshot(pin, "customer_ledger_pin_dialog_" + code).saved());
  pin->findChild<QPushButton*>("cancel")->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));
  nav->pop();
  platform::fireAndForget(list->_showEditCustomerSheet(*store::Customer::get("c1")), QStringLiteral("edit"));
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(takeScreenshot(sheet, "customers_edit_sheet_" + code).saved());
  sheet->reject();
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));

  // The payment shortcut with a search typed: the matching cards.
  auto* shortcut = push(new customers::CustomerReceivePaymentShortcutPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shortcut->isLoading(); }, 5000));
  shortcut->search()->setText("050");
  EXPECT_EQ(shortcut->shownMatches(), 2);
  EXPECT_TRUE(takeScreenshot(nav.get(), "receive_payment_shortcut_" + code).saved());
  nav->pop();

  const Record argument = {{"customer", *store::Customer::get("c1")},
                           {"entry", store::Customer::get("c1")->at("transactions")[0]}};
  // The program's page drawing, which the host registers.
  engine::plugins().unregisterPlugin("pdf_render");
  engine::plugins().registerPlugin("pdf_render", std::make_shared<host::PdfRender>());
  QWidget* receipt = ui::Routes::make(ui::routes::kPaymentReceiptA4, argument);
  ASSERT_NE(receipt, nullptr);
  auto* preview = receipt->findChild<a4::RetailZoomPreview*>();
  ASSERT_NE(preview, nullptr);
  bool loaded = false;
  QObject::connect(preview, &a4::RetailZoomPreview::loaded, [&] { loaded = true; });
  (void)nav->push(receipt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 10000));
  test_support::settle();
  EXPECT_TRUE(takeScreenshot(nav.get(), "payment_receipt_a4_" + code).saved());
  engine::plugins().unregisterPlugin("pdf_render");
}

INSTANTIATE_TEST_SUITE_P(Languages, CustomerScreensInLanguage, ::testing::Values("en", "ar"));

}  // namespace
