// The menu scanner as a person meets it: a PDF read page by page at its
// bounded sizes, a picture really read into a row, the failures of each
// source, the busy screen, the review rows, the save rules and the record
// each saved row becomes, and the screen in English and Arabic.

#include <app/catalog/menu_scan.h>
#include <app/catalog_pages/menu_scanner_page.h>
#include <app/platform/modules.h>
#include <app/platform/private_files.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/message_bar.h>
#include <app/ui/text.h>
#include <host/plugins/pdf_render.h>
#include <tests/app/catalog_pages/catalog_screen_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/fake_file_selector.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/screenshot.h>
#include <tests/support/second_connection.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>

namespace {

using catalog_pages::BulkMenuScannerPage;
using store::Product;
using store::Record;

// Reads no picture: answers a line per picture from its size and records
// what it was given, so a test sees every page image the scan made.
struct SeenPictures {
  // Guards sizes and paths, which read() fills while a scan runs beside the test's own thread. The
  // tests look at both lists without the lock, so they must do so after scanFinished, when no
  // read() is adding to them.
  QMutex lock;
  QList<QSize> sizes;
  QStringList paths;
  // Atomic because the test flips it while read() polls it from the scan. Set it before starting a
  // scan and clear it afterwards, or the scan stays in its waiting loop.
  std::atomic<bool> hold{false};
};

class RecordingReader : public catalog::MenuTextReader {
 public:
  explicit RecordingReader(std::shared_ptr<SeenPictures> seen) : seen_(std::move(seen)) {}
  // Stands in for text recognition: it waits while hold is set, looking again every 5 ms, then
  // opens the picture to learn its size. Opening it also proves that the scan had a complete,
  // readable picture on disk at the moment it asked for the text.
  QString read(const QString& path) override {
    while (seen_->hold) QThread::msleep(5);
    const QImage picture(path);
    // Throws the scan's own error type before anything is recorded, so a picture that cannot be
    // opened adds neither a size nor a path.
    if (picture.isNull()) throw catalog::MenuScanError(catalog::menu_reason::unreadablePicture);
    QMutexLocker g(&seen_->lock);
    seen_->sizes << picture.size();
    seen_->paths << path;
    // The picture was counted just above, so the number starts at 1: the first gives "Dish A" and
    // "1.50", the twentieth "Dish T" and "20.50". The lock is still held here, which keeps letter
    // and price in step with the entry just added.
    return QStringLiteral("Dish %1\n%2.50\n")
        .arg(QChar(char16_t(u'A' + seen_->sizes.size() - 1)))
        .arg(seen_->sizes.size());
  }

 private:
  std::shared_ptr<SeenPictures> seen_;
};

// Builds a PDF in memory with one page per given size, each carrying a line of text. The list must
// hold at least one size, because the first is applied before painting begins.
QByteArray pdfOf(const QList<QSizeF>& pagesInPoints) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  // At 72 dots per inch one painter unit equals one point, so the text position below is in the
  // same unit as the page sizes.
  writer.setResolution(72);
  writer.setPageMargins({});
  writer.setPageSize(QPageSize(pagesInPoints.first(), QPageSize::Point));
  QPainter painter(&writer);
  for (int i = 0; i < pagesInPoints.size(); ++i) {
    if (i > 0) {
      // The size has to be set before newPage(), since a page takes the layout that is current
      // when it starts. In the other order each size would land one page late.
      writer.setPageSize(QPageSize(pagesInPoints[i], QPageSize::Point));
      writer.newPage();
    }
    painter.drawText(QPointF(20, 40), QStringLiteral("Page %1").arg(i + 1));
  }
  // Ending the painter writes the closing part of the PDF. Taking the bytes before this would give
  // a document that cannot be opened.
  painter.end();
  return buffer.data();
}

