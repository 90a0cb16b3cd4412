/*
 * Settles where the installation's data lives and keeps that answer in process-wide state, from
 * which the database, images and lock paths are derived. selectDatabaseFolder comes first: it
 * applies folder_rule's choice, creates the folder and records it. WindowsRestore::initialize then
 * reads the folder back, takes the instance lock and runs the installed restore step, so that step
 * must be set before. One mutex guards the recorded folder and the test override, another the lock
 * handle.
 */
#include <app/platform/data_paths.h>

#include <app/platform/data_folder_rule.h>
#include <app/platform/data_paths_lock.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace platform {

namespace {

// Guards databasesFolder and exeFolderOverride. It is not recursive, so code holding it must not
// call databasesPath or executableFolder. Like the other statics here it sits in a function, so it
// is built on first use, whatever the order of static initialisation.
std::mutex& pathsMutex() {
  static std::mutex m;
  return m;
}
QString& databasesFolder() {
  static QString s;
  return s;
}
QString& exeFolderOverride() {
  static QString s;
  return s;
}

std::mutex& lockMutex() {
  static std::mutex m;
  return m;
}
// -1 means that this process holds no lock.
std::intptr_t& lockHandle() {
  static std::intptr_t h = -1;
  return h;
}

WindowsRestore::PendingRestoreStep& pendingStep() {
  static WindowsRestore::PendingRestoreStep step = nullptr;
  return step;
}

std::optional<std::string> utf8(const std::optional<QString>& s) {
  if (!s) return std::nullopt;
  return s->toStdString();
}

}  // namespace

DataFolderNotWritable::DataFolderNotWritable(const QString& folder)
    : DataPathError(("This user may not write in the database folder " + folder).toStdString()),
      folder_(folder) {}

bool samePath(const QString& a, const QString& b) {
  return folder_rule::samePath(a.toStdString(), b.toStdString());
}

// Compares the path with each live file twice: by spelling, which also works for a side file that
// does not exist yet, and by canonical path, which sees through symbolic links.
bool isLiveDatabaseFile(const QString& path) {
  const QString folder = databasesPath();
  if (folder.isEmpty() || path.isEmpty()) return false;
  const QFileInfo asked(path);
  const QString canonical = asked.canonicalFilePath();
  const QString live = folder + "/" + kDatabaseFileName;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const QString side = live + suffix;
    if (samePath(asked.absoluteFilePath(), QFileInfo(side).absoluteFilePath())) return true;
    // canonicalFilePath is empty for a missing file, so without the first test two missing files
    // would count as the same one.
    if (!canonical.isEmpty() && canonical == QFileInfo(side).canonicalFilePath()) return true;
  }
  return false;
}

std::optional<QString> localAppData() {
  const auto value = os::localAppData();
  if (!value) return std::nullopt;
  return QString::fromStdString(*value);
}

