#include <host/plugins/serial_port_native.h>

#include <windows.h>

#include <cctype>
#include <regex>
#include <sstream>

namespace host::serial {

namespace {

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

const std::regex& comPattern() {
  static const std::regex pattern("^COM[0-9]+$", std::regex::icase);
  return pattern;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"')
      out.append(slashes * 2 + 1, L'\\');
    else
      out.append(slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

// Reads a pipe to its end on a thread of its own, so a child that fills
// one pipe while we wait on the other cannot stall.
class PipeReader {
 public:
  explicit PipeReader(HANDLE pipe) : pipe_(pipe) {
    thread_ = CreateThread(nullptr, 0, &PipeReader::run, this, 0, nullptr);
  }
  std::string finish() {
    if (thread_) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    } else {
      drain();
    }
    return text_;
  }

 private:
  static DWORD WINAPI run(LPVOID self) {
    static_cast<PipeReader*>(self)->drain();
    return 0;
  }
  void drain() {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0) text_.append(buffer, got);
  }

  HANDLE pipe_;
  HANDLE thread_ = nullptr;
  std::string text_;
};

}  // namespace

bool isPortName(const std::string& port) { return std::regex_match(port, comPattern()); }

std::string storedPortName(const std::string& typed) {
  std::string out = trimmed(typed);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string presetPortName() { return "COM2"; }

std::string writeScript(const Settings& s, const std::vector<unsigned char>& bytes, int holdMs) {
  std::string parity;
  for (char c : s.parity) {
    if (c == '\'') parity += '\'';
    parity += c;
  }
  std::ostringstream script;
  script << "$p = New-Object System.IO.Ports.SerialPort '" << s.port << "'," << s.baudRate << ",'" << parity
         << "'," << s.dataBits << ",'" << (s.stopBits == 1 ? "One" : "Two") << "'; try { "
         << "$p.WriteTimeout = 1000; $p.Handshake = 'None'; $p.Open(); [byte[]]$b = @(";
  for (size_t i = 0; i < bytes.size(); ++i) script << (i ? "," : "") << unsigned(bytes[i]);
  script << "); $p.Write($b, 0, $b.Length)";
  if (holdMs > 0) script << "; Start-Sleep -Milliseconds " << holdMs;
  script << " } finally { $p.Dispose() }";
  return script.str();
}

std::string listScript() { return "[System.IO.Ports.SerialPort]::GetPortNames()"; }

std::vector<std::string> powerShellArguments(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-Command", script};
}

std::vector<std::string> comPortsIn(const std::string& output) {
  std::vector<std::string> names;
  std::istringstream words(output);
  std::string word;
  while (words >> word)
    if (isPortName(word)) names.push_back(word);
  return names;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    result.error = "cannot create a pipe";
    return result;
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  std::wstring line = quoted(wide(program));
  for (const std::string& a : args) line += L" " + quoted(wide(a));
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nullptr;
  start.hStdOutput = outWrite;
  start.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &start, &process);
  const DWORD startError = started ? 0 : GetLastError();
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    result.error = "cannot start " + program + " (error " + std::to_string(startError) + ")";
    return result;
  }
  PipeReader out(outRead), err(errRead);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.output = out.finish();
  result.error = err.finish();
  CloseHandle(outRead);
  CloseHandle(errRead);
  result.started = true;
  result.exitCode = int(code);
  return result;
}

}  // namespace host::serial