// Runs each test with the real PDF drawing plugin, a fake file selector and a temporary folder.
// Text recognition is also the real one unless a test calls useRecordingReader(), so tests that
// count pages or check sizes do that first.
class MenuScanner : public test_support::CatalogScreenTest {
 protected:
  void SetUp() override {
    CatalogScreenTest::SetUp();
    // The name is cleared before it is registered, so the tests draw with this plugin whatever the
    // base fixture may have left under it.
    engine::plugins().unregisterPlugin("pdf_render");
    engine::plugins().registerPlugin("pdf_render", std::make_shared<host::PdfRender>());
  }
  void TearDown() override {
    // Messages shown on the navigator are cleared while it still exists, before the base class
    // takes the screen down. The check covers a set-up that ended before nav was made.
    if (nav) ui::MessageBar::clear(nav.get());
    engine::plugins().unregisterPlugin("pdf_render");
    CatalogScreenTest::TearDown();
  }
  // Pushes the page and returns once its categories have loaded, so a test can use the category
  // picker straight away. Anything the page should find in the store on opening has to be added
  // before this call.
  BulkMenuScannerPage* open(const Record& account = test_support::accountRecord()) {
    auto* page = new BulkMenuScannerPage(account);
    EXPECT_TRUE(waitFor(page, &BulkMenuScannerPage::categoriesLoaded, [&] { nav->push(page); }));
    return page;
  }
  void useRecordingReader(BulkMenuScannerPage* page) {
    // The factory captures a copy of the shared pointer, not the fixture itself. A reader still
    // running in a scan therefore keeps the record alive on its own.
    auto s = seen;
    page->setReaderForTesting([s] { return std::make_unique<RecordingReader>(s); });
  }
  // Writes the bytes into the test's temporary folder and returns the path. The QFile closes when
  // the function returns, which flushes the content before a scan opens it.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Scans are slow on a busy machine: up to a minute.
  static bool scanned(BulkMenuScannerPage* page, const std::function<void()>& start) {
    bool ended = false;
    // Connected before start() runs, so a scan that fails at once and reports inside the call is
    // still noticed. The handler writes to a local variable, which is why it is disconnected
    // before returning.
    auto c = QObject::connect(page, &BulkMenuScannerPage::scanFinished, page, [&] { ended = true; });
    start();
    const bool ok = QTest::qWaitFor([&] { return ended; }, 60000);
    QObject::disconnect(c);
    return ok;
  }
  bool scanPdf(BulkMenuScannerPage* page, const QString& path) {
    // The answer must be in place before choosePdf(), which asks the file selector for a path and
    // receives this one instead of opening a dialog.
    files->answer = path;
    return scanned(page, [&] { page->choosePdf(); });
  }
  // Fills the rows: name, price, ticked.
  void fill(BulkMenuScannerPage* page, const std::vector<std::tuple<QString, QString, bool>>& rows) {
    // An empty review drops the rows already on the page, so fill() can be called repeatedly in
    // one test and row numbers start again at 1.
    page->showReview({});
    for (const auto& [name, price, ticked] : rows) {
      page->addRow();
      const auto& r = page->row(page->rowCount() - 1);
      r.name->setText(name);
      r.price->setText(price);
      r.tick->setChecked(ticked);
    }
  }
  // Saves, answering the confirmation with `yes` and closing the result.
  QString save(BulkMenuScannerPage* page, bool yes = true) {
    bool ended = false;
    auto c = QObject::connect(page, &BulkMenuScannerPage::saveFinished, page, [&] { ended = true; });
    page->save();
    QString summary;
    // When no row is valid, save() finishes within the call and no dialog follows. Waiting for one
    // would then just run into its time limit, so the wait is skipped and the summary stays empty.
    ui::DialogBox* confirm = ended ? nullptr : test_support::waitForDialog();
    if (confirm) {
      confirm->findChild<QPushButton*>(yes ? "confirm" : "cancel")->click();
      if (yes) {
        ui::DialogBox* result = nullptr;
        // Visibility alone is not enough here, because the confirmation may still be on screen
        // just after its click. The object name tells the result dialog from it.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (result = test_support::visibleDialog()) && result->objectName() == "saveResult"; },
            5000));
        if (result) {
          // The text is read before "done" is pressed, as the dialog may be gone afterwards.
          summary = result->contentText()->shownText();
          result->findChild<QPushButton*>("done")->click();
        }
      }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    QObject::disconnect(c);
    return summary;
  }
  static std::vector<Record> products() { return Product::getAll(); }

  test_support::FakeFileSelectorScope files;
  std::shared_ptr<SeenPictures> seen = std::make_shared<SeenPictures>();
  // Holds the PDFs and pictures the tests write, and is deleted with the fixture. The page
  // pictures made by a scan go elsewhere, so the tests that produce them remove those folders
  // themselves.
  QTemporaryDir dir;
};

