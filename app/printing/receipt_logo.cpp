#include <app/printing/receipt_logo.h>

#include <app/printing/esc_pos_ticket.h>
#include <app/ui_base/theme.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace printing {

std::optional<QImage> ReceiptLogo::load(const QString& path, int paperWidthMm) {
  if (path.trimmed().isEmpty()) return std::nullopt;
  if (!QFileInfo(path).isFile()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);  // the orientation tag turns the picture upright
  QImage picture = reader.read();
  if (picture.isNull()) return std::nullopt;
  return prepare(picture, paperWidthMm);
}

QImage ReceiptLogo::prepare(const QImage& picture, int paperWidthMm) {
  const bool narrow = paperWidthMm == 58;
  const double boxWidth = narrow ? 300 : 440, boxHeight = narrow ? 200 : 240;
  const int dots = paperDots(paperWidthMm);
  const double factor =
      std::min({boxWidth / std::max(1, picture.width()), boxHeight / std::max(1, picture.height()), 2.0});
  const int width = std::max(1, int(std::lround(picture.width() * factor)));
  const int height = std::max(1, int(std::lround(picture.height() * factor)));
  const QImage resized = picture.convertToFormat(QImage::Format_ARGB32)
                             .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage out(dots, height + 8, QImage::Format_RGB32);
  out.fill(ui::Palette::receiptPaper);
  {
    QPainter p(&out);
    p.drawImage((dots - width) / 2, 4, resized);
  }
  const QRgb ink = ui::Palette::receiptInk.rgb(), paper = ui::Palette::receiptPaper.rgb();
  // 0.299 R + 0.587 G + 0.114 B >= 200 in whole numbers: a grey of 200 is
  // white, whatever the rounding of the fractions.
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      row[x] = 299 * qRed(row[x]) + 587 * qGreen(row[x]) + 114 * qBlue(row[x]) >= 200000 ? paper : ink;
  }
  return out;
}

}  // namespace printing
