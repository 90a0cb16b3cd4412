#include <app/platform/private_files.h>

#include <app/platform/data_paths.h>
#include <app/platform/data_paths_lock.h>
#include <app/platform/durable_files.h>
#include <app/platform/private_files_os.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace platform {

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

std::string native(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

std::runtime_error failure(const QString& what) { return std::runtime_error(what.toStdString()); }

// The moment this run began, as the private temporary folder counts it:
// runs that began earlier are the ones a start may clear away.
qint64 runStamp() {
  static const qint64 stamp = QDateTime::currentMSecsSinceEpoch() * 1000;
  return stamp;
}

QString runName() {
  return QStringLiteral("run_%1_%2").arg(runStamp()).arg(QCoreApplication::applicationPid());
}

QString privateTempRoot() {
  QString base;
  try {
    base = QString::fromStdString(os::privateTempBase(AppFileSystem::appDataRoot().toStdString()));
  } catch (const DataPathError&) {
    // No data root (not chosen yet, or no LOCALAPPDATA for it): the user's
    // own cache folder, never the shared temporary one.
    base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/OrbayRetail";
  }
  return base + "/" + kPrivateTempFolderName;
}

struct RunFolder {
  QString root;
  QString folder;
  std::intptr_t lock = -1;
};

std::mutex& runMutex() {
  static std::mutex m;
  return m;
}
RunFolder& currentRun() {
  static RunFolder run;
  return run;
}

bool makeOneFolder(const QString& path) {
  const QFileInfo info(path);
  const QDir parent = info.dir();
  const bool made =
      os::ownerOnlyBits() ? parent.mkdir(info.fileName(), kOwnerFolder) : parent.mkdir(info.fileName());
  return made || QFileInfo(path).isDir();
}

// A new file next to `target` for its content to grow in, owner-only from
// its first moment; renamed onto `target` once it is whole.
QString openPartFile(QFile& file, const QString& target) {
  const QFileInfo info(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString part =
        info.dir().filePath(QStringLiteral(".%1.%2.part")
                                .arg(info.fileName())
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    file.setFileName(part);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::NewOnly;
    if (os::ownerOnlyBits() ? file.open(mode, kOwnerFile) : file.open(mode)) return part;
    if (!QFileInfo::exists(part)) break;
  }
  throw failure("Cannot write " + target + ": " + file.errorString());
}

void finishPartFile(QFile& file, const QString& target, bool durable) {
  const QString part = file.fileName();
  const bool flushed = file.flush();
  const QString error = file.errorString();
  file.close();
  try {
    if (!flushed || file.error() != QFileDevice::NoError)
      throw failure("Cannot write " + target + ": " + error);
    if (durable) {
      const os::FileStep synced = os::syncFile(native(part));
      if (!synced.ok) throw std::runtime_error(synced.error);
    }
    const os::FileStep renamed = os::renameDurably(native(part), native(target));
    if (!renamed.ok) throw std::runtime_error(renamed.error);
  } catch (...) {
    QFile::remove(part);
    throw;
  }
}

}  // namespace

void restrictNewFiles() { os::restrictNewFiles(); }

void restrictToOwner(const QString& path) {
  if (!os::ownerOnlyBits()) return;
  const QFileInfo info(path);
  if (info.isSymLink() || !info.exists()) return;
  QFile::setPermissions(path, info.isDir() ? kOwnerFolder : kOwnerFile);
}

void makePrivateFolder(const QString& folder, bool durable) {
  const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  if (QFileInfo(clean).isDir()) return;
  QStringList missing;
  QString at = clean;
  while (!QFileInfo(at).exists()) {
    missing.prepend(at);
    const QString up = QFileInfo(at).path();
    if (up == at) break;
    at = up;
  }
  for (const QString& path : missing) {
    if (!makeOneFolder(path)) throw failure("Cannot create " + path);
    if (durable) {
      const os::FileStep synced = os::syncFolder(native(QFileInfo(path).path()));
      if (!synced.ok) throw std::runtime_error(synced.error);
    }
  }
}

void writePrivateFile(const QString& path, const QByteArray& bytes) {
  QFile file;
  openPartFile(file, path);
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    file.close();
    file.remove();
    throw failure("Cannot write " + path + ": " + error);
  }
  finishPartFile(file, path, false);
}

void copyPrivateFile(const QString& from, const QString& to, bool durable) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) throw failure("Cannot read " + from + ": " + source.errorString());
  QFile file;
  openPartFile(file, to);
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = source.read(buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0 || file.write(buffer.constData(), n) != n) {
      const QString error = n < 0 ? "Cannot read " + from + ": " + source.errorString()
                                  : "Cannot write " + to + ": " + file.errorString();
      file.close();
      file.remove();
      throw failure(error);
    }
  }
  finishPartFile(file, to, durable);
}

QString privateTempFolder() {
  const QString root = privateTempRoot();
  std::lock_guard g(runMutex());
  RunFolder& run = currentRun();
  if (run.root == root && QFileInfo(run.folder).isDir()) return run.folder;
  // A new data root (tests), or the folder was taken away: made afresh.
  os::closeLockHandle(run.lock);
  run = {};
  try {
    makePrivateFolder(root);
  } catch (const std::runtime_error& e) {
    throw DataPathError(e.what());
  }
  restrictToOwner(root);
  const QString folder = root + "/" + runName();
  const os::LockAttempt lock = os::lockWholeFile(native(folder + ".lock"));
  if (lock.status != os::LockStatus::Locked)
    throw DataPathError(("Cannot mark the temporary folder " + folder + " as in use: ").toStdString() +
                        lock.error);
  if (!makeOneFolder(folder)) {
    os::closeLockHandle(lock.handle);
    throw DataPathError(("Cannot create " + folder).toStdString());
  }
  run = {root, folder, lock.handle};
  return folder;
}

int sweepPrivateTemp() {
  QString root;
  try {
    root = privateTempRoot();
  } catch (const std::exception&) {
    return 0;
  }
  const QDir dir(root);
  if (!dir.exists()) return 0;
  static const QRegularExpression runPattern(QStringLiteral("^run_([0-9]+)_[0-9]+$"));
  QSet<QString> runs;
  for (QString name : dir.entryList({QStringLiteral("run_*")},
                                    QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (name.endsWith(QLatin1String(".lock"))) name.chop(5);
    runs.insert(name);
  }
  const QString own = runName();
  int removed = 0;
  for (const QString& name : runs) {
    const QRegularExpressionMatch m = runPattern.match(name);
    if (name == own || !m.hasMatch() || m.captured(1).toLongLong() >= runStamp()) continue;
    const QString lockFile = dir.filePath(name + ".lock");
    const os::LockAttempt lock = os::lockWholeFile(native(lockFile));
    if (lock.status != os::LockStatus::Locked) continue;  // its process still runs
    QDir(dir.filePath(name)).removeRecursively();
    QFile::remove(lockFile);
    os::closeLockHandle(lock.handle);
    ++removed;
  }
  if (removed > 0)
    qDebug().noquote() << QStringLiteral("Removed what %1 earlier runs left in %2").arg(removed).arg(root);
  return removed;
}

}  // namespace platform