// Twenty-five pages go in and twenty come out: the scan stops at its page limit without failing,
// and the closing status counts the twenty rows found.
TEST_F(MenuScanner, APdfOfTwentyFivePagesIsReadAsTwentyPagesEachInAFolderOfItsOwn) {
  BulkMenuScannerPage* page = open();
  useRecordingReader(page);
  QStringList statuses;
  QObject::connect(page, &BulkMenuScannerPage::statusChanged, page, [&](const QString& s) { statuses << s; });
  ASSERT_TRUE(scanPdf(page, file("menu.pdf", pdfOf(QList<QSizeF>(25, QSizeF(300, 400))))));

  EXPECT_EQ(seen->sizes.size(), 20);
  // Twenty-two is the opening status, one for each of the twenty pages and the closing one. It is
  // an assertion that ends the test, because the loop below indexes up to 20.
  ASSERT_GE(statuses.size(), 22);
  EXPECT_EQ(statuses.first(), "Reading PDF…");
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(statuses[n], QStringLiteral("Reading PDF page %1 of 20…").arg(n));
  EXPECT_EQ(statuses.last(), "20 items detected. Review names and prices before saving.");
  ASSERT_EQ(page->rowCount(), 20);
  EXPECT_EQ(page->row(0).name->text(), "Dish A");
  EXPECT_EQ(page->row(0).price->text(), "1.50");
  EXPECT_EQ(page->row(19).price->text(), "20.50");
  QSet<QString> folders;
  for (int n = 0; n < seen->paths.size(); ++n) {
    const QFileInfo picture(seen->paths[n]);
    EXPECT_EQ(picture.fileName(), QStringLiteral("page_%1.png").arg(n + 1));
    EXPECT_TRUE(picture.dir().dirName().startsWith("menu_scan_"));
    EXPECT_EQ(QDir::cleanPath(picture.dir().absolutePath() + "/.."), platform::privateTempFolder());
    EXPECT_TRUE(picture.exists()) << "the page pictures stay";
    folders.insert(picture.dir().absolutePath());
  }
  EXPECT_EQ(folders.size(), 20) << "a new folder for every page";
  // The scan leaves its page pictures on disk, so the folders are removed here to keep test runs
  // from filling the private temporary folder.
  for (const QString& f : folders) QDir(f).removeRecursively();
  EXPECT_FALSE(page->busy());
}

TEST_F(MenuScanner, PagesAreDrawnAtTwiceTheirSizeWithinTheBounds) {
  BulkMenuScannerPage* page = open();
  useRecordingReader(page);
  ASSERT_TRUE(
      scanPdf(page, file("sizes.pdf", pdfOf({QSizeF(300, 400), QSizeF(595, 842), QSizeF(1500, 1700)}))));
  // Each side is doubled and then bounded by itself. 300 x 400 becomes 600 x 800 and is raised to
  // 1200 x 1200; 595 x 842 becomes 1190 x 1684, where the width alone is raised; 1500 x 1700
  // becomes 3000 x 3400 and is cut to 2400 x 3200. The proportions of a page can therefore change.
  EXPECT_EQ(seen->sizes, (QList<QSize>{QSize(1200, 1200), QSize(1200, 1684), QSize(2400, 3200)}));
  for (const QString& p : seen->paths) QFileInfo(p).dir().removeRecursively();
}

// Goes through real recognition, since no recording reader is set. It needs the text engine and
// its language data on the machine; the message printed with the row count tells a missing engine
// from a misread line.
TEST_F(MenuScanner, APictureOfAMenuLineIsReadIntoOneRow) {
  QImage picture(900, 220, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    // The painter lives in a block of its own so that it has finished with the image before the
    // image is saved.
    QPainter p(&picture);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(64);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(40, 40, 820, 140), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Burger 12.50"));
  }
  const QString path = dir.filePath("burger.png");
  ASSERT_TRUE(picture.save(path));
  BulkMenuScannerPage* page = open();
  ASSERT_TRUE(scanned(page, [&] { page->scanImage(path); }));
  ASSERT_EQ(page->rowCount(), 1) << page->lastMessage().toStdString();
  EXPECT_EQ(page->row(0).name->text(), "Burger");
  EXPECT_EQ(page->row(0).price->text(), "12.50");
  EXPECT_TRUE(page->row(0).tick->isChecked());
  EXPECT_EQ(page->status(), "1 items detected. Review names and prices before saving.");
}

