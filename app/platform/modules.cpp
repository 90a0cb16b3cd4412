#include <app/platform/modules.h>

#include <app/core/failure.h>

#include <engine/project.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace platform {

namespace {

#if defined(_WIN32)
const QString kModuleSuffix = QStringLiteral(".dll");
#else
const QString kModuleSuffix = QStringLiteral(".so");
#endif

struct Loaded {
  QMutex mutex;
  QString folderForTesting;
  // By path: a module stays loaded for the life of the process, as its
  // objects may outlive the screen that made them.
  QHash<QString, std::shared_ptr<QLibrary>> libraries;
};

Loaded& loaded() {
  static Loaded* l = new Loaded;
  return *l;
}

QString moduleFolder() {
  {
    QMutexLocker lock(&loaded().mutex);
    if (!loaded().folderForTesting.isEmpty()) return loaded().folderForTesting;
  }
  if (const auto* project = engine::runningProject()) return project->dataDir;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

}  // namespace

QString modulePath(const QString& name) { return QDir(moduleFolder()).filePath(name + kModuleSuffix); }

void* moduleFunction(const QString& name, const char* symbol, QString* error) {
  const QString path = modulePath(name);
  QMutexLocker lock(&loaded().mutex);
  std::shared_ptr<QLibrary>& library = loaded().libraries[path];
  if (!library) library = std::make_shared<QLibrary>(path);
  if (!library->isLoaded() && !library->load()) {
    if (error) *error = library->errorString();
    return nullptr;
  }
  void* function = reinterpret_cast<void*>(library->resolve(symbol));
  if (!function && error) *error = library->errorString();
  return function;
}

const void* moduleTable(const QString& name, const char* entry) {
  using Entry = const void* (*)();
  QString why;
  auto function = reinterpret_cast<Entry>(moduleFunction(name, entry, &why));
  const void* table = function ? function() : nullptr;
  if (!table) {
    if (function) why = QStringLiteral("%1 gave no table").arg(QLatin1String(entry));
    qWarning().noquote() << QStringLiteral("Module %1 not loaded: %2").arg(name, why);
    throw core::Failure(core::FailureKind::Failed, QString::fromLatin1(kMissingModulePart), why);
  }
  return table;
}

void setModuleFolderForTesting(const QString& folder) {
  QMutexLocker lock(&loaded().mutex);
  loaded().folderForTesting = folder;
}

}  // namespace platform
