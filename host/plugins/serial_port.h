#pragma once

#include <engine/plugins.h>

namespace host {

// The serial ports: QtSerialPort lists and writes them; on Windows a write
// and the listing go through PowerShell's serial-port object instead, one
// short process each (serial_port_native.h).
class SerialPort : public engine::SerialPortPlugin {
 public:
  bool isPortName(const QString& port) const override;
  QString storedPortName(const QString& typed) const override;
  QString presetPortName() const override;
  void listPorts(PortsCallback done) override;
  void write(const engine::SerialPortSettings& settings, const QByteArray& bytes, int holdMs,
             WriteCallback done) override;
};

}  // namespace host
