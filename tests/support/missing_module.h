#pragma once
// Makes the program's modules missing for the life of the object: the
// module folder is an empty folder, so every module is looked for there and
// not found (modules already loaded stay loaded but are no longer handed
// out). The data folder is the module folder again afterwards.

#include <app/platform/modules.h>

#include <QTemporaryDir>

namespace test_support {

class MissingModules {
 public:
  MissingModules() { platform::setModuleFolderForTesting(empty_.path()); }
  ~MissingModules() { platform::setModuleFolderForTesting({}); }
  MissingModules(const MissingModules&) = delete;
  MissingModules& operator=(const MissingModules&) = delete;

 private:
  QTemporaryDir empty_;
};

}  // namespace test_support
