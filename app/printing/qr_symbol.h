#pragma once
// The QR symbol of a text, as receipts and PDF documents draw it: error
// correction level L and the smallest version that holds the text's UTF-8
// bytes.

#include <QString>

#include <vector>

namespace printing {

struct QrSymbol {
  int size = 0;            // modules per side; 0 when the text does not fit any version
  std::vector<bool> dark;  // row after row, size * size modules

  bool isDark(int row, int column) const { return dark[std::size_t(row) * size + column]; }
  bool valid() const { return size > 0; }
};

QrSymbol makeQrSymbol(const QString& text);

}  // namespace printing
