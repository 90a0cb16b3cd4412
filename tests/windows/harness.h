#pragma once
// A small test runner for the Windows test program, which is cross-compiled
// without any test framework. Each test prints one line; the run closes with
// "windows: N passed, M failed". Tests that need a second process start this
// same program again with "--child <name> ..." (see WIN_CHILD).

#include <windows.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace wintest {

using TestFunction = void (*)();
using ChildFunction = int (*)(const std::vector<std::wstring>& args);

struct RegisterTest {
  RegisterTest(const char* name, TestFunction run);
};
struct RegisterChild {
  RegisterChild(const char* name, ChildFunction run);
};

// Records a failure of the running test; the test goes on.
void fail(const char* file, int line, const std::string& what);

// Names the table row that the checks after it belong to, for the failure
// text. Lasts until the end of the scope.
class Row {
 public:
  explicit Row(std::string name);
  ~Row();
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

 private:
  std::string previous_;
};

template <typename T>
std::string show(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
std::string show(const std::string& value);  // quoted, non-ASCII bytes as \xNN
std::string show(const std::wstring& value);
inline std::string show(const char* value) { return show(std::string(value)); }
inline std::string show(bool value) { return value ? "true" : "false"; }

// UTF-16 <-> UTF-8 without loss for valid text.
std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);

// The system's text for an error code.
std::string errorText(DWORD code);

// A fresh folder under the temporary folder, removed with everything in it
// at the end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& path() const { return path_; }
  std::string utf8Path() const { return utf8(path_); }
  // path() + "\" + name.
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

bool makeFolders(const std::wstring& path);  // with its parents
bool writeFile(const std::wstring& path, const std::string& bytes);
std::optional<std::string> readFile(const std::wstring& path);

// This program's own path.
std::wstring selfPath();

// The command-line spelling of one argument, by the rules CommandLineToArgvW
// and the C runtime read it back with.
std::wstring quoteArgument(const std::wstring& arg);

// How a child started by startChild gets its console and standard handles.
enum class ChildConsole {
  Inherit,      // this process's console, no redirection
  New,          // a console of its own
  Detached,     // no console, no standard handles (a windowed program's start)
  DetachedPipe  // no console, standard output and error into a pipe
};

struct Child {
  PROCESS_INFORMATION process{};
  HANDLE output = nullptr;  // read end of the pipe (DetachedPipe)
  ~Child();
  // Waits for the end (a stuck child ends the wait after 60 s and counts as
  // failed: exit code -1) and answers the exit code.
  int wait();
  // Everything the child wrote to the pipe, until it closed it.
  std::string readAll();
  void kill();
};

// Starts this program as "--child <name> <args...>". False with the reason in
// *error when the process cannot be created.
bool startChild(Child& child, const std::wstring& name, const std::vector<std::wstring>& args,
                ChildConsole console, std::string* error);
// Starts, waits and answers the exit code, or -1 when it could not start.
int runChild(const std::wstring& name, const std::vector<std::wstring>& args,
             ChildConsole console = ChildConsole::Inherit);

// True under Wine, whose libraries differ from Windows in a few documented
// places that the tests name where they meet them.
bool underWine();

}  // namespace wintest

#define WIN_JOIN2(a, b) a##b
#define WIN_JOIN(a, b) WIN_JOIN2(a, b)

#define WIN_TEST(name)                                                           \
  static void name();                                                            \
  static const wintest::RegisterTest WIN_JOIN(registerTest_, name)(#name, name); \
  static void name()

#define WIN_CHILD(name)                                                                              \
  static int WIN_JOIN(child_, name)(const std::vector<std::wstring>& args);                          \
  static const wintest::RegisterChild WIN_JOIN(registerChild_, name)(#name, WIN_JOIN(child_, name)); \
  static int WIN_JOIN(child_, name)([[maybe_unused]] const std::vector<std::wstring>& args)

#define CHECK(cond)                                        \
  do {                                                     \
    if (!(cond)) wintest::fail(__FILE__, __LINE__, #cond); \
  } while (0)

#define CHECK_EQ(actual, expected)                                                                          \
  do {                                                                                                      \
    const auto& a_ = (actual);                                                                              \
    const auto& e_ = (expected);                                                                            \
    if (!(a_ == e_))                                                                                        \
      wintest::fail(__FILE__, __LINE__,                                                                     \
                    std::string(#actual) + " is " + wintest::show(a_) + ", expected " + wintest::show(e_)); \
  } while (0)

// Ends the test when the condition fails: what follows depends on it.
#define REQUIRE(cond)                           \
  do {                                          \
    if (!(cond)) {                              \
      wintest::fail(__FILE__, __LINE__, #cond); \
      return;                                   \
    }                                           \
  } while (0)
