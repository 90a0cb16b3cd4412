#pragma once

#include <engine/plugins.h>

#include <QByteArray>

namespace host {

// Identifies this machine. The id is derived from the system's machine id
// (systemd's /etc/machine-id on Linux, MachineGuid on Windows) through a keyed
// hash of our own, so it is stable for this installation's machine but does
// not hand the system's own identifier to whoever receives it.
class DeviceInfo : public engine::DeviceInfoPlugin {
 public:
  DeviceInfo();
  // For tests: the machine id to derive from.
  explicit DeviceInfo(QByteArray machineId);

  QString deviceId() const override;  // 32 lower-case hex digits; empty without a machine id
  QString computerName() const override;

 private:
  QByteArray machineId_;
};

}  // namespace host