QString executableFolder() {
  {
    // The inner block releases the mutex before Qt is asked; the override is copied out while it
    // is still held.
    std::lock_guard g(pathsMutex());
    if (!exeFolderOverride().isEmpty()) return exeFolderOverride();
  }
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

void setExecutableFolderForTesting(const QString& folder) {
  std::lock_guard g(pathsMutex());
  exeFolderOverride() = folder;
}

bool folderHoldsData(const QString& folder) { return folder_rule::folderHoldsData(folder.toStdString()); }

QString chooseDatabaseFolder(const QString& exeFolder, const std::optional<QString>& lad) {
  switch (folder_rule::chooseDatabaseFolder(exeFolder.toStdString(), utf8(lad)).folder) {
    case folder_rule::DatabaseFolder::LocalData:
      // LocalData is chosen only when lad holds a non-empty value, so the dereference has
      // something to read.
      return *lad + QString::fromUtf8(folder_rule::kLocalDatabaseSubfolder);
    case folder_rule::DatabaseFolder::Executable:
      break;
  }
  return exeFolder;
}

QString databasesPath() {
  std::lock_guard g(pathsMutex());
  return databasesFolder();
}

void setDatabasesPath(const QString& folder) {
  std::lock_guard g(pathsMutex());
  databasesFolder() = folder;
}

QString databaseFilePath() {
  const QString folder = databasesPath();
  // Stays empty while no folder is chosen, instead of naming a file in the root folder.
  return folder.isEmpty() ? QString() : folder + "/" + kDatabaseFileName;
}

QString selectDatabaseFolder() {
  const QString exe = executableFolder();
  const auto lad = localAppData();
  // Asks folder_rule directly because the log line below needs executableNotWritable, which
  // chooseDatabaseFolder drops.
  const auto choice = folder_rule::chooseDatabaseFolder(exe.toStdString(), utf8(lad));
  const QString folder = choice.folder == folder_rule::DatabaseFolder::LocalData
                             ? *lad + QString::fromUtf8(folder_rule::kLocalDatabaseSubfolder)
                             : exe;
  if (choice.executableNotWritable && choice.folder == folder_rule::DatabaseFolder::LocalData)
    qDebug().noquote() << "[EXE DATA V3] The program's folder " + exe +
                              " holds no data and this user may not write in it: the data goes to the "
                              "user's own folder " +
                              folder;
  // mkpath also succeeds when the folder already exists. The folder is recorded only afterwards,
  // so a throw leaves databasesPath as it was.
  if (!QDir().mkpath(folder))
    throw DataPathError(("Could not create the database folder " + folder).toStdString());
  setDatabasesPath(folder);
  qDebug().noquote() << "[EXE DATA V3] " + folder + "/" + kDatabaseFileName;
  // Only a warning: the folder stays selected, and it is InstanceLock::acquire that raises
  // DataFolderNotWritable if the lock file cannot be made.
  if (!folder_rule::folderWritable(folder.toStdString()))
    qWarning().noquote() << "[EXE DATA V3] This user may not write in the database folder " + folder +
                                ": nothing can be saved there until that changes";
  return folder;
}

bool databaseFolderWritable() {
  const QString folder = databasesPath();
  return !folder.isEmpty() && folder_rule::folderWritable(folder.toStdString());
}

std::optional<QString> AppFileSystem::knownAppDataRoot() {
  const QString exe = executableFolder();
  const QString db = databasesPath();
  // Compared by samePath, since the spellings may differ: "C:\App" and "c:/app/" are one folder on
  // Windows.
  if (!db.isEmpty() && samePath(db, exe)) return exe;
  if (db.isEmpty()) return std::nullopt;  // not chosen yet
  const auto lad = localAppData();
  if (!lad) return std::nullopt;
  return *lad + "/OrbayRetail";
}

QString AppFileSystem::appDataRoot() {
  const QString exe = executableFolder();
  // Before a folder is chosen databasesPath is empty and does not match the executable folder, so
  // the answer then comes from LOCALAPPDATA, where knownAppDataRoot gives nullopt.
  if (samePath(databasesPath(), exe)) return exe;
  const auto lad = localAppData();
  if (!lad) throw DataPathError(kLocalAppDataUnavailable);
  return *lad + "/OrbayRetail";
}

QString AppFileSystem::getResourcesDir() {
  const QString dir = appDataRoot() + "/images";
  if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir))
    throw DataPathError(("Could not create the images folder " + dir).toStdString());
  return dir;
}

// The mutex is held throughout, so two threads cannot both try for the lock. Once it is held, a
// further call returns at once, even if it names another folder.
void InstanceLock::acquire(const QString& databaseFolder) {
  std::lock_guard g(lockMutex());
  if (lockHandle() != -1) return;
  if (!QDir().mkpath(databaseFolder))
    throw DataPathError(("Could not create the database folder " + databaseFolder).toStdString());
  const QString path = databaseFolder + "/" + kInstanceLockFileName;
  const auto attempt = os::lockWholeFile(QDir::toNativeSeparators(path).toStdString());
  switch (attempt.status) {
    case os::LockStatus::Locked:
      // Kept open on purpose: the lock lasts as long as the process.
      lockHandle() = attempt.handle;
      return;
    case os::LockStatus::Busy:
      throw DataPathError(kLockRefusedMessage);
    case os::LockStatus::Failed:
      // The folder is probed only after a failure, to tell missing rights from other errors of the
      // file system.
      if (!folder_rule::folderWritable(databaseFolder.toStdString()))
        throw DataFolderNotWritable(databaseFolder);
      throw DataPathError(path.toStdString() + ": " + attempt.error);
  }
}

bool InstanceLock::held() {
  std::lock_guard g(lockMutex());
  return lockHandle() != -1;
}

void InstanceLock::releaseForTesting() {
  std::lock_guard g(lockMutex());
  // Closing the handle is what gives up the lock; the -1 then lets acquire take a new one.
  os::closeLockHandle(lockHandle());
  lockHandle() = -1;
}

QCoro::Task<QString> WindowsRestore::_root() {
  const QString folder = databasesPath();
  // Since this is a coroutine, the error reaches the caller at its co_await.
  if (folder.isEmpty()) throw DataPathError("The database folder has not been chosen");
  co_return folder;
}

QCoro::Task<> WindowsRestore::initialize() {
  const QString root = co_await _root();
  // Taken before the pending folder is looked at, so that a second instance is turned away before
  // it could apply the same restore.
  InstanceLock::acquire(root);
  const bool pending = QFileInfo(root + "/" + kRestorePendingFolderName).isDir();
  qDebug().noquote() << "[RESTORE] startup database: " + root + "; pending: " + (pending ? "true" : "false");
  const PendingRestoreStep step = pendingStep();
  if (step) {
    co_await step(root);
  } else if (pending) {
    qDebug().noquote() << "[RESTORE] A pending restore was found, but this build applies no restores; "
                          "it is left in place";
  }
}

// Passing null removes the step, after which initialize only logs a pending restore.
void WindowsRestore::setPendingRestoreStep(PendingRestoreStep step) { pendingStep() = step; }

}  // namespace platform
