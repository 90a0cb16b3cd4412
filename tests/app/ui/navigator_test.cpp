// The page stack of the main view: results of pushes, Back with dialogs and
// pages that refuse, and replacing every page.

#include <app/ui/navigator.h>

#include <QDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A page that turns down each request to leave and counts how often it was told so.
class RefusingPage : public QWidget, public ui::PopGuard {
 public:
  bool canPopNow() const override { return false; }
  void onPopRefused() override { ++refusals; }
  int refusals = 0;
};

struct NavigatorTest : ::testing::Test {
  ui::Navigator nav;
  // The navigator is shown at once, since a dialog opened on it can only be exposed or visible
  // over a shown window.
  NavigatorTest() {
    nav.resize(400, 300);
    nav.show();
  }
};

TEST_F(NavigatorTest, PushCompletesWithThePoppedValue) {
  nav.push(new QLabel("home"));
  auto* second = new QLabel("second");
  // The task is kept because the value given to pop() arrives through it.
  auto task = nav.push(second);
  EXPECT_EQ(nav.top(), second);
  EXPECT_TRUE(nav.canPop());
  nav.pop(QVariant(42));
  EXPECT_EQ(QCoro::waitFor(task).toInt(), 42);
  EXPECT_EQ(nav.depth(), 1);
  EXPECT_FALSE(nav.canPop());
}

// With one page left pop() does nothing, and maybePop() returns false so that its caller can deal
// with Back in another way.
TEST_F(NavigatorTest, LastPageIsNeverPopped) {
  auto* home = new QLabel("home");
  nav.push(home);
  nav.pop(QVariant(1));
  EXPECT_EQ(nav.top(), home);
  EXPECT_FALSE(nav.maybePop()) << "nothing to pop and nothing refused: the request is not handled";
}

// Two requests take two steps: the first closes the dialog at depth 2, the second pops the page
// and leaves depth 1.
TEST_F(NavigatorTest, BackClosesAnOpenDialogBeforeThePage) {
  nav.push(new QLabel("home"));
  auto* page = new QLabel("page");
  nav.push(page);
  auto* dialog = new QDialog(&nav);
  dialog->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_TRUE(nav.maybePop());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(nav.top(), page) << "the dialog went first; the page stays";
  EXPECT_TRUE(nav.maybePop());
  EXPECT_EQ(nav.depth(), 1);
}

// This page is also the only one, yet maybePop() returns true, unlike for a plain last page: the
// refusal is what counts as handling the request.
TEST_F(NavigatorTest, RefusingPageIsAskedAndStays) {
  auto* page = new RefusingPage;
  nav.push(page);
  EXPECT_TRUE(nav.maybePop()) << "a refusal counts as handled";
  EXPECT_EQ(page->refusals, 1);
  EXPECT_EQ(nav.top(), page);
}

TEST_F(NavigatorTest, ReplaceAllLeavesNothingBelow) {
  // Both tasks are kept, as code waiting on a removed page must still be resumed; an invalid
  // QVariant tells it that no value was given.
  auto first = nav.push(new QLabel("one"));
  auto second = nav.push(new QLabel("two"));
  auto* fresh = new QLabel("fresh");
  nav.replaceAll(fresh);
  EXPECT_EQ(nav.top(), fresh);
  EXPECT_EQ(nav.depth(), 1);
  EXPECT_FALSE(nav.canPop());
  EXPECT_FALSE(QCoro::waitFor(second).isValid()) << "removed routes complete with no value";
  EXPECT_FALSE(QCoro::waitFor(first).isValid());
}

TEST_F(NavigatorTest, RemovePageBelowTheTop) {
  nav.push(new QLabel("home"));
  auto* middle = new QLabel("middle");
  auto middleTask = nav.push(middle);
  auto* top = new QLabel("top");
  nav.push(top);
  // Only the middle page goes, from depth 3 to 2, and its own task gets the value while the top
  // page stays in view.
  nav.remove(middle, QVariant("gone"));
  EXPECT_EQ(nav.top(), top);
  EXPECT_EQ(nav.depth(), 2);
  EXPECT_EQ(QCoro::waitFor(middleTask).toString(), "gone");
}

}  // namespace
