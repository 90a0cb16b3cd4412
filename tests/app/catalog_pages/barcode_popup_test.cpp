// The product editor's barcode popup on the capture layer, on a machine
// without a camera: what a report of codes answers, the torch, its sizes,
// and how it looks in English and Arabic.

#include <app/capture/camera.h>
#include <app/catalog_pages/barcode_popup.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <tests/support/in_language.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using catalog::ProductBarcodeScannerPopup;

class BarcodePopup : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Toast::dismiss();
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override { ui::Toast::dismiss(); }
  // Opens the popup, runs `act` on it once shown, and answers the result.
  std::optional<QString> scanWith(std::function<void(ProductBarcodeScannerPopup*)> act) {
    QTimer::singleShot(50, &window, [act] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ProductBarcodeScannerPopup*>(w); p && p->isVisible()) return act(p);
    });
    return test_support::runTask(ProductBarcodeScannerPopup::scan(&window));
  }
  QWidget window;
};

TEST_F(BarcodePopup, TheFirstNonBlankCodeIsAnsweredTrimmedOnce) {
  const auto code = scanWith([](ProductBarcodeScannerPopup* p) {
    p->onDetection({"", "   "});
    EXPECT_FALSE(p->handled()) << "blank codes: scanning goes on";
    p->onDetection({" ", " 6291041500213 ", "999"});
    p->onDetection({"5000"});  // a second report before the popup has gone
  });
  EXPECT_EQ(code, "6291041500213");
}

TEST_F(BarcodePopup, CloseAndCancelAnswerNone) {
  EXPECT_EQ(scanWith([](ProductBarcodeScannerPopup* p) { p->closeButton()->click(); }), std::nullopt);
  EXPECT_EQ(
      scanWith([](ProductBarcodeScannerPopup* p) { QTest::mouseClick(p->cancelButton(), Qt::LeftButton); }),
      std::nullopt);
}

TEST_F(BarcodePopup, WithoutATorchTheLabelStaysOffAndTheSnackBarTells) {
  ASSERT_FALSE(capture::BarcodeScanner::hasCameraService()) << "this machine has no camera";
  ProductBarcodeScannerPopup popup(&window);
  popup.show();
  EXPECT_EQ(popup.torchLabel(), "Flash Off");
  for (int i = 0; i < 2; ++i) {
    ui::Toast::dismiss();
    popup.torchButton()->click();
    ASSERT_NE(ui::Toast::current(), nullptr);
    EXPECT_EQ(ui::Toast::current()->message(), "Flashlight unavailable on this device");
    EXPECT_EQ(popup.torchLabel(), "Flash Off");
  }
}

TEST_F(BarcodePopup, NarrowScreensGetTheCompactSize) {
  EXPECT_TRUE(ProductBarcodeScannerPopup::compactFor(390));
  EXPECT_FALSE(ProductBarcodeScannerPopup::compactFor(400));
  for (auto [width, area, frame] : {std::tuple{390, 245, 220}, {400, 300, 270}}) {
    QWidget narrow;
    narrow.resize(width, 800);
    ProductBarcodeScannerPopup popup(&narrow);
    EXPECT_EQ(popup.cameraArea()->height(), area) << width;
    EXPECT_EQ(popup.aimingFrameSize(), QSize(frame, 125)) << width;
    EXPECT_LE(popup.width(), ProductBarcodeScannerPopup::kMaxWidth);
  }
}

TEST_F(BarcodePopup, ThePopupInEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    ProductBarcodeScannerPopup popup(&window);
    popup.setLayoutDirection(QApplication::layoutDirection());
    popup.show();
    test_support::settle();
    const auto shot = takeScreenshot(&popup, QStringLiteral("barcode_popup_%1").arg(code));
    EXPECT_TRUE(shot.saved());
    EXPECT_TRUE(test_support::showsText(&popup, ui::translate("Scan Barcode")));
  }
}

}  // namespace
