// The quotation screens driven as a user drives them: the list and its
// states, opening, a long press that deletes (and says so when it cannot),
// the editor's search, barcode and items, the customer it links, the
// completion that stores, prints and closes, its failures, and a quotation
// made here loading into the selling screens.

#include <app/dashboard_pages/dashboard_page.h>
#include <app/pos/quotation_intake.h>
#include <app/pos/sell_catalog.h>
#include <app/quotations/quotation_record.h>
#include <app/quotations/quotation_texts.h>
#include <app/quotations_pages/quotation_editor_page.h>
#include <app/quotations_pages/quotations_page.h>
#include <app/shop_pos/compact_sale.h>
#include <app/store/catalog_models.h>
#include <app/store/party_models.h>
#include <app/store/quotation.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_printing.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/second_connection.h>
#include <tests/support/temp_data_root.h>

#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using quotations::QuotationEditorPage;
using quotations::QuotationListModel;
using quotations::QuotationsPage;
using store::Record;
using store::RecordList;

const Record kAccount = {{"name", "Corner Shop"}, {"currencySymbol", "SAR "}};

// Fixture for the list and editor tests. The helpers push real pages onto nav and wait for their
// loading to finish, so a test can use a returned page at once. Tests then read results back from
// the store tables, the recorded print jobs, the message bar and the log.
class QuotationScreens : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The catalog is reached through a static call, so what it holds does not belong to one test.
    // It is dropped here and again in TearDown, which keeps products of one test out of the next.
    pos::SellCatalog::forget();
    store::Product::ensureTable();
    store::Customer::ensureTable();
    store::Quotation::ensureTable();
  }
  void TearDown() override {
    // The bar is found through nav, so it is cleared before the base class takes its own things
    // down.
    ui::MessageBar::clear(nav.get());
    ScreenTest::TearDown();
    pos::SellCatalog::forget();
  }
  // Adds a product with a fixed tax of 15. A retail price of 0 stands for none, and the editor
  // then uses the plain price. ASSERT_TRUE needs a void function and, on failure, leaves just this
  // helper: the calling test runs on.
  static void addProduct(const char* id, const char* name, const char* barcode, double price,
                         double retail = 0) {
    Record p = {{"id", id},       {"name", name},          {"barcode", barcode},
                {"price", price}, {"retailPrice", retail}, {"tax", 15}};
    ASSERT_TRUE(store::Product::add(p));
  }
  static void addCustomer(const char* id, const char* name, const char* phone) {
    Record c = {{"id", id}, {"name", name}, {"phone", phone}, {"address", ""}};
    ASSERT_TRUE(store::Customer::add(c));
  }
  // Makes SQLite refuse one kind of statement on a table, to drive the failure paths through the
  // real store code. The trigger is created over a second connection and lives in the database, so
  // it also stops the application's own connection. It is named after the event alone:
  // failOn("DELETE") creates refuse_DELETE, and a second call for the same event in one test would
  // clash with it.
  static void failOn(const char* event, const char* table = "retail_quotations") {
    test_support::SecondConnection other;
    const std::string sql = std::string("CREATE TRIGGER refuse_") + event + " BEFORE " + event + " ON " +
                            table + " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END";
    ASSERT_EQ(other.tryExec(sql), SQLITE_OK) << other.lastError();
  }
  // Pushes a new list page and waits up to five seconds for its load to end, whether that succeeds
  // or fails. The check is an EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  QuotationsPage* openList() {
    auto* page = new QuotationsPage(kAccount);
    (void)nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    return page;
  }
  // Opens an editor for a new quotation, or for the stored one passed in. It waits for both
  // products and customers, because searching needs the first and linking a name to a customer
  // needs the second.
  QuotationEditorPage* openEditor(std::optional<Record> quotation = std::nullopt) {
    // Over a page, as the list opens it: a completion closes the editor.
    if (nav->depth() == 0) (void)nav->push(new QWidget);
    auto* page = new QuotationEditorPage(kAccount, std::move(quotation));
    (void)nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->productsLoaded() && page->customersLoaded(); }, 5000));
    return page;
  }
  // Waits up to three seconds for a bar with a message and returns its text. The text is copied
  // inside the poll, so a bar that goes away afterwards does no harm. On a timeout the result is
  // empty, which makes the caller's comparison fail.
  QString barText() {
    QString text;
    (void)QTest::qWaitFor(
        [&] {
          if (ui::MessageBarView* bar = ui::MessageBar::current(nav.get())) text = bar->message();
          return !text.isEmpty();
        },
        3000);
    return text;
  }
  // Reads the titles in model order, so a comparison with a list checks the sorting as well as the
  // wording.
  static QStringList titles(QuotationsPage* page) {
    QStringList out;
    for (int i = 0; i < page->model()->rowCount(); ++i)
      out << plain(page->model()->data(page->model()->index(i), QuotationListModel::TitleRole).toString());
    return out;
  }
  // The text without the marks that isolate values in a row.
  static QString plain(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }
  // Types into the search and adds the n-th match.
  static void addBySearch(QuotationEditorPage* page, const QString& typed, int match = 0) {
    // Setting the text starts the search, and the events that follow must run before the result
    // buttons are collected.
    page->searchField()->setText(typed);
    QCoreApplication::processEvents();
    QList<QToolButton*> adds;
    // Buttons that are hidden from the page are left out, so that match counts the results on
    // show.
    for (QToolButton* b : page->findChildren<QToolButton*>("addMatch"))
      if (b->isVisibleTo(page)) adds << b;
    // Guards the index below: match 0 needs at least one button, match 1 needs two.
    ASSERT_GT(adds.size(), match);
    adds[match]->click();
  }
  // Clicks "Complete Quotation" and waits for the editor to leave.
  void completeAndWait(QuotationEditorPage* page) {
    // The editor may be deleted while the loop waits. The guarded pointer turns null then, and the
    // lambda tests it before comparing, so either a deleted editor or one no longer on top counts
    // as closed. After this call the caller's own page pointer must not be used again until it is
    // reassigned.
    QPointer<QuotationEditorPage> alive(page);
    page->completeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || nav->top() != alive; }, 5000));
  }
  // Records print jobs, with their name and PDF bytes, for the tests to inspect. Setting failWith
  // makes printing fail with that text instead.
  test_support::RecordingPrintingScope printer;
};

