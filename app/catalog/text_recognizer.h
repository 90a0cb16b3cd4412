#pragma once
// The text engine behind the menu scanner's reader. Tesseract and the forty
// or so libraries under it take longer to load than the whole start of the
// program, and only the menu scanner reads text, so the engine lives in a
// module of its own (data/menu_reader.so, app/catalog/menu_reader/), loaded
// through platform::moduleFunction at the first scan.

#include <QString>

class QImage;

namespace catalog {

// Made and used on one thread.
class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // The lines found in `picture` (RGB888), each followed by a line break.
  virtual QString linesOf(const QImage& picture) = 0;
};

inline constexpr const char* kMenuReaderModule = "menu_reader";
// TextRecognizer* (English and Arabic), or null when the engine or one of
// its languages is missing. The caller owns the object.
inline constexpr const char* kMenuReaderEntry = "orbay_menu_reader_create";
using MenuReaderEntry = TextRecognizer* (*)();

}  // namespace catalog
