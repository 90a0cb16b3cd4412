// The toast: one message at a time for two seconds, its style rule, and the
// bottom message bar of the screens that use it instead.

#include <tests/support/translation_fixture.h>

#include <app/ui/message_bar.h>
#include <app/ui/toast.h>

#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace {

using ui::MessageBar;
using ui::Toast;
using ui::ToastView;

// Shows toasts and message bars on a real 800 by 600 window and checks their text, style, place
// and lifetime. The toast is reached through static calls only, so the one on show is state shared
// by the tests and each fixture dismisses it at the end. A test calls show, reads the view back
// through current, and lets the event loop run wherever a timer or an animation has to move on.
// Message bars are looked up by widget instead, and wait in a queue.
class ToastFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    window_->show();
  }
  void TearDown() override {
    // Comes before the window goes, because the toast is a child of that window and would
    // otherwise be deleted along with it.
    Toast::dismiss();
    window_.reset();
  }
  std::unique_ptr<QWidget> window_;
};

// ------------------------------------------------------------ one at a time

TEST_F(ToastFixture, SecondCallReplacesFirstAtOnceAndGetsItsOwnTwoSeconds) {
  Toast::show(window_.get(), "First");
  // A QPointer, since the next show may delete this view; the pointer then reads null instead of
  // dangling.
  QPointer<ToastView> first = Toast::current();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());

  // Half the point of the wait is the later check: a timer that had not restarted would have about
  // 1500 ms left, well under the 1800 asked for.
  QTest::qWait(500);
  Toast::show(window_.get(), "Second");

  // The first one is gone at once, not at the end of its own two seconds.
  EXPECT_TRUE(first.isNull() || !first->isVisible());
  ASSERT_TRUE(Toast::current());
  EXPECT_EQ(Toast::current()->message(), "Second");
  EXPECT_TRUE(Toast::current()->isVisible());
  // The timer restarted for the full two seconds.
  EXPECT_GT(Toast::remainingTime(), Toast::kDurationMs - 200);
  EXPECT_LE(Toast::remainingTime(), Toast::kDurationMs);
  const int visibleToasts = int(window_->findChildren<ToastView*>().size());
  int shown = 0;
  // Counts the visible views, not the existing ones, because a replaced toast may still be a
  // hidden child of the window.
  for (ToastView* t : window_->findChildren<ToastView*>()) shown += t->isVisible();
  EXPECT_EQ(shown, 1) << visibleToasts << " toasts exist";

  // ... and it goes by itself once its timer has run out.
  EXPECT_TRUE(QTest::qWaitFor([] { return Toast::current() == nullptr; }, 3000));
  // With no toast on show the remaining time is -1, which keeps it apart from a timer that has
  // just reached 0.
  EXPECT_EQ(Toast::remainingTime(), -1);
}

TEST_F(ToastFixture, ClosedScreenShowsNothingAndLeavesTheToastOnShow) {
  Toast::show(window_.get(), "Saved");
  QPointer<ToastView> onShow = Toast::current();

  QPointer<QWidget> closedScreen = new QWidget(window_.get());
  // Deleting the widget clears the QPointer, so the show below gets a null context, as a callback
  // would after its screen has closed.
  delete closedScreen.data();
  Toast::show(closedScreen, "Save failed");

  EXPECT_EQ(Toast::current(), onShow.data());
  EXPECT_EQ(Toast::current()->message(), "Saved");
  // Its timer was not restarted either: it still goes on its own.
  EXPECT_TRUE(QTest::qWaitFor([] { return Toast::current() == nullptr; }, 3000));
}

TEST_F(ToastFixture, WithoutContextGoesOverTheMainWindow) {
  Toast::show("Saved");
  ASSERT_TRUE(Toast::current());
  EXPECT_EQ(Toast::current()->parentWidget(), window_.get());
}

// ------------------------------------------------------------------- style

struct StyleCase {
  const char* text;
  // Empty leaves the choice to the words of the text; true or false overrides them.
  std::optional<bool> flag;
  bool error;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StyleCase.
void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << '"' << c.text << '"' << (c.flag ? (*c.flag ? " flag=true" : " flag=false") : "");
}

