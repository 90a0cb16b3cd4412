// The two catalogue tool screens as a person meets them: the item menu's
// search, picks and copies, its PDF handed to the share, the gallery and
// web picture runs with their counts; the spreadsheet screen's export
// dialog, cancel and import; both in English and Arabic.

#include <app/catalog/image_fetcher.h>
#include <app/catalog/workbook.h>
#include <app/catalog_pages/barcode_printer_page.h>
#include <app/catalog_pages/import_export_page.h>
#include <app/catalog_pages/kitchen_page.h>
#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>
#include <app/store/models.h>
#include <app/ui/busy_overlay.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <tests/support/fake_file_selector.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using catalog_pages::BarcodePrinterPage;
using catalog_pages::CombinedCategoryItemImportExportPage;
using store::Product;
using store::Record;

// Connects before calling start, so a signal emitted inside start itself is counted. The
// connection is cut before returning because the lambda writes to a local variable, which a later
// signal would find gone. It waits up to 20 seconds, enough for runs that write files or fetch
// pictures, and returns false when the signal does not come.
template <class Page, class Signal>
bool waitFor(Page* page, Signal signal, const std::function<void()>& start) {
  bool ended = false;
  auto c = QObject::connect(page, signal, page, [&] { ended = true; });
  start();
  const bool ok = QTest::qWaitFor([&] { return ended; }, 20000);
  QObject::disconnect(c);
  return ok;
}

// Gives an empty text when no toast is on show, so a test can compare directly, even to check that
// nothing was said.
QString toast() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }

// Stands in for the system's launcher: it accepts any address and records it, so nothing opens on
// the machine running the tests and the test can read where the page wanted to go.
class UrlLauncher : public engine::UrlLauncherPlugin {
 public:
  QList<QUrl> launched;
  bool canLaunch(const QUrl&) const override { return true; }
  bool launch(const QUrl& url) override {
    launched << url;
    return true;
  }
};

// Starts each test with two categories and four products that differ in what the screens must
// handle: Bread has an empty barcode, and Water points to a category that is not stored.
class Tools : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The toast is reached through a static call and not through the fixture, so it is dismissed
    // both before and after a test; otherwise one test could read the message of another.
    ui::Toast::dismiss();
    nav->resize(1000, 760);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    // An empty page lies at the bottom, so that the page under test can be popped.
    nav->push(new QWidget);
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c1"}, {"name", "Drinks"}}));
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c2"}, {"name", "Bakery"}}));
    add("a", "Tea", "c1", "1001", 5);
    add("b", "Coffee", "c1", "1002", 7);
    add("c", "Bread", "c2", "", 2);
    add("d", "Water", "gone", "2001", 1);
  }
  void TearDown() override {
    ui::Toast::dismiss();
    ScreenTest::TearDown();
  }
  // The assertion ends this helper and not the calling test, though the test is still marked as
  // failed. The stored category is an id, which the menu has to turn into a name.
  void add(const char* id, const char* name, const char* category, const char* barcode, double price) {
    ASSERT_TRUE(Product::add(Record{{"id", id},
                                    {"name", name},
                                    {"category", category},
                                    {"barcode", barcode},
                                    {"retailPrice", price},
                                    {"quantity", 10}}));
  }
  // The page reads the products when it is opened, so a test that needs further products adds them
  // first. Settling afterwards lets pending events run before the widgets are looked at.
  BarcodePrinterPage* openMenu() {
    auto* page = new BarcodePrinterPage;
    EXPECT_TRUE(waitFor(page, &BarcodePrinterPage::loaded, [&] { nav->push(page); }));
    test_support::settle();
    return page;
  }
};

// ---- the item menu ----

