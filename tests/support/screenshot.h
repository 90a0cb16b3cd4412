#pragma once
// Saves what a widget shows as a PNG for a person to look at, and hands back
// the picture so the test can check what it shows: a colour at a spot, the
// colour that fills a control, the texts on show.
//
//   saveScreenshot(page, "unit_dictionary_ar");   // ->
//   <build>/test-output/screenshots/unit_dictionary_ar.png const auto shot = takeScreenshot(page,
//   "login_keypad_en"); EXPECT_TRUE(sameColour(shot.dominantColour(button), ui::ColorStyle::primary));
//   EXPECT_TRUE(showsText(page, "Login"));

#include <tests/support/source_tree.h>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

namespace test_support {

struct Screenshot {
  QString path;  // empty when the file could not be written
  QImage image;  // what was saved, in device pixels
  const QWidget* widget = nullptr;

  bool saved() const { return !path.isEmpty(); }
  // The picture's size in the widget's own (device independent) pixels.
  QSize size() const;
  // The colour at `point` of the shot widget's coordinates, or of `child`'s
  // (a widget inside the shot one); invalid outside the picture.
  QColor colourAt(QPoint point) const;
  QColor colourAt(const QWidget* child, QPoint point) const;
  // The colour most pixels of `area` have (the whole picture when empty):
  // the fill of a control, the page's backdrop.
  QColor dominantColour(QRect area = {}) const;
  QColor dominantColour(const QWidget* child) const;
  // Pixels of `area` within `tolerance` of `colour`.
  int pixelsOf(const QColor& colour, QRect area = {}, int tolerance = 8) const;
  int pixelsOf(const QColor& colour, const QWidget* child, int tolerance = 8) const;
  // The bounds of the ink in `area` (pixels darker than `darkerThan` in
  // grey), in widget coordinates; empty when there is none: where a dark
  // text sits inside its box.
  QRect inkBounds(QRect area = {}, int darkerThan = 128) const;
  // `child`'s rectangle in the shot widget's coordinates.
  QRect rectOf(const QWidget* child) const;
};

// Renders `widget` offscreen (laying it out first when it was never shown)
// and writes `<folder>/<name>.png`.
Screenshot takeScreenshotTo(QWidget* widget, const QString& folder, const QString& name);
// The same, answering only the file path (empty when not written).
QString saveScreenshotTo(QWidget* widget, const QString& folder, const QString& name);

// Each channel within `tolerance` of the expected one; the message names both.
::testing::AssertionResult sameColour(const QColor& actual, const QColor& expected, int tolerance = 8);

// The texts a person can read on `root`: of the labels (ui::Text included),
// buttons (a ui::PrimaryButton's label translated, as it paints it), text
// fields and line edits (as displayed: a PIN as dots; the hint when empty)
// that are visible
// within it, in widget order; without the invisible direction mark a label
// may carry in front.
QStringList visibleTexts(const QWidget* root);
// `text` is one of them, or is contained in one; the message lists what is
// shown.
::testing::AssertionResult showsText(const QWidget* root, const QString& text);

// `area` lies in the half of `within` where a line starts in `direction`:
// the left half left to right, the right half right to left.
::testing::AssertionResult onStartSide(QRect area, QRect within, Qt::LayoutDirection direction);

}  // namespace test_support

// The screenshots folder of the build tree: a test run leaves the source
// tree as it found it.
inline test_support::Screenshot takeScreenshot(QWidget* widget, const QString& name) {
  return test_support::takeScreenshotTo(widget,
                                        test_support::testOutputDir() + QStringLiteral("/screenshots"), name);
}
inline QString saveScreenshot(QWidget* widget, const QString& name) {
  return takeScreenshot(widget, name).path;
}
