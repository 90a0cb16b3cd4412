#pragma once
// The backup archive: a consistent copy of the database (VACUUM INTO on a
// connection of its own, while the program's connections stay open) and the
// whole images folder, zipped in the temporary folder. Blocking: run it off
// the UI thread.

#include <QString>

#include <optional>

namespace backup {

// "POS_Backup_<yyyyMMdd_HHmmss_SSS>.zip" for the local time now.
QString backupFileName();

// The database to back up: TillwisePOS.db in the databases folder, else in
// the user's Documents folder; nullopt when neither exists.
std::optional<QString> databaseToBackUp();

// Builds the archive in the system's temporary folder and answers its path;
// nullopt when there is no database. Throws on failure, leaving nothing.
std::optional<QString> generateBackupZip();

// Downloads (Documents when the platform names none) + "/OrbayRetail_Backup".
QString quickBackupFolder();

// Copies `archive` into `folder` (made when missing) under its file name,
// replacing a file of that name; answers the copy's path. Throws on failure.
QString copyIntoFolder(const QString& archive, const QString& folder, bool replace);

}  // namespace backup
