// The text field, and any line edit of the application set up the same way,
// in each language: where the caret, the hint and the entered text stand,
// typing the other script, and the line of any script centred in the
// field's height.

#include <app/ui/controls_text_field.h>
#include <app/ui_base/fonts.h>
#include <app/ui/text.h>

#include <tests/support/in_language.h>
#include <tests/support/screenshot.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

namespace {

using ui::CustomTextFromField;

Qt::LayoutDirection readingDirection(const char* code) {
  const QString c = QString::fromLatin1(code);
  return c == "ar" || c == "ur" ? Qt::RightToLeft : Qt::LeftToRight;
}

// A white page holding `w`, and a one-pixel edit that takes the focus when
// `w` must not show a caret.
struct FieldPage {
  explicit FieldPage(QWidget* w, int width = 360) : widget(w) {
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, Qt::white);
    page.setPalette(pal);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(w);
    sink = new QLineEdit;
    sink->setFixedSize(1, 1);
    column->addWidget(sink);
    page.resize(width, page.sizeHint().height());
    page.show();
    QApplication::setActiveWindow(&page);
  }
  QWidget page;
  QWidget* widget;
  QLineEdit* sink;
};

// Types `text` into `w` a character at a time, as a keyboard of its script
// does (QTest's key clicks know Latin letters only).
void typeText(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

// ------------------------------------------------------ caret, hint, text

struct SideCase {
  const char* language;
  const char* typed;  // "" leaves the field empty
};
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.language << " \"" << c.typed << "\""; }

class TextFieldSide : public ::testing::TestWithParam<SideCase> {};

// A line edit puts the caret of its empty line at the left in every
// language, beside an Arabic hint at the right. In the field both start at
// the language's side; typed text stands there too, in either script, and
// the caret stays with it, in the middle of the field.
TEST_P(TextFieldSide, CaretHintAndTextStartOnTheLanguagesSide) {
  const SideCase& c = GetParam();
  test_support::InLanguage language(c.language);
  const Qt::LayoutDirection direction = readingDirection(c.language);
  auto* field = new CustomTextFromField(ui::translate("tax_number_label", {{"name", "VAT"}}), false);
  FieldPage page(field);
  field->editor()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->isFocused(); }, 1000));
  const QString typed = QString::fromUtf8(c.typed);
  typeText(field->lineEdit(), typed);
  EXPECT_EQ(field->text(), typed) << "typing works";

  const char* what = typed.isEmpty()                                ? "empty"
                     : typed.at(0).script() == QChar::Script_Arabic ? "arabic"
                                                                    : "latin";
  const auto shot = takeScreenshot(&page.page, QString("text_field_side_%1_%2").arg(c.language, what));
  QLineEdit* edit = field->lineEdit();
  const QRect box = shot.rectOf(field);
  const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle)
                          .toRect()
                          .translated(edit->mapTo(&page.page, QPoint(0, 0)));
  EXPECT_TRUE(box.adjusted(2, 0, -2, 0).contains(caret.center())) << "the caret shows inside the field";
  EXPECT_TRUE(test_support::onStartSide(caret, box, direction)) << "the caret";
  EXPECT_LE(std::abs(caret.center().y() - box.center().y()), 2)
      << "the caret " << caret.top() << ".." << caret.bottom() << " in " << box.top() << ".." << box.bottom();
  if (typed.isEmpty()) {
    const QRect hint = shot.inkBounds(box.adjusted(3, 3, -3, -3), 235);
    ASSERT_FALSE(hint.isEmpty());
    EXPECT_TRUE(test_support::onStartSide(hint, box, direction)) << "the hint";
  } else {
    const QRect ink = shot.inkBounds(box.adjusted(3, 3, -3, -3), 200);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(test_support::onStartSide(ink, box, direction)) << "the text";
    EXPECT_GE(caret.center().x(), ink.left() - 3) << "the caret stands at the text";
    EXPECT_LE(caret.center().x(), ink.right() + 3) << "the caret stands at the text";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFieldSide,
                         ::testing::Values(SideCase{"en", ""}, SideCase{"ar", ""}, SideCase{"ur", ""},
                                           // A Latin name in Arabic and Urdu, Arabic in English.
                                           SideCase{"ar", "admin"}, SideCase{"ur", "admin"},
                                           SideCase{"en", "مرحبا"}, SideCase{"ar", "مرحبا"},
                                           SideCase{"en", "admin"}));

// ------------------------------------------------------ any line edit

