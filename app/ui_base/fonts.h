#pragma once

#include <QFont>
#include <QStringList>

namespace ui {

// The application's fonts. Latin, Arabic and Bangla texts and emoji each
// need a face that holds their glyphs; the faces are found on the machine at run time
// (nothing is shipped) and set as one family list, so every character falls
// back to the first face that can draw it, offscreen too.
class Fonts {
 public:
  // Loads the faces found and makes the family list the application font.
  // Safe to call more than once; later calls do nothing.
  static void install();

  // The family list of the application font, in fallback order.
  static QStringList families();

  // A font of the family list at a pixel size and weight, for controls that
  // draw their own text.
  static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
};

}  // namespace ui
