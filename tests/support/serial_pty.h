#pragma once
// A pair of connected pseudo-terminals made by socat: the program under test
// writes to one end (a character device under /dev) and the test reads what
// arrived at the other. socat missing: available() is false and the test
// skips with the reason.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace test_support {

class SerialPtyPair {
 public:
  SerialPtyPair();
  ~SerialPtyPair();
  SerialPtyPair(const SerialPtyPair&) = delete;
  SerialPtyPair& operator=(const SerialPtyPair&) = delete;

  static bool socatInstalled();
  bool available() const { return !port_.isEmpty(); }
  // The end the program writes to, as /dev/pts/N.
  const QString& port() const { return port_; }
  // Everything that arrived at the other end within `waitMs`.
  QByteArray readAll(int waitMs = 300);

 private:
  QTemporaryDir dir_;
  QProcess socat_;
  QString port_;
  int reader_ = -1;
};

}  // namespace test_support
