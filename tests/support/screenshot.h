#pragma once
// Saves what a widget shows as a PNG for a person to look at; it asserts
// nothing by itself.
//
//   saveScreenshot(page, "unit_dictionary_ar");   // -> <build>/screenshots/unit_dictionary_ar.png

#include <QString>

class QWidget;

namespace test_support {

// Renders `widget` offscreen (laying it out first when it was never shown)
// and writes `<folder>/<name>.png`. Returns the file path, or an empty text
// when the file could not be written.
QString saveScreenshotTo(QWidget* widget, const QString& folder, const QString& name);

}  // namespace test_support

#ifdef ORBAY_TEST_OUTPUT_DIR
// The screenshots folder of the build tree: a test run leaves the source
// tree as it found it.
inline QString saveScreenshot(QWidget* widget, const QString& name) {
  return test_support::saveScreenshotTo(widget, QStringLiteral(ORBAY_TEST_OUTPUT_DIR "/screenshots"), name);
}
#endif
