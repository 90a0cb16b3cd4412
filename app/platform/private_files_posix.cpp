#include <app/platform/private_files_os.h>

#include <sys/stat.h>

namespace platform::os {

bool ownerOnlyBits() { return true; }

void restrictNewFiles() { ::umask(077); }

std::string privateTempBase(const std::string& dataRootUtf8) { return dataRootUtf8; }

}  // namespace platform::os
