// The supplier screens driven as a user drives them: the list, its search
// and balances, the selection mode that returns the record, the add and edit
// sheets' checks and saves, the GSTIN button, and the ledger's period,
// payment, PIN-checked deletion and statement; each screen and dialog in
// English and Arabic.

#include <app/platform/preferences.h>
#include <app/platform/tasks.h>
#include <app/purchasing/gst_service.h>
#include <app/purchasing_pages/supplier_ledger_page.h>
#include <app/purchasing_pages/suppliers_page.h>
#include <app/store/account.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/elided_label.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <tests/app/purchasing/supplier_ledger_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/toast_wait.h>

#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using purchasing::SupplierLedgerPage;
using purchasing::SuppliersPage;
using store::Record;
using supplier_test::acmeLedger;
using supplier_test::ledgerEntry;
using supplier_test::march;

// A test first stores its company and suppliers, then opens a page with openList() or
// openLedger(), which return once the page has read its data. The order matters: a page opened
// earlier would have read the store without them.
class SupplierScreens : public test_support::ScreenTest {
 protected:
  // Optional: a test that skips it runs with no account stored, which changes the PIN check and
  // leaves the tax name to its default.
  void company(const char* currency, const char* taxName = "GST", const char* pin = "1111") {
    Record a = test_support::accountRecord({.pin = pin});
    a["currencySymbol"] = currency;
    a["taxName"] = taxName;
    ASSERT_TRUE(store::Account::add(a));
  }
  // Debit and credit are stored as given and not summed from the entries, so a test can make them
  // disagree on purpose. The default state is one the state drop-down knows.
  void addSupplier(const char* id, const char* name, const Record& entries = Record::array(),
                   double debit = 0, double credit = 0, const char* state = "Goa") {
    Record s = {{"id", id},
                {"name", name},
                {"phone", "0501 222"},
                {"address", "Road 1"},
                {"state", state},
                {"gstNo", "27ABCDE1234F1Z5"},
                {"debit", debit},
                {"credit", credit},
                {"transactions", entries}};
    ASSERT_TRUE(store::Supplier::add(s));
  }
  template <class Page>
  Page* push(Page* page) {
    (void)nav->push(page);
    return page;
  }
  // The list and the account are read separately. isLoading() covers the list, and the short wait
  // gives the account time to arrive, since the sheets depend on its tax name.
  SuppliersPage* openList(bool selection) {
    auto* page = push(new SuppliersPage(selection));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    QTest::qWait(20);  // the account read
    return page;
  }
  // The page starts from a copy of the stored record. Later changes to the store reach it only
  // when it reads again, which the deletion tests make use of. The supplier must exist, because
  // the result of get() is used unchecked.
  SupplierLedgerPage* openLedger(const char* id) {
    auto* page = push(new SupplierLedgerPage(*store::Supplier::get(id)));
    // The account is read off the UI thread; a loaded machine may take a while.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->accountRead(); }, 5000));
    return page;
  }
  // Reads the rows as the model presents them, after sorting and filtering, so one comparison
  // checks both the order and the choice.
  QStringList shownNames(SuppliersPage* page) {
    QStringList out;
    for (int i = 0; i < page->model()->rowCount(); ++i)
      out << page->model()->data(page->model()->index(i), purchasing::SupplierListModel::NameRole).toString();
    return out;
  }
  // Takes out the isolate marks U+2066 and U+2069, which keep numbers in order within Arabic text,
  // so the lines can be compared as plain text.
  QString cardLines(SuppliersPage* page, int row) {
    QString lines =
        page->model()->data(page->model()->index(row), purchasing::SupplierListModel::LinesRole).toString();
    return lines.remove(QChar(0x2066)).remove(QChar(0x2069));
  }
  QString toastText() { return test_support::takeToast(); }
  QString textOf(QWidget* page, const char* name) {
    auto* t = page->findChild<ui::Text*>(name);
    // A missing label gives a text that names it instead of a crash, so the failed comparison says
    // which one wasn't found.
    if (!t) return QString("<none: %1>").arg(name);
    // Without the marks that keep an amount or a date in its written order.
    QString shown = t->shownText();
    shown.remove(QChar(0x2066)).remove(QChar(0x2069));
    return shown;
  }
};

