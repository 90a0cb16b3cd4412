// A text reads in its language's direction, whatever script its translation
// starts with: the label in every mode, the shared painter of wrapped lines,
// the texts a test lists; emoji come in colour; and pictures of labels and
// text fields in English, Arabic and Urdu.

#include <app/i18n/app_locale.h>
#include <app/ui/controls_paint.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/fonts.h>

#include <tests/support/in_language.h>
#include <tests/support/screenshot.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTextOption>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using ui::Text;
using ui::TextOverflow;

const QChar kLrm(0x200E);
const QChar kRlm(0x200F);

Qt::LayoutDirection directionOfLanguage(const QString& code) {
  return code == "ar" || code == "ur" ? Qt::RightToLeft : Qt::LeftToRight;
}

// How much ink each column of `image` holds (darkness summed down it).
QVector<int> inkColumns(const QImage& image) {
  QVector<int> columns(image.width(), 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) columns[x] += 255 - qGray(image.pixel(x, y));
  return columns;
}

int inkDistance(const QVector<int>& a, const QVector<int>& b) {
  int sum = 0;
  for (int i = 0; i < std::min(a.size(), b.size()); ++i) sum += std::abs(a[i] - b[i]);
  return sum;
}

// `text` as one paragraph of `direction`, aligned to the `side` of `box` in
// a picture of `size`.
QImage lineOfDirection(QSize size, QRect box, const QFont& font, const QString& text,
                       Qt::LayoutDirection direction, Qt::AlignmentFlag side) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  QTextOption option(Qt::AlignAbsolute | Qt::AlignVCenter | side);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  p.drawText(QRectF(box), text, option);
  return image;
}