// ---------------------------------------------------------------- the list

TEST_F(QuotationScreens, AnEmptyListAndAListThatCannotBeReadSaySo) {
  QuotationsPage* page = openList();
  EXPECT_EQ(page->message()->shownText(), "No quotations yet. Tap New Quotation.");
  EXPECT_TRUE(page->message()->isVisible());
  takeScreenshot(nav.get(), "quotations_empty_en");
  // The first page is closed so that the second openList builds a new one and loads again.
  nav->pop();
  {
    test_support::SecondConnection other;
    // The table goes away after SetUp created it, so the next load meets a real SQLite error.
    ASSERT_EQ(other.tryExec("DROP TABLE retail_quotations"), SQLITE_OK);
  }
  test_support::LogCapture log;
  page = openList();
  EXPECT_TRUE(page->message()->shownText().startsWith("Could not load quotations: "))
      << page->message()->shownText().toStdString();
  // The longer size shows that a reason follows the prefix, without fixing its wording.
  EXPECT_GT(page->message()->shownText().size(), QString("Could not load quotations: ").size());
  EXPECT_TRUE(log.contains("no such table")) << "the technical text goes to the log";
}

TEST_F(QuotationScreens, RowsShowNumberCustomerDateAndTotalAndTheWalkInTextStaysEnglish) {
  store::Quotation::save(Record{{"id", "Q-1"},
                                {"number", "QT-20240101-090000"},
                                {"customerName", "Walk-in Customer"},
                                {"total", 12.5},
                                {"createdAt", "2024-01-01T09:00:00.000"}});
  // Q-2 leaves out the number, customer name and total to exercise the fallbacks: its row shows
  // the id as the number, the walk-in text as the name and 0.00 as the total.
  store::Quotation::save(Record{{"id", "Q-2"}, {"createdAt", "2024-02-01T09:00:00.000"}});
  for (const char* code : {"en", "ar", "ur"}) {
    test_support::InLanguage lang(code);
    QuotationsPage* page = openList();
    ASSERT_EQ(page->model()->rowCount(), 2);
    const QString walkIn = quotations::_qt("Walk-in Customer");
    // The newer Q-2 comes first. Its walk-in text is a fallback for a missing name, so it follows
    // the language. Q-1 has the same words stored as its customer name, and stored names are shown
    // as they are, in English under Arabic and Urdu too.
    EXPECT_EQ(titles(page), (QStringList{"Q-2  •  " + walkIn, "QT-20240101-090000  •  Walk-in Customer"}))
        << code;
    const auto sub =
        plain(page->model()->data(page->model()->index(1), QuotationListModel::SubtitleRole).toString());
    // Q-1 was saved without a status and still reads as completed. Its date is cut from
    // 2024-01-01T09:00:00.000 to the day.
    EXPECT_EQ(sub, quotations::_qt("Completed") + "  •  2024-01-01") << code;
    EXPECT_EQ(plain(page->model()->data(page->model()->index(1), QuotationListModel::AmountRole).toString()),
              "SAR 12.50");
    EXPECT_EQ(plain(page->model()->data(page->model()->index(0), QuotationListModel::AmountRole).toString()),
              "SAR 0.00");
    EXPECT_EQ(page->layoutDirection(), QString(code) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    EXPECT_EQ(page->title()->shownText(), quotations::_qt("Quotations"));
    QCoreApplication::processEvents();
    takeScreenshot(nav.get(), QString("quotations_list_%1").arg(code));
    // Closing the page makes the next pass build a new one in its own language.
    nav->pop();
  }
}

TEST_F(QuotationScreens, ALongPressDeletesAndAFailedDeleteKeepsTheRowAndSaysWhy) {
  store::Quotation::save(Record{{"id", "Q-1"}, {"number", "QT-1"}, {"customerName", "Ali"}});
  store::Quotation::save(Record{{"id", "Q-2"}, {"number", "QT-2"}, {"customerName", "Omar"}});
  QuotationsPage* page = openList();
  // Holds the button 150 ms longer than the page's long-press time. qWait keeps the event loop
  // running meanwhile, so the hold is noticed before the release. Returns the dialog that opened,
  // or null when none did.
  auto longPress = [&](int row) {
    const QRect rect = page->list()->visualRect(page->model()->index(row));
    QTest::mousePress(page->list()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::qWait(QuotationsPage::kLongPressMs + 150);
    QTest::mouseRelease(page->list()->viewport(), Qt::LeftButton, {}, rect.center());
    return test_support::waitForDialog();
  };
  ui::DialogBox* ask = longPress(0);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->titleText()->shownText(), "Delete quotation?");
  // The release after the hold must not also count as a tap, which would open the editor over the
  // dialog.
  EXPECT_EQ(nav->top(), page) << "a long press opens no editor";
  takeScreenshot(ask, "quotations_delete_dialog_en");
  ask->findChild<QPushButton*>("cancelDelete")->click();
  QTest::qWait(50);
  EXPECT_EQ(page->model()->rowCount(), 2) << "Cancel keeps it";
  longPress(0)->findChild<QPushButton*>("confirmDelete")->click();
  // Deletion finishes after the click, so the row count is polled. The check below then confirms
  // that the store lost the quotation too, not just the model.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->model()->rowCount() == 1; }, 3000));
  EXPECT_EQ(store::Quotation::getAll().size(), 1u);

  // Set up after the first deletion has succeeded. From here SQLite aborts a DELETE on the
  // quotations table, and the remaining row is the one pressed next.
  failOn("DELETE");
  test_support::LogCapture log;
  longPress(0)->findChild<QPushButton*>("confirmDelete")->click();
  const QString bar = barText();
  EXPECT_TRUE(bar.startsWith("Could not delete quotation: ")) << bar.toStdString();
  EXPECT_GT(bar.size(), QString("Could not delete quotation: ").size());
  // The row must stay because the quotation is still in the table; removing it before the store
  // agrees would show a deletion that did not happen.
  EXPECT_EQ(page->model()->rowCount(), 1) << "the row stays";
  // The trigger's own text reaches the log, which proves that the failure came from the refused
  // statement.
  EXPECT_TRUE(log.contains("refused by the test"));
}

TEST_F(QuotationScreens, TheHubTileAndATapOpenTheEditor) {
  store::Quotation::save(Record{{"id", "Q-1"}, {"number", "QT-1"}, {"customerName", "Ali"}});
  auto* hub = new dashboard::DashboardPage(test_support::accountRecord());
  (void)nav->push(hub);
  (void)hub->onHomeShortcutTap(9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QuotationsPage*>(nav->top()) != nullptr; }, 3000));
  auto* page = qobject_cast<QuotationsPage*>(nav->top());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 3000));
  const QRect rect = page->list()->visualRect(page->model()->index(0));
  // A press and release without a hold is a tap, and it opens the editor for that row.
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, rect.center());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return qobject_cast<QuotationEditorPage*>(nav->top()) != nullptr; }, 3000));
  EXPECT_EQ(qobject_cast<QuotationEditorPage*>(nav->top())->title()->shownText(), "Quotation QT-1");
}