TEST_F(MenuScanner, EachSourceFailureEndsInItsMessageWithTheScreenFree) {
  BulkMenuScannerPage* page = open();
  // This row is put in before the failures start and checked at the very end, so a failure that
  // cleared or replaced the rows at any step would show.
  page->addRow();
  page->row(0).name->setText("Kept");

  ASSERT_TRUE(scanPdf(page, file("broken.pdf", "%PDF-1.7 this is not a document")));
  EXPECT_EQ(page->lastMessage(), "PDF scan failed: The file is not a readable PDF");
  EXPECT_FALSE(page->busy());

  const QString garbage = file("garbage.png", "not a picture at all");
  ASSERT_TRUE(scanned(page, [&] { page->scanImage(garbage); }));
  EXPECT_EQ(page->lastMessage(), "OCR failed: The picture could not be read");
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(page->cameraButton()->isEnabled());

  // A till without the text engine's module, or a library under it.
  QTemporaryDir noModules;
  platform::setModuleFolderForTesting(noModules.path());
  const bool scannedWithoutModule = scanned(page, [&] { page->scanImage(garbage); });
  // The module folder is put back before the result is asserted. A failing ASSERT leaves the test
  // at once, and the override would then carry over into later tests.
  platform::setModuleFolderForTesting({});
  ASSERT_TRUE(scannedWithoutModule);
  EXPECT_EQ(page->lastMessage(),
            "OCR failed: Text recognition for English and Arabic is not available on this computer");
  EXPECT_FALSE(page->busy());

  page->camera();
  EXPECT_EQ(page->lastMessage(), "Camera failed: No camera found") << "this machine has no camera";

  engine::plugins().unregisterPlugin("pdf_render");
  // This PDF is well formed, so the failure can come from the missing plugin and not from the
  // file, unlike the broken one above.
  ASSERT_TRUE(scanPdf(page, file("menu.pdf", pdfOf({QSizeF(300, 400)}))));
  EXPECT_EQ(page->lastMessage(), "PDF scan failed: PDF pages cannot be drawn on this computer");

  ASSERT_EQ(page->rowCount(), 1) << "a failed scan leaves the rows as they were";
  EXPECT_EQ(page->row(0).name->text(), "Kept");
}