TEST_F(Tools, TheMenuListsEveryProductByNameWithItsCategory) {
  BarcodePrinterPage* page = openMenu();
  // The order is by name and not by id: Bread, Coffee, Tea, Water.
  EXPECT_EQ(page->shownIds(), (QStringList{"c", "b", "a", "d"}));
  QStringList categories;
  for (const Record& p : page->products()) categories << store::text(p, "categoryName");
  // In the same order as the ids above. Water's category id has no record behind it, so it gets
  // the placeholder name instead of an empty one.
  EXPECT_EQ(categories, (QStringList{"Bakery", "Drinks", "Drinks", "Uncategorized"}));
  EXPECT_TRUE(test_support::showsText(page, "4 Items Found"));
  EXPECT_TRUE(test_support::showsText(page, "No Barcode Assigned")) << "the bread";
}

TEST_F(Tools, SearchByEachMode) {
  BarcodePrinterPage* page = openMenu();
  struct Case {
    const char* mode;
    const char* text;
    QStringList shown;
  };
  // The text is trimmed and its case ignored. "100" finds the barcodes 1001 and 1002 but not 2001,
  // "uncat" shows that the placeholder category can be searched like a real one, and an empty text
  // lists everything.
  const Case cases[] = {
      {"Item", " TEA", {"a"}},      {"Barcode", "100", {"b", "a"}},     {"Category", "drink", {"b", "a"}},
      {"Category", "uncat", {"d"}}, {"Item", "", {"c", "b", "a", "d"}},
  };
  // One page serves all the cases, so each must replace the mode and the text of the one before
  // without leaving anything of it behind.
  for (const Case& c : cases) {
    page->setMode(c.mode);
    page->searchField()->setText(c.text);
    EXPECT_EQ(page->shownIds(), c.shown) << c.mode << " " << c.text;
  }
}

TEST_F(Tools, PicksCopiesAndSelectAll) {
  BarcodePrinterPage* page = openMenu();
  // Picking a product gives it one copy. The steps then go from 1 to 3 by two increases, and
  // dropping the pick forgets that count.
  page->toggle("a");
  EXPECT_EQ(page->copiesOf("a"), 1);
  page->changeCopies("a", -1);
  EXPECT_EQ(page->copiesOf("a"), 1) << "minus at 1 copy stays at 1";
  page->changeCopies("a", 1);
  page->changeCopies("a", 1);
  EXPECT_EQ(page->copiesOf("a"), 3);
  page->toggle("a");
  page->toggle("a");
  EXPECT_EQ(page->copiesOf("a"), 1) << "picked again, it starts at 1";

  // Tea stays picked while the search hides it. Coffee is the one product shown and is not picked
  // yet, so the box must be unticked.
  page->searchField()->setText("Coffee");
  EXPECT_FALSE(page->selectAllChecked());
  page->selectAllBox()->setChecked(true);
  EXPECT_EQ(page->selection().size(), 2) << "the hidden tea stays, the coffee joins";
  page->searchField()->setText("");
  EXPECT_FALSE(page->selectAllChecked()) << "not every shown product is picked";
  page->searchField()->setText("Coffee");
  EXPECT_TRUE(page->selectAllChecked());
  // Ticking adds the shown products to the picks, but unticking empties the whole selection: from
  // Tea and Coffee to nothing, although Coffee alone is shown.
  page->selectAllBox()->setChecked(false);
  EXPECT_TRUE(page->selection().isEmpty()) << "unticking during a search clears the hidden picks too";
}

