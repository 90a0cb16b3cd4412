// The A4 preview page: zoom steps and bounds, the fit sizes and raster
// resolution, pages kept per size, the turned page, the "WhatsApp" action
// with its messages and the share sheet, closing, and how it looks in
// English and Arabic.

#include <tests/app/a4/a4_fixture.h>

#include <app/a4_pages/a4_preview.h>
#include <app/a4_pages/a4_preview_page.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <tests/support/in_language.h>
#include <tests/support/qr_reader.h>
#include <tests/support/recording_share.h>
#include <tests/support/screenshot.h>
#include <tests/support/temp_data_root.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using a4::RetailZoomPreview;
using a4_test::Record;

// An empty string stands for no toast on screen, so a wait on the text can keep polling without
// touching a null pointer.
QString toast() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }

// Spins the event loop until `done` holds or a few seconds pass.
template <class Done>
bool waitUntil(Done done) {
  // The limit is 10000 ms. Events are processed on this thread between the checks, so work the
  // page has queued here can go on during the wait.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more after the loop, so a condition met by the last round of events still counts
  // when the time is up.
  return done();
}

// Built once and kept, so the bytes a page is opened with and the bytes its shared copy is
// compared with are the same document.
QByteArray samplePdf() {
  static const QByteArray pdf = a4_test::invoice2(a4_test::shop(), {{"id", "INV-5"}}).pdf;
  return pdf;
}

// The loader ignores the page size it is asked for and returns the captured bytes, so what varies
// between tests is the widget's size and zoom.
std::unique_ptr<RetailZoomPreview> preview(QSize size) {
  const QByteArray bytes = samplePdf();
  auto p = std::make_unique<RetailZoomPreview>(
      [bytes](QPageSize) -> QCoro::Task<QByteArray> { co_return bytes; }, "Invoice_INV-5.pdf");
  p->resize(size);
  return p;
}

TEST(RetailZoomPreview, ZoomStepsStopAtTheirBounds) {
  auto p = preview({800, 900});
  std::vector<double> in;
  // Each step multiplies by 1.25. The sixth gives 3.814697265625, the seventh would give about
  // 4.77 and stops at 4.0, and the eighth stays there.
  for (int i = 0; i < 8; ++i) {
    p->zoomIn();
    in.push_back(p->zoom());
  }
  EXPECT_EQ(
      in, (std::vector<double>{1.25, 1.5625, 1.953125, 2.44140625, 3.0517578125, 3.814697265625, 4.0, 4.0}));
  p->fitPage();
  EXPECT_EQ(p->zoom(), 1.0);
  std::vector<double> out;
  // Each step divides by 1.25: 0.8, 0.64, 0.512, then 0.4096 is raised to the lower bound of 0.5.
  for (int i = 0; i < 5; ++i) {
    p->zoomOut();
    out.push_back(p->zoom());
  }
  EXPECT_EQ(out, (std::vector<double>{0.8, 0.64, 0.512, 0.5, 0.5}));
}

TEST(RetailZoomPreview, FitWidthMayPassTheBoundUntilTheNextStep) {
  // In a room of 2400 by 500 the fitted page is 400 * 210 / 297 = 282.8 wide, so filling the width
  // takes a zoom of about 8.5, well past the 4.0 that the steps allow.
  auto p = preview({2400, 500});
  p->fitWidth();
  EXPECT_GT(p->zoom(), 4.0);
  EXPECT_DOUBLE_EQ(p->previewWidth(), 2400) << "the page is as wide as the room";
  // A step taken from above the bound lands on 4.0, so this zoom in makes the page narrower.
  p->zoomIn();
  EXPECT_EQ(p->zoom(), 4.0);
}

TEST(RetailZoomPreview, SizesAndResolutionFollowTheRoom) {
  // The width is (height - 100) * 210 / 297, the A4 proportion. Here that is 70.7, raised to the
  // minimum of 100; a height of 397 leaves 297 and gives exactly 210.
  EXPECT_DOUBLE_EQ(RetailZoomPreview::fitPageWidthFor(800, 200), 100) << "H - 100 below 141.43";
  EXPECT_DOUBLE_EQ(RetailZoomPreview::fitPageWidthFor(800, 397), 210);
  EXPECT_DOUBLE_EQ(RetailZoomPreview::fitPageWidthFor(150, 1000), 150) << "no wider than the room";
  // The minimum wins over the room: the width is first cut to 50, then raised to 100.
  EXPECT_DOUBLE_EQ(RetailZoomPreview::fitPageWidthFor(50, 1000), 100) << "a room under 100 still gets 100";
  // The fitted 210 is multiplied by the zoom and bounded again: 21 is raised to 100, and 2100 is
  // cut to the room's 800.
  EXPECT_DOUBLE_EQ(RetailZoomPreview::previewWidthFor(800, 397, 0.1), 100);
  EXPECT_DOUBLE_EQ(RetailZoomPreview::previewWidthFor(800, 397, 10), 800);
  // The values fit width * 25.4 / 210 * 1.5 times the first argument, kept within 180 to 360: 600
  // gives 72.57 * 1.5 = 108.9, and 800 with 2 gives 96.76 * 3 = 290.29.
  EXPECT_DOUBLE_EQ(RetailZoomPreview::rasterDpiFor(1, 600), 180) << "108.9 raised to 180";
  EXPECT_DOUBLE_EQ(RetailZoomPreview::rasterDpiFor(2, 1000), 360) << "362.9 cut to 360";
  EXPECT_NEAR(RetailZoomPreview::rasterDpiFor(2, 800), 290.29, 0.01);
}

