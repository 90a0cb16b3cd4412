#include <host/plugins/serial_port_native.h>

#include <sys/stat.h>

#include <cctype>

namespace host::serial {

namespace {

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

bool isPortName(const std::string& port) {
  if (port.rfind("/dev/", 0) != 0) return false;
  struct stat st {};
  return ::stat(port.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string storedPortName(const std::string& typed) { return trimmed(typed); }

std::string presetPortName() { return {}; }

ProcessResult runProcess(const std::string&, const std::vector<std::string>&) {
  ProcessResult r;
  r.error = "no process runner on this system";
  return r;
}

}  // namespace host::serial
