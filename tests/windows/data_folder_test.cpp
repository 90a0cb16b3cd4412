// Where the database lives on Windows: path equality, LOCALAPPDATA and the
// folder choice, through the same functions data_paths.cpp calls.

#include <tests/windows/harness.h>

#include <app/platform/data_folder_rule.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace rule = platform::folder_rule;

struct SamePathCase {
  const char* a;
  const char* b;
  bool same;
};

WIN_TEST(same_path_ignores_case_and_slash_direction) {
  const SamePathCase cases[] = {
      {"C:\\Program Files\\Orbay", "c:/program files/orbay/", true},
      {"C:\\Orbay\\.\\bin\\..\\data", "C:/Orbay/data", true},
      {"C:\\Orbay\\\\data\\\\", "c:\\orbay\\data", true},
      {"\\\\Server\\Share\\Orbay", "//server/SHARE/orbay", true},
      {"C:\\", "c:/", true},
      // "C:" alone is the current folder of drive C, not its root.
      {"C:", "C:\\", false},
      // The file system folds case beyond ASCII.
      {"C:\\Users\\\xC3\x84LI", "c:/users/\xC3\xA4li", true},
      {"C:\\Users\\\xC3\x84", "C:\\Users\\A", false},
      {"C:\\\xD8\xA8\xD9\x8A\xD8\xA7\xD9\x86\xD8\xA7\xD8\xAA",
       "c:/\xD8\xA8\xD9\x8A\xD8\xA7\xD9\x86\xD8\xA7\xD8\xAA/", true},
      {"C:\\Orbay", "C:\\Orbay2", false},
      {"C:\\Orbay\\images", "C:\\Orbay", false},
      {"C:\\Orbay", "D:\\Orbay", false},
      {"", "C:\\", false},
      {"relative\\a", "RELATIVE/A", true},
  };
  for (const auto& c : cases) {
    wintest::Row row(std::string(c.a) + " vs " + c.b);
    CHECK_EQ(rule::samePath(c.a, c.b), c.same);
    CHECK_EQ(rule::samePath(c.b, c.a), c.same);
  }
}

struct EnvironmentCase {
  const char* name;
  std::optional<std::wstring> value;  // nullopt: removed
  std::optional<std::string> read;
};

WIN_TEST(local_app_data_is_read_as_utf8_and_empty_counts_as_unset) {
  const std::wstring longValue = L"C:\\" + std::wstring(400, L'x');
  const std::vector<EnvironmentCase> cases{
      {"unset", std::nullopt, std::nullopt},
      {"empty", L"", std::nullopt},
      {"plain", L"C:\\Users\\Cashier\\AppData\\Local", "C:\\Users\\Cashier\\AppData\\Local"},
      {"arabic user name", L"C:\\Users\\\u0633\u0627\u0631\u0629\\AppData\\Local",
       "C:\\Users\\\xD8\xB3\xD8\xA7\xD8\xB1\xD8\xA9\\AppData\\Local"},
      {"longer than MAX_PATH", longValue, wintest::utf8(longValue)},
  };
  for (const auto& c : cases) {
    wintest::Row row(c.name);
    SetEnvironmentVariableW(L"LOCALAPPDATA", c.value ? c.value->c_str() : nullptr);
    CHECK_EQ(platform::os::localAppData().value_or("(none)"), c.read.value_or("(none)"));
  }
  // The C runtime's own setter reaches the process environment as well.
  _wputenv_s(L"LOCALAPPDATA", L"D:\\Data");
  CHECK_EQ(platform::os::localAppData().value_or("(none)"), std::string("D:\\Data"));
  _wputenv_s(L"LOCALAPPDATA", L"");
  CHECK(!platform::os::localAppData().has_value());
  SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
}

// Names in a folder, hidden ones included, without "." and "..".
std::vector<std::wstring> namesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

