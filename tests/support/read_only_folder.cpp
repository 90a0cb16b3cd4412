#include <tests/support/read_only_folder.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace test_support {

namespace {

// Root writes in a folder whatever its mode; a read-only bind mount of the
// folder on itself stops root too (and every child process).
bool bindReadOnly(const QByteArray& path) {
#ifdef Q_OS_LINUX
  if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) return false;
  if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0)
    return true;
  ::umount2(path.constData(), MNT_DETACH);
#else
  (void)path;
#endif
  return false;
}

void unbind(const QByteArray& path) {
#ifdef Q_OS_LINUX
  ::umount2(path.constData(), MNT_DETACH);
#else
  (void)path;
#endif
}

bool asRoot() { return ::geteuid() == 0; }

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& path) : path_(path), saved_(QFile::permissions(path)) {
  if (asRoot()) {
    mounted_ = bindReadOnly(QFile::encodeName(path));
    return;
  }
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

ReadOnlyFolder::~ReadOnlyFolder() { restore(); }

void ReadOnlyFolder::restore() {
  if (restored_) return;
  restored_ = true;
  if (mounted_)
    unbind(QFile::encodeName(path_));
  else if (!asRoot())
    QFile::setPermissions(path_, saved_);
}

bool ReadOnlyFolder::rightsApply() {
  if (!asRoot()) return true;
  static const bool canBind = [] {
    QTemporaryDir probe;
    const QByteArray path = QFile::encodeName(probe.path());
    if (!bindReadOnly(path)) return false;
    unbind(path);
    return true;
  }();
  return canBind;
}

}  // namespace test_support
