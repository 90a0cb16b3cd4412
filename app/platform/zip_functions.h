#pragma once
// libzip's functions as the module data/crypto_zip.so hands them out
// (crypto_functions.h says why the program does not link libzip itself).
// The members are named as libzip names them, so code reads as libzip's
// own: `zip.zip_open(path, ZIP_RDONLY, &code)`. Only the types and
// constants of <zip.h> are used from the header.

#include <app/platform/crypto_functions.h>

#include <zip.h>

namespace platform {

inline constexpr const char* kZipEntry = "orbay_zip_functions";

struct ZipFunctions {
#define ORBAY_ZIP_FUNCTION(name) decltype(&::name) name
  ORBAY_ZIP_FUNCTION(zip_open);
  ORBAY_ZIP_FUNCTION(zip_open_from_source);
  ORBAY_ZIP_FUNCTION(zip_close);
  ORBAY_ZIP_FUNCTION(zip_discard);
  ORBAY_ZIP_FUNCTION(zip_strerror);
  ORBAY_ZIP_FUNCTION(zip_error_init);
  ORBAY_ZIP_FUNCTION(zip_error_init_with_code);
  ORBAY_ZIP_FUNCTION(zip_error_strerror);
  ORBAY_ZIP_FUNCTION(zip_error_fini);
  ORBAY_ZIP_FUNCTION(zip_get_num_entries);
  ORBAY_ZIP_FUNCTION(zip_get_name);
  ORBAY_ZIP_FUNCTION(zip_name_locate);
  ORBAY_ZIP_FUNCTION(zip_stat_init);
  ORBAY_ZIP_FUNCTION(zip_stat_index);
  ORBAY_ZIP_FUNCTION(zip_fopen_index);
  ORBAY_ZIP_FUNCTION(zip_fread);
  ORBAY_ZIP_FUNCTION(zip_fclose);
  ORBAY_ZIP_FUNCTION(zip_file_strerror);
  ORBAY_ZIP_FUNCTION(zip_dir_add);
  ORBAY_ZIP_FUNCTION(zip_file_add);
  ORBAY_ZIP_FUNCTION(zip_file_replace);
  ORBAY_ZIP_FUNCTION(zip_file_set_mtime);
  ORBAY_ZIP_FUNCTION(zip_set_file_compression);
  ORBAY_ZIP_FUNCTION(zip_source_file);
  ORBAY_ZIP_FUNCTION(zip_source_buffer);
  ORBAY_ZIP_FUNCTION(zip_source_buffer_create);
  ORBAY_ZIP_FUNCTION(zip_source_free);
#undef ORBAY_ZIP_FUNCTION
};

// The module's table; throws core::Failure when it cannot be loaded.
inline const ZipFunctions& zipFunctions() {
  return *static_cast<const ZipFunctions*>(moduleTable(kCryptoZipModule, kZipEntry));
}

}  // namespace platform
