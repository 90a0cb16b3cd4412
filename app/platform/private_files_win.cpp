// No Qt here: this file is compiled only for Windows.
#include <app/platform/data_folder_rule.h>
#include <app/platform/private_files_os.h>

namespace platform::os {

bool ownerOnlyBits() { return false; }

void restrictNewFiles() {}

std::string privateTempBase(const std::string& dataRootUtf8) {
  if (const auto local = localAppData()) return *local + "/OrbayRetail";
  return dataRootUtf8;
}

}  // namespace platform::os
