/*
 * Makes one zip of the shop's database and images and copies it into a chosen folder. The database
 * and then the pictures are copied to a staging folder, and the zip is built from those copies,
 * not from the live files. A caller passes the path from generateBackupZip() to copyIntoFolder()
 * and ends with discardArchive(), since the archive lies outside the staging folder and outlives
 * it.
 */
#include <app/backup/backup_archive.h>

#include <app/backup/zip_archive.h>
#include <app/core/crash_point.h>
#include <app/core/time_util.h>
#include <app/platform/data_paths.h>
#include <app/platform/durable_files.h>
#include <app/platform/private_files.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace backup {

namespace {

std::string nativeOf(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// Turns a failed file step into an exception, which lets the catch block of generateBackupZip()
// discard the archive.
void mustHold(const platform::os::FileStep& step) {
  if (!step.ok) throw std::runtime_error(step.error);
}

// Walks the folder depth first, in name order. The prefix grows with each level: a.png in folder 7
// of images is stored as images/7/a.png.
void addTree(ZipWriter& zip, const QString& folder, const QString& prefix) {
  const QFileInfoList list =
      QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : list) {
    // A link could lead outside the folder, or back to a parent and make the recursion endless.
    if (entry.isSymLink()) continue;
    const QString name = prefix + "/" + entry.fileName();
    if (entry.isDir()) {
      zip.addFolder(name, entry.lastModified());
      addTree(zip, entry.filePath(), name);
    } else if (entry.isFile()) {
      zip.addFile(name, entry.filePath(), entry.lastModified());
    }
  }
}

// A missing source is no error: no target is made, and generateBackupZip() then writes an empty
// images folder.
void copyDirectory(const QString& source, const QString& target) {
  if (!QFileInfo(source).isDir()) return;
  if (!QDir().mkpath(target)) throw std::runtime_error("Cannot create " + target.toStdString());
  const QFileInfoList list =
      QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : list) {
    if (entry.isSymLink()) continue;
    const QString to = target + "/" + entry.fileName();
    if (entry.isDir()) {
      copyDirectory(entry.filePath(), to);
    } else if (entry.isFile()) {
      QFile from(entry.filePath());
      if (!from.copy(to))
        throw std::runtime_error("Cannot copy " + entry.filePath().toStdString() + ": " +
                                 from.errorString().toStdString());
      // The archive entry carries the picture's own time, not the copy's.
      QFile copy(to);
      if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(entry.lastModified(), QFileDevice::FileModificationTime);
    }
  }
}

}  // namespace

// The milliseconds keep apart two backups made within one second: 14:07:09.045 on 5 March 2024
// gives POS_Backup_20240305_140709_045.zip.
QString backupFileName() {
  return "POS_Backup_" +
         core::formatDate(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd_HHmmss_SSS")) + ".zip";
}

std::optional<QString> databaseToBackUp() {
  QStringList candidates;
  // An empty location is skipped, since joining it would yield a path at the root.
  if (const QString folder = platform::databasesPath(); !folder.isEmpty())
    candidates << folder + "/" + platform::kDatabaseFileName;
  if (const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      !documents.isEmpty())
    candidates << documents + "/" + platform::kDatabaseFileName;
  for (const QString& c : candidates)
    if (QFileInfo(c).isFile()) return c;
  return std::nullopt;
}

std::optional<QString> generateBackupZip() {
  const std::optional<QString> database = databaseToBackUp();
  if (!database) return std::nullopt;
  // The program's own temporary folder: every file here is a whole copy of
  // the shop's data.
  const QString temp = platform::privateTempFolder();
  // The destructor removes the folder and its copies when the function ends, by return or by
  // exception.
  QTemporaryDir staging(temp + "/backup_XXXXXX");
  if (!staging.isValid()) throw std::runtime_error("Cannot create a staging folder in " + temp.toStdString());
  const QString archive = temp + "/" + backupFileName();
  try {
    const QString copy = staging.path() + "/" + platform::kDatabaseFileName;
    {
      // The inner scope closes this connection before the copy is used. It waits up to 5000 ms for
      // a lock, and VACUUM INTO refuses a target that already holds data, which a fresh staging
      // folder rules out.
      SQLite::Database db(database->toStdString(), SQLite::OPEN_READONLY, 5000);
      SQLite::Statement vacuum(db, "VACUUM INTO ?");
      vacuum.bind(1, copy.toStdString());
      vacuum.exec();
    }
    platform::restrictToOwner(copy);
    core::crashPoint(crash::kBackupDatabaseCopied);
    copyDirectory(platform::AppFileSystem::getResourcesDir(), staging.path() + "/images");
    ZipWriter zip(archive);
    zip.addFile(platform::kDatabaseFileName, copy, QFileInfo(copy).lastModified());
    const QFileInfo images(staging.path() + "/images");
    zip.addFolder(QStringLiteral("images"),
                  images.exists() ? images.lastModified() : QDateTime::currentDateTime());
    if (images.isDir()) addTree(zip, images.filePath(), QStringLiteral("images"));
    zip.commit();
    // Must follow commit(): the rename puts a new file under this name, so permissions set earlier
    // would not reach it.
    platform::restrictToOwner(archive);
    // libzip renames its own temporary file onto the archive: the content
    // and the name are on the disk before the archive counts as made.
    mustHold(platform::os::syncFile(nativeOf(archive)));
    mustHold(platform::os::syncFolder(nativeOf(temp)));
    core::crashPoint(crash::kBackupArchiveWritten);
  } catch (...) {
    // A failed removal is logged, not thrown, so the rethrow below still reports the first error.
    discardArchive(archive);
    throw;
  }
  return archive;
}

QString quickBackupFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return base + "/OrbayRetail_Backup";
}

QString copyIntoFolder(const QString& archive, const QString& folder, bool replace) {
  platform::makePrivateFolder(folder, true);
  const QString target = folder + "/" + QFileInfo(archive).fileName();
  // The name comes from the archive, so copying the same archive twice without `replace` ends
  // here.
  if (!replace && QFileInfo::exists(target))
    throw std::runtime_error("Backup file already exists: " + target.toStdString());
  // Reported as saved once it returns: the copy and its name in the folder
  // are on the disk by then.
  platform::copyPrivateFile(archive, target, true);
  return target;
}

void discardArchive(const QString& archive) {
  const platform::os::FileStep removed = platform::os::removeFile(nativeOf(archive));
  if (!removed.ok) qWarning().noquote() << "Backup: " + QString::fromStdString(removed.error);
}

}  // namespace backup
