// The images folder's cleaner: pictures are never deleted when a record
// changes, so files that nothing names any more pile up there.

#include <app/platform/data_paths.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace platform {

int AppFileSystem::cleanUpOrphanedImages(const QStringList& keep) {
  int deleted = 0;
  try {
    const QString folder = appDataRoot() + "/images";
    if (!QFileInfo(folder).isDir()) return 0;
    QStringList kept;
    for (const QString& path : keep)
      if (!path.isEmpty()) kept << path;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
      if (file.isSymLink() || !file.isFile()) continue;
      const QString path = QDir::toNativeSeparators(file.absoluteFilePath());
      bool named = false;
      for (const QString& k : kept)
        if (samePath(k, path)) {
          named = true;
          break;
        }
      if (named) continue;
      QFile f(file.absoluteFilePath());
      if (!f.remove())
        throw std::runtime_error(("Cannot delete " + path + ": " + f.errorString()).toStdString());
      ++deleted;
    }
    qDebug().noquote() << "Garbage Cleanup Complete: Deleted " + QString::number(deleted) +
                              " orphaned images.";
  } catch (const std::exception& e) {
    qWarning().noquote() << "Error cleaning up images: " + QString::fromUtf8(e.what());
  }
  return deleted;
}

}  // namespace platform
