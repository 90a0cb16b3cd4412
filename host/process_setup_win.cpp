// Process preparation on Windows: console, COM and the UTF-16 command line.
// Windows API and the C runtime only: this file is compiled without Qt.
#include <host/process_setup.h>

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace host {

namespace {

void reopenOnNewConsole() {
  if (!AllocConsole()) return;
  FILE* ignored = nullptr;
  if (freopen_s(&ignored, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&ignored, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  // The C++ streams follow the reopened C streams.
  std::ios::sync_with_stdio();
  std::cout.clear();
  std::cerr.clear();
  std::wcout.clear();
  std::wcerr.clear();
}

// Strict conversion: an invalid UTF-16 sequence gives an empty text.
std::string toUtf8(const wchar_t* text) {
  if (!text || !*text) return {};
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out.data(), size, nullptr,
                          nullptr) != size)
    return {};
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

}  // namespace

void attachConsole() {
  // Started from a console: write to it. Under a debugger without one: open
  // our own. Otherwise the process has no console.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) reopenOnNewConsole();
}

ComApartment::ComApartment() {
  initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment() {
  if (initialised_) CoUninitialize();
}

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