// ---------------------------------------------------------------- the editor

TEST_F(QuotationScreens, SearchAndBarcodeAddItemsAndTheSameProductAddsToItsQuantity) {
  addProduct("p1", "Green Tea", "6291", 10, 12);
  // Spice 0 to Spice 15 make sixteen matches, one above the fifteen the search lists. Their price
  // of 1 and empty barcode keep them out of the later checks.
  for (int i = 0; i < 16; ++i)
    addProduct(("s" + std::to_string(i)).c_str(), ("Spice " + std::to_string(i)).c_str(), "", 1);
  QuotationEditorPage* page = openEditor();
  page->searchField()->setText("spice");
  QCoreApplication::processEvents();
  EXPECT_EQ(page->shownMatches().size(), 15u) << "sixteen matches list fifteen";
  // Blanks count as an empty search: three spaces list no products, though the products are
  // loaded.
  page->searchField()->setText("   ");
  EXPECT_TRUE(page->shownMatches().empty());
  Q_EMIT page->searchField()->submitted();
  // Nothing is expected to change here, so there is no condition to poll for. A short fixed wait
  // gives a wrong addition time to appear.
  QTest::qWait(100);
  EXPECT_TRUE(page->items().empty()) << "Enter in an empty search adds nothing";
  // The spaces around the barcode are trimmed before the lookup, so " 6291 " finds 6291. Enter
  // adds the product by barcode, without a click on a result.
  page->searchField()->setText(" 6291 ");
  Q_EMIT page->searchField()->submitted();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->items().size() == 1; }, 3000));
  EXPECT_EQ(page->items()[0]["productId"], "p1");
  // The product has a price of 10 and a retail price of 12, and the item takes the 12.
  EXPECT_EQ(page->items()[0]["price"], 12.0) << "the retail price above 0";
  EXPECT_TRUE(page->searchField()->text().isEmpty());
  page->searchField()->setText("999");
  Q_EMIT page->searchField()->submitted();
  QTest::qWait(100);
  EXPECT_EQ(page->searchField()->text(), "999") << "no match stays in the input";
  // The product is already an item, so a second addition by another route raises its quantity from
  // 1 to 2 instead of adding a line. At 12 each the total becomes 24.00; the product's tax of 15
  // adds nothing on top.
  addBySearch(page, "green");
  EXPECT_EQ(page->items().size(), 1u);
  EXPECT_EQ(quotations::money(quotations::_number(page->items()[0], "quantity")), "2.00");
  EXPECT_EQ(plain(page->totalText()->shownText()), "Total: SAR 24.00");
  // The total stops at zero: 24 less 500 shows 0.00, not -476.
  page->discountField()->setText("500");
  EXPECT_EQ(plain(page->totalText()->shownText()), "Total: SAR 0.00");
  EXPECT_EQ(page->discountField()->text(), "500") << "the input keeps what was typed";
}