TEST_F(MenuScanner, WhileBusyEveryControlIsDisabled) {
  BulkMenuScannerPage* page = open();
  useRecordingReader(page);
  page->addRow();
  const QString path = dir.filePath("menu.png");
  QImage white(100, 100, QImage::Format_RGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(path));
  // Held back before the scan starts; otherwise the scan could finish before the controls are
  // looked at. The page staying busy during these checks depends on it.
  seen->hold = true;
  bool ended = false;
  // scanned() cannot be used here because it returns after the scan has ended, while this test has
  // to look at the page in the middle of it.
  QObject::connect(page, &BulkMenuScannerPage::scanFinished, page, [&] { ended = true; });
  page->scanImage(path);
  ASSERT_TRUE(page->busy());
  QList<QWidget*> controls = {page->addRowButton(), page->cameraButton(),   page->imageButton(),
                              page->pdfButton(),    page->categoryPicker(), page->saveButton()};
  const auto& r = page->row(0);
  controls << r.tick << r.name << r.price << r.remove;
  for (QWidget* w : controls) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  page->addRow();
  EXPECT_FALSE(page->row(1).tick->isEnabled()) << "a row made while busy comes disabled";
  seen->hold = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
  EXPECT_FALSE(page->busy());
  // The save button is enabled again because the scan produced a row. The controls of the earlier
  // rows are left out of this list, since the new review has replaced them.
  for (QWidget* w : QList<QWidget*>{page->addRowButton(), page->cameraButton(), page->categoryPicker(),
                                    page->saveButton()})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(MenuScanner, ANewReviewReplacesEveryRowAndRowsRenumber) {
  BulkMenuScannerPage* page = open();
  EXPECT_TRUE(page->findChild<QLabel*>("empty")->isVisible());
  EXPECT_FALSE(page->saveButton()->isEnabled()) << "no row to save";
  page->showReview({{"Tea", 5}, {"Coffee", 7}});
  // A row added by hand starts ticked: together with the two reviewed rows it brings the count on
  // the button to 3.
  page->addRow();
  ASSERT_EQ(page->rowCount(), 3);
  EXPECT_EQ(page->saveButton()->label(), "Save selected (3)");
  page->row(1).tick->setChecked(false);
  EXPECT_EQ(page->saveButton()->label(), "Save selected (2)");
  // Removing Tea moves Coffee from position 1 to 0. The labels count from 1 and must follow the
  // new positions, because the messages about skipped rows name a row by its number.
  page->removeRow(0);
  ASSERT_EQ(page->rowCount(), 2);
  EXPECT_EQ(page->row(0).name->text(), "Coffee");
  EXPECT_EQ(page->row(0).nameLabel->text(), "Dish name 1");
  EXPECT_EQ(page->row(1).nameLabel->text(), "Dish name 2");
  page->showReview({{"Kabsa", 30}});
  ASSERT_EQ(page->rowCount(), 1) << "the hand-added row went too";
  EXPECT_EQ(page->row(0).price->text(), "30.00");
  page->showReview({});
  EXPECT_EQ(page->status(), "No items detected. Try a clearer image or add a row manually.");
  EXPECT_EQ(page->rowCount(), 0);
}

TEST_F(MenuScanner, AnArabicNameRunsRightToLeft) {
  BulkMenuScannerPage* page = open();
  page->addRow();
  ui::CustomTextFromField* name = page->row(0).name;
  EXPECT_EQ(name->layoutDirection(), Qt::LeftToRight);
  // The direction follows the text typed, not the language of the screen. Both the field and the
  // line edit inside it are checked, since the inner one is where the typing happens.
  name->setText(QString::fromUtf8("شاورما"));
  EXPECT_EQ(name->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(name->lineEdit()->layoutDirection(), Qt::RightToLeft);
  name->setText("Shawarma");
  EXPECT_EQ(name->layoutDirection(), Qt::LeftToRight);
}

TEST_F(MenuScanner, SavesEachValidRowAsADishWithExactlyTheScannersKeys) {
  // The rate is stored as text, "15", and is expected in the saved dish as the number 15.0.
  ASSERT_TRUE(store::Account::add(test_support::accountRecord({}, Record{{"defaultTaxRate", "15"}})));
  ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c1"}, {"name", "Grill"}}));
  BulkMenuScannerPage* page = open();
  // One row of each outcome. " Falafel " is trimmed and "12,5" read as 12.5; "falafel" repeats
  // that name in another case; "abc" is no price; the last row has no name. One dish is written,
  // and the skipped three are listed without counting as failed.
  fill(page, {{" Falafel ", "12,5", true}, {"falafel", "3", true}, {"Hummus", "abc", true}, {"", "4", true}});
  const QString summary = save(page);
  EXPECT_EQ(summary,
            "Saved: 1\nFailed: 0\n\nSkipped rows:\nDuplicate name: falafel\nRow 3: invalid price\n"
            "Row 4: name is required");
  EXPECT_EQ(page->status(), "Completed: 1 saved, 0 failed.");
  auto all = products();
  ASSERT_EQ(all.size(), 1u);
  Record p = all[0];
  ASSERT_TRUE(p.contains("id"));
  EXPECT_EQ(p["id"].get<std::string>().size(), 8u);
  // The id differs from save to save, so its length is checked and it is taken out. The rest is
  // compared as a whole record, which makes an extra key fail the test just as a missing one
  // would.
  p.erase("id");
  EXPECT_EQ(p, (Record{{"name", "Falafel"},
                       {"price", 12.5},
                       {"dineInPrice", 12.5},
                       {"deliveryPrice", 12.5},
                       {"takeawayPrice", 12.5},
                       {"dineInDiscount", 0.0},
                       {"deliveryDiscount", 0.0},
                       {"takeawayDiscount", 0.0},
                       {"tax", 15.0},
                       {"taxType", "inclusive"},
                       {"quantity", 0.0},
                       {"warningQuantity", 0.0},
                       {"category", nullptr},
                       {"as", "dish"},
                       {"foodType", "veg"},
                       {"description", ""},
                       {"barcode", ""},
                       {"variants", Record::array()}}));
  EXPECT_EQ(page->rowCount(), 4) << "the rows stay after a save";

  // Index 0 is the uncategorized entry, which saved a null category above. Index 1 is the stored
  // category, so the next dish must carry its id, "c1".
  page->categoryPicker()->setCurrentIndex(1);
  fill(page, {{"Mixed Grill", "40", true}});
  save(page);
  const auto grill = Product::findBy("name", Record("Mixed Grill"));
  ASSERT_EQ(grill.size(), 1u);
  EXPECT_EQ(grill[0]["category"], "c1");
}

TEST_F(MenuScanner, WithoutADefaultRateTheTaxIsZero) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord({}, Record{{"defaultTaxRate", nullptr}})));
  BulkMenuScannerPage* page = open();
  fill(page, {{"Tea", "2", true}});
  save(page);
  ASSERT_EQ(products().size(), 1u);
  EXPECT_EQ(products()[0]["tax"], 0.0);
}

