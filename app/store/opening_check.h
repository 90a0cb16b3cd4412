#pragma once
// The checks an existing database file passes before the program writes to
// it: a file of a newer program, of another program, cut short or damaged is
// refused with its bytes as they were (no WAL switch, no version written).

#include <app/store/database.h>

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace store::detail {

enum class WholeFileCheck { Done, Later };

// The read-only connection a check runs on, kept for the caller when asked
// for: its schema is parsed already, which a connection pays for at its
// first statement. `current` says the file is in WAL mode at the program's
// schema version, so opening its writer will write nothing to it.
// The caller owns the connection `open` makes (it may be of a type derived
// from SQLite::Database, whose destructor is not virtual), and keeps it once
// the file has passed.
struct KeptProbe {
  std::function<SQLite::Database&(const std::string& file)> open;
  bool current = false;
};

// Throws DatabaseError with its problem when `file` must not be opened for
// writing; a file that does not exist yet passes when its folder can be
// written. Checks the whole file now when it is small or not yet in WAL mode
// (its first open switches the mode, which writes to it), else answers Later:
// wholeFileProblem() is then to run in the background. With `keep`, the
// check runs on a connection `keep->open` makes, handed back in it once the
// file has passed.
WholeFileCheck checkBeforeWriting(const QString& file, int knownVersion, qint64 inlineLimit,
                                  KeptProbe* keep = nullptr);

// SQLite's quick_check of every table and index on a read-only connection of
// its own: empty when the file is sound, else the error to refuse it with.
std::string wholeFileProblem(const QString& file);

// Creates an absent database file readable by its owner only, so that the
// side files SQLite makes beside it (-wal, -shm) get the same rights.
void createPrivateFile(const QString& file);

}  // namespace store::detail