QImage renderOnWhite(QWidget* w) {
  QImage image(w->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  w->render(&image, {}, {}, QWidget::DrawChildren);
  return image;
}

// The picture `drawn` of `text` (black on white) reads in `direction`: its
// ink starts on that direction's side of `box` (the whole picture unless
// given), and its words stand in that direction's order: the ink of each
// column is that of a paragraph of that direction, not that of a paragraph
// of the other direction aligned to the same side. (A text of one script
// reads the same both ways and has only its side.)
::testing::AssertionResult readsIn(const QImage& drawn, const QFont& font, const QString& text,
                                   Qt::LayoutDirection direction, QRect box = {}) {
  if (box.isNull()) box = drawn.rect();
  const QVector<int> ink = inkColumns(drawn);
  const int first = int(std::find_if(ink.begin(), ink.end(), [](int v) { return v > 0; }) - ink.begin());
  const int last = int(ink.rend() - std::find_if(ink.rbegin(), ink.rend(), [](int v) { return v > 0; })) - 1;
  if (first > last) return ::testing::AssertionFailure() << "no ink";
  const auto side = test_support::onStartSide(QRect(first, 0, last - first + 1, 1), box, direction);
  if (!side) return side;

  const bool rtl = direction == Qt::RightToLeft;
  const Qt::AlignmentFlag start = rtl ? Qt::AlignRight : Qt::AlignLeft;
  const QVector<int> same = inkColumns(lineOfDirection(drawn.size(), box, font, text, direction, start));
  const QVector<int> turned = inkColumns(
      lineOfDirection(drawn.size(), box, font, text, rtl ? Qt::LeftToRight : Qt::RightToLeft, start));
  const int apart = inkDistance(same, turned);
  if (apart < inkDistance(same, QVector<int>(same.size(), 0)) / 20) return ::testing::AssertionSuccess();
  const int off = inkDistance(ink, same), offTurned = inkDistance(ink, turned);
  if (off * 4 < apart && off < offTurned) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "ink " << off << " off a line in its direction, " << offTurned << " off a line in the other";
}

// ------------------------------------------------------- a label's direction

enum class Mode { plain, wrapped, ellipsis, fade, twoLines };

struct LineCase {
  const char* language;
  const char* text;  // a key or a text as given
  i18n::TranslationValues values;
  const char* shown;  // the translation
  Mode mode;
};
void PrintTo(const LineCase& c, std::ostream* os) {
  static const char* modes[] = {"plain", "wrapped", "ellipsis", "fade", "two lines"};
  *os << c.language << " \"" << c.shown << "\" " << modes[int(c.mode)];
}

const i18n::TranslationValues kVat{{"name", "VAT"}};

class LabelDirection : public ::testing::TestWithParam<LineCase> {};

// The Urdu label "VAT نمبر" starts with a Latin word; it reads right to
// left all the same, aligned to the right, in every mode the label has.
TEST_P(LabelDirection, TheLineReadsInTheLanguagesDirection) {
  const LineCase& c = GetParam();
  test_support::InLanguage language(c.language);
  QWidget page;
  page.resize(300, 40);
  auto* label = new Text(QString::fromUtf8(c.text), c.values, &page);
  label->setColor(Qt::black);
  label->setGeometry(page.rect());
  switch (c.mode) {
    case Mode::plain:
      break;
    case Mode::wrapped:
      label->setSoftWrap(true);
      break;
    case Mode::ellipsis:
      label->setOverflow(TextOverflow::ellipsis);
      break;
    case Mode::fade:
      label->setOverflow(TextOverflow::fade);
      break;
    case Mode::twoLines:
      label->setSoftWrap(true);
      label->setMaxLines(2);
      break;
  }
  const Qt::LayoutDirection direction = directionOfLanguage(QString::fromLatin1(c.language));
  ASSERT_EQ(label->layoutDirection(), direction);
  ASSERT_EQ(label->shownText(), QString::fromUtf8(c.shown));
  EXPECT_TRUE(readsIn(renderOnWhite(label), label->font(), label->shownText(), direction));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LabelDirection,
    ::testing::Values(LineCase{"ur", "tax_number_label", kVat, "VAT نمبر", Mode::plain},
                      LineCase{"ur", "tax_number_label", kVat, "VAT نمبر", Mode::wrapped},
                      LineCase{"ur", "tax_number_label", kVat, "VAT نمبر", Mode::ellipsis},
                      LineCase{"ur", "tax_number_label", kVat, "VAT نمبر", Mode::fade},
                      LineCase{"ur", "tax_number_label", kVat, "VAT نمبر", Mode::twoLines},
                      LineCase{"ar", "tax_number_label", kVat, "رقم VAT", Mode::plain},
                      LineCase{"ar", "tax_number_label", kVat, "رقم VAT", Mode::twoLines},
                      LineCase{"ar", "Grill House", {}, "Grill House", Mode::plain},
                      LineCase{"ur", "12.5", {}, "12.5", Mode::plain},
                      // An Arabic name in an English screen reads left to right.
                      LineCase{"en", "مطعم Grill", {}, "مطعم Grill", Mode::plain},
                      LineCase{"en", "مطعم Grill", {}, "مطعم Grill", Mode::ellipsis},
                      LineCase{"en", "tax_number_label", kVat, "VAT Number", Mode::plain}));

// --------------------------------------------- what the label holds and shows

struct MarkCase {
  const char* language;
  const char* text;
  i18n::TranslationValues values;
  const char* shown;
  QChar mark;  // in front of text(); null for none
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.language << " \"" << c.shown << "\""; }

class LabelText : public ::testing::TestWithParam<MarkCase> {};

// The mark goes in front only where the translation's own direction
// disagrees with the language's; the key and the translation stay as they
// are.
TEST_P(LabelText, KeepsItsKeyAndTranslationAndMarksOnlyADisagreeingLine) {
  const MarkCase& c = GetParam();
  test_support::InLanguage language(c.language);
  Text label(QString::fromUtf8(c.text), c.values);
  const QString shown = QString::fromUtf8(c.shown);
  EXPECT_EQ(label.sourceText(), QString::fromUtf8(c.text));
  EXPECT_EQ(label.shownText(), shown);
  EXPECT_EQ(label.text(), c.mark.isNull() ? shown : c.mark + shown);
  EXPECT_EQ(ui::withoutDirectionMark(label.text()), shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, LabelText,
                         ::testing::Values(MarkCase{"ur", "tax_number_label", kVat, "VAT نمبر", kRlm},
                                           MarkCase{"ar", "tax_number_label", kVat, "رقم VAT", QChar()},
                                           MarkCase{"ar", "cancel", {}, "إلغاء", QChar()},
                                           MarkCase{"ar", "12.5", {}, "12.5", kRlm},
                                           MarkCase{"en", "12.5", {}, "12.5", QChar()},
                                           MarkCase{"en", "cancel", {}, "Cancel", QChar()},
                                           MarkCase{"en", "مطعم Grill", {}, "مطعم Grill", kLrm},
                                           MarkCase{"ur", "", {}, "", QChar()}));

TEST(LabelFollowsItsSurroundings, ADirectionChangeOrALanguageSwitchRedrawsTheLine) {
  test_support::InLanguage language("en");
  QWidget box;
  box.resize(300, 40);
  auto* label = new Text("tax_number_label", kVat, &box);
  label->setColor(Qt::black);
  label->setGeometry(box.rect());
  EXPECT_EQ(label->text(), "VAT Number");

  // A right-to-left part of an English screen: the English line stands at
  // the right, isolated so that it reads as written.
  box.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(label->text(), kRlm + (QChar(0x2066) + QString("VAT Number") + QChar(0x2069)));
  EXPECT_TRUE(readsIn(renderOnWhite(label), label->font(), label->shownText(), Qt::RightToLeft));
  box.setLayoutDirection(Qt::LeftToRight);
  EXPECT_EQ(label->text(), "VAT Number");

  box.setLayoutDirection(Qt::LayoutDirectionAuto);  // the application's again
  i18n::AppLocale::change("ur");
  EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(label->shownText(), QString::fromUtf8("VAT نمبر"));
  EXPECT_EQ(label->text(), kRlm + QString::fromUtf8("VAT نمبر"));
  EXPECT_TRUE(readsIn(renderOnWhite(label), label->font(), label->shownText(), Qt::RightToLeft));
  i18n::AppLocale::change("en");
  EXPECT_EQ(label->text(), "VAT Number");
}

// An English sentence left untranslated on an Arabic screen stands at the
// right, where the screen's lines start, and reads as written: its "?" and
// "." stay at its end (a right-to-left line would draw them at its front).
TEST(LabelDirection, AnEnglishSentenceOnAnArabicScreenKeepsItsPunctuationAtItsEnd) {
  test_support::InLanguage language("ar");
  for (const char* sentence : {"Permanently lock this fiscal period?", "Local sales unchanged."}) {
    QWidget page;
    page.resize(420, 40);
    auto* label = new Text(QString::fromLatin1(sentence), &page);
    label->setColor(Qt::black);
    label->setGeometry(page.rect());
    ASSERT_EQ(label->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(label->shownText(), QString::fromLatin1(sentence));
    EXPECT_EQ(ui::withoutDirectionMark(label->text()), QString::fromLatin1(sentence));
    const QImage drawn = renderOnWhite(label);
    const QVector<int> ink = inkColumns(drawn);
    const QVector<int> asWritten = inkColumns(lineOfDirection(
        drawn.size(), drawn.rect(), label->font(), label->shownText(), Qt::LeftToRight, Qt::AlignRight));
    const QVector<int> turned = inkColumns(lineOfDirection(
        drawn.size(), drawn.rect(), label->font(), label->shownText(), Qt::RightToLeft, Qt::AlignRight));
    EXPECT_LT(inkDistance(ink, asWritten) * 4, inkDistance(ink, turned)) << sentence;
  }
}

// Menu tiles draw their titles through the shared painter of wrapped lines.
TEST(WrappedLines, ReadInTheDirectionTheyAreDrawnIn) {
  ui::Fonts::install();
  const QFont font = ui::Fonts::font(14);
  const QString text = QString::fromUtf8("VAT نمبر");
  for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
    QImage image(300, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      p.setPen(Qt::black);
      ui::drawWrapped(p, QRect(0, 10, 300, 20), text, font, 2, Qt::AlignLeading, direction);
    }
    EXPECT_TRUE(readsIn(image, font, text, direction)) << (direction == Qt::RightToLeft ? "rtl" : "ltr");
  }
}

// The hint of a text field is a translation too: in Urdu "VAT نمبر" reads
// right to left as the label above it does, and stands at the right.
TEST(FieldHint, ReadsInTheLanguagesDirection) {
  for (const char* code : {"ur", "en"}) {
    test_support::InLanguage language(code);
    ui::CustomTextFromField field(ui::translate("tax_number_label", kVat), false);
    field.resize(300, field.height());
    QLineEdit* edit = field.lineEdit();
    // Polished first: the style sheet's polish would take a palette set
    // before it back.
    field.ensurePolished();
    edit->ensurePolished();
    QPalette pal = edit->palette();
    pal.setColor(QPalette::PlaceholderText, Qt::black);
    edit->setPalette(pal);
    field.layout()->activate();
    // Where the edit's line goes, two pixels in from either side of it.
    const QImage line = renderOnWhite(&field).copy(edit->geometry());
    EXPECT_TRUE(readsIn(line, edit->font(), field.shownHint(), directionOfLanguage(QString::fromLatin1(code)),
                        line.rect().adjusted(2, 0, -2, 0)))
        << code;
  }
}

TEST(VisibleTexts, AreTheTranslationsWithoutTheirMarks) {
  test_support::InLanguage language("ur");
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  column->addWidget(new Text("tax_number_label", kVat));
  column->addWidget(new Text("12.5"));
  column->addWidget(new ui::CustomTextFromField(ui::translate("tax_number_label", kVat), false));
  const QStringList texts = test_support::visibleTexts(&page);
  EXPECT_EQ(texts, QStringList({QString::fromUtf8("VAT نمبر"), "12.5", QString::fromUtf8("VAT نمبر")}));
  EXPECT_TRUE(test_support::showsText(&page, QString::fromUtf8("VAT نمبر")));
}

// ------------------------------------------------------------------- emoji

bool hasEmojiFace() { return ui::Fonts::families().contains("Noto Color Emoji"); }

// Pixels of `image` in a clear colour (neither grey nor near white).
int colouredPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.hsvSaturation() > 90 && c.value() > 60) ++n;
    }
  return n;
}

