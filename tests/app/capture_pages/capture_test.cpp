// The capture screens and the layer under them: codes read from a picture,
// pictures dropped while one is decoded, a code in view reported once, the
// scanner dialog and the camera page on a machine without a camera, and
// both opened by route.

#include <app/capture/barcode_decoder.h>
#include <app/capture/camera.h>
#include <app/capture_pages/barcode_scanner_dialog.h>
#include <app/capture_pages/camera_page.h>
#include <app/startup/route_table.h>
#include <app/ui/camera_preview.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/tap_surface.h>
#include <app/ui/theme.h>
#include <tests/support/in_language.h>
#include <tests/support/screenshot.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include <future>
#include <optional>

namespace {

using capture::BarcodeScannerDialog;
using capture::CameraPage;

// `text` drawn by the barcode writer, black on white, somewhere off the
// middle of a larger picture: the guide frame is only a guide.
QImage drawnCode(ZXing::BarcodeFormat format, const std::string& text, QSize size) {
  // The margin of 10 is the blank border that readers need around a code. The picture is 120 wider
  // and 80 taller than the code, which starts at (100, 20): a 200 by 200 code gives a 320 by 280
  // picture with 20 left free on the right and 60 below.
  const ZXing::BitMatrix bits =
      ZXing::MultiFormatWriter(format).setMargin(10).encode(text, size.width(), size.height());
  QImage picture(bits.width() + 120, bits.height() + 80, QImage::Format_Grayscale8);
  picture.fill(255);
  // setPixel turns the colour into a grey value for this format, so black is stored as 0 on the
  // background of 255.
  for (int y = 0; y < bits.height(); ++y)
    for (int x = 0; x < bits.width(); ++x)
      if (bits.get(x, y)) picture.setPixel(x + 100, y + 20, qRgb(0, 0, 0));
  return picture;
}

// The size belongs to the case because a QR code is square while the two bar codes need width more
// than height.
struct CodeCase {
  const char* name;
  ZXing::BarcodeFormat format;
  const char* text;
  QSize size;
};

TEST(BarcodeReading, FindsTheCodeDrawnInAPicture) {
  // The EAN-13 text includes its check digit: the first twelve digits give 18 + 3 * 13 = 57, and 3
  // more makes 60. With a wrong last digit the writer would refuse the text.
  const CodeCase cases[] = {
      {"QR code", ZXing::BarcodeFormat::QRCode, "ORBAY-ITEM-00042", {200, 200}},
      {"Code 128", ZXing::BarcodeFormat::Code128, "SKU-7781-A", {320, 90}},
      {"EAN-13", ZXing::BarcodeFormat::EAN13, "6291041500213", {300, 90}},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing whole lists also catches a code that is reported twice or a second one read by
    // mistake.
    EXPECT_EQ(capture::readBarcodes(drawnCode(c.format, c.text, c.size)),
              QStringList{QString::fromUtf8(c.text)});
  }
  // A picture of one plain colour must give an empty list, not a list holding an empty text.
  QImage blank(320, 240, QImage::Format_RGB32);
  blank.fill(ui::ColorStyle::background100);
  EXPECT_TRUE(capture::readBarcodes(blank).isEmpty());
}

// The decoder is given a decode function that blocks until the test releases it, so "busy" lasts
// exactly as long as the test wants and does not depend on timing.
TEST(FrameDecoder, DropsPicturesThatArriveWhileADecodeRuns) {
  std::promise<void> release;
  // Shared because the decode function may be copied and is run twice; a plain future can be
  // neither copied nor waited on again after its value is taken.
  std::shared_future<void> released = release.get_future().share();
  capture::FrameDecoder decoder(nullptr, [released](const QImage&) {
    // Blocks the decode alone. If it ran on the calling thread, the first offer below would not
    // return and the test would hang.
    released.wait();
    return QStringList{QStringLiteral("123")};
  });
  QSignalSpy answers(&decoder, &capture::FrameDecoder::decoded);
  const QImage picture(8, 8, QImage::Format_Grayscale8);

  // The first picture is taken, and the two offered while it is being decoded are refused and
  // counted, not queued.
  EXPECT_TRUE(decoder.offer(picture));
  EXPECT_TRUE(decoder.busy());
  EXPECT_FALSE(decoder.offer(picture));
  EXPECT_FALSE(decoder.offer(picture));
  EXPECT_EQ(decoder.dropped(), 2);

  release.set_value();
  ASSERT_TRUE(answers.wait(5000));
  EXPECT_EQ(answers.size(), 1) << "only the picture taken is answered";
  EXPECT_EQ(answers.at(0).at(0).toStringList(), QStringList{"123"});
  EXPECT_FALSE(decoder.busy());
  // The released future stays ready, so this second decode does not block. Its answer is waited
  // for so that no decode is still running when the decoder goes away.
  EXPECT_TRUE(decoder.offer(picture)) << "free again once the answer is in";
  EXPECT_TRUE(answers.wait(5000));
}

TEST(BarcodeScanner, ReportsACodeOnceWhileItStaysInView) {
  capture::BarcodeScanner scanner;
  QSignalSpy detections(&scanner, &capture::BarcodeScanner::detected);
  // Traced picture by picture: A is new and reported, A again is not, A with B reports just B, the
  // empty picture clears the view, and the last A is new again. That makes three reports.
  const QStringList pictures[] = {{"A"}, {"A"}, {"A", "B"}, {}, {"A"}};
  // The codes are handed in directly, past camera and decoder, so just the rule for reporting is
  // tested.
  for (const QStringList& codes : pictures) scanner.takeCodes(codes);
  ASSERT_EQ(detections.size(), 3);
  EXPECT_EQ(detections.at(0).at(0).toStringList(), QStringList{"A"});
  EXPECT_EQ(detections.at(1).at(0).toStringList(), QStringList{"B"});
  EXPECT_EQ(detections.at(2).at(0).toStringList(), QStringList{"A"}) << "back in view after it left";
}

// This machine has no camera: the path every test here sees.
class WithoutCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests below can count on there
    // being no camera.
    if (capture::BarcodeScanner::hasCameraService()) GTEST_SKIP() << "a camera is attached";
    window.resize(1280, 720);
    window.show();
  }
  QWidget window;
};