class ToastStyle : public ToastFixture, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(ToastStyle, ErrorWordsOrTheCallersFlagDecide) {
  const StyleCase& c = GetParam();
  // Rows with a flag are left out because words and result may disagree there: "Save failed" with
  // false expects the normal style.
  if (!c.flag) {
    EXPECT_EQ(Toast::isErrorText(QString::fromUtf8(c.text)), c.error);
  }
  Toast::show(window_.get(), QString::fromUtf8(c.text), c.flag);
  ASSERT_TRUE(Toast::current());
  EXPECT_EQ(Toast::current()->isError(), c.error);
  EXPECT_EQ(Toast::current()->fillColor(), c.error ? QColor("#E53935") : QColor("#1E88E5"));
}

// The rows "ERROR", "3 errors" and "a*b" pin that case does not matter and that a match may sit
// inside a longer text. An empty pair of braces in the middle means no flag.
INSTANTIATE_TEST_SUITE_P(
    Table, ToastStyle,
    ::testing::Values(StyleCase{"Save failed", {}, true}, StyleCase{"Saved", {}, false},
                      StyleCase{"Failed to update", {}, true}, StyleCase{"Please enter image name", {}, true},
                      StyleCase{"* Product name required", {}, true},
                      StyleCase{"Can't delete! Category is in use in Kitchen Dishes.", {}, true},
                      StyleCase{"Network Error fetching GST details.", {}, true},
                      StyleCase{"Cart is empty", {}, true}, StyleCase{"Incorrect PIN", {}, true},
                      StyleCase{"Name required", {}, true}, StyleCase{"3 errors", {}, true},
                      StyleCase{"ERROR", {}, true}, StyleCase{"a*b", {}, true},
                      StyleCase{"Successfully updated", {}, false},
                      StyleCase{"Deleted successfully", {}, false},
                      StyleCase{"Image found and applied successfully!", {}, false},
                      StyleCase{"Access denied", {}, false}, StyleCase{"Unable to find barcode", {}, false},
                      StyleCase{"No matching image found. Try a different name.", {}, false},
                      // A typographic apostrophe is not the fragment "can't".
                      StyleCase{"Can\u2019t delete", {}, false}, StyleCase{"", {}, false},
                      // The caller's flag wins both ways.
                      StyleCase{"Save failed", false, false}, StyleCase{"Printed successfully", true, true},
                      StyleCase{"Saved", true, true}));

TEST_F(ToastFixture, EmptyMessageIsNormalStyleWithEmptyText) {
  // An empty message still puts up a toast; it is not ignored.
  Toast::show(window_.get(), "");
  ASSERT_TRUE(Toast::current());
  EXPECT_FALSE(Toast::current()->isError());
  EXPECT_EQ(Toast::current()->shownText(), "");
}

// -------------------------------------------------------------------- look