// ---------------------------------------------------------------- the list

TEST_F(SupplierScreens, TheListSortsSearchesAndShowsDebitMinusCredit) {
  company("₹");
  addSupplier("s1", "Zeta", Record::array(), 0, 1500, "Maharashtra");
  addSupplier("s2", "acme", Record::array(), 0, 0, "Kerala");
  SuppliersPage* page = openList(false);
  EXPECT_EQ(page->title()->sourceText(), "Supplier Info/Ledger");
  // Sorted without regard to case. By character code the capital Z would come before the small a.
  EXPECT_EQ(shownNames(page), (QStringList{"acme", "Zeta"}));
  // Balance is debit minus credit, 0 - 1500, so money owed to the supplier appears as a negative
  // amount here.
  EXPECT_EQ(cardLines(page, 1), "Phone: 0501 222\nState: Maharashtra\nBalance: ₹ -1500.00");
  struct Case {
    const char* query;
    QStringList names;
  };
  // The search covers the state and the phone number, ignoring case and outer blanks. "road"
  // stands in both addresses and yet finds nothing, as the address isn't searched.
  const Case cases[] = {{"MAH", {"Zeta"}}, {" mah ", {"Zeta"}}, {"222", {"acme", "Zeta"}}, {"road", {}}};
  for (const Case& c : cases) {
    // The list is filtered as the text changes, so no wait is needed before reading the names.
    page->search()->setText(c.query);
    EXPECT_EQ(shownNames(page), c.names) << c.query;
  }
}

TEST_F(SupplierScreens, SelectionModeOffersSelectAndReturnsTheWholeRecord) {
  addSupplier("s1", "Acme", acmeLedger(), 650, 1300);
  (void)nav->push(new QWidget);  // the purchase entry the picker returns to
  // Pushed by hand instead of through openList(), because push() returns the task that will
  // deliver the chosen record.
  auto* page = new SuppliersPage(true);
  auto picked = nav->push(page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
  EXPECT_EQ(page->title()->sourceText(), "Select Supplier");
  // The list paints its rows itself and has no widget per row, so the click goes to the viewport
  // at the middle of the first row.
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {},
                    page->list()->visualRect(page->model()->index(0)).center());
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  // While picking a supplier, editing isn't offered, though the ledger can still be looked at.
  EXPECT_EQ(sheet->findChild<QPushButton*>("editSupplier"), nullptr);
  ASSERT_NE(sheet->findChild<QPushButton*>("viewLedger"), nullptr);
  sheet->findChild<QPushButton*>("selectForPurchase")->click();
  // The choice closes both the sheet and the page. The result is fetched after the page has left
  // the navigator.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != page; }, 5000));
  const Record chosen = test_support::runTask(std::move(picked)).value<Record>();
  // The purchase entry needs the full record, so what comes back must equal the stored one, all
  // four ledger entries included.
  EXPECT_EQ(chosen, *store::Supplier::get("s1"));
  EXPECT_EQ(chosen["transactions"].size(), 4u);
}

TEST_F(SupplierScreens, OutsideSelectionModeTheSheetOffersLedgerAndEdit) {
  addSupplier("s1", "Acme");
  SuppliersPage* page = openList(false);
  // The task lasts as long as the sheet is open. Waiting for it here would block the test, so it
  // is started and left to run while the test works on the sheet.
  platform::fireAndForget(page->_showSupplierActionSheet(page->model()->shownAt(0)),
                          QStringLiteral("actions"));
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->findChild<QPushButton*>("selectForPurchase"), nullptr);
  EXPECT_NE(sheet->findChild<QPushButton*>("editSupplier"), nullptr);
  sheet->reject();
}

