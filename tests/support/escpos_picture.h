#pragma once
// Reads the bytes a receipt printer was sent and draws what it would print,
// so a person can look at a receipt and a test can read its text lines:
// text lines in the printer's 12 x 24 font (bold and double height as the
// style commands ask, aligned), raster pictures bit for bit, the printer's
// own QR codes, feeds, the cut and the drawer pulse marked at the end.
//
//   const EscPosPrint print = decodeEscPos(printer.received(), 576);
//   EXPECT_TRUE(print.texts.contains("Thank you!"));
//   savePrintPicture(print, "receipt_en_80");   // <build>/test-output/screenshots/

#include <tests/support/source_tree.h>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace test_support {

struct EscPosPrint {
  QImage picture;     // as wide as the paper's dots
  QStringList texts;  // the text lines, in order (UTF-8 decoded, styles aside)
  int rasters = 0;    // GS v 0 pictures
  int nativeQrCodes = 0;
  int cuts = 0;
  int drawerPulses = 0;
  QByteArray lastQrText;  // the printer-native QR code's data
};

// paperDots: 384 (58 mm) or 576 (80 mm).
EscPosPrint decodeEscPos(const QByteArray& bytes, int paperDots);

// Writes the picture to `<folder>/<name>.png`; answers the path, or "".
QString savePrintPictureTo(const EscPosPrint& print, const QString& folder, const QString& name);

}  // namespace test_support

inline QString savePrintPicture(const test_support::EscPosPrint& print, const QString& name) {
  return test_support::savePrintPictureTo(
      print, test_support::testOutputDir() + QStringLiteral("/screenshots"), name);
}
