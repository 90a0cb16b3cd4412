#include <host/plugins/loaded_module.h>

#include <engine/project.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMutexLocker>

namespace host {

LoadedModule::LoadedModule(const QString& path, const char* what) : library_(path), what_(what) {}

QString LoadedModule::pathOf(const char* file) {
#if defined(_WIN32)
  const QString suffix = QStringLiteral(".dll");
#else
  const QString suffix = QStringLiteral(".so");
#endif
  const auto* project = engine::runningProject();
  const QString folder = project
                             ? project->dataDir
                             : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
  return QDir(folder).filePath(QString::fromLatin1(file) + suffix);
}

void* LoadedModule::function(const char* symbol) {
  QMutexLocker lock(&mutex_);
  if (failed_) return nullptr;
  if (!library_.isLoaded() && !library_.load()) {
    qWarning().noquote() << QString::fromLatin1(what_) + QStringLiteral(" not loaded: ") +
                                library_.errorString();
    failed_ = true;
    return nullptr;
  }
  void* found = reinterpret_cast<void*>(library_.resolve(symbol));
  if (!found)
    qWarning().noquote() << QString::fromLatin1(what_) + QStringLiteral(": ") + library_.errorString();
  return found;
}

}  // namespace host
