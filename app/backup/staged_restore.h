#pragma once
// A restore in two halves that share only folders. stage() runs while the
// program runs: it unpacks and checks a chosen backup in a private folder
// beside the database, points the picture fields at the restored pictures
// and publishes the result as ".restore_pending". applyPending() runs at the
// next start, right after the instance lock and before any connection to the
// database exists: it keeps a safety copy of the current data under
// "RestoreBackups/<tag>" and swaps the database file in.
//
// Every step that a later one relies on is on the disk before the next
// starts (durable_files.h), so a process killed anywhere leaves, at the next
// start, either the old database untouched or the restored one in place,
// and a safety copy that is complete or not marked complete.

#include <QString>

#include <QCoroTask>

#include <stdexcept>

namespace SQLite {
class Database;
}

namespace backup {

// A backup this program will not restore, or a pending restore it cannot
// apply; the message is the sentence to show.
class RestoreRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  QString text() const { return QString::fromUtf8(what()); }
};

inline constexpr const char* kRestoreTagFile = "tag";
inline constexpr const char* kRestoreCommittedFile = "committed";
inline constexpr const char* kRestoreStagePrefix = ".restore_stage_";
inline constexpr const char* kSafetyCopiesFolder = "RestoreBackups";
inline constexpr const char* kSafetyCopyComplete = "backup_complete";
inline constexpr const char* kRestoreNewSuffix = ".restore_new";
// The restore stops reading an archive past this many uncompressed bytes.
inline constexpr long long kRestoreSizeLimit = 2147483648LL;
// A backup whose tables or indexes call a function our own schema does not.
inline constexpr const char* kForeignSchemaRefusal =
    "Not a OrbayRetail database (its tables or indexes call functions this POS does not use)";

// Named points of the apply, for the crash tests (app/core/crash_point.h).
namespace crash {
inline constexpr const char* kStagedBeforePublish = "restore.staged-before-publish";
inline constexpr const char* kSafetyCopyHalfDone = "restore.safety-copy-half-done";
inline constexpr const char* kSafetyCopyDone = "restore.safety-copy-done";
inline constexpr const char* kNewFileWritten = "restore.new-file-written";
inline constexpr const char* kLiveFilesRemoved = "restore.live-files-removed";
inline constexpr const char* kSwapped = "restore.swapped";
inline constexpr const char* kCommitted = "restore.committed";
inline constexpr const char* kPendingMovedAway = "restore.pending-moved-away";
}  // namespace crash

class WindowsRestore {
 public:
  WindowsRestore() = delete;

  // Stages `source` (a ".zip" backup, else a database file) for the next
  // start. Blocking: run it off the UI thread. Throws RestoreRefused with the
  // sentence of the refusal, or another exception for a file-system error;
  // either way nothing is left behind.
  static void stage(const QString& source);

  // Applies a pending restore in `databaseFolder`, if any. Blocking. Throws
  // RestoreRefused or a file-system error; a failure after the live files
  // were touched puts the safety copy's files back first.
  static void applyPending(const QString& databaseFolder);
  // The same as a start-up step (platform::WindowsRestore::setPendingRestoreStep).
  static QCoro::Task<> applyPendingStep(const QString& databaseFolder);

  // The checks of a database to restore, on a connection of its own; throws
  // RestoreRefused at the first failure.
  static void _check(SQLite::Database& db);
  // Copies a folder tree (files replaced, links not followed, other entries
  // ignored); a missing source copies nothing but still makes the target.
  // `durable`: each copied file is flushed to the disk.
  static void _copyTree(const QString& source, const QString& target, bool durable = false);

  // "restore_<digits>_" exactly.
  static bool validTag(const QString& tag);
};

}  // namespace backup