WIN_TEST(write_check_makes_a_file_and_leaves_nothing_behind) {
  wintest::TempFolder dir;
  const std::wstring folder = dir / L"\u0627\u0644\u0628\u0631\u0646\u0627\u0645\u062C";
  REQUIRE(wintest::makeFolders(folder));
  CHECK(rule::folderWritable(wintest::utf8(folder)));
  CHECK(namesIn(folder).empty());
  CHECK(!rule::folderWritable(wintest::utf8(dir / L"missing")));
}

// What a folder holds in one row of the table.
enum class Holds { Nothing, Database, PendingRestore, FolderNamedLikeTheDatabase };

void fill(const std::wstring& folder, Holds what) {
  wintest::makeFolders(folder);
  switch (what) {
    case Holds::Nothing:
      break;
    case Holds::Database:
      wintest::writeFile(folder + L"\\TillwisePOS.db", "SQLite format 3");
      break;
    case Holds::PendingRestore:
      wintest::makeFolders(folder + L"\\.restore_pending");
      break;
    case Holds::FolderNamedLikeTheDatabase:
      wintest::makeFolders(folder + L"\\TillwisePOS.db");
      break;
  }
}

enum class LocalAppData { Set, Empty, Unset };

struct ChoiceCase {
  const char* name;
  Holds exe;
  Holds local;  // in LOCALAPPDATA\OrbayRetail\Database
  LocalAppData variable;
  platform::folder_rule::DatabaseFolder chosen;
};

std::string show(rule::DatabaseFolder f) {
  return f == rule::DatabaseFolder::Executable ? "Executable" : "LocalData";
}

WIN_TEST(database_folder_choice) {
  using enum Holds;
  using F = rule::DatabaseFolder;
  const ChoiceCase cases[] = {
      {"first start", Nothing, Nothing, LocalAppData::Set, F::Executable},
      {"database beside the program", Database, Nothing, LocalAppData::Set, F::Executable},
      {"data in both places: the program's folder wins", Database, Database, LocalAppData::Set,
       F::Executable},
      {"pending restore beside the program", PendingRestore, Database, LocalAppData::Set, F::Executable},
      {"database in the local data folder", Nothing, Database, LocalAppData::Set, F::LocalData},
      {"pending restore in the local data folder", Nothing, PendingRestore, LocalAppData::Set, F::LocalData},
      {"a folder named like the database is no data", FolderNamedLikeTheDatabase, Database, LocalAppData::Set,
       F::LocalData},
      {"LOCALAPPDATA empty", Nothing, Database, LocalAppData::Empty, F::Executable},
      {"LOCALAPPDATA unset", Nothing, Database, LocalAppData::Unset, F::Executable},
  };
  for (const auto& c : cases) {
    wintest::TempFolder dir;
    // Non-ASCII folder names: the probe must reach the file system as UTF-16.
    const std::wstring exe = dir / L"\u0627\u0644\u0628\u0631\u0646\u0627\u0645\u062C";
    const std::wstring local = dir / L"Local \U0001F4BE";
    fill(exe, c.exe);
    fill(local + L"\\OrbayRetail\\Database", c.local);
    SetEnvironmentVariableW(L"LOCALAPPDATA", c.variable == LocalAppData::Set     ? local.c_str()
                                             : c.variable == LocalAppData::Empty ? L""
                                                                                 : nullptr);
    std::wstring slashed = exe;
    for (auto& ch : slashed)
      if (ch == L'\\') ch = L'/';
    // Spelled with backslashes as Windows gives them, and with slashes.
    for (const std::wstring& spelling : {exe, slashed}) {
      wintest::Row row(std::string(c.name) + (spelling == exe ? ", backslashes" : ", slashes"));
      CHECK_EQ(show(rule::chooseDatabaseFolder(wintest::utf8(spelling), platform::os::localAppData()).folder),
               show(c.chosen));
    }
  }
  SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
}

}  // namespace
