#include <app/printing/qr_symbol.h>

#include <qrencode.h>

namespace printing {

QrSymbol makeQrSymbol(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // Version 0 lets the library take the smallest version; 8-bit mode keeps
  // the bytes as they are (no Kanji or alphanumeric guessing).
  QRcode* code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                   0, QR_ECLEVEL_L);
  QrSymbol symbol;
  if (!code) return symbol;
  symbol.size = code->width;
  symbol.dark.resize(std::size_t(code->width) * code->width);
  for (std::size_t i = 0; i < symbol.dark.size(); ++i) symbol.dark[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return symbol;
}

}  // namespace printing
