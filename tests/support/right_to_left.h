#pragma once
// Where a right-to-left line draws a text's characters, to check that
// numbers, dates and codes inside it read as they were written.

#include <QString>
#include <QTextLayout>
#include <QTextOption>

namespace test_support {

// The x of the end of the character at `at` (a logical index), `text` laid
// out on one right-to-left line in the default font.
inline double drawnX(const QString& text, qsizetype at) {
  QTextLayout layout(text);
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(2000);
  layout.endLayout();
  return line.cursorToX(int(at) + 1);
}

}  // namespace test_support