TEST_F(ToastFixture, CentredWithRoomToTheEdgesAndGrowsIn) {
  // 288 characters, far too wide for one line in an 800 pixel window.
  const QString longText = QString("Could not reach the printer on the shop network ").repeated(6);
  Toast::show(window_.get(), longText);
  ToastView* t = Toast::current();
  ASSERT_TRUE(t);
  // boxRect is in the toast's own coordinates; moving it by pos gives window coordinates, which
  // the edge checks need.
  const QRect box = t->boxRect().translated(t->pos());
  EXPECT_GE(box.left(), ToastView::kSideRoom);
  EXPECT_LE(box.right(), window_->width() - ToastView::kSideRoom);
  EXPECT_NEAR(box.center().x(), window_->width() / 2, 2);
  EXPECT_NEAR(box.center().y(), window_->height() / 2, 2);
  // Long text wraps instead of widening the box past the room.
  EXPECT_GT(box.height(), 60);

  // Read before the event loop has run again, so the growth has not finished yet.
  EXPECT_LT(t->scale(), 1.0);
  // The raw pointer is fine here, as the wait of at most one second ends before the toast's two
  // seconds do.
  EXPECT_TRUE(QTest::qWaitFor([t] { return t->scale() == 1.0; }, 1000));

  // A short text gives a box only as wide as it needs.
  Toast::show(window_.get(), "Saved");
  EXPECT_LT(Toast::current()->boxRect().width(), 200);
  EXPECT_TRUE(Toast::current()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

class ToastTranslation : public test::TranslationFixture {
 protected:
  void TearDown() override {
    // The test's window is a local and already destroyed by now, so dismiss also has to work after
    // the toast's parent has gone.
    Toast::dismiss();
    TranslationFixture::TearDown();
  }
};

TEST_F(ToastTranslation, ShownTranslatedButStyledOnTheTextAsPassed) {
  // "Failed" stands in the key but not in its French text, so the error style expected below has
  // to come from the key.
  writeFile("fr", {{"Failed to save", "Enregistrement impossible"}, {"Saved", "Erreur? non, enregistré"}});
  initialize();
  i18n::AppLocale::change("fr");
  QWidget window;
  window.resize(600, 400);
  window.show();

  Toast::show(&window, "Failed to save");
  EXPECT_EQ(Toast::current()->shownText(), "Enregistrement impossible");
  EXPECT_TRUE(Toast::current()->isError());

  Toast::show(&window, "Saved");
  EXPECT_EQ(Toast::current()->shownText(), "Erreur? non, enregistré");
  EXPECT_FALSE(Toast::current()->isError());
}

// ------------------------------------------------------------- message bar

class MessageBarFixture : public ToastFixture {
 protected:
  void TearDown() override {
    // Must run before the base class resets window_, since the bars are looked up by that pointer.
    MessageBar::clear(window_.get());
    ToastFixture::TearDown();
  }
};

TEST_F(MessageBarFixture, StaysFourSecondsByDefaultAtTheBottomOfTheWindow) {
  auto* page = new QWidget(window_.get());
  MessageBar::show(page, "User permissions saved");
  ui::MessageBarView* bar = MessageBar::current(page);
  ASSERT_TRUE(bar);
  // The bar belongs to the page's window, not to the page it was asked for.
  EXPECT_EQ(bar->parentWidget(), window_.get());
  EXPECT_EQ(bar->shownText(), "User permissions saved");
  EXPECT_EQ(bar->options().durationMs, 4000);
  EXPECT_GT(MessageBar::remainingTime(page), 3800);
  // The place is checked only after the bar has finished coming in.
  EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->progress() == 1.0; }, 1000));
  // QRect::bottom() is top + height - 1, so a bar flush with the 600 pixel window ends at 599.
  EXPECT_EQ(bar->geometry().bottom(), window_->height() - 1);
  EXPECT_EQ(bar->width(), window_->width());
}

TEST_F(MessageBarFixture, LaterBarsWaitInLineAndClearDropsThemAll) {
  ui::MessageBarOptions quick;
  quick.durationMs = 100;
  MessageBar::show(window_.get(), "First", quick);
  MessageBar::show(window_.get(), "Second", quick);
  EXPECT_EQ(MessageBar::current(window_.get())->message(), "First");
  // Counts only the bars still waiting, not the one on show.
  EXPECT_EQ(MessageBar::queued(window_.get()), 1);
  EXPECT_TRUE(QTest::qWaitFor(
      [this] {
        auto* bar = MessageBar::current(window_.get());
        // The null check allows for a moment without a bar between the two.
        return bar && bar->message() == "Second";
      },
      3000));
  EXPECT_TRUE(QTest::qWaitFor([this] { return MessageBar::current(window_.get()) == nullptr; }, 3000));

  // These keep the default four seconds, so only clear can have removed them by the next check.
  MessageBar::show(window_.get(), "A");
  MessageBar::show(window_.get(), "B");
  MessageBar::clear(window_.get());
  EXPECT_EQ(MessageBar::current(window_.get()), nullptr);
  EXPECT_EQ(MessageBar::queued(window_.get()), 0);
}

TEST_F(MessageBarFixture, ClosedScreenShowsNothing) {
  MessageBar::show(nullptr, "Quotation loaded");
  EXPECT_EQ(MessageBar::current(window_.get()), nullptr);
}

TEST_F(MessageBarFixture, ColouredFloatingBarKeepsClearOfTheEdges) {
  MessageBar::show(window_.get(), "Cash drawer test failed", QColor("#D32F2F"));
  auto* bar = MessageBar::current(window_.get());
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->background(), QColor("#D32F2F"));
  EXPECT_TRUE(bar->options().floating);
  EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->progress() == 1.0; }, 1000));
  EXPECT_GT(bar->geometry().left(), 0);
  // A floating bar ends above row 599, where the plain bar ends.
  EXPECT_LT(bar->geometry().bottom(), window_->height() - 1);
}

}  // namespace
