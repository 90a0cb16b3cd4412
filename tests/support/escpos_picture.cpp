#include <tests/support/escpos_picture.h>

#include <app/printing/qr_symbol.h>

#include <QColor>
#include <QDir>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace test_support {

namespace {

constexpr int kMargin = 16;  // white paper edge around the printable width

struct Printer {
  int dots;
  QImage page;
  int y = kMargin;
  bool bold = false;
  bool doubleHeight = false;
  int align = 0;
  QByteArray pending;  // text of the line not yet ended
  EscPosPrint out;
  QByteArray qrData;
  int qrModule = 3;

  // A receipt's height to begin with; grow() doubles it for a longer one. A
  // page of the longest receipt up front is a fill of 150 MB for every decode.
  explicit Printer(int d) : dots(d), page(d + 2 * kMargin, 4096, QImage::Format_RGB32) {
    page.fill(Qt::white);
  }

  int xFor(int width) const {
    if (align == 1) return kMargin + std::max(0, (dots - width) / 2);
    if (align == 2) return kMargin + std::max(0, dots - width);
    return kMargin;
  }
  void grow(int needed) {
    if (y + needed + kMargin < page.height()) return;
    int height = page.height() * 2;
    while (y + needed + kMargin >= height) height *= 2;
    QImage bigger(page.width(), height, QImage::Format_RGB32);
    bigger.fill(Qt::white);
    QPainter(&bigger).drawImage(0, 0, page);
    page = bigger;
  }
  void endLine() {
    const QString text = QString::fromUtf8(pending);
    pending.clear();
    out.texts << text;
    const int height = doubleHeight ? 48 : 24;
    grow(height);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(20);
    font.setBold(bold);
    QPainter p(&page);
    p.setFont(font);
    p.setPen(Qt::black);
    // The printer's font is 12 dots a character; the drawing stretches to it.
    const int width = int(text.toUcs4().size()) * 12;
    const QFontMetricsF m(font);
    const double natural = std::max(1.0, m.horizontalAdvance(text));
    p.translate(xFor(width), y);
    p.scale(width / natural, doubleHeight ? 2.0 : 1.0);
    p.drawText(QPointF(0, m.ascent()), text);
    y += height;
  }
  void feed(int lines) {
    grow(lines * 24);
    y += lines * 24;
  }
  void raster(const unsigned char* bits, int bytesPerRow, int rows) {
    ++out.rasters;
    grow(rows);
    const int x0 = xFor(bytesPerRow * 8);
    for (int r = 0; r < rows; ++r) {
      auto* line = reinterpret_cast<QRgb*>(page.scanLine(y + r));
      for (int c = 0; c < bytesPerRow * 8; ++c)
        if (bits[r * bytesPerRow + c / 8] & (0x80 >> (c % 8)))
          if (x0 + c < page.width()) line[x0 + c] = qRgb(0, 0, 0);
    }
    y += rows;
  }
  void nativeQr() {
    ++out.nativeQrCodes;
    out.lastQrText = qrData;
    const printing::QrSymbol symbol = printing::makeQrSymbol(QString::fromUtf8(qrData));
    if (!symbol.valid()) return;
    const int side = symbol.size * qrModule;
    grow(side + 8);
    const int x0 = xFor(side);
    QPainter p(&page);
    for (int r = 0; r < symbol.size; ++r)
      for (int c = 0; c < symbol.size; ++c)
        if (symbol.isDark(r, c))
          p.fillRect(x0 + c * qrModule, y + 4 + r * qrModule, qrModule, qrModule, Qt::black);
    y += side + 8;
  }
  void cut() {
    ++out.cuts;
    grow(24);
    QPainter p(&page);
    p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
    p.drawLine(0, y + 12, page.width(), y + 12);
    y += 24;
  }
};

}  // namespace

EscPosPrint decodeEscPos(const QByteArray& bytes, int paperDots) {
  Printer pr(paperDots);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  auto at = [&](qsizetype i) -> int { return i < n ? b[i] : 0; };
  for (qsizetype i = 0; i < n;) {
    const int c = b[i];
    if (c == 0x1b) {
      const int cmd = at(i + 1);
      switch (cmd) {
        case '@':
          pr.bold = pr.doubleHeight = false;
          pr.align = 0;
          i += 2;
          continue;
        case '!':
          pr.bold = at(i + 2) & 8;
          pr.doubleHeight = at(i + 2) & 16;
          i += 3;
          continue;
        case 'a':
          pr.align = at(i + 2) % 3;
          i += 3;
          continue;
        case 'E':
          pr.bold = at(i + 2) & 1;
          i += 3;
          continue;
        case 'd':
          pr.feed(at(i + 2));
          i += 3;
          continue;
        case '3':
          i += 3;
          continue;
        case '2':
          i += 2;
          continue;
        case 'p':
          ++pr.out.drawerPulses;
          i += 5;
          continue;
        default:
          i += 2;
          continue;
      }
    }
    if (c == 0x1c && at(i + 1) == '.') {
      i += 2;
      continue;
    }
    if (c == 0x1d) {
      const int cmd = at(i + 1);
      if (cmd == '!') {
        pr.doubleHeight = (at(i + 2) & 0x0f) > 0;
        i += 3;
        continue;
      }
      if (cmd == 'V') {
        pr.cut();
        i += (at(i + 2) == 65 || at(i + 2) == 66) ? 4 : 3;
        continue;
      }
      if (cmd == 'v' && at(i + 2) == '0') {
        const int perRow = at(i + 4) | (at(i + 5) << 8);
        const int rows = at(i + 6) | (at(i + 7) << 8);
        const qsizetype start = i + 8;
        if (start + qsizetype(perRow) * rows <= n) pr.raster(b + start, perRow, rows);
        i = start + qsizetype(perRow) * rows;
        continue;
      }
      if (cmd == '(' && at(i + 2) == 'k') {
        const int length = at(i + 3) | (at(i + 4) << 8);
        const int fn = at(i + 6);
        if (fn == 0x43) pr.qrModule = std::max(1, at(i + 7));
        if (fn == 0x50) pr.qrData = bytes.mid(i + 8, length - 3);
        if (fn == 0x51) pr.nativeQr();
        i += 5 + length;
        continue;
      }
      i += 2;
      continue;
    }
    if (c == '\n') {
      pr.endLine();
      ++i;
      continue;
    }
    pr.pending += char(c);
    ++i;
  }
  if (!pr.pending.isEmpty()) pr.endLine();
  if (pr.out.drawerPulses > 0) {
    pr.grow(30);
    QPainter p(&pr.page);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(QColor(150, 150, 150));
    p.drawText(QRect(0, pr.y, pr.page.width(), 24), Qt::AlignCenter,
               QStringLiteral("(cash drawer pulse × %1)").arg(pr.out.drawerPulses));
    pr.y += 30;
  }
  pr.out.picture = pr.page.copy(0, 0, pr.page.width(), pr.y + kMargin);
  return pr.out;
}

QString savePrintPictureTo(const EscPosPrint& print, const QString& folder, const QString& name) {
  if (!QDir().mkpath(folder)) return {};
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  return print.picture.save(path, "PNG") ? path : QString();
}

}  // namespace test_support
