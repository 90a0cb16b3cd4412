#pragma once
// The system's side of the serial-port plug-in, without Qt: how the system
// names a port, and on Windows the PowerShell process that writes to one.
// Windows writes through PowerShell's serial-port object, one short process
// per write; elsewhere the plug-in writes through QtSerialPort itself.

#include <string>
#include <vector>

namespace host::serial {

// "COM" and digits in any letter case on Windows; elsewhere an existing
// character device under /dev.
bool isPortName(const std::string& port);
// Windows: trimmed and upper-cased ("com3" -> "COM3"); elsewhere trimmed
// and kept as typed (device paths are case-sensitive).
std::string storedPortName(const std::string& typed);
// The port of the QPOS display's preset: "COM2" on Windows, none elsewhere.
std::string presetPortName();

struct Settings {
  std::string port;
  int baudRate = 9600;
  int dataBits = 8;
  int stopBits = 1;
  std::string parity = "None";
};

// The one-line PowerShell script of a write: a serial-port object for the
// settings, then inside a protected block the write time-out (1000 ms), no
// handshake, the opening, one write of all bytes, the hold, and in every
// case the disposal of the port. The port must have passed isPortName; the
// parity goes in as a single-quoted literal with its quotes doubled, so no
// value changes what the script does.
std::string writeScript(const Settings& settings, const std::vector<unsigned char>& bytes, int holdMs);
// The script that lists the port names.
std::string listScript();
// PowerShell's argument list for a script: no profile, not interactive, the
// script as one command.
std::vector<std::string> powerShellArguments(const std::string& script);
// The entries of PowerShell's listing that name a port, in output order
// (a name listed twice stays twice).
std::vector<std::string> comPortsIn(const std::string& output);

struct ProcessResult {
  bool started = false;
  int exitCode = -1;
  std::string output;  // standard output
  std::string error;   // standard error, or why the process did not start
};
// Starts `program` with `args` as a list (no command shell), without a
// window, and waits for its end. Windows only.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace host::serial
