#include <app/ui_base/fonts.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStandardPaths>

namespace ui {
namespace {

struct Face {
  const char* family;
  QStringList files;
};

// In fallback order: the Latin face first (it holds no Arabic, so Arabic
// letters reach the Arabic face instead of a Latin face's rough copies),
// then Arabic (also carries the Urdu letters), Bangla, a wide-coverage face
// for everything else, and last the colour emoji, so that an emoji no face
// before it holds is drawn in colour rather than as an empty box. (The
// emoji face also holds digits, arrows and signs; last, it never takes
// those from the text faces.)
const QList<Face>& faces() {
  static const QList<Face> list{
      {"Noto Sans", {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf"}},
      {"Noto Sans Arabic", {"NotoSansArabic-Regular.ttf", "NotoSansArabic-Bold.ttf"}},
      {"Noto Sans Bengali", {"NotoSansBengali-Regular.ttf", "NotoSansBengali-Bold.ttf"}},
      {"DejaVu Sans", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}},
      {"Noto Color Emoji", {"NotoColorEmoji.ttf"}},
  };
  return list;
}

QStringList fontFolders() {
  QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
  for (const char* d :
       {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/noto",
        "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF", "/usr/local/share/fonts"})
    dirs << QString::fromLatin1(d);
  return dirs;
}

QString findFile(const QString& name) {
  for (const QString& dir : fontFolders()) {
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

QStringList& installedFamilies() {
  static QStringList list;
  return list;
}

}  // namespace

void Fonts::install() {
  static bool done = false;
  if (done) return;
  done = true;

  QStringList& list = installedFamilies();
  for (const Face& face : faces()) {
    const QString family = QString::fromLatin1(face.family);
    // A face the system already has is used as it is: its files are the
    // ones found below, and reading them again (the colour emoji is 10 MB)
    // would only hold the first screen back.
    if (QFontDatabase::hasFamily(family)) {
      list << family;
      continue;
    }
    bool have = false;
    for (const QString& file : face.files) {
      const QString path = findFile(file);
      if (path.isEmpty()) continue;
      if (QFontDatabase::addApplicationFont(path) >= 0) have = true;
    }
    if (have) list << family;
  }
  if (list.isEmpty()) {
    // A system without these faces (a Windows desktop) keeps its own UI font,
    // which the platform already falls back from.
    return;
  }
  QFont font = QGuiApplication::font();
  font.setFamilies(list);
  QGuiApplication::setFont(font);
}

QStringList Fonts::families() {
  install();
  return installedFamilies().isEmpty() ? QGuiApplication::font().families() : installedFamilies();
}

QFont Fonts::font(int pixelSize, QFont::Weight weight) {
  install();
  QFont f = QGuiApplication::font();
  if (!installedFamilies().isEmpty()) f.setFamilies(installedFamilies());
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  return f;
}

}  // namespace ui
