#pragma once
// Where the installation's data lives: the database folder (TillwisePOS.db,
// the instance lock, pending restores), the application data root (images,
// restore safety copies) and the images folder. The folder is chosen once at
// start and held here for the life of the process.

#include <app/platform/data_folder_rule.h>

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace platform {

inline constexpr const char* kDatabaseFileName = folder_rule::kDatabaseFile.data();
inline constexpr const char* kInstanceLockFileName = ".pos_instance.lock";
inline constexpr const char* kRestorePendingFolderName = folder_rule::kRestorePendingFolder.data();
inline constexpr const char* kLockRefusedMessage =
    "Close the other OrbayRetail window before opening this one";
inline constexpr const char* kLocalAppDataUnavailable = "LOCALAPPDATA unavailable";

// An error whose message is the sentence to show or log.
class DataPathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  QString text() const { return QString::fromUtf8(what()); }
};

// The database folder is one this user may not write in (its rights, a
// read-only medium): the installation's data cannot be changed there, nor the
// instance lock made. The start-up shows its own page for it.
class DataFolderNotWritable : public DataPathError {
 public:
  explicit DataFolderNotWritable(const QString& folder);
  QString folder() const { return folder_; }

 private:
  QString folder_;
};

// Two paths name the same place: after normalising ("." and ".." resolved,
// duplicate and trailing separators removed), "/" and "\" count as the same
// character and letters compare without regard to case (ASCII letters; on
// Windows every letter, as its file system folds them).
bool samePath(const QString& a, const QString& b);

// LOCALAPPDATA, with an empty value counting as unset.
std::optional<QString> localAppData();

// The folder of the running executable (overridable for tests).
QString executableFolder();
void setExecutableFolderForTesting(const QString& folder);  // empty: back to the real one

// A candidate database folder holds data when it has a TillwisePOS.db file
// or a .restore_pending folder.
bool folderHoldsData(const QString& folder);

// The choice rule of folder_rule::chooseDatabaseFolder, answering the folder
// itself: exeFolder, or localAppData + "/OrbayRetail/Database". A first start
// in an executable folder this user may not write in (Program Files) goes to
// the local data folder.
QString chooseDatabaseFolder(const QString& exeFolder, const std::optional<QString>& localAppData);

// The databases folder of the SQLite layer: every opener of the database file
// joins it with kDatabaseFileName. Empty until chosen or set.
QString databasesPath();
void setDatabasesPath(const QString& folder);
// Joins the folder and the file name with "/".
QString databaseFilePath();
// Whether `path` names the live database or one of its side files ("-wal",
// "-shm", "-journal"), however it is spelt or reached by a symbolic link. Only the store's
// own connections open those: on Linux closing any other descriptor of them
// drops every lock SQLite holds on them. Tells by the names and the file
// system's entries alone, without opening anything.
bool isLiveDatabaseFile(const QString& path);

// The start-up step: chooses the folder, creates it with its parents, sets it
// as the databases folder and prints the "[EXE DATA V3] " line, and a line
// more when the executable folder was passed over or the chosen folder cannot
// be written. Throws DataPathError when the folder cannot be created.
QString selectDatabaseFolder();

// Whether this user may write in the databases folder now (asked of the file
// system on every call: rights can be given while the program runs). False
// while none is chosen.
bool databaseFolderWritable();

class AppFileSystem {
 public:
  AppFileSystem() = delete;
  // The executable folder when the databases folder is that folder, else
  // LOCALAPPDATA + "/OrbayRetail". Throws DataPathError("LOCALAPPDATA
  // unavailable") when it needs LOCALAPPDATA and it is unset or empty.
  static QString appDataRoot();
  // The same, or nullopt instead of the error.
  static std::optional<QString> knownAppDataRoot();
  // appDataRoot() + "/images", created with its parents when missing.
  static QString getResourcesDir();
  // Deletes every file directly in the images folder that no path of
  // `keep` names (samePath; absent and empty entries ignored); folders and
  // what lies in them stay. Answers the number deleted, also when a
  // deletion fails and ends the run early; never throws. Blocking: run it
  // off the UI thread. Defined in images_folder.cpp.
  static int cleanUpOrphanedImages(const QStringList& keep);
};

// The single-instance lock on ".pos_instance.lock" in the database folder:
// an exclusive lock over the whole file, taken without waiting and held by an
// open handle until the process ends.
class InstanceLock {
 public:
  InstanceLock() = delete;
  // Throws DataPathError(kLockRefusedMessage) when another process holds it,
  // DataFolderNotWritable when the file cannot be made because this user may
  // not write in the folder, or DataPathError with the file system's error
  // when it cannot be opened otherwise. Taking it again while this process
  // holds it does nothing.
  static void acquire(const QString& databaseFolder);
  static bool held();
  // Tests only: closes the handle so another test can take a fresh lock.
  static void releaseForTesting();
};

class WindowsRestore {
 public:
  WindowsRestore() = delete;
  // Takes the instance lock, prints the "[RESTORE] startup database: "
  // line, then applies a pending restore through the installed step. Raises
  // DataPathError when the lock is refused (DataFolderNotWritable when the
  // folder cannot be written), and whatever the step raises.
  static QCoro::Task<> initialize();
  // The database folder, read back from the SQLite layer.
  static QCoro::Task<QString> _root();

  // Applying a staged restore belongs to the restore feature (app/backup),
  // which the start-up installs here; it runs at every start, after the
  // lock. Without one, a pending restore is left untouched and logged.
  using PendingRestoreStep = QCoro::Task<> (*)(const QString& databaseFolder);
  static void setPendingRestoreStep(PendingRestoreStep step);
};

}  // namespace platform