TEST_F(QuotationScreens, TheQuantityPriceAndNoteDialogsChangeTheItem) {
  addProduct("p1", "Green Tea", "6291", 10);
  QuotationEditorPage* page = openEditor();
  page->_addProduct(*store::Product::get("p1"));
  struct Case {
    quotations::ItemNumber which;
    const char* typed;
    double quantity, price;
  };
  // The cases run in order on one item, so the expected values carry over. Quantity 0.5 is taken;
  // 0.005 and 0 are refused and leave 0.5. Price -3 is refused and leaves 10, while a price of 0
  // is taken. Reordering the rows would change what they must expect.
  const Case cases[] = {{quotations::ItemNumber::quantity, "0.5", 0.5, 10},
                        {quotations::ItemNumber::quantity, "0.005", 0.5, 10},
                        {quotations::ItemNumber::quantity, "0", 0.5, 10},
                        {quotations::ItemNumber::price, "-3", 0.5, 10},
                        {quotations::ItemNumber::price, "0", 0.5, 0}};
  for (const Case& c : cases) {
    // The call opens the dialog and returns a task that is still waiting for the answer. The task
    // is kept until the dialog has been answered, then run to its end before the item is read.
    auto changing = page->_changeNumber(0, c.which);
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<ui::CustomTextFromField*>("numberInput");
    // The first case alone sees the untouched quantity, shown as 1.0, so the opening state is
    // checked there.
    if (QString(c.typed) == "0.5") {
      EXPECT_EQ(field->text(), "1.0");
      EXPECT_EQ(dialog->titleText()->shownText(), "Change Quantity");
      takeScreenshot(dialog, "quotation_quantity_dialog_en");
    }
    field->setText(c.typed);
    dialog->findChild<QPushButton*>("apply")->click();
    test_support::runTask(std::move(changing));
    EXPECT_DOUBLE_EQ(quotations::_number(page->items()[0], "quantity"), c.quantity) << c.typed;
    EXPECT_DOUBLE_EQ(quotations::_number(page->items()[0], "price"), c.price) << c.typed;
  }
  auto noting = page->_editItemNote(0);
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleText()->shownText(), "Item Note: Green Tea");
  // The blanks around the note are there to show that it is trimmed before it is stored.
  dialog->findChild<ui::CustomTextFromField*>("noteInput")->setText("  no sugar ");
  takeScreenshot(dialog, "quotation_note_dialog_en");
  dialog->findChild<QPushButton*>("saveNote")->click();
  test_support::runTask(std::move(noting));
  EXPECT_EQ(page->items()[0]["note"], "no sugar");
  page->findChildren<QToolButton*>("remove").front()->click();
  EXPECT_TRUE(page->items().empty());
}

