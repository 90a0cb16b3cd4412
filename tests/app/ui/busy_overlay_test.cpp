// The busy layer: it covers its parent and keeps covering it through a
// resize, nothing beneath it gets a tap or a key while it shows, the focus
// comes back when it hides, and it reads as a dimmed page with a card.

#include <app/ui/busy_overlay.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using test_support::settle;

class BusyOverlayTest : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    page = new QWidget;
    page->resize(480, 360);
    auto* column = new QVBoxLayout(page);
    field = new QLineEdit(page);
    button = new QPushButton(QStringLiteral("Save"), page);
    column->addWidget(field);
    column->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, page, [this] { ++clicks; });
    overlay = new ui::BusyOverlay(page);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    page->activateWindow();
    field->setFocus();
    settle();
  }
  void TearDown() override {
    delete page;
    DataTest::TearDown();
  }

  QWidget* page = nullptr;
  QLineEdit* field = nullptr;
  QPushButton* button = nullptr;
  ui::BusyOverlay* overlay = nullptr;
  int clicks = 0;
};

TEST_F(BusyOverlayTest, HiddenUntilShownThenCoversTheParentThroughAResize) {
  EXPECT_FALSE(overlay->isShowing());
  EXPECT_FALSE(overlay->isVisible());
  overlay->show(QStringLiteral("Update"));
  EXPECT_TRUE(overlay->isShowing());
  EXPECT_EQ(overlay->geometry(), page->rect());
  EXPECT_EQ(overlay->text(), "Update");
  page->resize(700, 520);
  settle();
  EXPECT_EQ(overlay->geometry(), page->rect());
  EXPECT_TRUE(overlay->rect().contains(overlay->cardRect()));
  EXPECT_EQ(overlay->cardRect().center(), overlay->rect().center());
  overlay->hide();
  EXPECT_FALSE(overlay->isShowing());
  EXPECT_FALSE(overlay->isVisible());
}

TEST_F(BusyOverlayTest, TakesTapsAndKeysWhileShowingAndGivesTheFocusBack) {
  overlay->show(QStringLiteral("Update"));
  settle();
  QTest::mouseClick(page->window()->childAt(button->geometry().center()), Qt::LeftButton, {},
                    overlay->mapFrom(page, button->geometry().center()));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(QApplication::focusWidget(), overlay);

  overlay->hide();
  EXPECT_EQ(QApplication::focusWidget(), field);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1) << "the page takes taps again";
}

TEST_F(BusyOverlayTest, AChildAddedWhileShowingStaysUnderTheLayer) {
  overlay->show(QStringLiteral("Update"));
  auto* late = new QPushButton(QStringLiteral("Late"), page);
  late->setGeometry(10, 10, 80, 30);
  late->show();
  settle();
  EXPECT_EQ(page->childAt(20, 20), overlay);
}

TEST_F(BusyOverlayTest, DimsThePageUnderAWhiteCardWithTheText) {
  overlay->show(QStringLiteral("Update"));
  overlay->setText(QStringLiteral("Saving..."));
  settle();
  const auto shot = takeScreenshot(page, QStringLiteral("busy_overlay"));
  ASSERT_TRUE(shot.saved());
  const QRect card = overlay->cardRect();
  EXPECT_TRUE(test_support::sameColour(shot.colourAt(card.topLeft() + QPoint(card.width() / 2, 4)),
                                       ui::ColorStyle::background100));
  // The corner of the page is darker than the page's own colour.
  const QColor corner = shot.colourAt(QPoint(2, page->height() - 3));
  EXPECT_LT(corner.lightness(), page->palette().window().color().lightness() - 40);
  EXPECT_TRUE(test_support::showsText(page, QStringLiteral("Saving...")));
}

}  // namespace
