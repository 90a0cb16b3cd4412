#pragma once
// Files that hold shop data (backups and their work copies, the restored
// database, exported records, PDFs and spreadsheets) are kept like the
// database itself: on Linux they are readable by their owner only (files
// 0600, folders 0700) from the moment they exist; on Windows they lie in
// the user's own folders and take their rights. Work files go into the
// program's private temporary folder, never into the system's shared one,
// and what a killed run left there goes at the next start.

#include <QByteArray>
#include <QString>

namespace platform {

// The private temporary folder's name in its base folder: the data root
// (on Windows the user's own LOCALAPPDATA + "/OrbayRetail"), or the user's
// cache folder + "/OrbayRetail" while there is no data root.
inline constexpr const char* kPrivateTempFolderName = "Temp";

// This run's own folder in the private temporary folder, made owner-only on
// first use and marked as in use by a lock this process holds until it
// ends. Every temporary file of the program goes in here, in a folder or
// file of its own that its maker removes on every path. Throws
// DataPathError when the folder cannot be made.
QString privateTempFolder();

// For the start: removes what earlier runs left in the private temporary
// folder, each run's folder whose lock nobody holds any more (its process
// was killed or ended before its work was removed). A run that still holds
// its lock, and a run started after this one, stay. Never throws; answers
// how many runs were removed.
int sweepPrivateTemp();

// From now on, every file and folder this process makes is owner-only,
// whatever makes it. Called once at start.
void restrictNewFiles();

// Makes `folder` with its missing parents, each one owner-only. Throws
// std::runtime_error naming the folder that could not be made. `durable`:
// each folder made is recorded on the disk in its parent before the call
// returns, so a file made in it later is not lost with its folder.
void makePrivateFolder(const QString& folder, bool durable = false);

// Writes `bytes` to the owner-only file `path`, replacing a file of that
// name: the file appears whole or not at all. Throws std::runtime_error
// naming what failed.
void writePrivateFile(const QString& path, const QByteArray& bytes);

// Copies the file `from` to the owner-only file `to` the same way.
// `durable`: the copy is on the disk before the call returns.
void copyPrivateFile(const QString& from, const QString& to, bool durable = false);

// Makes a file or folder that something else wrote owner-only.
void restrictToOwner(const QString& path);

}  // namespace platform