struct ScannerRun {
  int calls = 0;
  QString text;
  // Starts as true so that the check for false fails if the callback never runs.
  bool shownWhenCalled = true;
};

// The run is filled in by reference from the dialog's callback, so it must outlive the dialog.
BarcodeScannerDialog* openScanner(QWidget& window, ScannerRun& run) {
  // The callback's view of the dialog: it must have closed already.
  auto seen = std::make_shared<QPointer<BarcodeScannerDialog>>();
  auto* dialog = new BarcodeScannerDialog(
      [&run, seen](const QString& text) {
        ++run.calls;
        run.text = text;
        run.shownWhenCalled = *seen && (*seen)->isVisible();
      },
      &window);
  *seen = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Unlike exec(), open() returns at once, so the test can go on to click and type in the dialog.
  dialog->open();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
  return dialog;
}

TEST_F(WithoutCamera, TheScannerShowsItsBlackBoxAndCancelClosesWithoutACode) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    test_support::InLanguage inLanguage(language);
    ScannerRun run;
    QPointer<BarcodeScannerDialog> dialog = openScanner(window, run);
    QTest::qWait(50);

    const auto shot = takeScreenshot(dialog, QStringLiteral("barcode_scanner_") + language);
    EXPECT_TRUE(
        test_support::sameColour(shot.dominantColour(dialog->cameraBox()), ui::Palette::cameraBackdrop));
    // The frame covers little of the box, so its pixels are counted, while the backdrop is checked
    // as the box's most frequent colour.
    EXPECT_GT(shot.pixelsOf(ui::Palette::scannerGuide, dialog->cameraBox(), 24), 200)
        << "the amber guide frame";
    EXPECT_GT(shot.pixelsOf(ui::Palette::scannerCancel, dialog->cancelButton(), 40), 10) << "red text";
    EXPECT_TRUE(test_support::sameColour(shot.dominantColour(dialog->cancelButton()),
                                         ui::Palette::scannerCancelFill));
    EXPECT_FALSE(dialog->showsPermissionWait()) << "no camera service: no spinner, no permission text";
    EXPECT_TRUE(test_support::sameColour(shot.dominantColour(dialog->flashButton()), ui::Palette::hover));
    if (QString(language) == "en") {
      EXPECT_TRUE(test_support::showsText(dialog, "Scan your Barcode"));
      EXPECT_TRUE(test_support::showsText(dialog, "Align code inside frame"));
      EXPECT_TRUE(test_support::showsText(dialog, "Flash Off"));
      EXPECT_TRUE(test_support::showsText(dialog, "Cancel"));
    } else {
      EXPECT_TRUE(test_support::showsText(dialog, "امسح الباركود"));
      EXPECT_TRUE(test_support::showsText(dialog, "إلغاء"));
      EXPECT_TRUE(
          test_support::onStartSide(shot.rectOf(dialog->flashButton()), dialog->rect(), Qt::RightToLeft));
    }
    EXPECT_FALSE(dialog->scanner()->running());

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Either state counts as closed: the dialog is deleted on closing, so by the time of the check
    // the pointer may already be null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 2000));
    EXPECT_EQ(run.calls, 0);
    // The deletion is left to the event loop after the close, so the loop gets a short turn before
    // the pointer is checked.
    QTest::qWait(10);
    EXPECT_FALSE(dialog) << "the dialog goes away with its scanner";
  }
}