TEST_F(QuotationScreens, ANewQuotationIsStoredPrintedAndListedAndAResaveKeepsItsPlace) {
  addProduct("p1", "Green Tea", "6291", 10);
  addProduct("p2", "Milk", "5000", 4);
  // An older quotation gives the order something to show: a new one must come before it, at index
  // 0.
  store::Quotation::save(
      Record{{"id", "Q-old"}, {"number", "QT-old"}, {"createdAt", "2020-01-01T00:00:00.000"}});
  QuotationsPage* list = openList();
  list->newButton()->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return qobject_cast<QuotationEditorPage*>(nav->top()) != nullptr; }, 3000));
  auto* page = qobject_cast<QuotationEditorPage*>(nav->top());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->productsLoaded() && page->customersLoaded(); }, 3000));
  EXPECT_EQ(page->title()->shownText(), "New Quotation");
  // The search finds words inside a name and ignores case, so "tea" finds Green Tea.
  addBySearch(page, "tea");
  addBySearch(page, "milk");
  page->nameField()->setText("Ali Khan");
  page->phoneField()->setText("0501");
  page->noteField()->setText(" Valid 7 days ");
  takeScreenshot(nav.get(), "quotation_editor_en");
  completeAndWait(page);
  ASSERT_EQ(printer->jobs.size(), 1u);
  const RecordList all = store::Quotation::getAll();
  ASSERT_EQ(all.size(), 2u);
  // The newest quotation comes first, so this is the one just completed and Q-old is at index 1.
  const Record made = all[0];
  EXPECT_TRUE(QRegularExpression("^Q-\\d{16}$").match(store::text(made, "id")).hasMatch());
  EXPECT_TRUE(QRegularExpression("^QT-\\d{8}-\\d{6}$").match(store::text(made, "number")).hasMatch());
  EXPECT_EQ(made["status"], "Completed");
  EXPECT_EQ(made["items"][0]["productId"], "p1");
  EXPECT_EQ(made["items"][1]["productId"], "p2");
  EXPECT_EQ(made["note"], "Valid 7 days");
  EXPECT_EQ(printer->jobs[0].name, store::text(made, "number") + "-EN.pdf");
  EXPECT_TRUE(printer->jobs[0].pdf.startsWith("%PDF"));
  // The typed name matched no customer, so completing added one and stored its id with the
  // quotation.
  const auto customer = store::Customer::get(store::text(made, "customerId"));
  ASSERT_TRUE(customer) << "a new customer for a new name";
  EXPECT_EQ((*customer)["name"], "Ali Khan");
  // The list stayed open under the editor with one row. It must pick up the new quotation by
  // itself once the editor closes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 2; }, 3000)) << "the list reloads";

  // Reopened and completed again.
  auto reopening = list->_openEditor(made);
  // The task from _openEditor is still pending while the editor is up; it is run to its end
  // further down, once the editor has closed.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return qobject_cast<QuotationEditorPage*>(nav->top()) != nullptr; }, 3000));
  page = qobject_cast<QuotationEditorPage*>(nav->top());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->customersLoaded(); }, 3000));
  EXPECT_EQ(page->linkedCustomerId(), store::text(made, "customerId"));
  page->discountField()->setText("4");
  completeAndWait(page);
  test_support::runTask(std::move(reopening));
  const RecordList after = store::Quotation::getAll();
  ASSERT_EQ(after.size(), 2u);
  // A second completion updates the stored quotation: id, number and creation time stay, so it
  // keeps index 0 and the count stays at two. The discount shows that the change was written.
  EXPECT_EQ(after[0]["id"], made["id"]) << "its place in the list";
  EXPECT_EQ(after[0]["number"], made["number"]);
  EXPECT_EQ(after[0]["createdAt"], made["createdAt"]);
  EXPECT_EQ(after[0]["discount"], 4.0);
  // The reopened quotation was still linked to its customer, so completing it again added no
  // second one.
  EXPECT_EQ(store::Customer::getAll().size(), 1u);
}

TEST_F(QuotationScreens, ASecondPressWhileSavingDoesNothing) {
  addProduct("p1", "Green Tea", "6291", 10);
  QuotationEditorPage* page = openEditor();
  page->_addProduct(*store::Product::get("p1"));
  QPointer<QuotationEditorPage> alive(page);
  // Called directly rather than by a click, because saving disables the button and a second click
  // would not reach the page. The saving state is already set when the call returns, before the
  // task has finished.
  auto first = page->_complete();
  EXPECT_TRUE(page->isSaving());
  EXPECT_FALSE(page->completeButton()->isEnabled());
  EXPECT_EQ(page->completeButton()->label(), "Saving...");
  auto second = page->_complete();
  // The second call is run out first, while the first is still unfinished. It must end without
  // storing or printing, which the counts of one below confirm.
  test_support::runTask(std::move(second));
  test_support::runTask(std::move(first));
  EXPECT_TRUE(!alive || nav->top() != alive) << "closed after the one completion";
  EXPECT_EQ(store::Quotation::getAll().size(), 1u);
  EXPECT_EQ(printer->jobs.size(), 1u);
}

TEST_F(QuotationScreens, CustomersThatCannotBeReadSaySo) {
  {
    test_support::SecondConnection other;
    ASSERT_EQ(other.tryExec("DROP TABLE customers"), SQLITE_OK);
  }
  test_support::LogCapture log;
  // Built by hand because openEditor waits for the customers to have loaded, and here that load is
  // meant to fail.
  auto* page = new QuotationEditorPage(kAccount, std::nullopt);
  (void)nav->push(page);
  const QString bar = barText();
  EXPECT_TRUE(bar.startsWith("Unable to load POS customers: ")) << bar.toStdString();
  EXPECT_TRUE(log.contains("no such table")) << log.lines().join("\n").toStdString();
}

TEST_F(QuotationScreens, WithNoItemsNothingIsStoredOrPrinted) {
  QuotationEditorPage* page = openEditor();
  page->printButton()->click();
  page->completeButton()->click();
  // An empty quotation is turned away before saving starts, so the editor stays on top with
  // nothing stored or printed.
  EXPECT_EQ(barText(), "Add at least one product.");
  EXPECT_TRUE(printer->jobs.empty()) << "the print button does nothing";
  EXPECT_TRUE(store::Quotation::getAll().empty());
  EXPECT_EQ(nav->top(), page);
}

