// Where dialogs open: over the middle of the window, or of the dialog, that
// opened them, whether they were made with a parent or without one (a
// route's factory makes them so).

#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/see_through.h>

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The main window of the application: a navigator with one page, placed away
// from the screen's corner and from its middle.
struct MainWindow {
  ui::Navigator nav;
  QWidget* page = new QLabel("page");
  MainWindow() {
    nav.setGeometry(140, 90, 900, 640);
    nav.push(page);
    nav.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&nav));
  }
};

QPoint centreOf(const QWidget* window) {
  return QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).center();
}

void expectCentredOver(const QWidget* dialog, const QWidget* over, const char* name) {
  const QPoint d = centreOf(dialog) - centreOf(over);
  EXPECT_LE(std::abs(d.x()), 2) << name << " off by " << d.x() << "," << d.y();
  EXPECT_LE(std::abs(d.y()), 2) << name << " off by " << d.x() << "," << d.y();
}

ui::DialogBox* alert() {
  return new ui::DialogBox("Clean images", "Pictures no record uses are removed.",
                           {ui::DialogBox::textAction("OK", QDialog::Accepted)});
}

QDialog* plainDialog() {
  auto* d = new QDialog;
  d->setFixedSize(320, 180);
  return d;
}

struct PlacementCase {
  const char* name;
  std::function<QDialog*()> make;
};

TEST(DialogPlacement, AParentlessDialogOpensOverTheMiddleOfItsWindow) {
  const PlacementCase cases[] = {{"alert", alert}, {"plain dialog", plainDialog}};
  for (const PlacementCase& c : cases) {
    MainWindow main;
    QDialog* dialog = c.make();
    auto shown = ui::Navigator::showDialog(dialog, main.page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << c.name;
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->parentWidget(), &main.nav) << c.name;
    expectCentredOver(dialog, &main.nav, c.name);
    dialog->reject();
    QCoreApplication::processEvents();
  }
}

TEST(DialogPlacement, ADialogOpenedFromADialogOpensOverThatDialog) {
  MainWindow main;
  // The opening dialog stands off the window's middle, as a sheet or a
  // moved dialog may.
  auto* first =
      new ui::DialogBox("Variants", "", {ui::DialogBox::textAction("Done", QDialog::Accepted)}, &main.nav);
  first->setCardWidth(520);
  auto opened = ui::Navigator::showDialog(first, main.page);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
  first->move(first->pos() + QPoint(-120, 60));
  QCoreApplication::processEvents();

  auto* price = new ui::DialogBox("Edit Price", "New price for this order only",
                                  {ui::DialogBox::textAction("Apply", QDialog::Accepted)}, first);
  price->setCardWidth(380);
  auto asked = ui::Navigator::showDialog(price, first);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(price));
  QCoreApplication::processEvents();
  expectCentredOver(price, first, "price over variants");
  price->reject();
  first->reject();
  QCoreApplication::processEvents();
}

TEST(DialogPlacement, ADialogWhoseContentGrowsStaysCentred) {
  MainWindow main;
  auto* dialog = alert();
  auto* body = new QLabel("one line");
  dialog->addBody(body);
  auto shown = ui::Navigator::showDialog(dialog, main.page);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // The cleaner's status lines: the card grows while it is open.
  dialog->setFixedHeight(dialog->height() + 160);
  QCoreApplication::processEvents();
  expectCentredOver(dialog, &main.nav, "grown");
  dialog->reject();
  QCoreApplication::processEvents();
}

// Where see-through parts of a window show black (X11 without a
// compositing manager), the dialog is cut to its card's rounded shape and
// draws no shadow; elsewhere it keeps its see-through shadow.
TEST(DialogPlacement, WithoutSeeThroughWindowsADialogIsCutToItsCard) {
  for (const bool seeThrough : {true, false}) {
    ui::setSeeThroughWindowsForTesting(seeThrough);
    MainWindow main;
    auto* dialog = alert();
    auto shown = ui::Navigator::showDialog(dialog, main.page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->testAttribute(Qt::WA_TranslucentBackground), seeThrough);
    const QRegion mask = dialog->mask();
    if (seeThrough) {
      EXPECT_TRUE(mask.isEmpty());
    } else {
      // The card, inside the room the shadow would have taken.
      const QRect card = mask.boundingRect();
      EXPECT_TRUE(dialog->rect().adjusted(1, 1, -1, -1).contains(card)) << "no shadow room is shown";
      EXPECT_EQ(card.center(), dialog->rect().center());
      EXPECT_GT(card.width(), dialog->width() * 3 / 4);
      EXPECT_FALSE(mask.contains(card.topLeft())) << "the corner is round";
      EXPECT_FALSE(mask.contains(card.bottomRight()));
    }
    expectCentredOver(dialog, &main.nav, seeThrough ? "see-through" : "cut out");
    dialog->reject();
    QCoreApplication::processEvents();
  }
  ui::setSeeThroughWindowsForTesting(std::nullopt);
}

}  // namespace