TEST_F(SupplierScreens, TheAddSheetRefusesATakenNameAndStoresANewSupplier) {
  company("₹", "VAT");
  addSupplier("s1", "Acme");
  SuppliersPage* page = openList(false);
  platform::fireAndForget(page->_showAddSupplierSheet(), QStringLiteral("add"));
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  auto field = [&](const char* key) { return sheet->findChild<ui::CustomTextFromField*>(key); };
  // The lookup button depends on the company's tax name, which is VAT in this test.
  EXPECT_EQ(sheet->findChild<QPushButton*>("fetchGst"), nullptr) << "no lookup without GST";
  auto* save = sheet->findChild<ui::PrimaryButton*>("saveSupplier");
  // Differs from the stored "Acme" in case and outer blanks, and must still count as the same
  // name. The first press stops earlier, at the missing phone, address and state.
  field("name")->setText(" acme ");
  save->click();
  EXPECT_EQ(toastText(), "* Name, Phone, Address, and State are required fields");
  field("phone")->setText("0502");
  field("address")->setText("Street");
  // Under VAT the state is typed into a text field. The tests that run without a company find a
  // drop-down called "state" in its place.
  field("stateText")->setText("Riyadh");
  save->click();
  EXPECT_EQ(toastText(), "* Supplier with this name already exists");
  EXPECT_EQ(store::Supplier::getAll().size(), 1u);
  field("name")->setText(" Beta ");
  // Pressed twice in a row: the second press must neither store Beta again nor report its name as
  // taken.
  save->click();
  save->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return test_support::visibleDialog() == nullptr; }, 5000));
  EXPECT_EQ(toastText(), "Supplier Added");
  const auto all = store::Supplier::getAll();
  ASSERT_EQ(all.size(), 2u);
  // getAll() isn't relied on for an order, so the new record is picked out by its name, which was
  // stored without its blanks.
  const Record beta = store::text(all[0], "name") == "Beta" ? all[0] : all[1];
  // An unfilled tax number is stored as empty text, both balances start at zero, and the list of
  // transactions isn't created until there is something to put in it.
  EXPECT_EQ(beta["gstNo"], "");
  EXPECT_EQ(beta["debit"], 0.0);
  EXPECT_EQ(beta["credit"], 0.0);
  EXPECT_FALSE(beta.contains("transactions"));
  // The page reads the list again after the sheet has closed, so the new row arrives a little
  // later.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->model()->rowCount() == 2; }, 5000));
}

TEST_F(SupplierScreens, AFailedSaveShowsWhyAndKeepsTheSheetOpen) {
  addSupplier("s1", "Acme");
  SuppliersPage* page = openList(false);
  platform::fireAndForget(page->_showEditSupplierSheet(*store::Supplier::get("s1")), QStringLiteral("edit"));
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  // The stored state is in the list: the drop-down starts on it.
  EXPECT_EQ(sheet->findChild<ui::FormDropDown*>("state")->currentData().toString(), "Goa");
  sheet->findChild<ui::CustomTextFromField*>("name")->setText("Acme Traders");
  // In this mode SQLite refuses writes on the connection but still answers reads, so the sheet
  // works normally until the save itself fails.
  store::Database::write([](SQLite::Database& db) { db.exec("PRAGMA query_only = ON"); });
  sheet->findChild<ui::PrimaryButton*>("saveSupplier")->click();
  // The toast has to be taken before writing is allowed again. It shows that the save has already
  // failed; switching back earlier might let it succeed.
  const QString shown = toastText();
  store::Database::write([](SQLite::Database& db) { db.exec("PRAGMA query_only = OFF"); });
  EXPECT_TRUE(shown.startsWith("Failed to save supplier: ")) << shown.toStdString();
  EXPECT_EQ(test_support::visibleDialog(), sheet);
  EXPECT_EQ(store::text(*store::Supplier::get("s1"), "name"), "Acme");
  // The same sheet is saved a second time without typing anything anew, which shows that the input
  // was kept and the button works again after a failure.
  sheet->findChild<ui::PrimaryButton*>("saveSupplier")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return test_support::visibleDialog() == nullptr; }, 5000));
  EXPECT_EQ(toastText(), "Supplier & Linked Records Updated");
  EXPECT_EQ(store::text(*store::Supplier::get("s1"), "name"), "Acme Traders");
}

// ---------------------------------------------------------------- the GSTIN

