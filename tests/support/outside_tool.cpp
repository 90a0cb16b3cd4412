#include <tests/support/outside_tool.h>

#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace test_support {

QString debianPackageOf(const QString& program) {
  static const QHash<QString, QString> packages{
      {QStringLiteral("openssl"), QStringLiteral("openssl")},
      {QStringLiteral("pdftotext"), QStringLiteral("poppler-utils")},
      {QStringLiteral("pdfinfo"), QStringLiteral("poppler-utils")},
      {QStringLiteral("pdftoppm"), QStringLiteral("poppler-utils")},
      {QStringLiteral("pdfimages"), QStringLiteral("poppler-utils")},
      {QStringLiteral("pdffonts"), QStringLiteral("poppler-utils")},
      {QStringLiteral("python3"), QStringLiteral("python3")},
      {QStringLiteral("sqlite3"), QStringLiteral("sqlite3")},
      {QStringLiteral("socat"), QStringLiteral("socat")},
      {QStringLiteral("flock"), QStringLiteral("util-linux")},
      {QStringLiteral("nm"), QStringLiteral("binutils")},
      {QStringLiteral("sh"), QStringLiteral("dash")},
      {QStringLiteral("ziptool"), QStringLiteral("ziptool")},
      {QStringLiteral("zipcmp"), QStringLiteral("zipcmp")},
      {QStringLiteral("secret-tool"), QStringLiteral("libsecret-tools")},
  };
  return packages.value(program);
}

QString outsideTool(const QString& program) {
  const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
  if (!path.isEmpty()) return path;
  const QString package = debianPackageOf(program);
  ADD_FAILURE() << program.toStdString() << " is not installed: install the Debian package "
                << (package.isEmpty() ? QStringLiteral("that holds it") : package).toStdString()
                << " (scripts/install-deps.sh installs every package the tests use)";
  return {};
}

ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs, bool mergeChannels) {
  ToolRun run;
  const QString path = outsideTool(program);
  if (path.isEmpty()) return run;
  QProcess p;
  if (mergeChannels) p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(path, arguments);
  run.started = p.waitForStarted(timeoutMs);
  if (!run.started) {
    ADD_FAILURE() << program.toStdString() << " could not be started: " << p.errorString().toStdString();
    return run;
  }
  run.finished = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
  if (!run.finished) p.kill();
  run.exitCode = run.finished ? p.exitCode() : -1;
  run.out = p.readAllStandardOutput();
  run.err = p.readAllStandardError();
  return run;
}

}  // namespace test_support
