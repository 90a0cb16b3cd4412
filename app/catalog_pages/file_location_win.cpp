#include <app/catalog_pages/file_location.h>

#include <algorithm>

namespace catalog_pages::os {

FileLocationLaunch fileLocationLaunch(const std::string& utf8Path) {
  // The explorer reads only back slashes after "/select,".
  std::string native = utf8Path;
  std::replace(native.begin(), native.end(), '/', '\\');
  FileLocationLaunch out;
  out.program = "explorer.exe";
  out.arguments = {"/select,", native};
  return out;
}

}  // namespace catalog_pages::os
