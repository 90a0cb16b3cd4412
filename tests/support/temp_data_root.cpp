#include <tests/support/temp_data_root.h>

#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <QtGlobal>

#include <cstdio>
#include <mutex>

namespace test_support {

TempDataRoot::TempDataRoot() {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
  if (qEnvironmentVariableIsSet("LOCALAPPDATA")) savedLocalAppData_ = qgetenv("LOCALAPPDATA");
  store::Database::closeForTesting();
  platform::InstanceLock::releaseForTesting();
  platform::setExecutableFolderForTesting(root());
  platform::setDatabasesPath(root());
  platform::Preferences::setFile(preferencesFile());
  store::Cart::cart() = store::Record::object();
}

TempDataRoot::~TempDataRoot() {
  store::Database::closeForTesting();
  platform::InstanceLock::releaseForTesting();
  platform::setDatabasesPath(QString());
  platform::setExecutableFolderForTesting(QString());
  platform::Preferences::setFile(QString());
  store::Cart::cart() = store::Record::object();
  if (savedLocalAppData_)
    qputenv("LOCALAPPDATA", *savedLocalAppData_);
  else
    qunsetenv("LOCALAPPDATA");
}

QString TempDataRoot::databaseFile() const { return root() + "/" + platform::kDatabaseFileName; }
QString TempDataRoot::preferencesFile() const { return root() + "/settings.ini"; }

namespace {

std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
QStringList& captured() {
  static QStringList l;
  return l;
}
QtMessageHandler& previousHandler() {
  static QtMessageHandler h = nullptr;
  return h;
}
int& captureDepth() {
  static int d = 0;
  return d;
}

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  {
    std::lock_guard g(logMutex());
    captured().append(msg);
  }
  if (previousHandler())
    previousHandler()(type, ctx, msg);
  else
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, ctx, msg)));
}

}  // namespace

LogCapture::LogCapture() {
  std::lock_guard g(logMutex());
  if (captureDepth()++ == 0) {
    captured().clear();
    previousHandler() = qInstallMessageHandler(handler);
  }
}

LogCapture::~LogCapture() {
  std::lock_guard g(logMutex());
  if (--captureDepth() == 0) qInstallMessageHandler(previousHandler());
}

QStringList LogCapture::lines() const {
  std::lock_guard g(logMutex());
  return captured();
}

bool LogCapture::contains(const QString& fragment) const {
  for (const QString& l : lines())
    if (l.contains(fragment)) return true;
  return false;
}

QStringList LogCapture::startingWith(const QString& prefix) const {
  QStringList out;
  for (const QString& l : lines())
    if (l.startsWith(prefix)) out << l;
  return out;
}

}  // namespace test_support