class SupplierLookup : public SupplierScreens {
 protected:
  void SetUp() override {
    SupplierScreens::SetUp();
    gateway = std::make_unique<test_support::FakeGateway>();
    platform::Preferences::setString(purchasing::kGstinLookupUrlKey, gateway->baseUrl().toString());
  }
  // Torn down in the reverse order of SetUp: the server stops before the base class clears away
  // what the pages used.
  void TearDown() override {
    gateway.reset();
    SupplierScreens::TearDown();
  }
  std::unique_ptr<test_support::FakeGateway> gateway;
};

TEST_F(SupplierLookup, TheButtonFillsNameAddressAndStateFromTheAnswer) {
  // The trade name is empty, so the legal name has to be used. The state comes in capitals and
  // must be matched to the drop-down's own spelling, "Maharashtra".
  gateway->on("POST", purchasing::kGstinLookupPath,
              test_support::GatewayReply::json({{"status", 1},
                                                {"legal_name", "Acme Private Ltd"},
                                                {"trade_name", ""},
                                                {"state", "MAHARASHTRA"},
                                                {"address", "Plot 4, Pune"}}));
  SuppliersPage* page = openList(false);
  platform::fireAndForget(page->_showAddSupplierSheet(), QStringLiteral("add"));
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  auto field = [&](const char* key) { return sheet->findChild<ui::CustomTextFromField*>(key); };
  // Typed in lower case with outer blanks. The request carries it trimmed and in capitals, while
  // the field itself stays as typed.
  field("gstNo")->setText(" 27abcde1234f1z5 ");
  sheet->findChild<QPushButton*>("fetchGst")->click();
  EXPECT_EQ(toastText(), "GST details fetched successfully!");
  EXPECT_EQ(field("name")->text(), "Acme Private Ltd");
  EXPECT_EQ(field("address")->text(), "Plot 4, Pune");
  EXPECT_EQ(sheet->findChild<ui::FormDropDown*>("state")->currentData().toString(), "Maharashtra");
  EXPECT_EQ(field("gstNo")->text(), " 27abcde1234f1z5 ") << "the field keeps what was typed";
  ASSERT_EQ(gateway->requests().size(), 1u);
  EXPECT_EQ(gateway->requests()[0].body, "gstin=27ABCDE1234F1Z5");

  // A reply set for the same method and path takes the place of the earlier one, so the second
  // press meets a busy server.
  gateway->on("POST", purchasing::kGstinLookupPath,
              test_support::GatewayReply::raw("busy", 503, "text/plain"));
  sheet->findChild<QPushButton*>("fetchGst")->click();
  // The body isn't JSON, and the message is built from the HTTP status and not from that text.
  EXPECT_EQ(toastText(), "Failed: HTTP Error: 503");
  sheet->reject();
}

TEST_F(SupplierLookup, AClipboardTextThatIsNoGstinSendsNothing) {
  SuppliersPage* page = openList(false);
  platform::fireAndForget(page->_showAddSupplierSheet(), QStringLiteral("add"));
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  // With the number field empty, the button turns to the clipboard. Its text is set here because
  // it would otherwise be whatever was copied last; "hello" isn't shaped like a GSTIN, so it is
  // neither sent nor put into the field.
  QGuiApplication::clipboard()->setText("hello");
  sheet->findChild<QPushButton*>("fetchGst")->click();
  EXPECT_EQ(toastText(), "Please enter or copy a GST number first.");
  EXPECT_TRUE(gateway->requests().empty());
  EXPECT_EQ(sheet->findChild<ui::CustomTextFromField*>("gstNo")->text(), "");
  sheet->reject();
}

// ---------------------------------------------------------------- the ledger

