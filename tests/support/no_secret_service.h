#pragma once
// The environment of a child copy of a test program that finds no secret
// service: its own home under `home`, a session bus address that leads
// nowhere, no display. The child sees ORBAY_TEST_NO_SECRET_SERVICE set, so a
// test can tell that it is the child.

#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace test_support {

inline QProcessEnvironment noSecretServiceEnvironment(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORBAY_TEST_NO_SECRET_SERVICE", "1");
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  return env;
}

}  // namespace test_support