TEST(RetailZoomPreview, PagesAreDrawnOncePerSizeAndTurnedWithoutRedrawing) {
  a4_test::PdfRenderScope render;
  auto p = preview({700, 1000});
  p->show();
  ASSERT_TRUE(waitUntil([&] { return p->isLoaded() && !p->pages().isEmpty(); }))
      << p->loadError().toStdString();
  // Width and resolution are both rounded to whole numbers, so sizes that differ by less than the
  // rounding share one identity.
  EXPECT_EQ(p->identity(),
            QStringLiteral("hd-%1-%2").arg(std::lround(p->previewWidth())).arg(std::lround(p->rasterDpi())));
  // pagesRendered is a running count. Comparing it before and after a change tells a fresh drawing
  // from a reused page.
  const int drawn = p->pagesRendered();
  const QImage page = p->pages().front();
  // 595.28 points over 72 is the A4 width in inches; at 180 dpi that makes about 1488 pixels.
  EXPECT_NEAR(page.width(), 595.28 / 72 * p->rasterDpi(), 1) << "drawn at the raster resolution";
  EXPECT_EQ(test_support::readQrCodes(page).size(), 1) << "the symbol scans on the preview";

  p->resize(700, 1000);
  // The count is read without turning the event loop, so renderNow must have finished drawing when
  // it returns.
  p->renderNow();
  EXPECT_EQ(p->pagesRendered(), drawn) << "the same size keeps its pages";
  p->zoomIn();
  p->renderNow();
  EXPECT_GT(p->pagesRendered(), drawn);
  const int afterZoom = p->pagesRendered();
  // From 1.25 this returns to 1.0, the size drawn first, so no page may be added to the count.
  p->zoomOut();
  p->renderNow();
  EXPECT_EQ(p->pagesRendered(), afterZoom) << "going back finds the kept pages";

  p->orientationButton()->click();
  EXPECT_TRUE(p->landscape());
  EXPECT_EQ(p->pagesRendered(), afterZoom) << "the same pages, turned";
  const auto shot = takeScreenshot(p.get(), "a4_zoom_preview_landscape");
  ASSERT_TRUE(shot.saved());
}

// The home page sits at depth 1 and a preview opened on it at depth 2, so the depth tells whether
// the preview has closed.
class A4PreviewPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    navigator_.resize(900, 1000);
    home_ = new QWidget;
    (void)navigator_.push(home_);
  }
  // The task from push finishes when the page is closed. It is kept in pushed_ for the test to
  // ask, and each call replaces the one before.
  a4::A4PreviewPage* open(const QString& phone) {
    page_ = new a4::A4PreviewPage(samplePdf(), "Invoice_INV-5.pdf", phone, "A4 Invoice 2 Preview");
    pushed_ = std::make_unique<QCoro::Task<QVariant>>(navigator_.push(page_));
    return page_;
  }
  // Members are destroyed in reverse order: the pushed task and the navigator with its pages go
  // before the share recorder, the render scope and the data root.
  test_support::TempDataRoot root_;
  a4_test::PdfRenderScope render_;
  test_support::RecordingShareScope share_;
  QTemporaryDir folder_;
  ui::Navigator navigator_;
  QWidget* home_ = nullptr;
  a4::A4PreviewPage* page_ = nullptr;
  std::unique_ptr<QCoro::Task<QVariant>> pushed_;
};

TEST_F(A4PreviewPageTest, WhatsAppCopiesTheNumberAndSharesThePdf) {
  struct Case {
    QString phone;
    QString message;
  };
  const Case cases[] = {
      {"0501234567",
       "Customer number 0501234567 copied. Choose WhatsApp and select the recipient to send the PDF."},
      {"", "No customer phone on this invoice. Choose WhatsApp and select the recipient manually."},
  };
  share_->copyInto = folder_.path();
  // The recorder lives through both cases and its list keeps growing, so each case waits for one
  // entry more than the last.
  int shared = 0;
  for (const Case& c : cases) {
    // A known text on the clipboard shows that the case without a phone leaves it alone.
    QApplication::clipboard()->setText("before");
    a4::A4PreviewPage* page = open(c.phone);
    page->whatsAppButton()->click();
    ASSERT_TRUE(waitUntil([&] { return share_->shared.size() > shared; }));
    ++shared;
    EXPECT_EQ(toast(), c.message);
    EXPECT_EQ(QApplication::clipboard()->text(), c.phone.isEmpty() ? "before" : c.phone);
    const QString sent = share_->shared.back();
    EXPECT_TRUE(sent.endsWith("/Invoice_INV-5.pdf")) << sent.toStdString();
    QFile copy(folder_.filePath("Invoice_INV-5.pdf"));
    ASSERT_TRUE(waitUntil([&] { return copy.exists(); }));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), samplePdf());
    copy.close();
    // Removed so that the next case cannot pass on the copy left by this one.
    copy.remove();
    page->closeButton()->click();
    EXPECT_EQ(navigator_.depth(), 1) << "closed";
    EXPECT_TRUE(waitUntil([&] { return pushed_->isReady(); }));
  }
}