TEST_F(Tools, ThePdfGoesToTheShareUnderItsName) {
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  // Asks the recording share to put a copy of the file here, so that its content can be read after
  // the page has finished with it.
  share->copyInto = into.path();
  BarcodePrinterPage* page = openMenu();
  // shareFinished is emitted for a refusal too, which is what lets the test wait for a share that
  // hands over nothing.
  ASSERT_TRUE(waitFor(page, &BarcodePrinterPage::shareFinished, [&] { page->handleShare(); }));
  EXPECT_EQ(toast(), "Select items first");
  EXPECT_TRUE(share->shared.isEmpty());
  page->toggle("a");
  page->toggle("c");
  page->changeCopies("c", 2);
  ASSERT_TRUE(waitFor(page, &BarcodePrinterPage::shareFinished, [&] { page->handleShare(); }));
  // One in total, so the earlier refused attempt left no entry.
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_EQ(QFileInfo(share->shared[0]).fileName(), "Category_Wise_Item_Menu.pdf");
  QFile copy(into.filePath("Category_Wise_Item_Menu.pdf"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // Checks the file's signature; what the pages look like is covered by the catalogue PDF tests.
  EXPECT_TRUE(copy.readAll().startsWith("%PDF"));
}

TEST_F(Tools, ABarcodeCode128CannotHoldStopsTheShareAndSaysWhy) {
  test_support::RecordingShareScope share;
  // Added before the menu opens so that it is on the list. Tea is picked along with it to show
  // that one bad barcode holds back the good product as well.
  add("e", "Falafel", "c1", "١٢٣", 3);
  BarcodePrinterPage* page = openMenu();
  page->toggle("a");
  page->toggle("e");
  ASSERT_TRUE(waitFor(page, &BarcodePrinterPage::shareFinished, [&] { page->handleShare(); }));
  EXPECT_TRUE(toast().startsWith("Could not create the catalogue PDF: ")) << toast().toStdString();
  EXPECT_TRUE(toast().contains("Falafel")) << toast().toStdString();
  EXPECT_TRUE(share->shared.isEmpty()) << "nothing is shared";
}

TEST_F(Tools, TheGalleryPictureIsPatchedOntoEveryPickAndFailuresAreCounted) {
  test_support::FakeFileSelectorScope selector;
  BarcodePrinterPage* page = openMenu();
  // With nothing picked the run ends in a message; galleryFinished still comes, as it does for a
  // cancelled dialog.
  ASSERT_TRUE(waitFor(page, &BarcodePrinterPage::galleryFinished, [&] { page->handleBulkImageUpdate(); }));
  EXPECT_EQ(toast(), "Please select items first to update images");
  page->toggle("b");
  page->toggle("a");
  // Hides Coffee while it stays picked. The later checks on Coffee prove that the picture goes to
  // the picks and not just to the rows on show.
  page->searchField()->setText("Tea");
  selector->answer = std::nullopt;
  ASSERT_TRUE(waitFor(page, &BarcodePrinterPage::galleryFinished, [&] { page->handleBulkImageUpdate(); }));
  EXPECT_EQ(Product::get("a").value()["image"], nullptr) << "a cancelled pick changes nothing";
  const QString picture = platform::AppFileSystem::getResourcesDir() + "/../gallery.png";
  QImage(8, 8, QImage::Format_RGB32).save(picture);
  selector->answer = picture;
  // Meanwhile another screen sells some coffee: that write must survive.
  ASSERT_TRUE(Product::patch("b", Record{{"quantity", 4}}));
  ASSERT_TRUE(waitFor(page, &BarcodePrinterPage::galleryFinished, [&] { page->handleBulkImageUpdate(); }));
  EXPECT_EQ(toast(), "Successfully updated images from gallery!");
  EXPECT_TRUE(selector->opened.back().filters.front().contains("*.png"));
  const Record coffee = *Product::get("b");
  EXPECT_EQ(store::text(coffee, "image"), picture) << "the file's own path, not a copy";
  // The page read Coffee with a quantity of 10. Writing back its whole copy would undo the sale,
  // so the update has to patch single keys.
  EXPECT_EQ(coffee["quantity"], 4) << "only image and categoryName are written";
  EXPECT_EQ(coffee["categoryName"], "Drinks");
  EXPECT_EQ(page->shownIds().size(), 4) << "after the update every product is listed";

  // A write that answers false: the tea is gone from the store meanwhile.
  ASSERT_TRUE(Product::remove("a"));
  // The picks survive an update, so both products are tried again without a new toggle: Coffee is
  // saved and Tea is the one of two that fails.
  ASSERT_TRUE(waitFor(page, &BarcodePrinterPage::galleryFinished, [&] { page->handleBulkImageUpdate(); }));
  EXPECT_EQ(toast(), "Error updating images: 1 of 2 items could not be saved");
}

// Adds a local gateway that plays both the picture search and the site holding the picture, so a
// web run goes through search, download and save without leaving the machine.
class WebFetch : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    gateway = std::make_unique<test_support::FakeGateway>();
    platform::Preferences::setString(catalog::kImageSearchHostPref,
                                     QStringLiteral("127.0.0.1:%1").arg(gateway->port()));
    // The found picture lies on the loopback address, which the fetcher has to be told to accept.
    // The switch is static and would last into later tests, so TearDown turns it off again.
    catalog::ImageFetcherService::setLoopbackCandidatesAllowedForTesting(true);
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 150, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray url = gateway->url("/tea.png").toString().toUtf8();
    // Results for "Tea" only.
    gateway->on("GET", "/images/search", [url](const test_support::GatewayRequest& r) {
      // The result is a link whose m attribute holds JSON with its quotes escaped for HTML, and
      // its murl points back to this gateway. Other names get a page with an empty body, still
      // with status 200, so they fail for want of a result and not through an HTTP error.
      const QByteArray body = r.query.queryItemValue("q", QUrl::FullyDecoded) == "Tea"
                                  ? "<a class=\"iusc\" m=\"{&quot;murl&quot;:&quot;" + url + "&quot;}\">x</a>"
                                  : QByteArray();
      return test_support::GatewayReply::raw("<html><body>" + body + "</body></html>", 200, "text/html");
    });
    gateway->on("GET", "/tea.png", test_support::GatewayReply::raw(png, 200, "image/png"));
  }
  void TearDown() override {
    catalog::ImageFetcherService::setLoopbackCandidatesAllowedForTesting(false);
    gateway.reset();
    Tools::TearDown();
  }
  std::unique_ptr<test_support::FakeGateway> gateway;
};

