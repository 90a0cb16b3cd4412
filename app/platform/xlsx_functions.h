#pragma once
// libxlsxwriter's functions as the module data/crypto_zip.so hands them out
// (crypto_functions.h says why the program does not link the library
// itself), named as the library names them.

#include <app/platform/crypto_functions.h>

#include <xlsxwriter.h>

namespace platform {

inline constexpr const char* kXlsxEntry = "orbay_xlsx_functions";

struct XlsxFunctions {
#define ORBAY_XLSX_FUNCTION(name) decltype(&::name) name
  ORBAY_XLSX_FUNCTION(workbook_new);
  ORBAY_XLSX_FUNCTION(workbook_add_worksheet);
  ORBAY_XLSX_FUNCTION(workbook_close);
  ORBAY_XLSX_FUNCTION(worksheet_write_boolean);
  ORBAY_XLSX_FUNCTION(worksheet_write_number);
  ORBAY_XLSX_FUNCTION(worksheet_write_string);
  ORBAY_XLSX_FUNCTION(lxw_strerror);
#undef ORBAY_XLSX_FUNCTION
};

// The module's table; throws core::Failure when it cannot be loaded.
inline const XlsxFunctions& xlsxFunctions() {
  return *static_cast<const XlsxFunctions*>(moduleTable(kCryptoZipModule, kXlsxEntry));
}

}  // namespace platform
