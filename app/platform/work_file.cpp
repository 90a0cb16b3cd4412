#include <app/platform/work_file.h>

#include <QFile>

namespace platform {

WorkFile::~WorkFile() {
  if (!path_.isEmpty()) QFile::remove(path_);
}

}  // namespace platform