TEST_F(A4PreviewPageTest, AShareFailureIsToldAndThePageStays) {
  share_->failWith = "disk full";
  a4::A4PreviewPage* page = open("0501234567");
  page->whatsAppButton()->click();
  // Waiting for the prefix alone lets a wrong reason fail at the exact comparison below, not as a
  // timeout.
  ASSERT_TRUE(waitUntil([&] { return toast().startsWith("Invoice could not be shared: "); }))
      << toast().toStdString();
  EXPECT_EQ(toast(), "Invoice could not be shared: disk full");
  EXPECT_EQ(navigator_.top(), page);
  page->closeButton()->click();
}

TEST_F(A4PreviewPageTest, LooksFinishedInEnglishAndArabic) {
  for (const char* language : {"en", "ar"}) {
    // The language is set before the page is built and lasts for one turn of the loop.
    test_support::InLanguage in(language);
    a4::A4PreviewPage* page = open("0501234567");
    ASSERT_TRUE(waitUntil([&] { return !page->preview()->pages().isEmpty(); }));
    QCoreApplication::processEvents();
    const auto shot = takeScreenshot(&navigator_, QStringLiteral("a4_preview_page_%1").arg(language));
    ASSERT_TRUE(shot.saved());
    EXPECT_EQ(page->closeButton()->toolTip(),
              language == std::string("en") ? "Close preview" : "إغلاق المعاينة");
    page->closeButton()->click();
  }
}

// Where the ink of the page's top band lies, as a share of the width: the
// company name stands at the start edge of the page.
double inkCentreOfTop(const QImage& page) {
  double sum = 0;
  int count = 0;
  // The band is the top 6 percent of the rows; a page 2000 pixels high gives rows 0 to 119.
  for (int y = 0; y < page.height() * 6 / 100; ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 128) {
        sum += x;
        ++count;
      }
  // The mean column over the width: dark pixels at columns 100 and 300 of a page 1000 wide give
  // 0.2. A band without ink gives -1, which also avoids a division by zero.
  return count ? sum / count / page.width() : -1;
}

// The designs are written in mixed case on purpose of the check: "a4" and "A4" must open the same
// layout, with the title following the design's number.
TEST_F(A4PreviewPageTest, TheDesignEntryWaitsForThePageToClose) {
  struct Case {
    const char* design;
    bool isArabic;
    const char* title;
  };
  for (const Case c :
       {Case{"a4", false, "A4 Invoice 1 Preview"}, Case{"A4", true, "A4 Invoice 1 Preview"},
        Case{"a4_2", false, "A4 Invoice 2 Preview"}, Case{"A4_3", false, "A4 Invoice 3 Preview"},
        Case{"A4_4", false, "A4 Invoice 4 Preview"}, Case{"a4_5", false, "A4 Invoice 5 Preview"}}) {
    auto opening = a4::openA4Preview(c.design, a4_test::shop(), c.isArabic, home_, {{"id", "INV-8"}});
    ASSERT_TRUE(waitUntil([&] { return navigator_.depth() == 2; })) << c.design;
    // The cast gives null when another kind of page is on top, and the assertion then stops the
    // test before the pointer is used.
    auto* page = qobject_cast<a4::A4PreviewPage*>(navigator_.top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fileName(), "Invoice_INV-8.pdf");
    EXPECT_EQ(page->title()->shownText(), c.title);
    if (QString(c.design).toLower() == "a4") {
      ASSERT_TRUE(waitUntil([&] { return !page->preview()->pages().isEmpty(); }));
      const double ink = inkCentreOfTop(page->preview()->pages().front());
      if (c.isArabic)
        EXPECT_GT(ink, 0.5) << "an Arabic page starts at the right";
      else
        EXPECT_LT(ink, 0.5);
    }
    QCoreApplication::processEvents();
    // Checked after a round of events, which gives a task that does not wait for the page the
    // chance to finish and be caught.
    EXPECT_FALSE(opening.isReady()) << "open while the page is shown";
    page->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return opening.isReady(); })) << c.design;
  }
  // A design outside the known ones, the empty name included, must throw from the task instead of
  // opening a page.
  for (const char* design : {"a4_6", "receipt", ""})
    EXPECT_THROW(
        test_support::runTask(a4::openA4Preview(design, a4_test::shop(), false, home_, Record::object())),
        std::runtime_error)
        << design;
}

}  // namespace
