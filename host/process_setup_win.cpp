// Process preparation on Windows: console, COM and the UTF-16 command line.
// Windows API and the C runtime only: this file is compiled without Qt.
#include <host/process_setup.h>

#include <windows.h>

// The other Windows headers build on windows.h.
#include <objbase.h>
#include <shellapi.h>

#include <io.h>
#include <cstdio>
#include <iostream>

namespace host {

namespace {

// A C stream the process started without: a windowed program started from a
// console inherits no standard handles, unless the caller redirected them.
bool unconnected(FILE* stream) {
  const int fd = _fileno(stream);
  return fd < 0 || _get_osfhandle(fd) < 0;
}

// Points the streams that have no destination at the console; redirected
// ones keep theirs, so "orbay_retail_pos.exe > log.txt" still fills the file.
void connectToConsole() {
  FILE* reopened = nullptr;
  if (unconnected(stdout)) freopen_s(&reopened, "CONOUT$", "w", stdout);
  if (unconnected(stderr) && freopen_s(&reopened, "CONOUT$", "w", stderr) == 0)
    setvbuf(stderr, nullptr, _IONBF, 0);  // errors show at once, as they would have
  // The C++ streams write through the C ones; clear what failed before.
  std::cout.clear();
  std::cerr.clear();
  std::wcout.clear();
  std::wcerr.clear();
}

// Strict conversion: an invalid UTF-16 sequence gives an empty text.
std::string toUtf8(const wchar_t* text) {
  if (!text || !*text) return {};
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out.data(), size, nullptr, nullptr) !=
      size)
    return {};
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

}  // namespace

void attachConsole() {
  // Started from a console: write to it. Under a debugger without one: open
  // our own. Otherwise the process has no console and none is made for it.
  if (AttachConsole(ATTACH_PARENT_PROCESS) || (IsDebuggerPresent() && AllocConsole())) connectToConsole();
}

ComApartment::ComApartment() { initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }

ComApartment::~ComApartment() {
  if (initialised_) CoUninitialize();
}

void startFontConfiguration() {}

// The runtime's argv is in the ANSI code page; the command line itself is
// UTF-16, so the arguments are split from it again.
std::vector<std::string> entryArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.push_back(toUtf8(argv[i]));
  LocalFree(argv);
  return args;
}

}  // namespace host
