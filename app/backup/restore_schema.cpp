#include <app/backup/restore_schema.h>

#include <app/store/database.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace backup {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The JSON functions of our indexes, which this SQLite does not mark
// harmless: a schema that trusts nothing may not call them as they are.
constexpr const char* kJsonFunctions[] = {"json_extract", "json_type"};

// Runs the built-in function on a private in-memory connection, so the
// staged connection gets exactly SQLite's own results, marked harmless.
class BuiltinCalls {
 public:
  BuiltinCalls() {
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK)
      throw std::runtime_error("Cannot open an in-memory database");
  }
  ~BuiltinCalls() {
    for (auto& [key, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  BuiltinCalls(const BuiltinCalls&) = delete;
  BuiltinCalls& operator=(const BuiltinCalls&) = delete;

  void call(const std::string& name, sqlite3_context* context, int argc, sqlite3_value** argv) {
    sqlite3_stmt* statement = statementFor(name, argc);
    if (!statement) {
      sqlite3_result_error(context, sqlite3_errmsg(db_), -1);
      return;
    }
    for (int i = 0; i < argc; ++i) sqlite3_bind_value(statement, i + 1, argv[i]);
    if (sqlite3_step(statement) == SQLITE_ROW)
      sqlite3_result_value(context, sqlite3_column_value(statement, 0));
    else
      sqlite3_result_error(context, sqlite3_errmsg(db_), -1);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }

 private:
  sqlite3_stmt* statementFor(const std::string& name, int argc) {
    const auto key = std::make_pair(name, argc);
    if (auto found = statements_.find(key); found != statements_.end()) return found->second;
    std::string sql = "SELECT " + name + "(";
    for (int i = 0; i < argc; ++i) sql += i ? ",?" : "?";
    sql += ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return nullptr;
    statements_.emplace(key, statement);
    return statement;
  }

  sqlite3* db_ = nullptr;
  std::map<std::pair<std::string, int>, sqlite3_stmt*> statements_;
};

struct HarmlessCall {
  std::shared_ptr<BuiltinCalls> calls;
  std::string name;
};

void callHarmless(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto* f = static_cast<HarmlessCall*>(sqlite3_user_data(context));
  f->calls->call(f->name, context, argc, argv);
}

// The authorizer of the scratch connection that reads a schema back: it
// notes every function, runs none but ours, and lets through only what
// making a table or an index needs.
struct ReadBack {
  std::set<std::string> functions;
  bool refused = false;
};

int noteCalls(void* data, int action, const char* first, const char* second, const char*, const char*) {
  auto* read = static_cast<ReadBack*>(data);
  switch (action) {
    case SQLITE_FUNCTION: {
      const std::string name = lowered(second ? second : "");
      read->functions.insert(name);
      return ownSchemaFunctions().count(name) ? SQLITE_OK : SQLITE_DENY;
    }
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_REINDEX:  // a new index is filled as it is made
    case SQLITE_READ:
    case SQLITE_SELECT:
      return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      // Making a table or an index writes its row of the schema table.
      if (first && lowered(first).rfind("sqlite_", 0) == 0) return SQLITE_OK;
      break;
    default:
      break;
  }
  read->refused = true;
  return SQLITE_DENY;
}

bool startsWithWords(const std::string& sql, std::initializer_list<const char*> forms) {
  std::string words;
  bool blank = true;
  for (char c : sql) {
    const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (space && blank) continue;
    words += space ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
    blank = space;
  }
  for (const char* form : forms)
    if (words.rfind(form, 0) == 0) return true;
  return false;
}

// Prepares (and, for a table or index, runs) one statement of the schema on
// the scratch connection; false when SQLite cannot read it or it is more
// than one statement.
bool readBack(sqlite3* scratch, const std::string& sql, bool run) {
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(scratch, sql.c_str(), int(sql.size()), &statement, &tail) != SQLITE_OK ||
      !statement) {
    sqlite3_finalize(statement);
    return false;
  }
  const bool single = !tail || std::all_of(tail, sql.c_str() + sql.size(), [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == ';';
  });
  const int rc = single && run ? sqlite3_step(statement) : SQLITE_DONE;
  sqlite3_finalize(statement);
  return single && (rc == SQLITE_DONE || rc == SQLITE_ROW);
}

}  // namespace

const std::set<std::string>& ownSchemaFunctions() {
  static const std::set<std::string> functions = {"abs",          "char",      "coalesce", "glob",
                                                  "json_extract", "json_type", "length",   "lower",
                                                  "replace",      "substr",    "trim"};
  return functions;
}

