// The page scaffold, the form column and the one-line label: where the
// pieces sit in either reading direction, what the back and bottom buttons
// do, how the body keeps its column in the middle, and how a long text is
// cut.

#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/elided_label.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/page_scaffold.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <QApplication>
#include <QCursor>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using test_support::settle;

// The child's rectangle in the coordinates of root, so that widgets with different parents can be
// compared. The child has to be a descendant of root, as mapTo requires.
QRect scaffoldRect(const QWidget* root, const QWidget* child) {
  return QRect(child->mapTo(root, QPoint(0, 0)), child->size());
}

// How tall the ink is in each third of the sign drawn in `area`, from the
// left: the head of an arrow is tall, its shaft thin.
std::array<int, 3> arrowInkByThirds(const test_support::Screenshot& shot, QRect button) {
  std::array<int, 3> out{};
  // Narrowed from the button to its ink, so that the thirds are those of the arrow and not of the
  // empty space around it.
  const QRect area = shot.inkBounds(button);
  // Whole pixels only: a sign 20 wide gives thirds of 6, and its last two columns are left out.
  const int third = area.width() / 3;
  for (int i = 0; i < 3; ++i)
    out[size_t(i)] =
        shot.inkBounds(QRect(area.left() + i * third, area.top(), third, area.height())).height();
  return out;
}

// ----------------------------------------------------------- in a language

class ScaffoldInLanguage : public test_support::DataTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The base class goes first and the language after it; TearDown undoes them in the reverse
  // order.
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage(GetParam());
    QCursor::setPos(5000, 5000);  // no hover where the pointer would rest
  }
  void TearDown() override {
    test_support::resetLanguage();
    DataTest::TearDown();
  }
  // Holds for the languages listed below, where "en" is the only one read from left to right.
  // Adding another such language, like "fr", means changing this too.
  bool rightToLeft() const { return QString(GetParam()) != "en"; }
};

