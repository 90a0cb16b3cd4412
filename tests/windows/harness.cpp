#include <tests/windows/harness.h>

#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <system_error>

namespace wintest {

namespace {

struct TestEntry {
  const char* name;
  TestFunction run;
};
struct ChildEntry {
  const char* name;
  ChildFunction run;
};

std::vector<TestEntry>& tests() {
  static std::vector<TestEntry> list;
  return list;
}
std::vector<ChildEntry>& children() {
  static std::vector<ChildEntry> list;
  return list;
}

std::vector<std::string>& failures() {
  static std::vector<std::string> list;
  return list;
}
std::string& currentRow() {
  static std::string row;
  return row;
}

}  // namespace

RegisterTest::RegisterTest(const char* name, TestFunction run) { tests().push_back({name, run}); }
RegisterChild::RegisterChild(const char* name, ChildFunction run) { children().push_back({name, run}); }

void fail(const char* file, int line, const std::string& what) {
  std::string where = std::filesystem::path(file).filename().string() + ":" + std::to_string(line);
  if (!currentRow().empty()) where += " [" + currentRow() + "]";
  failures().push_back(where + " " + what);
}

Row::Row(std::string name) : previous_(std::move(currentRow())) { currentRow() = std::move(name); }
Row::~Row() { currentRow() = std::move(previous_); }

std::string show(const std::string& value) {
  std::string out = "\"";
  for (unsigned char c : value) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string show(const std::wstring& value) { return show(utf8(value)); }

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

std::string errorText(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = n && buf ? utf8(std::wstring(buf, n)) : std::string();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return "error " + std::to_string(code) + (text.empty() ? "" : " (" + text + ")");
}

TempFolder::TempFolder() {
  static unsigned counter = 0;
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  std::wstring base = n ? std::wstring(temp, n) : std::wstring(L".\\");
  if (base.back() != L'\\') base += L'\\';
  for (;;) {
    path_ =
        base + L"orbay-wintest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      fail(__FILE__, __LINE__, "cannot create a temporary folder: " + errorText(GetLastError()));
      return;
    }
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

bool makeFolders(const std::wstring& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path), ec);
  return !ec;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

std::optional<std::string> readFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

std::wstring selfPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only where a quote follows them.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

Child::~Child() {
  if (output) CloseHandle(output);
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) {
    kill();
    CloseHandle(process.hProcess);
  }
}

int Child::wait() {
  if (!process.hProcess) return -1;
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    kill();
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return int(code);
}

std::string Child::readAll() {
  std::string out;
  if (!output) return out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(output, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  return out;
}

void Child::kill() {
  if (!process.hProcess) return;
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 60000);
  }
}

bool startChild(Child& child, const std::wstring& name, const std::vector<std::wstring>& args,
                ChildConsole console, std::string* error) {
  const std::wstring self = selfPath();
  std::wstring commandLine = quoteArgument(self) + L" --child " + name;
  for (const auto& a : args) commandLine += L" " + quoteArgument(a);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE pipeWrite = nullptr;
  DWORD flags = 0;
  BOOL inherit = FALSE;
  switch (console) {
    case ChildConsole::Inherit:
      break;
    case ChildConsole::New:
      flags = CREATE_NEW_CONSOLE;
      break;
    case ChildConsole::Detached:
      flags = DETACHED_PROCESS;
      // Without this the child would still inherit this process's handles.
      startup.dwFlags = STARTF_USESTDHANDLES;
      break;
    case ChildConsole::DetachedPipe: {
      flags = DETACHED_PROCESS;
      SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
      if (!CreatePipe(&child.output, &pipeWrite, &sa, 0)) {
        if (error) *error = "CreatePipe: " + errorText(GetLastError());
        return false;
      }
      SetHandleInformation(child.output, HANDLE_FLAG_INHERIT, 0);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = pipeWrite;
      startup.hStdError = pipeWrite;
      inherit = TRUE;
      break;
    }
  }
  const BOOL ok = CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags, nullptr,
                                 nullptr, &startup, &child.process);
  const DWORD err = GetLastError();
  // Only the child holds the write end now, so reading ends when it does.
  if (pipeWrite) CloseHandle(pipeWrite);
  if (!ok) {
    child.process = {};
    if (error) *error = "CreateProcessW: " + errorText(err);
    return false;
  }
  return true;
}

int runChild(const std::wstring& name, const std::vector<std::wstring>& args, ChildConsole console) {
  Child child;
  std::string error;
  if (!startChild(child, name, args, console, &error)) {
    fail(__FILE__, __LINE__, error);
    return -1;
  }
  return child.wait();
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace wintest

int wmain(int argc, wchar_t** argv) {
  using namespace wintest;
  if (argc >= 3 && std::wcscmp(argv[1], L"--child") == 0) {
    const std::string name = utf8(argv[2]);
    for (const auto& c : children())
      if (name == c.name) return c.run(std::vector<std::wstring>(argv + 3, argv + argc));
    std::fprintf(stderr, "no child command %s\n", name.c_str());
    return 120;
  }
  // Plain "\n" line ends: the report is read on Linux, by the check script.
  _setmode(_fileno(stdout), _O_BINARY);
  // An argument runs only the tests whose name contains it.
  const std::string only = argc >= 2 ? utf8(argv[1]) : std::string();
  int passed = 0, failed = 0;
  for (const auto& t : tests()) {
    if (!only.empty() && std::string(t.name).find(only) == std::string::npos) continue;
    failures().clear();
    try {
      t.run();
    } catch (const std::exception& e) {
      failures().push_back(std::string("threw: ") + e.what());
    } catch (...) {
      failures().push_back("threw");
    }
    if (failures().empty()) {
      ++passed;
      std::printf("pass %s\n", t.name);
    } else {
      ++failed;
      std::string text;
      for (const auto& f : failures()) text += (text.empty() ? "" : "; ") + f;
      std::printf("FAIL %s: %s\n", t.name, text.c_str());
    }
    std::fflush(stdout);
  }
  std::printf("windows: %d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