TEST_F(QuotationScreens, AStoreThatRaisesKeepsTheEditorOpenWithEverythingEntered) {
  addProduct("p1", "Green Tea", "6291", 10);
  QuotationEditorPage* page = openEditor();
  page->_addProduct(*store::Product::get("p1"));
  page->nameField()->setText("Ali");
  page->discountField()->setText("2");
  // The trigger covers the quotations table alone. The customers table still accepts rows, so the
  // completion gets as far as adding Ali before it is refused.
  failOn("INSERT");
  test_support::LogCapture log;
  page->completeButton()->click();
  const QString bar = barText();
  EXPECT_TRUE(bar.startsWith("Unable to save quotation: ")) << bar.toStdString();
  EXPECT_GT(bar.size(), QString("Unable to save quotation: ").size());
  EXPECT_TRUE(log.contains("refused by the test"));
  // The bar can appear before the saving state has been cleared, so that is waited for before the
  // fields and the button are checked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSaving(); }, 3000));
  EXPECT_EQ(nav->top(), page);
  EXPECT_EQ(page->items().size(), 1u);
  EXPECT_EQ(page->nameField()->text(), "Ali");
  EXPECT_EQ(page->discountField()->text(), "2");
  EXPECT_TRUE(page->completeButton()->isEnabled());
  // Printing comes after storing, so a refused quotation prints nothing.
  EXPECT_TRUE(printer->jobs.empty());
  EXPECT_EQ(store::Customer::getAll().size(), 1u) << "the customer added by the failed completion stays";
  // The editor keeps the id of the customer it added, which is what a second attempt uses.
  EXPECT_TRUE(page->linkedCustomerId()) << "and a retry links it instead of adding another";
}

TEST_F(QuotationScreens, APrintFailureSaysSoAndTheEditorStillCloses) {
  addProduct("p1", "Green Tea", "6291", 10);
  // Set before the completion, so that storing succeeds and the step after it fails.
  printer->failWith = "the printer is on fire";
  QuotationEditorPage* page = openEditor();
  page->_addProduct(*store::Product::get("p1"));
  completeAndWait(page);
  // The bar belongs to the navigator, not to the editor, so the message can still be read after
  // the editor has closed.
  EXPECT_EQ(barText(), "Quotation saved, but PDF preview failed: the printer is on fire");
  EXPECT_EQ(store::Quotation::getAll().size(), 1u);
}

TEST_F(QuotationScreens, AWalkInQuotationAddsNoCustomerNowOrWhenCompletedAgain) {
  addProduct("p1", "Green Tea", "6291", 10);
  QuotationEditorPage* page = openEditor();
  page->_addProduct(*store::Product::get("p1"));
  completeAndWait(page);
  RecordList all = store::Quotation::getAll();
  ASSERT_EQ(all.size(), 1u);
  // With no name entered, the quotation stores the English walk-in text and a null customer id.
  EXPECT_EQ(all[0]["customerName"], "Walk-in Customer");
  EXPECT_TRUE(all[0]["customerId"].is_null());
  // Reopening puts the walk-in text into the name field, where it looks like a typed name.
  // Completing again must still treat it as no customer; otherwise a customer called "Walk-in
  // Customer" would be added.
  page = openEditor(all[0]);
  EXPECT_EQ(page->nameField()->text(), "Walk-in Customer");
  completeAndWait(page);
  all = store::Quotation::getAll();
  EXPECT_EQ(all[0]["customerName"], "Walk-in Customer");
  EXPECT_TRUE(all[0]["customerId"].is_null());
  EXPECT_TRUE(store::Customer::getAll().empty()) << "no phantom walk-in customer";
}

TEST_F(QuotationScreens, ANameAndPhoneLinkTheirCustomerAndAnotherPhoneAddsOne) {
  addProduct("p1", "Green Tea", "6291", 10);
  addCustomer("c1", "Ali Khan", "0501");
  struct Case {
    const char* name;
    const char* phone;
    bool linksC1;
  };
  // A link needs both name and phone to match, and the name is compared without regard to case.
  // ALI KHAN with 0501 therefore links c1, while Ali Khan with 0999 counts as somebody else and is
  // added.
  for (const Case& c : {Case{"ALI KHAN", "0501", true}, Case{"Ali Khan", "0999", false}}) {
    QuotationEditorPage* page = openEditor();
    page->_addProduct(*store::Product::get("p1"));
    page->nameField()->setText(c.name);
    page->phoneField()->setText(c.phone);
    completeAndWait(page);
    const Record made = store::Quotation::getAll()[0];
    EXPECT_EQ(made["customerId"] == "c1", c.linksC1) << c.phone;
  }
  // c1 plus the one added for 0999; the first pass added none.
  EXPECT_EQ(store::Customer::getAll().size(), 2u);
}

