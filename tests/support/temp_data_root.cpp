#include "support/temp_data_root.h"

#include "core/data_paths.h"
#include "core/database.h"
#include "core/models.h"
#include "core/preferences.h"

#include <QtGlobal>

#include <cstdio>
#include <mutex>

namespace test_support {

TempDataRoot::TempDataRoot() {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
  if (qEnvironmentVariableIsSet("LOCALAPPDATA")) savedLocalAppData_ = qgetenv("LOCALAPPDATA");
  core::Database::closeForTesting();
  core::InstanceLock::releaseForTesting();
  core::setExecutableFolderForTesting(root());
  core::setDatabasesPath(root());
  core::Preferences::setFile(preferencesFile());
  core::Cart::cart() = core::Record::object();
}

TempDataRoot::~TempDataRoot() {
  core::Database::closeForTesting();
  core::InstanceLock::releaseForTesting();
  core::setDatabasesPath(QString());
  core::setExecutableFolderForTesting(QString());
  core::Preferences::setFile(QString());
  core::Cart::cart() = core::Record::object();
  if (savedLocalAppData_) qputenv("LOCALAPPDATA", *savedLocalAppData_);
  else qunsetenv("LOCALAPPDATA");
}

QString TempDataRoot::databaseFile() const { return root() + "/" + core::kDatabaseFileName; }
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
  if (previousHandler()) previousHandler()(type, ctx, msg);
  else fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, ctx, msg)));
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