// Each position is compared with the middle of the bar, and the outcome with the reading
// direction, so one line serves both directions. At 800 wide the middle is 400: in English the
// back button lies below it and false equals false, in Arabic above it and true equals true.
TEST_P(ScaffoldInLanguage, TheBarMirrorsWithTheReadingDirection) {
  ui::PageScaffold page(QStringLiteral("Change PIN"));
  page.setTitleCentred(true);
  page.addBackButton();
  ui::Text* step = page.addTrailingText(QStringLiteral("Step 1/4"));
  page.resize(800, 480);
  page.show();
  settle();
  const auto shot = takeScreenshot(&page, QStringLiteral("page_scaffold_bar_") + GetParam());
  // The checks below measure the picture, so there is no use going on without it.
  ASSERT_TRUE(shot.saved());
  EXPECT_EQ(page.layoutDirection(), rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);

  const int middle = page.width() / 2;
  const QRect back = shot.rectOf(page.backButton());
  EXPECT_EQ(back.center().x() > middle, rightToLeft()) << "the back button starts the bar";
  EXPECT_EQ(shot.rectOf(step).center().x() < middle, rightToLeft()) << "the step ends it";
  // The ink is measured and not the label, since a label may be wider than its text and would look
  // centred when the words are not.
  const QRect title = shot.inkBounds(shot.rectOf(page.title()));
  ASSERT_FALSE(title.isEmpty());
  EXPECT_LE(std::abs(title.center().x() - middle), 3) << "the title stays centred between them";

  // The arrow points the way back, against the reading direction: its head
  // (the tallest ink) is in the third of the sign where reading starts.
  const auto thirds = arrowInkByThirds(shot, back);
  if (rightToLeft()) {
    EXPECT_GT(thirds[2], thirds[0]) << "head on the right";
  } else {
    EXPECT_GT(thirds[0], thirds[2]) << "head on the left";
  }
  EXPECT_FALSE(page.backButton()->toolTip().isEmpty());
  if (rightToLeft()) {
    EXPECT_NE(page.backButton()->toolTip(), "Back") << "the tooltip is translated";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScaffoldInLanguage, ::testing::Values("en", "ar", "ur"));

// ------------------------------------------------------------------ actions

TEST(PageScaffoldTest, TheBottomButtonRunsItsActionAndLinesUpWithTheForm) {
  // The page is made 1200 wide so that the form column does not fill it. The button and the field
  // must then share the left edge (1200 - formColumn) / 2, although one sits in the bottom bar and
  // the other in the body.
  ui::PageScaffold page(QStringLiteral("Profile"));
  ui::CustomTextFromField* name =
      page.form()->addTextField(QStringLiteral("Name"), QStringLiteral("eg. Ali"));
  int runs = 0;
  ui::PrimaryButton* save = page.setBottomButton(QStringLiteral("Save"), [&] { ++runs; });
  page.resize(1200, 700);
  page.show();
  settle();
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(save->width(), ui::metrics::formColumn) << "as wide as the form column";
  EXPECT_EQ(scaffoldRect(&page, save).left(), scaffoldRect(&page, name).left());
  EXPECT_EQ(scaffoldRect(&page, save).left(), (page.width() - ui::metrics::formColumn) / 2) << "centred";
  EXPECT_GT(scaffoldRect(&page, save).top(), scaffoldRect(&page, name).bottom()) << "in the bottom bar";
}

TEST(PageScaffoldTest, BackWithoutAnActionRemovesThePageFromItsNavigator) {
  ui::Navigator nav;
  nav.resize(600, 400);
  nav.show();
  // A page underneath, without which the navigator would refuse to pop the one under test.
  nav.replaceAll(new QWidget);
  auto* page = new ui::PageScaffold(QStringLiteral("Profile"));
  page->addBackButton();
  // The signal is sent even though the page has no action of its own, and the page is removed as
  // well.
  QSignalSpy asked(page, &ui::PageScaffold::backRequested);
  (void)nav.push(page);
  ASSERT_EQ(nav.top(), page);
  QTest::mouseClick(page->backButton(), Qt::LeftButton);
  EXPECT_EQ(asked.count(), 1);
  // After the click the page is only compared as an address and not used again, since a popped
  // page may already be gone.
  EXPECT_NE(nav.top(), page);
  EXPECT_EQ(nav.depth(), 1);

  // Given an action, the back button runs it and leaves the page in place; going back is then up
  // to that action.
  auto* guarded = new ui::PageScaffold(QStringLiteral("Profile"));
  int runs = 0;
  guarded->addBackButton([&] { ++runs; });
  (void)nav.push(guarded);
  QTest::mouseClick(guarded->backButton(), Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(nav.top(), guarded) << "the page's own action decides";
}

// The same page is tried at two heights, as centring must give way once the form no longer fits.
TEST(PageScaffoldTest, ACentredBodyStaysInTheMiddleWhileItFitsAndScrollsWhenNot) {
  ui::PageScaffold page(QStringLiteral("Profile"));
  page.setCentredVertically(true);
  for (const char* label : {"Name", "Email", "Phone"})
    page.form()->addTextField(QString::fromLatin1(label), QStringLiteral("hint"));
  page.setBottomButton(QStringLiteral("Save"), [] {});
  page.resize(1000, 1000);
  page.show();
  settle();
  QWidget* viewport = page.scrollArea()->viewport();
  const QRect room = scaffoldRect(&page, viewport);
  const QRect form = scaffoldRect(&page, page.form());
  // The room above the form against the room below it. For a form on rows 300 to 599 in a view on
  // rows 0 to 899 both are 300, and two pixels are allowed for rounding.
  EXPECT_LE(std::abs((form.top() - room.top()) - (room.bottom() - form.bottom())), 2)
      << "form " << form.top() << ".." << form.bottom() << " in " << room.top() << ".." << room.bottom();
  // A maximum of 0 means there is nothing to scroll.
  EXPECT_EQ(page.scrollArea()->verticalScrollBar()->maximum(), 0);

  page.resize(1000, 300);
  settle();
  EXPECT_GT(page.scrollArea()->verticalScrollBar()->maximum(), 0) << "a low window scrolls";
  // Measured in the viewport, with the bar at its start. Plain centring of a form that is too tall
  // would put its top above zero, where no scrolling reaches; instead it begins at its usual
  // margin.
  EXPECT_EQ(scaffoldRect(viewport, page.form()).top(), ui::space::l) << "from the top, not cut above";
}

TEST(PageScaffoldTest, BusyGivesTheBodyToAProgressIndicator) {
  ui::PageScaffold page(QStringLiteral("Profile"));
  auto* field = page.form()->addTextField(QStringLiteral("Name"), QStringLiteral("hint"));
  page.resize(600, 400);
  // Shown before the busy state is set, since isVisible() is false for any child of a hidden
  // window and the checks would tell nothing.
  page.show();
  page.setBusy(true);
  // The indicator is found by its object name, so renaming it breaks this test.
  auto* progress = page.findChild<QProgressBar*>(QStringLiteral("busy"));
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_FALSE(field->isVisible());
  EXPECT_TRUE(page.topBar()->isVisible()) << "the bar stays";
  // Leaving the busy state has to bring back the same field, not a new form, or what was typed
  // would be lost.
  page.setBusy(false);
  EXPECT_TRUE(field->isVisible());
  EXPECT_FALSE(progress->isVisible());
}

TEST(PageScaffoldTest, ATitleTooLongForTheBarIsCutWithItsWholeTextInTheTooltip) {
  const QString longTitle =
      QStringLiteral("A title far too long to fit on the narrow bar of this page at all");
  ui::PageScaffold page(longTitle);
  // The button takes its share of the 320 pixels, which leaves the title still less room.
  page.addBackButton([] {});
  page.resize(320, 400);
  page.show();
  settle();
  EXPECT_LE(scaffoldRect(&page, page.title()).right(), page.width()) << "kept on the bar";
  EXPECT_EQ(page.title()->toolTip(), longTitle);
  // The tooltip is there only for a cut title, so a short one has to remove it as well as replace
  // the text.
  page.setTitle(QStringLiteral("Short"));
  settle();
  EXPECT_TRUE(page.title()->toolTip().isEmpty());
}

// -------------------------------------------------------------- form column

TEST(FormColumnTest, LabelsSitAboveTheirFieldsAndGroupsKeepApart) {
  QWidget place;
  auto* column = new ui::FormColumn(&place);
  auto* first = column->addField(QStringLiteral("Name"), new ui::CustomTextFromField("hint", false));
  auto* second = column->addField(QStringLiteral("Email"), new ui::CustomTextFromField("hint", false));
  auto* part = new ui::FormColumn;  // a step of its own inside the form
  auto* third = part->addField(QStringLiteral("Phone"), new ui::CustomTextFromField("hint", false));
  column->addWidget(part);
  // The column is placed by hand, as its parent has no layout. It gets just the height it asks
  // for, so that no spare height can widen the gaps measured below.
  column->setGeometry(0, 0, 1200, column->sizeHint().height());
  place.resize(1200, column->height());
  place.show();
  settle();

  const QRect label = scaffoldRect(&place, first->label());
  const QRect field = scaffoldRect(&place, first->field());
  // QRect::bottom() is the last row inside the rectangle, hence the 1. A label on rows 0 to 19 and
  // a field that starts at row 25 are 25 - (19 + 1) = 5 apart.
  EXPECT_EQ(field.top() - (label.bottom() + 1), ui::FormColumn::kLabelGap);
  EXPECT_EQ(scaffoldRect(&place, second->label()).top() - (field.bottom() + 1), ui::FormColumn::kGroupGap);
  EXPECT_EQ(field.width(), ui::metrics::formColumn);
  EXPECT_EQ(field.left(), (1200 - ui::metrics::formColumn) / 2) << "centred";
  // The expected rectangle borrows its top from the real one, so only the left edge, the width and
  // the height are compared. A nested column must not add margins of its own.
  EXPECT_EQ(scaffoldRect(&place, third->field()),
            QRect(field.left(), scaffoldRect(&place, third->field()).top(), field.width(), field.height()))
      << "a column inside the column is just as wide";
}

// Hint and error share one place under the field, and an error wins. The hint is kept while it is
// hidden, so clearing the error is enough to show it again.
TEST(FormColumnTest, AnErrorLineTakesThePlaceOfTheHint) {
  ui::FormColumn column;
  ui::FormField* pin = column.addField(QStringLiteral("PIN"), new ui::CustomTextFromField("PIN", true));
  column.resize(500, 300);
  column.show();
  // With no hint set the line is hidden rather than shown empty.
  EXPECT_FALSE(pin->hintLine()->isVisible());
  pin->setHint(QStringLiteral("Four digits"));
  EXPECT_TRUE(pin->hintLine()->isVisible());
  pin->setError(QStringLiteral("* PIN must be exactly 4 digits"));
  EXPECT_TRUE(pin->errorLine()->isVisible());
  EXPECT_FALSE(pin->hintLine()->isVisible());
  EXPECT_TRUE(pin->hasError());
  // An empty text clears the error.
  pin->setError({});
  EXPECT_TRUE(pin->hintLine()->isVisible()) << "the hint comes back";
  EXPECT_FALSE(pin->errorLine()->isVisible());
}

// -------------------------------------------------------------- tap surface

TEST(TapSurfaceTest, OnlyAFocusThatFollowsAKeyIsMarked) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* field = new ui::CustomTextFromField(QStringLiteral("Name"), false);
  auto* save =
      new ui::PrimaryButton(ui::ColorStyle::primary, ui::metrics::formButton, QStringLiteral("Save"), [] {});
  column->addWidget(field);
  column->addWidget(save);
  window.resize(400, 200);
  window.show();
  QApplication::setActiveWindow(&window);
  // Only an active window gives its widgets the keyboard focus, so without this the focus checks
  // below would fail for the wrong reason.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // A click, then the focus moved on by itself (as when the focused page
  // goes): no mark.
  QTest::mouseClick(field->editor(), Qt::LeftButton);
  // The reason given is Tab although no key was pressed. The mark must therefore follow the last
  // real input, here a click, and not the focus reason.
  save->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(save->hasFocus());
  EXPECT_FALSE(save->showsFocusMark());

  // Tab from the field: marked.
  field->editor()->setFocus();
  // A real key press this time. It is sent to the editor, which has the focus, and the focus moves
  // on to the button by the usual Tab order.
  QTest::keyClick(field->editor(), Qt::Key_Tab);
  ASSERT_TRUE(save->hasFocus());
  EXPECT_TRUE(save->showsFocusMark());
}

// ------------------------------------------------------------ one-line label

TEST(ElidedLabelTest, ALongNameIsCutOnItsLineWithTheWholeNameInTheTooltip) {
  const QString name = QStringLiteral("Al Noor General Trading and Contracting Company Limited");
  ui::ElidedLabel label(name);
  label.resize(160, 30);
  label.show();
  EXPECT_TRUE(label.isCut());
  // U+2026 is the single ellipsis character, not three dots.
  EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
  // Measured in the label's own font, with the ellipsis counted in.
  EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(label.text()), label.width());
  EXPECT_EQ(label.toolTip(), name);
  // text() holds the cut form while the label is narrow, so code that needs the name has to ask
  // for fullText().
  EXPECT_EQ(label.fullText(), name);

  // The size hint has to be that of the whole name even while it is cut. Were it taken from the
  // shortened text, this width would be too small, and a layout could never give a cut label its
  // room back.
  label.resize(label.sizeHint().width() + 10, 30);
  EXPECT_FALSE(label.isCut());
  EXPECT_EQ(label.text(), name);
  EXPECT_TRUE(label.toolTip().isEmpty()) << "no tooltip while the whole name shows";
}

}  // namespace