TEST_F(QuotationScreens, TheCustomerDialogsApplyAndAnEditDropsTheLink) {
  addCustomer("c1", "Ali Khan", "0501");
  addCustomer("c2", "Bilal", "0777");
  QuotationEditorPage* page = openEditor();
  // "Add Customer to POS" with a name that exists applies that customer.
  auto adding = page->_createPosCustomer();
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleText()->shownText(), "Add POS Customer");
  // Saving without a name is refused, and the dialog stays open for another try.
  dialog->findChild<QPushButton*>("saveCustomer")->click();
  EXPECT_EQ(test_support::visibleDialog(), dialog) << "no name, no close";
  // The name is trimmed and compared without case, so " ali khan " finds c1. The phone 0123 typed
  // beside it is dropped in favour of the stored 0501, and no customer is added.
  dialog->findChild<ui::CustomTextFromField*>("newName")->setText(" ali khan ");
  dialog->findChild<ui::CustomTextFromField*>("newPhone")->setText("0123");
  takeScreenshot(dialog, "quotation_add_customer_en");
  dialog->findChild<QPushButton*>("saveCustomer")->click();
  test_support::runTask(std::move(adding));
  EXPECT_EQ(page->linkedCustomerId(), QString("c1"));
  EXPECT_EQ(page->nameField()->text(), "Ali Khan");
  EXPECT_EQ(page->phoneField()->text(), "0501") << "the customer's own phone";
  EXPECT_EQ(store::Customer::getAll().size(), 2u);
  page->nameField()->setText("Ali Khan Jr");
  // The link holds for the name that was applied. Once that name changes, the old id must go, or
  // the quotation would be stored under the wrong customer.
  EXPECT_FALSE(page->linkedCustomerId()) << "an edit drops the link";

  // "Select POS Customer" searches and applies.
  auto selecting = page->_selectCustomer();
  dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  auto* rows = dialog->findChild<QListWidget*>("customerRows");
  // The search also looks at phone numbers: 0777 belongs to Bilal in row 1, so Ali's row 0 is
  // hidden.
  dialog->findChild<ui::CustomTextFromField*>("customerSearch")->setText("0777");
  EXPECT_TRUE(rows->isRowHidden(0));
  EXPECT_FALSE(rows->isRowHidden(1));
  takeScreenshot(dialog, "quotation_select_customer_en");
  dialog->findChild<ui::CustomTextFromField*>("customerSearch")->setText("nobody");
  EXPECT_TRUE(dialog->findChild<ui::Text*>("noCustomers")->isVisibleTo(dialog));
  dialog->findChild<ui::CustomTextFromField*>("customerSearch")->clear();
  // Rows are hidden, not removed, so index 1 is still Bilal after the search is cleared. The
  // signal is emitted in place of a mouse click on the row.
  emit rows->itemClicked(rows->item(1));
  test_support::runTask(std::move(selecting));
  EXPECT_EQ(page->linkedCustomerId(), QString("c2"));
  EXPECT_EQ(page->nameField()->text(), "Bilal");

  // A new name through the dialog adds the customer.
  adding = page->_createPosCustomer();
  dialog = test_support::waitForDialog();
  dialog->findChild<ui::CustomTextFromField*>("newName")->setText("Omar");
  dialog->findChild<ui::CustomTextFromField*>("newPhone")->setText("0555");
  dialog->findChild<QPushButton*>("saveCustomer")->click();
  test_support::runTask(std::move(adding));
  // The two customers from the start plus Omar, whose name matched neither.
  EXPECT_EQ(store::Customer::getAll().size(), 3u);
  EXPECT_EQ(page->nameField()->text(), "Omar");
  // Guards the dereference of the optional id in the next check.
  ASSERT_TRUE(page->linkedCustomerId());
  EXPECT_EQ((*store::Customer::get(*page->linkedCustomerId()))["phone"], "0555");
}

TEST_F(QuotationScreens, AReopenedQuotationShowsItsCustomersCurrentNameAndPhone) {
  addCustomer("c1", "Ali Khan", "0501");
  // The name and phone stored with the quotation differ from those of customer c1, so the fields
  // show which source wins. The number 7 among the items is there on purpose, to be skipped while
  // the real item is kept.
  const Record stored = {
      {"id", "Q-1"},
      {"number", "QT-1"},
      {"customerId", "c1"},
      {"customerName", "Ali"},
      {"customerPhone", "0000"},
      {"discount", 5.0},
      {"items",
       Record::array({Record{{"productId", "p1"}, {"name", "Tea"}, {"quantity", 1.0}, {"price", 10.0}}, 7})}};
  QuotationEditorPage* page = openEditor(stored);
  // The customer id decides: the fields take the name and phone c1 has now, not the stored "Ali"
  // and "0000".
  EXPECT_EQ(page->nameField()->text(), "Ali Khan");
  EXPECT_EQ(page->phoneField()->text(), "0501");
  EXPECT_EQ(page->discountField()->text(), "5.0");
  EXPECT_EQ(page->items().size(), 1u) << "entries that are no object are skipped";
}

TEST_F(QuotationScreens, AQuotationMadeHereLoadsIntoTheSellingScreens) {
  addProduct("p1", "Green Tea", "6291", 10);
  addProduct("p2", "Milk", "5000", 4);
  QuotationEditorPage* page = openEditor();
  // Tea is added twice and milk once, which gives two items: quantity 2 at 10 and quantity 1 at 4.
  addBySearch(page, "tea");
  addBySearch(page, "tea");
  addBySearch(page, "milk");
  page->nameField()->setText("Ali");
  completeAndWait(page);
  const Record made = store::Quotation::getAll()[0];
  // The same stored quotation goes through both intakes, so a change to the format the editor
  // writes shows up here. The main screen's cart is keyed by product id.
  const pos::QuotationCart main = pos::quotationCart(made, pos::quotationProduct, true);
  ASSERT_EQ(main.outcome, pos::QuotationCart::Outcome::ready);
  EXPECT_EQ(store::num(main.cart["p1"], "quantity"), 2.0) << main.cart.dump();
  EXPECT_EQ(store::num(main.cart["p2"], "price"), 4.0);
  const shop_pos::QuotationIntake compact = shop_pos::quotationIntake(made, pos::quotationProduct);
  ASSERT_EQ(compact.outcome, shop_pos::QuotationIntake::Outcome::ready);
  // Three additions made two lines, and the compact cart must hold the same two.
  EXPECT_EQ(compact.cart.size(), 2u) << compact.cart.dump();
}

