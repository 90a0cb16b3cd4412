// The serial-port plug-in's Windows side: COM names, the stored spelling,
// the QPOS preset, PowerShell's argument list and script, the port listing,
// and a process started with its arguments as a list.

#include <tests/windows/harness.h>

#include <host/plugins/serial_port_native.h>

#include <cstdio>

namespace {

namespace s = host::serial;

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) out += (out.empty() ? "" : "|") + i;
  return out;
}

struct PortCase {
  const char* port;
  bool accepted;
};

WIN_TEST(serial_ports_are_com_and_digits_in_any_case) {
  for (const PortCase& c : {PortCase{"COM2", true},
                            {"com3", true},
                            {"Com12", true},
                            {"COM", false},
                            {"COM2 ", false},
                            {"/dev/ttyS0", false},
                            {"LPT1", false},
                            {"", false},
                            {"COM2;calc", false}}) {
    wintest::Row row(c.port);
    CHECK_EQ(s::isPortName(c.port), c.accepted);
  }
  CHECK_EQ(s::storedPortName("  com3 "), std::string("COM3"));
  CHECK_EQ(s::presetPortName(), std::string("COM2"));
}

WIN_TEST(serial_write_script_opens_writes_and_closes_only) {
  const std::string script = s::writeScript({"COM2", 2400, 8, 1, "None"}, {0x1B, 0x40, 0x31, 0x0D}, 1000);
  CHECK_EQ(script, std::string("$p = New-Object System.IO.Ports.SerialPort 'COM2',2400,'None',8,'One'; try { "
                               "$p.WriteTimeout = 1000; $p.Handshake = 'None'; $p.Open(); "
                               "[byte[]]$b = @(27,64,49,13); $p.Write($b, 0, $b.Length); "
                               "Start-Sleep -Milliseconds 1000 } finally { $p.Dispose() }"));
  // A quote in the parity stays inside its literal.
  const std::string quoted = s::writeScript({"COM1", 9600, 7, 2, "No'ne"}, {0x30}, 0);
  CHECK(quoted.find("'No''ne',7,'Two'") != std::string::npos);
  CHECK(quoted.find("Start-Sleep") == std::string::npos);
  CHECK_EQ(joined(s::powerShellArguments("x")), std::string("-NoProfile|-NonInteractive|-Command|x"));
  CHECK_EQ(s::listScript(), std::string("[System.IO.Ports.SerialPort]::GetPortNames()"));
}

WIN_TEST(serial_listing_keeps_com_names_in_order) {
  CHECK_EQ(joined(s::comPortsIn("COM3\r\nCOM1\r\n  junk\tcom7\nCOM3\n")), std::string("COM3|COM1|com7|COM3"));
  CHECK(s::comPortsIn("").empty());
}

WIN_CHILD(serial_echo) {
  std::fputs(args.empty() ? "" : wintest::utf8(args[0]).c_str(), stdout);
  std::fputs("trouble", stderr);
  return 3;
}

WIN_TEST(serial_process_takes_its_arguments_as_a_list) {
  const std::string self = wintest::utf8(wintest::selfPath());
  const s::ProcessResult r = s::runProcess(self, {"--child", "serial_echo", "two words & \"quotes\""});
  REQUIRE(r.started);
  CHECK_EQ(r.exitCode, 3);
  CHECK_EQ(r.output, std::string("two words & \"quotes\""));
  CHECK_EQ(r.error, std::string("trouble"));
  const s::ProcessResult missing = s::runProcess("no-such-program-here.exe", {});
  CHECK(!missing.started);
  CHECK(!missing.error.empty());
}

}  // namespace
