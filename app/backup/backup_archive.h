#pragma once
// The backup archive: a consistent copy of the database (VACUUM INTO on a
// connection of its own, while the program's connections stay open) and the
// whole images folder, zipped in the program's private temporary folder.
// Blocking: run it off the UI thread.

#include <QString>

#include <optional>

namespace backup {

// "POS_Backup_<yyyyMMdd_HHmmss_SSS>.zip" for the local time now.
QString backupFileName();

// The database to back up: TillwisePOS.db in the databases folder, else in
// the user's Documents folder; nullopt when neither exists.
std::optional<QString> databaseToBackUp();

// Builds the owner-only archive in the program's private temporary folder
// (platform::privateTempFolder) and answers its path, the archive and its
// name on the disk; nullopt when there is no database. The caller removes
// the archive (discardArchive) on every path, once its copy is durable.
// Throws on failure, leaving nothing.
std::optional<QString> generateBackupZip();

// Downloads (Documents when the platform names none) + "/OrbayRetail_Backup".
QString quickBackupFolder();

// Copies `archive` into `folder` (made owner-only when missing, and then
// recorded in its parent on the disk) under its file name as an owner-only
// file that appears whole or not at all, synced with its folder before it
// returns; `replace` says whether a file of that name is replaced or
// refused. Answers the copy's path. Throws on failure.
QString copyIntoFolder(const QString& archive, const QString& folder, bool replace);

// Removes the temporary archive; a failure is logged.
void discardArchive(const QString& archive);

// Named points of the archive's making, for the crash tests.
namespace crash {
inline constexpr const char* kBackupDatabaseCopied = "backup.database-copied";
inline constexpr const char* kBackupArchiveWritten = "backup.archive-written";
}  // namespace crash

}  // namespace backup
