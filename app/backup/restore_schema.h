#pragma once
// What a backup's own schema may run on the restore's connection. A backup
// is a file from outside, and SQLite runs a schema's expressions (index
// keys, CHECK constraints, defaults, generated columns) whenever the rows
// are read or written. So the schema may call only the functions our own
// schema steps call, and the staged connection trusts no schema at all:
// SQLite itself then refuses any function there that is not marked
// harmless, and ours are marked so on that connection alone.

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace backup {

// The functions our tables and indexes call, lower-cased.
const std::set<std::string>& ownSchemaFunctions();

struct SchemaEntry {
  std::string type;  // "table", "index", "view", "trigger"
  std::string name;
  std::string sql;  // empty for the indexes SQLite makes itself
};

// The schema of the database file `db` is open on, read from a connection
// of its own without running any of it (a schema SQLite would refuse to
// load is read all the same).
std::vector<SchemaEntry> readSchema(SQLite::Database& db);

// The functions the tables and indexes of `schema` call, lower-cased, as
// SQLite's own parser finds them. `readable` is false when a table or index
// cannot be read back at all (an unknown function or collation, a
// statement that makes no table or index).
struct SchemaCalls {
  bool readable = true;
  std::set<std::string> functions;
};
SchemaCalls functionsCalledBy(const std::vector<SchemaEntry>& schema);

// Takes out of the database file `path` the triggers that are ours word
// for word (`own`: name and SQL as SQLite keeps them), without loading or
// running any of its schema, and sets the file's version back to before
// `ownStep`, the schema step that makes them, so that the next start makes
// them again over the restored rows. Any other trigger stays, for the check
// to refuse. Answers whether one was taken out. A file newer than this
// program keeps its version, for the check to refuse.
bool removeOwnTriggers(const std::string& path, const std::vector<std::pair<std::string, std::string>>& own,
                       int ownStep);
// Sets the version of the database file `path` back to before `step` when
// it has had that step (and is not newer than this program), without
// loading or running any of its schema, so that the next start runs the
// step, and every one after it, again over the restored rows.
void runStepAgain(const std::string& path, int step);

// Sets up a connection to a file from outside: defensive (its schema and
// pages cannot be written by SQL), trusting no schema, with the JSON
// functions of ownSchemaFunctions() usable from the schema. Call it before
// any statement runs on `db`.
void distrustSchema(SQLite::Database& db);

}  // namespace backup