// ---------------------------------------------------------------- the look

class QuotationPictures : public QuotationScreens, public ::testing::WithParamInterface<const char*> {};

// Runs the editor, its dialogs, a print and the delete question in one language. Expected texts
// are looked up through _qt, so the checks follow the translations, and the language code in the
// screenshot names keeps the runs apart.
TEST_P(QuotationPictures, TheEditorAndItsDialogsReadInTheLanguage) {
  test_support::InLanguage lang(GetParam());
  addProduct("p1", "Green Tea", "6291", 10, 12);
  addProduct("p2", "Milk 1L", "5000", 4);
  addCustomer("c1", "Ali Khan", "0501");
  QuotationEditorPage* page = openEditor();
  addBySearch(page, "tea");
  addBySearch(page, "milk");
  page->nameField()->setText("Ali Khan");
  page->phoneField()->setText("0501");
  page->discountField()->setText("2");
  page->searchField()->setText("62");
  QCoreApplication::processEvents();
  const bool rtl = QString(GetParam()) != "en";
  EXPECT_EQ(page->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
  EXPECT_EQ(page->title()->shownText(), quotations::_qt("New Quotation"));
  // Tea at its retail price of 12 plus milk at 4 makes 16, and the discount of 2 leaves 14.00.
  EXPECT_EQ(plain(page->totalText()->shownText()), quotations::_qt("Total") + ": SAR 14.00");
  EXPECT_EQ(page->completeButton()->label(), quotations::_qt("Complete Quotation"));
  takeScreenshot(nav.get(), QString("quotation_editor_%1").arg(GetParam()));
  // The dialogs below follow one pattern: start the task, wait for the dialog, take the picture,
  // cancel, then run the task to its end. Finishing one task before starting the next keeps two
  // dialogs from being open together.
  auto selecting = page->_selectCustomer();
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleText()->shownText(), quotations::_qt("Select POS Customer"));
  // Lets pending layout and paint events run, so that the picture shows the finished dialog.
  QCoreApplication::processEvents();
  takeScreenshot(dialog, QString("quotation_select_customer_%1").arg(GetParam()));
  dialog->findChild<QPushButton*>("cancel")->click();
  test_support::runTask(std::move(selecting));
  auto adding = page->_createPosCustomer();
  dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  QCoreApplication::processEvents();
  takeScreenshot(dialog, QString("quotation_add_customer_%1").arg(GetParam()));
  dialog->findChild<QPushButton*>("cancel")->click();
  test_support::runTask(std::move(adding));
  auto changing = page->_changeNumber(0, quotations::ItemNumber::price);
  dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  QCoreApplication::processEvents();
  takeScreenshot(dialog, QString("quotation_price_dialog_%1").arg(GetParam()));
  dialog->findChild<QPushButton*>("cancel")->click();
  test_support::runTask(std::move(changing));
  auto noting = page->_editItemNote(0);
  dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  QCoreApplication::processEvents();
  takeScreenshot(dialog, QString("quotation_note_dialog_%1").arg(GetParam()));
  dialog->findChild<QPushButton*>("cancel")->click();
  test_support::runTask(std::move(noting));
  // The document this language prints.
  page->searchField()->clear();
  // Prints straight from the editor, without completing. The items are still in place because the
  // dialogs above were cancelled.
  page->printButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return printer->jobs.size() == 1; }, 5000));
  EXPECT_TRUE(printer->jobs[0].name.endsWith(QString(GetParam()) == "ar" ? "-AR.pdf" : "-EN.pdf"))
      << printer->jobs[0].name.toStdString() << " (Urdu prints in English)";
  EXPECT_TRUE(store::Quotation::getAll().empty()) << "printing before completing stores nothing";
  // The list's delete question.
  store::Quotation::save(Record{{"id", "Q-1"}, {"number", "QT-1"}, {"customerName", "Ali"}, {"total", 5}});
  // Closes the editor first, so that the list opens over the placeholder page below it.
  nav->pop();
  QuotationsPage* list = openList();
  // Called directly instead of through a long press, whose timing has its own test. Cancelling
  // lets the task end without a deletion.
  auto deleting = list->_confirmDelete(list->model()->at(0));
  dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleText()->shownText(), quotations::_qt("Delete quotation?"));
  QCoreApplication::processEvents();
  takeScreenshot(dialog, QString("quotations_delete_dialog_%1").arg(GetParam()));
  dialog->findChild<QPushButton*>("cancelDelete")->click();
  test_support::runTask(std::move(deleting));
}

// English covers left to right; Arabic and Urdu cover right to left. Arabic is the one of the
// three that prints its own document.
INSTANTIATE_TEST_SUITE_P(Languages, QuotationPictures, ::testing::Values("en", "ar", "ur"));

}  // namespace
