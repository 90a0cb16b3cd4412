#include "login_keyboard.h"

#include <QDir>
#include <QProcess>

namespace users {

bool startOnScreenKeyboard(QString* error) {
  QString root = qEnvironmentVariable("SystemRoot");
  if (root.isEmpty()) root = QStringLiteral("C:\\Windows");
  const QString program = QDir::toNativeSeparators(root + QStringLiteral("/System32/osk.exe"));
  if (QProcess::startDetached(program, {})) return true;
  if (error) *error = QStringLiteral("could not start ") + program;
  return false;
}

}  // namespace users
