#include <tests/support/read_only_folder.h>

#include <QFile>

#include <unistd.h>

namespace test_support {

ReadOnlyFolder::ReadOnlyFolder(const QString& path) : path_(path), saved_(QFile::permissions(path)) {
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

ReadOnlyFolder::~ReadOnlyFolder() { restore(); }

void ReadOnlyFolder::restore() {
  if (restored_) return;
  restored_ = true;
  QFile::setPermissions(path_, saved_);
}

bool ReadOnlyFolder::rightsApply() { return ::geteuid() != 0; }

}  // namespace test_support
