// Process preparation: the UTF-16 command line read as UTF-8 arguments, the
// console a windowed program attaches to, and the COM apartment.

#include <tests/windows/harness.h>

#include <host/process_setup.h>

#include <objbase.h>

#include <io.h>
#include <cstdio>
#include <iostream>

namespace {

// Writes the program's arguments after the first (the result file, args[0])
// into that file as host::entryArguments gives them, each ended by a NUL.
WIN_CHILD(arguments) {
  if (args.empty()) return 100;
  const std::vector<std::string> seen = host::entryArguments(0, nullptr);
  // "--child arguments <file>" come first.
  if (seen.size() < 3) return 101;
  std::string out;
  for (size_t i = 3; i < seen.size(); ++i) out += seen[i] + '\0';
  return wintest::writeFile(args[0], out) ? 0 : 102;
}

struct ArgumentCase {
  const char* name;
  std::wstring arg;
  std::string utf8;
};

WIN_TEST(arguments_arrive_as_utf8) {
  const std::vector<ArgumentCase> cases{
      {"arabic with a space", L"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
       "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
       "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85"},
      {"emoji beyond the basic plane", L"\U0001F600\U0001F6D2", "\xF0\x9F\x98\x80\xF0\x9F\x9B\x92"},
      {"mixed", L"--file=\u0641\u0627\u062A\u0648\u0631\u0629 \U0001F9FE.pdf",
       "--file=\xD9\x81\xD8\xA7\xD8\xAA\xD9\x88\xD8\xB1\xD8\xA9 \xF0\x9F\xA7\xBE.pdf"},
      {"latin accents", L"caf\u00E9 \u00C5", "caf\xC3\xA9 \xC3\x85"},
      {"trailing backslash", L"C:\\Program Files\\Orbay\\", "C:\\Program Files\\Orbay\\"},
      {"inner quotes", L"say \"hi\"", "say \"hi\""},
      {"empty", L"", ""},
      // Strict conversion: half a surrogate pair is no text at all.
      {"lone surrogate", std::wstring(1, wchar_t(0xD83D)) + L"x", ""},
  };
  wintest::TempFolder dir;
  const std::wstring result = dir / L"arguments.bin";
  std::vector<std::wstring> args{result};
  for (const auto& c : cases) args.push_back(c.arg);
  REQUIRE(wintest::runChild(L"arguments", args) == 0);
  const auto written = wintest::readFile(result);
  REQUIRE(written.has_value());

  std::vector<std::string> seen;
  size_t start = 0;
  for (size_t end; (end = written->find('\0', start)) != std::string::npos; start = end + 1)
    seen.push_back(written->substr(start, end - start));
  CHECK_EQ(seen.size(), cases.size());
  for (size_t i = 0; i < cases.size() && i < seen.size(); ++i) {
    wintest::Row row(cases[i].name);
    CHECK_EQ(seen[i], cases[i].utf8);
  }
}

// Where standard output goes: "none", "console", "pipe" or "file".
std::string destination(FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return "none";
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || !handle) return "none";
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return "console";
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      return "pipe";
    case FILE_TYPE_DISK:
      return "file";
    default:
      return "other";
  }
}

bool inAConsole() {
  DWORD ids[4];
  return GetConsoleProcessList(ids, 4) > 0;
}

// Attaches as the program does and writes what it then sees into args[0]:
// "attached=<0|1> out=<destination> err=<destination>"; then writes a line
// through each C and C++ stream.
WIN_CHILD(console_report) {
  if (args.size() != 1) return 100;
  host::attachConsole();
  const std::string report = std::string("attached=") + (inAConsole() ? "1" : "0") +
                             " out=" + destination(stdout) + " err=" + destination(stderr);
  if (!wintest::writeFile(args[0], report)) return 101;
  std::printf("c-out\n");
  std::fflush(stdout);  // a pipe is fully buffered; keep the lines in order
  std::fprintf(stderr, "c-err\n");
  std::cout << "cpp-out" << std::endl;
  std::cerr << "cpp-err" << std::endl;
  return 0;
}

// Started with a console of its own or none: starts console_report detached
// (args[0]: "plain" or "pipe") and appends what came through the pipe to its
// report (args[1]).
WIN_CHILD(console_parent) {
  if (args.size() != 2) return 100;
  const bool pipe = args[0] == L"pipe";
  wintest::Child child;
  if (!wintest::startChild(child, L"console_report", {args[1]},
                           pipe ? wintest::ChildConsole::DetachedPipe : wintest::ChildConsole::Detached,
                           nullptr))
    return 101;
  const std::string piped = child.readAll();
  const int code = child.wait();
  if (code != 0) return 102;
  if (!pipe) return 0;
  auto report = wintest::readFile(args[1]);
  return report && wintest::writeFile(args[1], *report + "|" + piped) ? 0 : 103;
}

struct ConsoleCase {
  const char* name;
  wintest::ChildConsole parent;  // how the parent of the windowed program starts
  const wchar_t* output;         // the windowed program's handles: "plain" or "pipe"
  std::string expected;
};

WIN_TEST(console_is_attached_only_where_the_parent_has_one) {
  // The windowed program is this console program started detached: like a
  // windowed one, it then has no console and no standard handles.
  const std::vector<ConsoleCase> cases{
      {"parent console, nothing redirected", wintest::ChildConsole::New, L"plain",
       // Wine's C runtime cannot reopen a stream that started without a handle
       // (its freopen refuses a stream whose descriptor is not open), so there
       // the streams stay unconnected; Windows connects them to the console.
       wintest::underWine() ? "attached=1 out=none err=none" : "attached=1 out=console err=console"},
      {"parent console, output redirected", wintest::ChildConsole::New, L"pipe",
       "attached=1 out=pipe err=pipe|c-out\r\nc-err\r\ncpp-out\r\ncpp-err\r\n"},
      {"no console anywhere", wintest::ChildConsole::Detached, L"plain", "attached=0 out=none err=none"},
  };
  for (const auto& c : cases) {
    wintest::Row row(c.name);
    wintest::TempFolder dir;
    const std::wstring report = dir / L"console.txt";
    wintest::Child parent;
    std::string error;
    if (!wintest::startChild(parent, L"console_parent", {c.output, report}, c.parent, &error)) {
      wintest::fail(__FILE__, __LINE__, error);
      continue;
    }
    CHECK_EQ(parent.wait(), 0);
    CHECK_EQ(wintest::readFile(report).value_or("(no report)"), c.expected);
  }
}

WIN_TEST(com_apartment_is_single_threaded_for_its_lifetime) {
  {
    host::ComApartment com;
    // A thread in a single-threaded apartment cannot join the multithreaded one.
    const HRESULT inside = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CHECK_EQ(inside, RPC_E_CHANGED_MODE);
    if (SUCCEEDED(inside)) CoUninitialize();
  }
  const HRESULT after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CHECK_EQ(after, S_OK);  // the apartment ended with the object
  if (SUCCEEDED(after)) CoUninitialize();
}

}  // namespace