TEST_F(MenuScanner, RowsWithoutAValidOneSaySoAndSaveNothing) {
  BulkMenuScannerPage* page = open();
  struct Case {
    std::vector<std::tuple<QString, QString, bool>> rows;
    QString message;
  };
  // Unticked rows are not judged but still count towards the numbering, so Cake is reported as row
  // 3. The last case has four bad rows and a message of three lines: "nan" is refused like "inf",
  // but its row is not named.
  const std::vector<Case> cases = {
      {{{"Tea", "2", false}, {"Coffee", "3", false}}, "Select at least one valid item."},
      {{{"Tea", "2", false}, {"Coffee", "3", false}, {"Cake", "abc", true}}, "Row 3: invalid price"},
      {{{"", "1", true}, {"A", "-1", true}, {"B", "inf", true}, {"C", "nan", true}},
       "Row 1: name is required\nRow 2: invalid price\nRow 3: invalid price"},
  };
  for (const Case& c : cases) {
    fill(page, c.rows);
    save(page);
    EXPECT_EQ(page->lastMessage(), c.message);
    EXPECT_EQ(test_support::visibleDialog(), nullptr) << "no confirmation without a valid row";
  }
  EXPECT_TRUE(products().empty());
}

TEST_F(MenuScanner, ACancelledConfirmationSavesNothing) {
  BulkMenuScannerPage* page = open();
  fill(page, {{"Tea", "2", true}});
  save(page, false);
  EXPECT_TRUE(products().empty());
  EXPECT_FALSE(page->busy());
}

TEST_F(MenuScanner, ARefusedWriteIsCountedAndTheNextRowFollows) {
  BulkMenuScannerPage* page = open();
  // The trigger below is created on the products table through another connection, so the table
  // has to exist first.
  Product::ensureTable();
  test_support::SecondConnection other;
  // Makes the database refuse one dish by name and accept the others. Soup stands between Tea and
  // Cake, so Cake being stored shows that the saving goes on after a refused row.
  ASSERT_EQ(
      other.tryExec("CREATE TRIGGER refuse BEFORE INSERT ON products "
                    "WHEN json_extract(NEW.data, '$.name') = 'Soup' BEGIN SELECT RAISE(ABORT, 'no'); END"),
      0);
  fill(page, {{"Tea", "2", true}, {"Soup", "3", true}, {"Cake", "4", true}});
  EXPECT_EQ(save(page), "Saved: 2\nFailed: 1");
  EXPECT_EQ(page->status(), "Completed: 2 saved, 1 failed.");
  EXPECT_EQ(products().size(), 2u);
}

TEST_F(MenuScanner, ShowsInEnglishAndArabic) {
  // Stored before the page opens, so the picker has it as its second entry. A category name is
  // shown as stored in both languages, while the uncategorized entry is translated.
  ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c1"}, {"name", "Grill"}}));
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    BulkMenuScannerPage* page = open();
    const bool arabic = QString::fromLatin1(code) == "ar";
    page->showReview({{"Chicken Shawarma", 15}, {QString::fromUtf8("شاورما"), 18}, {"Burger", 12.5}});
    EXPECT_EQ(page->title()->shownText(),
              arabic ? QString::fromUtf8("ماسح القائمة بالجملة") : "Bulk Menu Scanner");
    EXPECT_EQ(page->categoryPicker()->itemText(0), arabic ? QString::fromUtf8("غير مصنف") : "Uncategorized");
    EXPECT_EQ(page->categoryPicker()->itemText(1), "Grill");
    EXPECT_EQ(page->saveButton()->label(),
              arabic ? QString::fromUtf8("حفظ المحدد (3)") : "Save selected (3)");
    EXPECT_EQ(page->isRightToLeft(), arabic);
    saveScreenshot(nav.get(), QStringLiteral("menu_scanner_%1").arg(code));
    nav->pop();
  }
}

}  // namespace
