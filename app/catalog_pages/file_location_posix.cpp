/*
 * Cuts the path at its last slash and leaves program empty: /a/b.xlsx gives /a, /b.xlsx gives /,
 * and b.xlsx gives "." alone.
 */
#include <app/catalog_pages/file_location.h>

namespace catalog_pages::os {

FileLocationLaunch fileLocationLaunch(const std::string& utf8Path) {
  FileLocationLaunch out;
  const std::string::size_type slash = utf8Path.find_last_of('/');
  out.folder = slash == std::string::npos ? std::string(".")
               : slash == 0               ? std::string("/")
                                          : utf8Path.substr(0, slash);
  return out;
}

}  // namespace catalog_pages::os