TEST_F(WebFetch, OnePictureFoundOneNotAndABlankNameSkipped) {
  add("blank", "   ", "c1", "", 1);
  BarcodePrinterPage* page = openMenu();
  page->toggle("a");
  page->toggle("blank");
  page->toggle("b");
  // The busy state is checked inside the start callback, right after the call, because waitFor
  // returns once the run has ended and the state is gone.
  ASSERT_TRUE(waitFor(page, &BarcodePrinterPage::webFinished, [&] {
    page->handleBulkAiImageUpdate();
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(page->galleryButton()->isEnabled());
  }));
  // Three products were picked but two are counted: Tea is updated, Coffee has no result, and the
  // blank name is neither updated nor failed.
  EXPECT_EQ(toast(), "AI Fetch Complete: 1 updated, 1 failed count.");
  EXPECT_FALSE(page->busy());
  // The stored value must name a file on disk, so the picture was downloaded and its web address
  // was not simply kept.
  EXPECT_TRUE(QFileInfo(store::text(*Product::get("a"), "image")).isFile());
  EXPECT_TRUE(store::text(*Product::get("b"), "image").isEmpty());
  EXPECT_EQ(gateway->requestsTo("/images/search").size(), 2u) << "nothing asked for the blank name";
}

TEST_F(WebFetch, AWriteThatFailsCountsAsFailed) {
  BarcodePrinterPage* page = openMenu();
  page->toggle("a");
  // Removed after the page has read and picked it. The gateway does offer a picture for Tea, so
  // the failure counted below is not for want of one.
  ASSERT_TRUE(Product::remove("a"));
  ASSERT_TRUE(waitFor(page, &BarcodePrinterPage::webFinished, [&] { page->handleBulkAiImageUpdate(); }));
  EXPECT_EQ(toast(), "AI Fetch Complete: 0 updated, 1 failed count.");
}

