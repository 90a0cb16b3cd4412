// The login's window: the compaction to 920 x 517.5 and its restore, the
// exit flow with the quick-backup offer, and Back.

#include <tests/app/users/login_test_support.h>

#include <tests/support/dialog_wait.h>
#include <tests/support/settle.h>

#include <app/ui/controls_dialog.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/users_pages/login_widgets.h>

#include <QApplication>
#include <QPainter>
#include <QStackedLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

namespace {

using namespace login_test;

class LoginWindow : public LoginFixture {};

// Calls `seen` at each paint event of a widget.
class PaintSeen : public QObject {
 public:
  PaintSeen(QWidget* w, std::function<void()> seen) : QObject(w), seen_(std::move(seen)) {
    w->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) seen_();
    return false;
  }

 private:
  std::function<void()> seen_;
};

struct CompactCase {
  const char* name;
  QRectF before;
  QSizeF after;
};
void PrintTo(const CompactCase& c, std::ostream* os) { *os << c.name; }

class LoginCompaction : public LoginWindow, public ::testing::WithParamInterface<CompactCase> {};

TEST_P(LoginCompaction, KeepsSixteenByNineWithinTheOldSize) {
  wm->bounds = GetParam().before;
  auto* page = openLogin();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wm->boundsSet.empty(); }, 3000));
  EXPECT_NEAR(wm->bounds.width(), GetParam().after.width(), 0.01);
  EXPECT_NEAR(wm->bounds.height(), GetParam().after.height(), 0.01);
  EXPECT_EQ(wm->centerCalls, 1);
  ASSERT_TRUE(page->savedBounds());
  EXPECT_EQ(*page->savedBounds(), GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(Table, LoginCompaction,
                         ::testing::Values(CompactCase{"Larger", {10, 10, 1280, 720}, {920, 517.5}},
                                           CompactCase{"Smaller", {0, 0, 800, 400}, {400 * 920 / 517.5, 400}},
                                           CompactCase{"Narrow", {0, 0, 460, 900}, {460, 258.75}}));

// The start makes the login behind its splash. Its first frame is the
// loading view, however soon the start data is in: the keypad, its
// pictures and the fonts come in the frame after it.
TEST_F(LoginWindow, ItsFirstFrameIsTheLoadingViewAndTheKeypadFollows) {
  QWidget window;
  auto* stack = new QStackedLayout(&window);
  auto* splash = new QWidget;
  stack->addWidget(splash);
  auto* page = new users::LoginPage;
  stack->addWidget(page);
  stack->setCurrentWidget(splash);
  window.resize(920, 518);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->startDataWaiting() || page->loaded(); }, 5000));
  EXPECT_FALSE(page->loaded()) << "the keypad was made before the login's first frame";
  std::optional<bool> loadedAtFirstFrame;
  PaintSeen firstPaint(page, [&] {
    if (!loadedAtFirstFrame) loadedAtFirstFrame = page->loaded();
  });
  stack->setCurrentWidget(page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loadedAtFirstFrame.has_value(); }, 3000));
  EXPECT_FALSE(*loadedAtFirstFrame);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->loaded(); }, 3000));
  EXPECT_NE(page->findChild<QAbstractButton*>(QStringLiteral("key1")), nullptr);
}

TEST_F(LoginWindow, CompactsOnceTheQueuedRequestsAreServedWithoutAClock) {
  // A few turns of the event loop and no time passing: the compaction waits
  // behind the mode request, not on a timer.
  const QRectF before = wm->bounds;
  auto* page = new users::LoginPage;
  nav->push(page);
  test_support::settle();
  ASSERT_EQ(wm->boundsSet.size(), 1u);
  EXPECT_EQ(wm->boundsSet[0].size(), QSizeF(920, 517.5));
  EXPECT_EQ(page->savedBounds(), std::optional<QRectF>(before));
}