struct TurnCase {
  const char* name;
  Qt::Alignment given;
  Qt::Alignment leftToRight;  // horizontal alignment then
  Qt::Alignment rightToLeft;
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class AnyLineEdit : public ::testing::TestWithParam<TurnCase> {};

// The login's own fields are plain line edits: set up once, they turn with
// the direction of their surroundings, as often as it changes.
TEST_P(AnyLineEdit, TurnsWithTheDirectionOfItsSurroundings) {
  const TurnCase& c = GetParam();
  QWidget box;
  box.resize(300, 44);
  auto* edit = new QLineEdit(&box);
  edit->setGeometry(box.rect());
  edit->setAlignment(c.given);
  ui::alignLineEdit(edit);
  const auto horizontal = [edit] {
    return edit->alignment() & (Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute);
  };
  EXPECT_EQ(horizontal(), c.leftToRight);
  EXPECT_EQ(edit->alignment() & Qt::AlignVertical_Mask, c.given & Qt::AlignVertical_Mask) << "kept";
  box.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(horizontal(), c.rightToLeft);
  ui::alignLineEdit(edit);  // once more changes nothing
  EXPECT_EQ(horizontal(), c.rightToLeft);
  box.setLayoutDirection(Qt::LeftToRight);
  EXPECT_EQ(horizontal(), c.leftToRight);
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, AnyLineEdit,
    ::testing::Values(
        TurnCase{"leading", Qt::AlignLeading | Qt::AlignVCenter, Qt::AlignLeft, Qt::AlignRight},
        TurnCase{"trailing", Qt::AlignTrailing | Qt::AlignTop, Qt::AlignRight, Qt::AlignLeft},
        TurnCase{"centre", Qt::AlignHCenter | Qt::AlignVCenter, Qt::AlignHCenter, Qt::AlignHCenter},
        TurnCase{"fixed right", Qt::AlignRight | Qt::AlignAbsolute, Qt::AlignRight, Qt::AlignRight}));

TEST(AnyLineEditCaret, StandsAtTheRightOfAnEmptyRightToLeftEdit) {
  auto* edit = new QLineEdit;
  edit->setFixedHeight(44);
  edit->setLayoutDirection(Qt::RightToLeft);
  ui::alignLineEdit(edit);
  FieldPage page(edit);
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 1000));
  edit->grab();  // the edit places its line as it paints
  const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_TRUE(test_support::onStartSide(caret, edit->rect(), Qt::RightToLeft));
}

// ------------------------------------------------------ vertical centre

enum class Kind { oneLine, twoLines, plainEdit };
enum class Content { latin, arabic, mixed };
const char* const kKinds[] = {"oneLine", "twoLines", "plainEdit"};
const char* const kContents[] = {"latin", "arabic", "mixed"};
void PrintTo(Kind k, std::ostream* os) { *os << kKinds[int(k)]; }
void PrintTo(Content c, std::ostream* os) { *os << kContents[int(c)]; }

const char* textOf(Content c) {
  switch (c) {
    case Content::latin:
      return "Customer name";
    case Content::arabic:
      return "اسم العميل";
    case Content::mixed:
      return "VAT نمبر 123";
  }
  return "";
}

using CentreCase = std::tuple<const char* /*language*/, Kind, Content, bool /*as hint*/>;

class TextFieldCentre : public ::testing::TestWithParam<CentreCase> {};

// Arabic letters come from a face with another ascent and descent than the
// Latin first face; the line still sits in the middle of the field, typed
// or as the hint, in both directions, and in a plain line edit set up with
// alignLineEdit().
TEST_P(TextFieldCentre, TheLineOfAnyScriptSitsInTheMiddle) {
  const auto [code, kind, content, asHint] = GetParam();
  test_support::InLanguage language(code);
  const QString text = QString::fromUtf8(textOf(content));
  QWidget* widget = nullptr;
  if (kind == Kind::plainEdit) {
    auto* edit = new QLineEdit;
    edit->setFont(ui::Fonts::font(14));
    edit->setFixedHeight(44);
    ui::alignLineEdit(edit);
    if (asHint)
      edit->setPlaceholderText(text);
    else
      edit->setText(text);
    widget = edit;
  } else {
    auto* field = new CustomTextFromField(asHint ? text : QString("Address"), false);
    if (kind == Kind::twoLines) field->setMaxLines(2);
    if (!asHint) field->setText(text);
    widget = field;
  }
  FieldPage page(widget);
  page.sink->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.sink->hasFocus(); }, 1000));

  const test_support::Screenshot shot{QString(), page.page.grab().toImage(), &page.page};
  const QRect box = shot.rectOf(widget);
  // Inside the border; a hint is lighter than a text.
  const QRect ink = shot.inkBounds(box.adjusted(4, 4, -4, -4), asHint ? 235 : 200);
  ASSERT_FALSE(ink.isEmpty());
  const qreal inkCentre = (ink.top() + ink.bottom() + 1) / 2.0;
  const qreal boxCentre = box.top() + box.height() / 2.0;
  EXPECT_LE(std::abs(inkCentre - boxCentre), 2.0)
      << "ink " << ink.top() << ".." << ink.bottom() << " in " << box.top() << ".." << box.bottom();
}

std::string centreCaseName(const ::testing::TestParamInfo<CentreCase>& info) {
  const auto [code, kind, content, asHint] = info.param;
  return std::string(code) + "_" + kKinds[int(kind)] + "_" + kContents[int(content)] +
         (asHint ? "_hint" : "_text");
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TextFieldCentre,
    ::testing::Combine(::testing::Values("en", "ar"),
                       ::testing::Values(Kind::oneLine, Kind::twoLines, Kind::plainEdit),
                       ::testing::Values(Content::latin, Content::arabic, Content::mixed), ::testing::Bool()),
    centreCaseName);

}  // namespace
