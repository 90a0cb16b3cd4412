#include <host/plugins/device_info.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSysInfo>

namespace host {

DeviceInfo::DeviceInfo() : DeviceInfo(QSysInfo::machineUniqueId()) {}

DeviceInfo::DeviceInfo(QByteArray machineId) : machineId_(machineId.trimmed()) {}

QString DeviceInfo::deviceId() const {
  if (machineId_.isEmpty()) return {};
  const QByteArray mac = QMessageAuthenticationCode::hash(
      machineId_, QByteArrayLiteral("OrbayRetailPOS device identifier"), QCryptographicHash::Sha256);
  return QString::fromLatin1(mac.left(16).toHex());
}

QString DeviceInfo::computerName() const { return QSysInfo::machineHostName(); }

}  // namespace host