TEST_F(LoginWindow, ALoginBeforeTheCompactionStillRestoresTheOldBounds) {
  // A staff PIN typed before the event loop ran once: the compaction is
  // still waiting for its turn when the login needs the window back.
  ASSERT_TRUE(store::Waiter::add(makeStaff("Aisha", "2468")));
  const QRectF before = wm->bounds;
  auto* page = new users::LoginPage;
  nav->push(page);
  ASSERT_TRUE(attempt(page, [&] {
    for (int d : {2, 4, 6, 8}) page->_onNumPress(d);  // the keys may not be drawn yet
  }));
  ASSERT_NE(dashboard(), nullptr);
  ASSERT_EQ(wm->boundsSet.size(), 2u) << "compacted first, then restored";
  EXPECT_EQ(wm->boundsSet[0].size(), QSizeF(920, 517.5));
  EXPECT_EQ(wm->bounds, before);
}

TEST_F(LoginWindow, NoCloseEndsTheProcessWithCodeZero) {
  auto* page = openLogin();
  page->findChild<QAbstractButton*>("exitApp")->click();
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->titleText()->sourceText(), "Close Application?");
  EXPECT_EQ(box->contentText()->sourceText(), "Would you like to create a Quick Backup before closing?");
  box->findChild<QAbstractButton*>("noClose")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return endedWith.has_value(); }, 2000));
  EXPECT_EQ(*endedWith, 0);
}

// The quick backup runs on the backup screen in its return mode; one that
// saves nothing (here: no database file to copy) comes back to the login.
TEST_F(LoginWindow, AQuickBackupThatSavesNothingLeavesTheLoginShown) {
  auto* page = openLogin();
  QFile::remove(data().databaseFile());
  page->findChild<QAbstractButton*>("exitApp")->click();
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  box->findChild<QAbstractButton*>("yesQuickBackup")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->exiting(); }, 10000));
  EXPECT_EQ(toastText(), ui::translate("backup_no_database"));
  EXPECT_FALSE(endedWith.has_value());
  EXPECT_EQ(nav->top(), page);
}

TEST_F(LoginWindow, BackStartsTheExitFlowOnceAndClosesItsDialog) {
  auto* page = openLogin();
  EXPECT_TRUE(nav->maybePop()) << "the login refuses and answers with its exit flow";
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(page->exiting());
  page->_exitApp();  // a second exit while the dialog is open opens nothing
  EXPECT_TRUE(nav->maybePop()) << "Back now closes the dialog";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->exiting(); }, 2000));
  EXPECT_FALSE(endedWith.has_value()) << "a dialog closed without an answer does nothing";
  EXPECT_EQ(nav->top(), page);
}

TEST_F(LoginWindow, StartDataThatCannotBeReadOffersRetry) {
  store::Database::closeForTesting();
  {
    QFile f(data().databaseFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(8192, 'x'));  // not a database
  }
  auto* page = openLogin();
  EXPECT_TRUE(page->loadFailed());
  EXPECT_FALSE(page->loaded());
  EXPECT_NE(page->findChild<QAbstractButton*>("loginRetry"), nullptr);
}

// The border is made only along the window's edges: every pixel it paints
// must be the one the whole window's image gives (its line, blurred over the
// whole image, and the line again on top), at the corners, beside the
// pieces' cut edges and in the clear middle, which it leaves untouched.
struct GlowCase {
  const char* name;
  QSize size;
  qreal dpr;
};
void PrintTo(const GlowCase& c, std::ostream* os) { *os << c.name; }

class LoginFrameGlow : public ::testing::TestWithParam<GlowCase> {};