TEST_F(Tools, TheMenuInEnglishAndArabic) {
  QImage tile(40, 40, QImage::Format_RGB32);
  tile.fill(QColor(240, 160, 40));
  const QString picture = platform::AppFileSystem::getResourcesDir() + "/tea.png";
  tile.save(picture);
  // Stored before the page opens, so that the screenshots show one row with a real picture beside
  // rows without.
  ASSERT_TRUE(Product::patch("a", Record{{"image", picture.toStdString()}}));
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    BarcodePrinterPage* page = openMenu();
    page->toggle("a");
    // Picking gave one copy, so adding two makes three.
    page->changeCopies("a", 2);
    test_support::settle();
    const bool arabic = std::string(code) == "ar";
    EXPECT_EQ(page->title()->shownText(), arabic ? QString::fromUtf8("قائمة الأصناف") : QString("Item Menu"));
    EXPECT_EQ(page->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
    saveScreenshot(nav.get(), QStringLiteral("item_menu_%1").arg(code));
    nav->pop();
    test_support::settle();
  }
}

// ---- the spreadsheet screen ----

TEST_F(Tools, ExportSavesWithTheExtensionAndShowsWhereItLies) {
  test_support::FakeFileSelectorScope selector;
  // The raw pointer is kept for reading the recorded addresses, while the shared pointer given to
  // the registry owns the object. It stays valid until the guard unregisters the plugin at the end
  // of the test. The launcher registered before is taken out first, so that this one answers under
  // the name.
  auto* launcher = new UrlLauncher;
  engine::plugins().unregisterPlugin("url_launcher");
  engine::plugins().registerPlugin("url_launcher", std::shared_ptr<engine::Plugin>(launcher));
  auto restore = qScopeGuard([] { engine::plugins().unregisterPlugin("url_launcher"); });
  QTemporaryDir into;
  auto* page = new CombinedCategoryItemImportExportPage;
  nav->push(page);
  test_support::settle();

  selector->saveAnswer = std::nullopt;
  ASSERT_TRUE(
      waitFor(page, &CombinedCategoryItemImportExportPage::finished, [&] { page->exportCombined(); }));
  EXPECT_EQ(toast(), "Export cancelled");
  ASSERT_EQ(selector->saved.size(), 1u);
  EXPECT_EQ(selector->saved[0].title, "Save exported categories and items");
  // The eight letters or digits in the middle are matched by pattern, so the test does not depend
  // on their value; the fixed parts around them are checked exactly.
  EXPECT_TRUE(QRegularExpression("^categories-items-[A-Za-z0-9]{8}\\.xlsx$")
                  .match(selector->saved[0].suggestedName)
                  .hasMatch())
      << selector->saved[0].suggestedName.toStdString();
  EXPECT_FALSE(page->busy());

  // Given without an extension on purpose: the page has to add .xlsx, and the path it reports must
  // be the completed one.
  selector->saveAnswer = into.filePath("catalogue");
  // Busy and the disabled entry are checked inside the callback, while the export is under way; a
  // second start must not be possible then.
  ASSERT_TRUE(waitFor(page, &CombinedCategoryItemImportExportPage::finished, [&] {
    page->exportCombined();
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(page->exportEntry()->isEnabled());
  }));
  const QString saved = into.filePath("catalogue.xlsx");
  EXPECT_EQ(page->exportedPath(), saved);
  EXPECT_TRUE(QFileInfo(saved).size() > 0);
  // The lines below read through this pointer, so the test stops here if the dialog did not open.
  ASSERT_TRUE(page->exportDialog());
  EXPECT_TRUE(page->exportDialog()->contentText()->shownText().contains(
      "Exported 2 categories and 4 items to one Excel file with Categories and Items sheets. Saved and "
      "verified "
      "at:\n\n" +
      saved));
  saveScreenshot(page->exportDialog(), "import_export_done_en");
  page->exportDialog()->findChild<QPushButton*>("openLocation")->click();
  // One click gives one launch. The address is the folder and not the workbook, so the system's
  // file manager would open and not a spreadsheet program.
  ASSERT_EQ(launcher->launched.size(), 1);
  EXPECT_EQ(launcher->launched[0].toLocalFile(), into.path()) << "the folder holding the file";
  EXPECT_TRUE(page->exportDialog()->isVisible()) << "the dialog stays open";
  page->exportDialog()->findChild<QPushButton*>("ok")->click();
  test_support::settle();
}