TEST_F(SupplierScreens, TheRangeDecidesTheCardsAndTheClosingBalance) {
  company("SAR");
  addSupplier("s1", "Acme Traders", acmeLedger(), 650, 1300);
  SupplierLedgerPage* page = openLedger("s1");
  EXPECT_EQ(page->currencySymbol(), "SAR");
  auto* name = page->findChild<ui::ElidedLabel*>("supplierName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->fullText(), "Acme Traders");
  // A name containing tags must be shown letter by letter and not be formatted as HTML.
  EXPECT_EQ(name->textFormat(), Qt::PlainText) << "a name is never rich text";
  const auto& rules = ui::dateFilterSettings(ui::DateFilterScreen::supplierLedger);
  // From 1 to 3 March the purchases are 1000 and the payments 650, so 350 is payable. The purchase
  // of 300 on 4 March stays outside.
  page->setDateFilter(ui::rangeChosen(rules, QDate(2025, 3, 1), QDate(2025, 3, 3)));
  EXPECT_EQ(textOf(page, "periodPurchasesAmount"), "SAR1000.00");
  EXPECT_EQ(textOf(page, "periodPaymentsAmount"), "SAR650.00");
  EXPECT_EQ(textOf(page, "closingLabel"), "CLOSING BALANCE (PAYABLE)");
  EXPECT_EQ(textOf(page, "closingAmount"), "SAR350.00");
  EXPECT_EQ(textOf(page, "filterLine"), "Filtered Range: 01/03/2025 to 03/03/2025");
  EXPECT_EQ(page->entries()->model()->rowCount(), 3);
  // A single day is described by its own wording, not as a range that starts and ends on the same
  // date.
  page->setDateFilter(ui::dayChosen(rules, QDate(2025, 3, 3)));
  EXPECT_EQ(textOf(page, "filterLine"), "Filtered by Date: 03/03/2025");
  // Without a filter all entries count again: 1300 - 650 = 650, and the line describing the filter
  // disappears.
  page->_clearDateFilter();
  EXPECT_EQ(textOf(page, "periodPurchasesAmount"), "SAR1300.00");
  EXPECT_EQ(textOf(page, "periodPaymentsAmount"), "SAR650.00");
  EXPECT_EQ(textOf(page, "closingAmount"), "SAR650.00");
  EXPECT_FALSE(page->findChild<ui::Text*>("filterLine")->isVisible());
}

TEST_F(SupplierScreens, ACancelledPickerChangesNothing) {
  addSupplier("s1", "Acme", acmeLedger());
  SupplierLedgerPage* page = openLedger("s1");
  // The task is kept so that it can be run to its end after the picker is dismissed. Checking
  // earlier could miss a change made once the dialog has closed.
  auto picking = page->_selectDateRange();
  ui::DialogBox* picker = test_support::waitForDialog();
  ASSERT_NE(picker, nullptr);
  picker->reject();
  test_support::runTask(std::move(picking));
  EXPECT_FALSE(page->dateFilter().isSet());
  EXPECT_EQ(page->entries()->model()->rowCount(), 4);
}

TEST_F(SupplierScreens, APaymentIsNumberedOverAllSuppliersAndRefusesBadAmounts) {
  company("SAR");
  // Acme's highest payment is 3 and Beta's is 7. The new payment, made for Acme, must be number 8
  // and not 4, so that no number appears twice in the shop.
  addSupplier("s1", "Acme", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-3 | By Cash")}), 5, 0);
  addSupplier("s2", "Beta", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-7 | By Cash")}), 5, 0);
  SupplierLedgerPage* page = openLedger("s1");
  platform::fireAndForget(page->_makePayment(), QStringLiteral("payment"));
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  auto* amount = dialog->findChild<ui::CustomTextFromField*>("amount");
  auto* confirm = dialog->findChild<QPushButton*>("confirmPayment");
  // Zero, a negative, plain text and nothing at all are refused. "inf" is a case of its own, since
  // number parsers commonly accept it as a value greater than zero.
  for (const char* bad : {"0", "-1", "abc", "inf", ""}) {
    amount->setText(bad);
    confirm->click();
    EXPECT_EQ(toastText(), "* Enter a valid amount") << bad;
  }
  EXPECT_EQ(store::Supplier::get("s1")->at("transactions").size(), 1u);
  amount->setText("12.50");
  auto* method = dialog->findChild<ui::FormDropDown*>("method");
  // Looked up by the stored value and not by the visible label, which changes with the language.
  method->setCurrentIndex(method->findData("By UPI"));
  // Two presses in a row must record one payment, which the count of two entries below confirms:
  // the old one and the new one.
  confirm->click();
  confirm->click();
  // The message drops the trailing zero, so 12.50 appears as 12.5.
  EXPECT_EQ(toastText(), "Payment of SAR12.5 successfully added!");
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));
  const Record stored = *store::Supplier::get("s1");
  ASSERT_EQ(stored["transactions"].size(), 2u);
  EXPECT_EQ(stored["transactions"][1]["ref"], "PAY-8 | By UPI");
  // The page must take over the stored record after the payment, or its cards and a later deletion
  // would work on old entries.
  EXPECT_EQ(page->supplierData(), stored);
}

TEST_F(SupplierScreens, OnAReadOnlyStoreThePaymentFailureShowsAndTheLedgerStays) {
  addSupplier("s1", "Acme", acmeLedger(), 650, 1300);
  SupplierLedgerPage* page = openLedger("s1");
  platform::fireAndForget(page->_makePayment(), QStringLiteral("payment"));
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<ui::CustomTextFromField*>("amount")->setText("10");
  // Writing is blocked once the dialog is open and the amount is typed, so the failure comes from
  // storing the payment and not from opening the page.
  store::Database::write([](SQLite::Database& db) { db.exec("PRAGMA query_only = ON"); });
  dialog->findChild<QPushButton*>("confirmPayment")->click();
  const QString shown = toastText();
  store::Database::write([](SQLite::Database& db) { db.exec("PRAGMA query_only = OFF"); });
  EXPECT_TRUE(shown.startsWith("Failed to record payment: ")) << shown.toStdString();
  // The dialog stays open with the amount in it, and neither the page nor the store has gained an
  // entry.
  EXPECT_EQ(test_support::visibleDialog(), dialog);
  EXPECT_EQ(page->entries()->model()->rowCount(), 4);
  EXPECT_EQ(store::Supplier::get("s1")->at("transactions").size(), 4u);
  dialog->findChild<QPushButton*>("cancel")->click();
}

class SupplierDeletion : public SupplierScreens {
 protected:
  // Enters `pin` into the deletion dialog of a Payment entry; the toast it
  // showed, after the deletion ended.
  QString deletePayment(SupplierLedgerPage* page, const char* pin) {
    Record entry;
    // The loop doesn't stop at the first hit, so the last Payment entry is used. It comes from the
    // page's own copy, which may be older than the store.
    for (const Record& e : page->supplierData()["transactions"])
      if (e["voucher"] == "Payment") entry = e;
    auto deleting = page->_confirmAndDeleteTransaction(entry);
    ui::DialogBox* dialog = test_support::waitForDialog();
    EXPECT_NE(dialog, nullptr);
    // The EXPECT above records the failure but doesn't stop, so the null pointer has to be caught
    // here. An ASSERT isn't possible in a function that returns a value.
    if (!dialog) return {};
    dialog->findChild<ui::CustomTextFromField*>("pin")->setText(pin);
    dialog->findChild<QPushButton*>("delete")->click();
    const QString toast = toastText();
    // A refused PIN leaves the dialog open. It must be dismissed before the task is run to its
    // end, because the task waits for the dialog.
    if (ui::DialogBox* open = test_support::visibleDialog()) open->reject();
    test_support::runTask(std::move(deleting));
    return toast;
  }
};

TEST_F(SupplierDeletion, ARightPinDeletesOneOfTwoEqualPaymentsAndClampsTheDebit) {
  company("SAR", "GST", "1111");
  // The same record is stored twice, so nothing tells the two apart. A deletion that removed
  // whatever equals the entry would take both.
  const Record pay = ledgerEntry(march(2, 9, 0, 0), 500, 0, "Payment", "PAY-1 | By Cash");
  // The stored debit of 300 is less than the payment of 500. 300 - 500 would be -200, so the debit
  // must stop at zero, while the credit of 100 isn't touched.
  addSupplier("s1", "Acme", Record::array({pay, pay}), 300, 100);
  SupplierLedgerPage* page = openLedger("s1");
  // This PIN passes when no account is stored, as the next test shows. Here an account has its own
  // PIN, so it must be refused.
  EXPECT_EQ(deletePayment(page, "9072"), "* Invalid PIN code");
  EXPECT_EQ(store::Supplier::get("s1")->at("transactions").size(), 2u);
  EXPECT_EQ(deletePayment(page, "1111"), "Transaction deleted successfully");
  // The page reads the supplier again after the deletion, so its copy follows the store a moment
  // later.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->supplierData()["transactions"].size() == 1; }, 3000));
  const Record stored = *store::Supplier::get("s1");
  EXPECT_EQ(stored["transactions"].size(), 1u);
  EXPECT_EQ(stored["debit"], 0.0);
  EXPECT_EQ(stored["credit"], 100.0);
}

TEST_F(SupplierDeletion, WithNoAccountTheFallbackPinPassesAndUnreadableAccountsDeleteNothing) {
  const Record pay = ledgerEntry(march(2, 9, 0, 0), 50, 0, "Payment", "PAY-1 | By Cash");
  // Two payments are stored because the first deletion succeeds and the second needs an entry left
  // to fail on.
  addSupplier("s1", "Acme", Record::array({pay, pay}), 100, 0);
  SupplierLedgerPage* page = openLedger("s1");
  EXPECT_EQ(deletePayment(page, "9072"), "Transaction deleted successfully");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->supplierData()["transactions"].size() == 1; }, 3000));
  // No account was ever added, so the table may not exist yet, and renaming a missing table would
  // fail.
  store::Account::ensureTable();
  // With the table renamed, reading the accounts is an error and no longer an empty result. The
  // two must be kept apart: treating the error as "no account" would let the fallback PIN through.
  store::Database::write(
      [](SQLite::Database& db) { db.exec("ALTER TABLE accounts RENAME TO accounts_gone"); });
  EXPECT_EQ(deletePayment(page, "9072"), "Could not check the PIN. Nothing was deleted.");
  EXPECT_EQ(store::Supplier::get("s1")->at("transactions").size(), 1u);
}

