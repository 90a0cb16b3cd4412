#include <tests/support/outside_tool.h>
#include <tests/support/serial_pty.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace test_support {

bool SerialPtyPair::socatInstalled() {
  // A missing socat fails the test that needs the pair, naming its package.
  return !outsideTool(QStringLiteral("socat")).isEmpty();
}

SerialPtyPair::SerialPtyPair() {
  if (!socatInstalled() || !dir_.isValid()) return;
  const QString a = dir_.filePath(QStringLiteral("display")), b = dir_.filePath(QStringLiteral("reader"));
  socat_.start(QStringLiteral("socat"),
               {QStringLiteral("pty,raw,echo=0,link=") + a, QStringLiteral("pty,raw,echo=0,link=") + b});
  if (!socat_.waitForStarted(3000)) return;
  QDeadlineTimer deadline(3000);
  while (!deadline.hasExpired() && !(QFileInfo::exists(a) && QFileInfo::exists(b))) QThread::msleep(10);
  const QString writer = QFileInfo(a).canonicalFilePath(), reader = QFileInfo(b).canonicalFilePath();
  if (writer.isEmpty() || reader.isEmpty()) return;
  reader_ = ::open(reader.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (reader_ < 0) return;
  port_ = writer;
}

SerialPtyPair::~SerialPtyPair() {
  if (reader_ >= 0) ::close(reader_);
  if (socat_.state() != QProcess::NotRunning) {
    socat_.terminate();
    if (!socat_.waitForFinished(2000)) socat_.kill();
    socat_.waitForFinished(2000);
  }
}

QByteArray SerialPtyPair::readAll(int waitMs) {
  QByteArray out;
  QDeadlineTimer deadline(waitMs);
  char buffer[256];
  do {
    const ssize_t got = ::read(reader_, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, got);
      continue;
    }
    QThread::msleep(10);
  } while (!deadline.hasExpired());
  return out;
}

}  // namespace test_support
