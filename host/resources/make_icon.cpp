// Cuts the brand mark out of the logo picture and writes it as a Windows icon
// file: one PNG image per size, which every Windows since Vista reads and
// windres copies into the icon resource as it is. The Linux window loads the
// same file through Qt's ICO reader, so both systems show one picture.
// Run by make_icon.sh when the logo changes; the build never runs this.

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The logo draws the mark as a rounded tile at its left, on white, with a
// white gap before the word mark. Anything clearly darker than white counts.
bool inked(QRgb c) { return qRed(c) < 235 || qGreen(c) < 235 || qBlue(c) < 235; }

QRect markBounds(const QImage& logo) {
  int left = -1;
  for (int x = 0; x < logo.width() && left < 0; ++x)
    for (int y = 0; y < logo.height(); ++y)
      if (inked(logo.pixel(x, y))) {
        left = x;
        break;
      }
  if (left < 0) return {};
  int right = left, top = logo.height(), bottom = -1;
  for (int x = left; x < logo.width(); ++x) {
    bool any = false;
    for (int y = 0; y < logo.height(); ++y)
      if (inked(logo.pixel(x, y))) {
        any = true;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    if (!any) break;  // the gap before the word mark
    right = x;
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The tile on a transparent square: the logo's white corners are cut away
// along the tile's own rounding (a quarter of the side, as drawn).
QImage mark(const QImage& logo, const QRect& box, int size) {
  const int side = std::max(box.width(), box.height());
  const QRect square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath tile;
  const qreal inset = size / 128.0;  // keeps the JPEG's light fringe outside
  const QRectF r(inset, inset, size - 2 * inset, size - 2 * inset);
  tile.addRoundedRect(r, r.width() * 0.24, r.width() * 0.24);
  p.setClipPath(tile);
  p.drawImage(QRect(0, 0, size, size), logo.copy(square));
  p.end();
  return out.convertToFormat(QImage::Format_ARGB32);
}

// The JPEG's noise in the gradient is most of what a PNG of it costs; 32
// levels a channel leave the picture as it looks and the file a third its
// size. Alpha keeps every level for smooth edges.
QImage fewerLevels(QImage image) {
  const auto level = [](int v) { return (v * 31 + 127) / 255 * 255 / 31; };
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = line[x];
      line[x] = qRgba(level(qRed(c)), level(qGreen(c)), level(qBlue(c)), qAlpha(c));
    }
  }
  return image;
}

void put16(QByteArray& b, int v) {
  b.append(char(v & 0xff));
  b.append(char((v >> 8) & 0xff));
}
void put32(QByteArray& b, quint32 v) {
  put16(b, int(v & 0xffff));
  put16(b, int(v >> 16));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon <logo picture> <icon file>\n");
    return 2;
  }
  const QImage logo(QString::fromLocal8Bit(argv[1]));
  const QRect box = logo.isNull() ? QRect() : markBounds(logo);
  if (box.isEmpty()) {
    std::fprintf(stderr, "no mark found in %s\n", argv[1]);
    return 1;
  }
  // The sizes Windows asks for at 100 % to 200 % scale, and the large one of
  // the file manager. The file keeps them from small to large.
  const std::vector<int> sizes{16, 20, 24, 32, 40, 48, 64, 256};
  std::vector<QByteArray> pngs;
  for (int s : sizes) {
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    fewerLevels(mark(logo, box, s)).save(&buf, "PNG", 0);
    pngs.push_back(png);
  }
  QByteArray ico;
  put16(ico, 0);  // reserved
  put16(ico, 1);  // icon, not cursor
  put16(ico, int(sizes.size()));
  quint32 offset = quint32(6 + 16 * sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    ico.append(char(sizes[i] >= 256 ? 0 : sizes[i]));  // 0 stands for 256
    ico.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
    ico.append(char(0));  // no palette
    ico.append(char(0));
    put16(ico, 1);   // planes
    put16(ico, 32);  // bits per pixel
    put32(ico, quint32(pngs[i].size()));
    put32(ico, offset);
    offset += quint32(pngs[i].size());
  }
  for (const auto& png : pngs) ico.append(png);
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("mark %dx%d at %d,%d; %lld bytes\n", box.width(), box.height(), box.x(), box.y(),
              static_cast<long long>(ico.size()));
  return 0;
}