TEST_F(Tools, ImportFromTheOpenDialogEndsWithItsCounts) {
  test_support::FakeFileSelectorScope selector;
  auto* page = new CombinedCategoryItemImportExportPage;
  nav->push(page);
  test_support::settle();
  selector->answer = std::nullopt;
  ASSERT_TRUE(
      waitFor(page, &CombinedCategoryItemImportExportPage::finished, [&] { page->importCombined(); }));
  EXPECT_EQ(toast(), "") << "a cancelled pick says nothing";
  QTemporaryDir dir;
  // The name has the right extension but the content is plain text, so the refusal has to come
  // from reading the file. It is closed before the import so that the text is on disk.
  const QString notBook = dir.filePath("notes.xlsx");
  QFile f(notBook);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("just text");
  f.close();
  selector->answer = notBook;
  ASSERT_TRUE(
      waitFor(page, &CombinedCategoryItemImportExportPage::finished, [&] { page->importCombined(); }));
  EXPECT_TRUE(toast().startsWith("Import failed: The file is not an Excel workbook"))
      << toast().toStdString();

  // An export of this catalogue read back: everything is there already.
  selector->saveAnswer = dir.filePath("round.xlsx");
  ASSERT_TRUE(
      waitFor(page, &CombinedCategoryItemImportExportPage::finished, [&] { page->exportCombined(); }));
  // The export dialog is closed first, so that the import starts from the plain screen.
  page->exportDialog()->findChild<QPushButton*>("ok")->click();
  selector->answer = dir.filePath("round.xlsx");
  ASSERT_TRUE(
      waitFor(page, &CombinedCategoryItemImportExportPage::finished, [&] { page->importCombined(); }));
  // The workbook holds two categories and four items. Both categories exist already; Tea, Coffee
  // and Bread are duplicates, which makes three; Water names no stored category, which makes one.
  // Skipped rows are not failures, so that count stays 0.
  EXPECT_EQ(toast(),
            "Import finished: 0 categories created, 2 categories skipped; 0 items imported, 3 "
            "duplicate/empty items "
            "skipped, 1 items skipped because category was missing, 0 rows failed.")
      << "the water's category is nowhere";
}