// Of the list with three entries the empty one is passed over, "6291041500213" is taken and
// "second" is ignored; "later" comes in a call of its own and is ignored too.
TEST_F(WithoutCamera, TheScannerAcceptsTheFirstCodeWithATextOnlyOnceAndCallsBackAfterClosing) {
  ScannerRun run;
  QPointer<BarcodeScannerDialog> dialog = openScanner(window, run);
  (void)dialog->onDetection({QString(), QString()});
  EXPECT_TRUE(dialog->isVisible()) << "codes without text are ignored";
  EXPECT_FALSE(dialog->handled());

  // Two detections together: the second comes once the first has handled it.
  (void)dialog->onDetection({QString(), QStringLiteral("6291041500213"), QStringLiteral("second")});
  (void)dialog->onDetection({QStringLiteral("later")});
  EXPECT_TRUE(QTest::qWaitFor([&] { return run.calls > 0; }, 2000));
  // One call has been seen by now; the extra wait gives a wrong second call time to arrive before
  // the calls are counted.
  QTest::qWait(20);
  EXPECT_EQ(run.calls, 1);
  EXPECT_EQ(run.text, "6291041500213");
  EXPECT_FALSE(run.shownWhenCalled) << "the callback runs after the dialog has closed";
}

TEST_F(WithoutCamera, EscapeClosesTheScannerWithoutACode) {
  ScannerRun run;
  QPointer<BarcodeScannerDialog> dialog = openScanner(window, run);
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 2000));
  EXPECT_EQ(run.calls, 0);
}

struct LeaveCase {
  const char* name;
  // A plain function pointer is enough, since the lambdas in the table capture nothing.
  void (*leave)(CameraPage&);
};

