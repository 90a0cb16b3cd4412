// The Text label's own layout rules: a line limit, cut texts, and the
// direction of its surroundings; and its pictures in both directions.

#include <tests/support/translation_fixture.h>

#include <app/i18n/app_locale.h>
#include <app/ui/text.h>

#include <tests/support/screenshot.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using ui::Text;
using ui::TextOverflow;

class TextControl : public test::TranslationFixture {
 protected:
  void TearDown() override {
    TranslationFixture::TearDown();
    QApplication::setLayoutDirection(Qt::LeftToRight);
  }
};

const QString kLong = QStringLiteral(
    "wp_closed_hint");  // "Closing snapshot saved when this period ended. Cancelled invoices are excluded."

// Columns of ink in the image (any pixel darker than the background).
std::pair<int, int> inkSpan(const QImage& image) {
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

QImage render(QWidget* w) {
  QImage image(w->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  w->render(&image, {}, {}, QWidget::DrawChildren);
  return image;
}

TEST_F(TextControl, MaxLinesCapsTheHeight) {
  Text free(kLong);
  free.setWordWrap(true);
  Text two(kLong);
  two.setWordWrap(true);
  two.setMaxLines(2);
  const int line = QFontMetrics(two.font()).lineSpacing();
  const int narrow = 120;  // forces many lines
  EXPECT_GT(free.heightForWidth(narrow), 3 * line);
  EXPECT_LE(two.heightForWidth(narrow), 2 * line + 1);
  EXPECT_LE(two.sizeHint().height(), 2 * line + 1);
}

// A text that keeps its measured heights answers as one that measures anew,
// whatever changed since it measured, at each of the widths a form asks in
// turn.
TEST_F(TextControl, KeptHeightsFollowEveryChangeOfWhatTheyMeasure) {
  Text kept(kLong);
  Text fresh(kLong);
  for (Text* t : {&kept, &fresh}) t->setWordWrap(true);
  kept.keepMeasuredHeights();
  const struct {
    const char* name;
    std::function<void(Text&)> change;
  } changes[] = {
      {"nothing yet", [](Text&) {}},
      {"a longer text", [](Text& t) { t.setText(QStringLiteral("@arg0 @arg0"), {{"arg0", kLong}}); }},
      {"a larger font",
       [](Text& t) {
         QFont f = t.font();
         f.setPointSize(f.pointSize() + 6);
         t.setFont(f);
       }},
      {"margins", [](Text& t) { t.setContentsMargins(20, 4, 30, 8); }},
      {"a margin", [](Text& t) { t.setMargin(7); }},
      {"an indent", [](Text& t) { t.setIndent(40); }},
      {"selectable", [](Text& t) { t.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
      {"two lines at most", [](Text& t) { t.setMaxLines(2); }},
      {"no line limit", [](Text& t) { t.setMaxLines(0); }},
      {"unwrapped", [](Text& t) { t.setWordWrap(false); }},
      {"wrapped again", [](Text& t) { t.setWordWrap(true); }},
      {"a style sheet's font", [](Text& t) { t.setStyleSheet(QStringLiteral("font-size: 9px;")); }},
      {"Arabic",
       [this](Text&) {
         platform::Preferences::setString(i18n::AppLocale::kPreferenceKey, "ar");
         initialize();
       }},
  };
  for (const auto& c : changes) {
    c.change(kept);
    if (std::string(c.name) != "Arabic") c.change(fresh);
    for (const int width : {120, 260, 120, 400, 260})
      EXPECT_EQ(kept.heightForWidth(width), fresh.heightForWidth(width)) << c.name << " at " << width;
  }
}

TEST_F(TextControl, ACutTextMayShrinkAndStaysInsideItsBox) {
  Text plain(kLong);
  Text cut(kLong);
  cut.setOverflow(TextOverflow::ellipsis);
  EXPECT_GE(plain.minimumSizeHint().width(), plain.sizeHint().width());
  EXPECT_LT(cut.minimumSizeHint().width(), cut.sizeHint().width() / 4);

  cut.setStyleSheet("color: black; background: white;");
  cut.resize(140, cut.sizeHint().height());
  const auto [left, right] = inkSpan(render(&cut));
  EXPECT_GE(left, 0);
  EXPECT_LT(right, 140);
  EXPECT_GT(right, 100);  // the cut line fills the box up to its end
}

TEST_F(TextControl, FollowsTheDirectionOfItsSurroundings) {
  platform::Preferences::setString(i18n::AppLocale::kPreferenceKey, "ar");
  initialize();
  QWidget box;
  box.resize(300, 40);
  auto* label = new Text("cancel", &box);
  label->setStyleSheet("color: black; background: white;");
  label->setGeometry(0, 0, 300, 40);
  EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);
  const auto [left, right] = inkSpan(render(label));
  EXPECT_GT(left, 150);  // a leading-aligned text sits at the right in Arabic
  EXPECT_GT(right, 250);
}

// The label's modes in English and Arabic, for a person to look at, and
// checked for what they show: the translated title, the colour given, short
// texts starting at the language's side, cut texts kept inside their box.
TEST_F(TextControl, Screenshots) {
  struct ShownLanguage {
    const char* code;
    const char* title;  // "point_of_sale" in the language
  };
  for (const ShownLanguage lang : {ShownLanguage{"en", "Point Of Sale"}, ShownLanguage{"ar", "نقطة البيع"}}) {
    const QString code = QString::fromLatin1(lang.code);
    const bool arabic = code == "ar";
    platform::Preferences::setString(i18n::AppLocale::kPreferenceKey, code);
    initialize();
    QWidget page;
    // The page gives its labels another text colour; the UPI label's own
    // colour wins over it, under the application style sheet too.
    QPalette pagePalette = page.palette();
    pagePalette.setColor(QPalette::Window, Qt::white);
    pagePalette.setColor(QPalette::WindowText, QColor("#1F2937"));
    page.setPalette(pagePalette);
    page.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&page);
    auto add = [&](Text* t) {
      layout->addWidget(t);
      return t;
    };
    Text* title = add(new Text("point_of_sale"));
    title->setTextStyle(QFont(page.font().family(), 16, QFont::Bold));
    add(new Text("wp_required_hint"))->setWordWrap(true);
    auto* two = add(new Text("delete_company_warning"));
    two->setWordWrap(true);
    two->setMaxLines(2);
    two->setOverflow(TextOverflow::ellipsis);
    Text* cut = add(new Text("wp_closed_hint"));
    cut->setOverflow(TextOverflow::ellipsis);
    add(new Text("wp_live_hint"))->setOverflow(TextOverflow::fade);
    add(new Text("kot_print_failed_detail", {{"name", "Grill"}, {"error", "offline"}}));
    Text* upi = add(new Text("UPI"));
    const QColor blue("#2563EB");
    upi->setColor(blue);
    page.resize(270, 320);
    const auto shot = takeScreenshot(&page, "text_control_" + code);
    ASSERT_TRUE(shot.saved()) << lang.code;
    EXPECT_EQ(shot.size(), page.size());
    EXPECT_EQ(page.layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight) << lang.code;
    EXPECT_TRUE(test_support::showsText(&page, QString::fromUtf8(lang.title)));
    EXPECT_GT(shot.pixelsOf(blue, upi, 48), 0) << lang.code;
    EXPECT_EQ(shot.pixelsOf(blue, title, 48), 0) << "the colour is the UPI label's own";
    for (Text* shortText : {title, upi}) {
      const QRect box = shot.rectOf(shortText);
      const QRect ink = shot.inkBounds(box, 200);
      ASSERT_FALSE(ink.isEmpty()) << shortText->sourceText().toStdString();
      const int gap = arabic ? box.right() - ink.right() : ink.left() - box.left();
      EXPECT_LE(gap, 4) << lang.code << " " << shortText->sourceText().toStdString() << " starts " << gap
                        << " px in";
    }
    const QRect cutBox = shot.rectOf(cut);
    const QRect cutInk = shot.inkBounds(cutBox, 200);
    EXPECT_TRUE(cutBox.contains(cutInk)) << "the cut line stays in its box";
    EXPECT_GT(cutInk.width(), cutBox.width() * 3 / 4) << "and fills it up to the ellipsis";
    i18n::TranslationService::reset();
  }
}

}  // namespace