TEST_F(SupplierDeletion, APaymentNoLongerStoredIsToldAndNothingElseGoes) {
  const Record pay = ledgerEntry(march(2, 9, 0, 0), 50, 0, "Payment", "PAY-1 | By Cash");
  addSupplier("s1", "Acme", Record::array({pay}), 50, 0);
  SupplierLedgerPage* page = openLedger("s1");
  Record s = *store::Supplier::get("s1");
  // The payment is replaced behind the page's back by an entry of another kind. The page still
  // offers the payment, and the purchase now in its place must not be removed for it.
  s["transactions"] = Record::array({ledgerEntry(1, 0, 70, "Purchase", "PUR-1")});
  ASSERT_TRUE(store::Supplier::update(s));
  EXPECT_EQ(deletePayment(page, "9072"), "This transaction no longer exists.");
  EXPECT_EQ(store::Supplier::get("s1")->at("transactions").size(), 1u);
  EXPECT_EQ(page->supplierData()["transactions"][0]["ref"], "PUR-1") << "the page shows what is stored";
}

TEST_F(SupplierScreens, TheStatementOfTheRangeIsSharedFromTheTemporaryFolder) {
  company("SAR");
  addSupplier("s1", "Acme Traders", acmeLedger(), 650, 1300);
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  share->copyInto = into.path();
  SupplierLedgerPage* page = openLedger("s1");
  page->setDateFilter(ui::rangeChosen(ui::dateFilterSettings(ui::DateFilterScreen::supplierLedger),
                                      QDate(2025, 3, 1), QDate(2025, 3, 3)));
  // Runs the whole task, from writing the PDF to handing it over, so the share is already recorded
  // when the next line looks at it.
  test_support::runTask(page->_shareLedgerPdf());
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_TRUE(share->shared[0].endsWith("/Acme_Traders_Ledger.pdf"));
  // The busy state must end with the share, or the page would stay blocked.
  EXPECT_FALSE(page->isBusy());
}