TEST_F(WithoutCamera, TheCameraPageWaitsWithItsCloseControlAndLeavesWithoutAResult) {
  const LeaveCase cases[] = {
      {"close control", [](CameraPage& page) { QTest::mouseClick(page.closeButton(), Qt::LeftButton); }},
      {"Escape", [](CameraPage& page) { QTest::keyClick(&page, Qt::Key_Escape); }},
  };
  for (const LeaveCase& c : cases) {
    for (const char* language : {"en", "ar"}) {
      SCOPED_TRACE(std::string(c.name) + " " + language);
      test_support::InLanguage inLanguage(language);
      ui::Navigator nav;
      nav.resize(420, 760);
      // The page underneath is what the navigator goes back to, which is why the depth ends at 1.
      nav.push(new QWidget);
      nav.show();
      auto* page = new CameraPage;
      auto pushed = nav.push(page);
      QPointer<CameraPage> alive(page);
      QTest::qWait(50);

      EXPECT_FALSE(page->ready());
      EXPECT_TRUE(page->cameras().isEmpty());
      EXPECT_TRUE(page->waitingRing()->isVisible());
      EXPECT_TRUE(page->closeButton()->isVisible());
      EXPECT_FALSE(page->shutterButton()->isVisible());
      EXPECT_FALSE(page->flashButton()->isVisible());
      EXPECT_FALSE(page->switchButton()->isVisible());
      // Both ways of leaving start from the same picture, so one screenshot for each language is
      // enough; a second would use the same name.
      if (QString(c.name) == "close control") {
        const auto shot = takeScreenshot(&nav, QStringLiteral("camera_page_waiting_") + language);
        EXPECT_TRUE(test_support::sameColour(shot.dominantColour(), ui::Palette::cameraBackdrop));
        EXPECT_TRUE(test_support::onStartSide(shot.rectOf(page->closeButton()), nav.rect(),
                                              QString(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight));
      }

      c.leave(*page);
      // The value from push becomes ready when the page is gone. A null result tells the caller
      // that no picture was taken.
      EXPECT_TRUE(QTest::qWaitFor([&] { return pushed.isReady(); }, 2000));
      EXPECT_TRUE(QCoro::waitFor(pushed).isNull());
      EXPECT_EQ(nav.depth(), 1);
    }
  }
}

// The camera engine is the module the build makes; on a machine without a
// camera it lists none, and a camera made anyway fails to open rather than
// hang.
TEST(CameraModule, IsLoadedAtItsFirstUseAndListsTheMachinesCameras) {
  // Stops the test here on failure, because the next line uses the engine through this pointer.
  ASSERT_NE(capture::cameraEngine(), nullptr);
  EXPECT_EQ(capture::availableCameras().size(), capture::cameraEngine()->cameras().size());
  if (!capture::availableCameras().isEmpty()) GTEST_SKIP() << "a camera is attached";
  EXPECT_FALSE(capture::BarcodeScanner::hasCameraService());
}

// A picture of another shape than the preview: cropped, it fills the
// preview; fitted, it sits in the middle on the backdrop.
TEST(CameraPreview, ShowsThePictureCroppedToFillOrFittedInTheMiddle) {
  // A 100 by 100 picture in a 200 by 100 preview: cropped, it is scaled by 2 and loses its top and
  // bottom; fitted, it keeps its size and covers x from 50 to 149. So x = 10 and x = 190 show the
  // backdrop just in the fitted case, while the middle is red in both.
  QImage square(100, 100, QImage::Format_RGB32);
  square.fill(Qt::red);
  for (bool crop : {true, false}) {
    SCOPED_TRACE(crop ? "cropped" : "fitted");
    ui::CameraPreview preview;
    preview.resize(200, 100);
    preview.setCrop(crop);
    EXPECT_FALSE(preview.hasPicture());
    preview.showFrame(square);
    EXPECT_TRUE(preview.hasPicture());
    // grab() draws the widget into a picture without it being shown on the screen.
    const QImage shown = preview.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(100, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(10, 50)), crop ? QColor(Qt::red) : ui::Palette::cameraBackdrop);
    EXPECT_EQ(QColor(shown.pixel(190, 50)), crop ? QColor(Qt::red) : ui::Palette::cameraBackdrop);
  }
}

TEST(CaptureRoutes, OtherScreensOpenTheCameraAndTheScannerByName) {
  // The routes are shared by the whole process, so they are cleared before registering and again
  // at the end, leaving none for the tests that follow.
  ui::Routes::clearForTesting();
  startup::registerRoutes();
  // The widget is made without a parent here, so the unique_ptr takes ownership and deletes it.
  std::unique_ptr<QWidget> camera(ui::Routes::make(ui::routes::kCamera));
  EXPECT_TRUE(qobject_cast<CameraPage*>(camera.get()));
  std::unique_ptr<QWidget> scanner(ui::Routes::make(ui::routes::kBarcodeScanner));
  EXPECT_TRUE(qobject_cast<BarcodeScannerDialog*>(scanner.get()));
  ui::Routes::clearForTesting();
}

}  // namespace