TEST_F(Tools, AnImportCountsItsRowsAndItsFailedRowsCanBeSaved) {
  test_support::FakeFileSelectorScope selector;
  auto* page = new CombinedCategoryItemImportExportPage;
  nav->push(page);
  test_support::settle();
  EXPECT_FALSE(page->saveFailuresEntry()->isVisible()) << "nothing failed yet";
  // Gives each braced list the definite type of a row of cells; Record can be built from braces
  // too, so bare nested braces would be open to more than one reading.
  auto row = [](std::vector<Record> cells) { return cells; };
  // Row numbers in the messages count the heading as row 1, so Juice is row 2, Soda row 3 and
  // Lassi row 4. Soda has a number below zero and Lassi a word, which gives two different reasons
  // for failing, and Juice is a good row ahead of them.
  const QByteArray bytes = catalog::writeWorkbook(
      {{"Categories", {row({"categoryname"}), row({"Drinks"})}},
       {"Items",
        {row({"productname", "categoryname", "description", "hsncode", "barcode", "price"}),
         row({"Juice", "Drinks", "", "", "", 4.0}), row({"Soda", "Drinks", "", "", "", -2.0}),
         row({"Lassi", "Drinks", "", "", "", "two"})}}});
  QTemporaryDir dir;
  const QString path = dir.filePath("book.xlsx");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  selector->answer = path;
  ASSERT_TRUE(
      waitFor(page, &CombinedCategoryItemImportExportPage::finished, [&] { page->importCombined(); }));
  const QStringList lines = toast().split('\n');
  // The summary takes the first line and the two failed rows one line each. The count is asserted
  // because the next lines index into the list.
  ASSERT_EQ(lines.size(), 3) << toast().toStdString();
  EXPECT_EQ(lines[1], "Items row 3: price cannot be below 0");
  EXPECT_EQ(lines[2], "Items row 4: Invalid item price for \"Lassi\"");
  EXPECT_EQ(page->overlay()->progress(), 1.0) << "the bar counted every row";
  EXPECT_EQ(page->overlay()->text(), "Importing row 4 of 4…");
  // The entry was hidden when the page opened, so it appears as a result of the failed rows.
  // Asserted because the rest of the test saves that list.
  ASSERT_TRUE(page->saveFailuresEntry()->isVisible());
  EXPECT_TRUE(test_support::showsText(page, "2 rows of the last import failed."));
  saveScreenshot(nav.get(), "import_export_failed_rows_en");

  // Again without an extension; the page completes the name to failed.txt, just as the export does
  // with .xlsx.
  selector->saveAnswer = dir.filePath("failed");
  ASSERT_TRUE(waitFor(page, &CombinedCategoryItemImportExportPage::finished, [&] { page->saveFailures(); }));
  // The import used the open dialog, so this is the first save dialog the selector has seen.
  ASSERT_EQ(selector->saved.size(), 1u);
  EXPECT_EQ(selector->saved[0].suggestedName, "import-failed-rows.txt");
  QFile list(dir.filePath("failed.txt"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  // The file holds the failed rows without the summary line of the toast, and the last line ends
  // with a line break as well.
  EXPECT_EQ(QString::fromUtf8(list.readAll()),
            "Items row 3: price cannot be below 0\nItems row 4: Invalid item price for \"Lassi\"\n");
  EXPECT_EQ(toast(), "Failed rows saved to " + dir.filePath("failed.txt"));
}

TEST_F(Tools, TheItemsPageAndTheHubOpenTheTools) {
  auto* items = new catalog_pages::KitchenPage(test_support::accountRecord());
  nav->push(items);
  test_support::settle();
  items->findChild<QToolButton*>("importExport")->click();
  test_support::settle();
  // The cast gives null for a page of another class, so this checks which page the button put on
  // top and not merely that one was opened.
  EXPECT_NE(qobject_cast<CombinedCategoryItemImportExportPage*>(nav->top()), nullptr);
  nav->pop();
  test_support::settle();
  // The route is made directly and the page is not pushed on the navigator, so nothing else owns
  // it and the test deletes it itself.
  QWidget* menu = ui::Routes::make(ui::routes::kBarcodePrinter);
  EXPECT_NE(qobject_cast<BarcodePrinterPage*>(menu), nullptr);
  delete menu;
}

TEST_F(Tools, TheSpreadsheetScreenInEnglishAndArabic) {
  // The page is built after the language is set, so its texts are made in that language, and it is
  // popped before the language scope ends.
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    auto* page = new CombinedCategoryItemImportExportPage;
    nav->push(page);
    test_support::settle();
    const bool arabic = std::string(code) == "ar";
    EXPECT_EQ(page->title()->shownText(), arabic ? QString::fromUtf8("استيراد / تصدير الفئات والأصناف")
                                                 : QString("Import / Export Categories & Items"));
    EXPECT_TRUE(test_support::showsText(
        page, arabic ? QString::fromUtf8("تصدير الفئات والأصناف") : QString("Export Categories + Items")));
    saveScreenshot(nav.get(), QStringLiteral("import_export_%1").arg(code));
    nav->pop();
    test_support::settle();
  }
}

}  // namespace