std::vector<SchemaEntry> readSchema(SQLite::Database& db) {
  const char* file = sqlite3_db_filename(db.getHandle(), "main");
  // Writable schema on a read-only connection: nothing can be written, and
  // SQLite reads the schema table without refusing what it cannot load.
  SQLite::Database reader(file ? file : "", SQLite::OPEN_READONLY);
  sqlite3_db_config(reader.getHandle(), SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
  sqlite3_db_config(reader.getHandle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  std::vector<SchemaEntry> out;
  SQLite::Statement rows(reader, "SELECT type, name, COALESCE(sql, '') FROM sqlite_master ORDER BY rowid");
  while (rows.executeStep())
    out.push_back(
        {rows.getColumn(0).getString(), rows.getColumn(1).getString(), rows.getColumn(2).getString()});
  return out;
}

namespace {

// A writable schema: SQLite edits the schema table as a table, reading the
// schema without running or refusing any of it.
void openUnrun(SQLite::Database& db) {
  sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
}

void rewind(SQLite::Database& db, int step) {
  const int version = db.execAndGet("PRAGMA user_version").getInt();
  if (version >= step && version <= store::knownSchemaVersion())
    db.exec("PRAGMA user_version = " + std::to_string(step - 1));
}

bool removeOwnTriggersOrThrow(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& own, int ownStep) {
  SQLite::Database db(path, SQLite::OPEN_READWRITE);
  openUnrun(db);
  SQLite::Transaction tx(db);
  int removed = 0;
  for (const auto& [name, sql] : own) {
    SQLite::Statement q(db, "DELETE FROM sqlite_master WHERE type = 'trigger' AND name = ?1 AND sql = ?2");
    q.bind(1, name);
    q.bind(2, sql);
    removed += q.exec();
  }
  if (removed > 0) {
    rewind(db, ownStep);
    // Other connections read the schema again.
    const int cookie = db.execAndGet("PRAGMA schema_version").getInt();
    db.exec("PRAGMA schema_version = " + std::to_string(cookie + 1));
  }
  tx.commit();
  sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0, nullptr);
  return removed > 0;
}

}  // namespace

bool removeOwnTriggers(const std::string& path, const std::vector<std::pair<std::string, std::string>>& own,
                       int ownStep) {
  try {
    return removeOwnTriggersOrThrow(path, own, ownStep);
  } catch (const std::exception&) {
    return false;  // a file that cannot be read so is the check's to refuse
  }
}

void runStepAgain(const std::string& path, int step) {
  try {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    openUnrun(db);
    rewind(db, step);
  } catch (const std::exception&) {
    // a file that cannot be read so is the check's to refuse
  }
}

SchemaCalls functionsCalledBy(const std::vector<SchemaEntry>& schema) {
  SchemaCalls out;
  sqlite3* scratch = nullptr;
  if (sqlite3_open_v2(":memory:", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(scratch);
    throw std::runtime_error("Cannot open an in-memory database");
  }
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(scratch, sqlite3_close);
  ReadBack read;
  sqlite3_set_authorizer(scratch, noteCalls, &read);
  std::vector<std::string> tables;
  // Tables first, so that every index finds its table.
  for (const char* type : {"table", "index"}) {
    for (const SchemaEntry& entry : schema) {
      if (entry.type != type || entry.sql.empty() || lowered(entry.name).rfind("sqlite_", 0) == 0) continue;
      const bool table = entry.type == "table";
      if (!startsWithWords(entry.sql, table ? std::initializer_list<const char*>{"CREATE TABLE "}
                                            : std::initializer_list<const char*>{"CREATE INDEX ",
                                                                                 "CREATE UNIQUE INDEX "}) ||
          !readBack(scratch, entry.sql, true) || read.refused) {
        out.readable = false;
        return out;
      }
      if (table) tables.push_back(entry.name);
    }
  }
  // Defaults are checked only when a row is added; their expressions are
  // read back as a query of their own, prepared and never run.
  for (const std::string& table : tables) {
    sqlite3_set_authorizer(scratch, nullptr, nullptr);
    std::vector<std::string> defaults;
    {
      sqlite3_stmt* columns = nullptr;
      const std::string sql = "SELECT dflt_value FROM pragma_table_xinfo(?) WHERE dflt_value IS NOT NULL";
      if (sqlite3_prepare_v2(scratch, sql.c_str(), -1, &columns, nullptr) != SQLITE_OK) {
        sqlite3_finalize(columns);
        out.readable = false;
        return out;
      }
      sqlite3_bind_text(columns, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
      while (sqlite3_step(columns) == SQLITE_ROW)
        defaults.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(columns, 0)));
      sqlite3_finalize(columns);
    }
    sqlite3_set_authorizer(scratch, noteCalls, &read);
    for (const std::string& value : defaults) {
      if (!readBack(scratch, "SELECT " + value, false) || read.refused) {
        out.readable = false;
        return out;
      }
    }
  }
  out.functions = std::move(read.functions);
  return out;
}

void distrustSchema(SQLite::Database& db) {
  sqlite3* handle = db.getHandle();
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  auto calls = std::make_shared<BuiltinCalls>();
  for (const char* name : kJsonFunctions) {
    auto* f = new HarmlessCall{calls, name};
    const int rc = sqlite3_create_function_v2(
        handle, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, f, callHarmless, nullptr,
        nullptr, [](void* p) { delete static_cast<HarmlessCall*>(p); });
    if (rc != SQLITE_OK) throw std::runtime_error(std::string("Cannot register ") + name);
  }
}

}  // namespace backup
