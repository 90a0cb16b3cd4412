#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace test_support {

// What an outside program a test uses as its oracle (openssl, poppler's
// tools, python3, sqlite3, …) said. `started` is false when it could not run.
struct ToolRun {
  bool started = false;
  bool finished = false;
  int exitCode = -1;
  QByteArray out;
  QByteArray err;

  bool ok() const { return finished && exitCode == 0; }
  QString text() const { return QString::fromUtf8(out); }
};

// The Debian package that installs `program` (scripts/install-deps.sh
// installs each of them), or an empty text for one the table does not know.
QString debianPackageOf(const QString& program);

// The full path of `program`, or an empty text after a test failure that
// names the package to install. A missing tool fails the test that needs it
// with that sentence, never with the exit code of a program that never ran.
QString outsideTool(const QString& program);

// Runs `program` with `arguments` and waits up to `timeoutMs`; a missing
// program fails the test as outsideTool does. With `mergeChannels` the
// standard error is read into `out` as well.
ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs = 60000,
                bool mergeChannels = false);

}  // namespace test_support
