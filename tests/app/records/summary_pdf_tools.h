#pragma once
// Reading the records screen's PDFs back as an outsider would: the page size
// and text through poppler's command-line tools, the pages as pictures
// through Qt's PDF module (saved beside the screenshots).

#include <tests/support/outside_tool.h>
#include <tests/support/source_tree.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QString>
#include <QTemporaryFile>

namespace records_test {

inline QString runTool(const QString& program, const QStringList& arguments) {
  return test_support::runTool(program, arguments, 20000).text();
}

inline QString pdfInfo(const QString& path) { return runTool(QStringLiteral("pdfinfo"), {path}); }
inline QString pdfText(const QString& path, bool layout = false) {
  QStringList args;
  if (layout) args << QStringLiteral("-layout");
  args << path << QStringLiteral("-");
  return runTool(QStringLiteral("pdftotext"), args);
}

inline QString writeTemp(const QByteArray& pdf, const QString& name) {
  const QString path = QDir::temp().filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(pdf);
  return path;
}

// Page `page` at `scale` pixels per point, on white.
inline QImage renderPage(const QByteArray& pdf, int page = 0, double scale = 2) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument doc;
  doc.load(&buffer);
  if (doc.status() != QPdfDocument::Status::Ready || page >= doc.pageCount()) return {};
  const QSizeF points = doc.pagePointSize(page);
  const QImage drawn = doc.render(page, (points * scale).toSize());
  QImage onWhite(drawn.size(), QImage::Format_RGB32);
  onWhite.fill(QColor(255, 255, 255));
  QPainter(&onWhite).drawImage(0, 0, drawn);
  return onWhite;
}

inline int pageCount(const QByteArray& pdf) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument doc;
  doc.load(&buffer);
  return doc.pageCount();
}

inline void savePicture(const QImage& image, const QString& name) {
  const QString folder = test_support::testOutputDir() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The bounds of the dark ink of a row band [top, bottom) of the picture.
inline QRect inkIn(const QImage& image, int top, int bottom) {
  int left = image.width(), right = -1, first = -1, last = -1;
  for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
        if (first < 0) first = y;
        last = y;
      }
  if (right < 0) return {};
  return QRect(QPoint(left, first), QPoint(right, last));
}

}  // namespace records_test