// ---------------------------------------------------------------- every screen in both languages

class SupplierScreensInLanguage : public SupplierScreens,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(SupplierScreensInLanguage, EveryScreenAndDialogShowsItsTexts) {
  // Comes before the pages are made, so titles, cards and dialogs are built in the tested
  // language.
  test_support::InLanguage language(GetParam());
  const QString code = QString::fromLatin1(GetParam());
  company("SAR");
  addSupplier("s1", "Acme Traders", acmeLedger(), 650, 1300, "Maharashtra");
  addSupplier("s2", "Beta Supplies", Record::array(), 0, 0, "Kerala");
  SuppliersPage* list = openList(false);
  EXPECT_EQ(list->model()->rowCount(), 2);
  EXPECT_TRUE(takeScreenshot(nav.get(), "suppliers_" + code).saved());

  platform::fireAndForget(list->_showSupplierActionSheet(list->model()->shownAt(0)),
                          QStringLiteral("actions"));
  ui::DialogBox* actions = test_support::waitForDialog();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(takeScreenshot(actions, "supplier_actions_" + code).saved());
  actions->reject();
  // One dialog must be gone before the next is opened, because waitForDialog() takes whichever is
  // visible. The same wait follows each of the dialogs below except the last.
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));

  platform::fireAndForget(list->_showEditSupplierSheet(*store::Supplier::get("s1")), QStringLiteral("edit"));
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  // The company was stored with the default tax name, GST, so the lookup button is part of this
  // picture.
  EXPECT_NE(sheet->findChild<QPushButton*>("fetchGst"), nullptr);
  EXPECT_TRUE(takeScreenshot(sheet, "supplier_edit_sheet_" + code).saved());
  sheet->reject();
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));
  platform::fireAndForget(list->_showAddSupplierSheet(), QStringLiteral("add"));
  sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(takeScreenshot(sheet, "supplier_add_sheet_" + code).saved());
  sheet->reject();
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));

  SupplierLedgerPage* ledger = openLedger("s1");
  // The range set here stays in force to the end of the test: it limits the cards to three and is
  // what the picker must start from.
  ledger->setDateFilter(ui::rangeChosen(ui::dateFilterSettings(ui::DateFilterScreen::supplierLedger),
                                        QDate(2025, 3, 1), QDate(2025, 3, 3)));
  EXPECT_EQ(ledger->entries()->model()->rowCount(), 3);
  EXPECT_TRUE(takeScreenshot(nav.get(), "supplier_ledger_" + code).saved());
  platform::fireAndForget(ledger->_makePayment(), QStringLiteral("payment"));
  ui::DialogBox* payment = test_support::waitForDialog();
  ASSERT_NE(payment, nullptr);
  EXPECT_TRUE(takeScreenshot(payment, "supplier_payment_dialog_" + code).saved());
  payment->findChild<QPushButton*>("cancel")->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));
  // The entry is taken from the full record and not from the filtered cards. The dialog is
  // cancelled, so nothing is deleted.
  platform::fireAndForget(ledger->_confirmAndDeleteTransaction(ledger->supplierData()["transactions"][2]),
                          QStringLiteral("delete"));
  ui::DialogBox* pin = test_support::waitForDialog();
  ASSERT_NE(pin, nullptr);
  EXPECT_TRUE(takeScreenshot(pin, "supplier_pin_dialog_" + code).saved());
  pin->findChild<QPushButton*>("cancel")->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));
  platform::fireAndForget(ledger->_selectDateRange(), QStringLiteral("range"));
  ui::DialogBox* picker = test_support::waitForDialog();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(takeScreenshot(picker, "supplier_range_picker_" + code).saved());
  // On the range shown.
  EXPECT_EQ(picker->findChild<QCalendarWidget*>("rangeFirst")->selectedDate(), QDate(2025, 3, 1));
  // Reopening the picker must start from the dates in use, so that changing one end doesn't lose
  // the other.
  EXPECT_EQ(picker->findChild<QCalendarWidget*>("rangeLast")->selectedDate(), QDate(2025, 3, 3));
  picker->reject();
}

INSTANTIATE_TEST_SUITE_P(Languages, SupplierScreensInLanguage, ::testing::Values("en", "ar"));

TEST_F(SupplierScreens, TheSuppliersRouteOpensTheListOutsideSelectionMode) {
  // The route gets an empty record and must still open the plain list. In selection mode a tap
  // would offer to pick a supplier with no purchase waiting for it.
  QWidget* page = ui::Routes::make(ui::routes::kSuppliers, Record::object());
  auto* suppliers = qobject_cast<SuppliersPage*>(page);
  ASSERT_NE(suppliers, nullptr);
  EXPECT_FALSE(suppliers->isSelectionMode());
  // Made by the route but never pushed, so no navigator owns it and the test deletes it.
  delete page;
}

}  // namespace