TEST(Emoji, ComeLastInTheFacesAndDrawInColour) {
  ui::Fonts::install();
  if (!hasEmojiFace()) GTEST_SKIP() << "no NotoColorEmoji.ttf on this machine";
  EXPECT_EQ(ui::Fonts::families().last(), "Noto Color Emoji") << "after every text face";
  for (const bool cut : {false, true}) {
    Text thanks(QString::fromUtf8("Thanks 👍"));
    thanks.setColor(Qt::black);
    if (cut) thanks.setOverflow(TextOverflow::ellipsis);  // drawn by the label itself
    thanks.resize(200, 40);
    Text plain("Thanks");
    plain.setColor(Qt::black);
    plain.resize(200, 40);
    EXPECT_GT(colouredPixels(renderOnWhite(&thanks)), 30) << (cut ? "cut" : "plain");
    EXPECT_EQ(colouredPixels(renderOnWhite(&plain)), 0) << "a black text has no colour of its own";
  }
}

// ---------------------------------------------------------------- pictures

// Labels and text fields as a person sees them in each language, checked
// for what they show: the title and the hint on the language's side, the
// texts on show, the emoji in colour.
TEST(TextPictures, LabelsAndFieldsInEachLanguage) {
  for (const char* code : {"en", "ar", "ur"}) {
    test_support::InLanguage language(code);
    const Qt::LayoutDirection direction = directionOfLanguage(QString::fromLatin1(code));
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, ui::ColorStyle::background100);
    page.setPalette(pal);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* title = new Text("tax_number_label", kVat);
    title->setTextStyle(ui::Fonts::font(16, QFont::Bold), ui::ColorStyle::text100);
    column->addWidget(title);
    auto* wrapped = new Text("wp_required_hint");
    wrapped->setSoftWrap(true);
    wrapped->setColor(ui::ColorStyle::text200);
    column->addWidget(wrapped);
    auto* cut = new Text("wp_closed_hint");
    cut->setOverflow(TextOverflow::ellipsis);
    cut->setColor(ui::ColorStyle::text200);
    column->addWidget(cut);
    auto* emoji = new Text(QString::fromUtf8("Thanks 👍 🍕"));
    emoji->setColor(ui::ColorStyle::text200);
    column->addWidget(emoji);
    auto* empty = new ui::CustomTextFromField(ui::translate("tax_number_label", kVat), false);
    column->addWidget(empty);
    auto* latin = new ui::CustomTextFromField("Customer name", false);
    latin->setText("Grill House 300123456700003");
    column->addWidget(latin);
    auto* arabic = new ui::CustomTextFromField("Address", false);
    arabic->setText(QString::fromUtf8("شارع الملك فهد، الرياض"));
    column->addWidget(arabic);
    auto* focusSink = new QLineEdit;  // keeps the caret out of the picture
    focusSink->setFixedSize(1, 1);
    column->addWidget(focusSink);
    page.resize(360, page.sizeHint().height());
    focusSink->setFocus();

    const auto shot = takeScreenshot(&page, QString("text_direction_%1").arg(code));
    ASSERT_TRUE(shot.saved()) << code;
    EXPECT_EQ(page.layoutDirection(), direction) << code;
    const QRect titleBox = shot.rectOf(title);
    const QRect titleInk = shot.inkBounds(titleBox);
    EXPECT_TRUE(test_support::onStartSide(titleInk, titleBox, direction)) << code << " title";
    const QRect hintBox = shot.rectOf(empty);
    const QRect hintInk = shot.inkBounds(hintBox.adjusted(3, 3, -3, -3), 235);
    EXPECT_TRUE(test_support::onStartSide(hintInk, hintBox, direction)) << code << " hint";
    EXPECT_TRUE(test_support::showsText(&page, title->shownText())) << code;
    EXPECT_TRUE(test_support::showsText(&page, ui::translate("tax_number_label", kVat))) << code;
    if (hasEmojiFace()) {
      EXPECT_GT(colouredPixels(shot.image.copy(shot.rectOf(emoji))), 30) << code << " emoji";
    }
  }
}

}  // namespace