TEST_P(LoginFrameGlow, TheEdgePiecesPaintTheWholeImagesPixels) {
  const GlowCase& c = GetParam();
  const QRectF frame = QRectF(QPointF(0, 0), QSizeF(c.size)).adjusted(1.5, 1.5, -1.5, -1.5);
  auto line = [&](QImage& image, qreal width) {
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(ui::Palette::loginFrame, width));
    g.drawRoundedRect(frame, ui::radius::xl, ui::radius::xl);
  };
  QImage whole(c.size * c.dpr, QImage::Format_ARGB32_Premultiplied);
  whole.setDevicePixelRatio(c.dpr);
  whole.fill(Qt::transparent);
  line(whole, 9);
  users::detail::blurAlpha(whole, 6.0 * c.dpr);
  line(whole, 2);

  // Over a page's white, as the window shows it.
  QImage shown(whole.size(), QImage::Format_ARGB32_Premultiplied);
  shown.setDevicePixelRatio(c.dpr);
  shown.fill(Qt::white);
  QImage expected = shown;
  {
    QPainter p(&expected);
    p.drawImage(QPointF(0, 0), whole);
  }
  const std::vector<users::detail::FramePiece> pieces = users::detail::loginFramePieces(c.size, c.dpr);
  {
    QPainter p(&shown);
    users::detail::drawLoginFrame(p, pieces);
  }
  int differing = 0;
  for (int y = 0; y < whole.height(); ++y)
    for (int x = 0; x < whole.width(); ++x)
      if (shown.pixel(x, y) != expected.pixel(x, y)) ++differing;
  EXPECT_EQ(differing, 0);
  // Not an empty pass: the glow reaches beyond the line, and the middle stays clear.
  const int glowRow = int((1.5 + 4.5 + 4) * c.dpr);
  EXPECT_GT(qAlpha(whole.pixel(whole.width() / 2, glowRow)), 0);
  EXPECT_EQ(whole.pixel(whole.width() / 2, whole.height() / 2), 0u);
  std::int64_t made = 0;
  for (const auto& piece : pieces) made += std::int64_t(piece.image.width()) * piece.image.height();
  if (c.size.width() > 200) {
    EXPECT_LT(made, std::int64_t(whole.width()) * whole.height() / 2) << "the middle is not made";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LoginFrameGlow,
                         ::testing::Values(GlowCase{"CompactWindow", {920, 518}, 1.0},
                                           GlowCase{"WideAtTwiceTheDensity", {1280, 720}, 2.0},
                                           GlowCase{"OddSizeAtOneAndAHalf", {641, 383}, 1.5},
                                           GlowCase{"TooSmallForStrips", {90, 70}, 1.0}));

// The border drawn ahead for the size the window is about to take is the
// one that size paints; drawn for another size, it is never shown.
QImage paintedBorder(QSize size, std::optional<QSize> preparedFor) {
  QWidget window;
  window.resize(size);
  auto* border = new users::_LoginGreenFramePainter(&window);
  if (preparedFor) border->prepare(*preparedFor, window.devicePixelRatioF());
  return border->grab().toImage();
}

TEST(LoginFrameAhead, PaintsWhatItsOwnSizeWouldWhateverSizeWasPrepared) {
  const QSize size(641, 383);
  const QImage plain = paintedBorder(size, std::nullopt);
  ASSERT_EQ(plain.size(), size);
  EXPECT_GT(qAlpha(plain.pixel(size.width() / 2, 10)), 0) << "the glow is drawn";
  EXPECT_EQ(paintedBorder(size, size), plain);
  EXPECT_EQ(paintedBorder(size, QSize(700, 400)), plain);
  EXPECT_EQ(paintedBorder(size, QSize(2, 2)), plain);
}

TEST(LoginFrameAhead, ANewSizeAfterTheFirstPaintIsDrawnForThatSize) {
  QWidget window;
  window.resize(500, 300);
  auto* border = new users::_LoginGreenFramePainter(&window);
  border->prepare(QSize(500, 300), window.devicePixelRatioF());
  window.show();  // a hidden window's resize reaches its children only once shown
  (void)border->grab();
  border->prepare(QSize(640, 360), window.devicePixelRatioF());
  window.resize(640, 360);
  EXPECT_EQ(border->size(), QSize(640, 360));
  EXPECT_EQ(border->grab().toImage(), paintedBorder(QSize(640, 360), std::nullopt));
}

}  // namespace
