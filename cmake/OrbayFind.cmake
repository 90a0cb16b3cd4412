# Finding what the build needs from the system, so that a fresh machine's
# configure error names the Debian package to install rather than a CMake
# config file. Each call names the packages that hold the files it is found
# by (checked with `dpkg -S` on them); scripts/install-deps.sh installs them.

# orbay_find_package(<Name> [find_package arguments...] DEBIAN <packages...>)
macro(orbay_find_package orbay_fp_name)
  cmake_parse_arguments(orbay_fp "" "" "DEBIAN" ${ARGN})
  find_package(${orbay_fp_name} ${orbay_fp_UNPARSED_ARGUMENTS} QUIET)
  if(NOT ${orbay_fp_name}_FOUND)
    list(JOIN orbay_fp_DEBIAN " " orbay_fp_packages)
    list(JOIN orbay_fp_UNPARSED_ARGUMENTS " " orbay_fp_asked)
    message(FATAL_ERROR "${orbay_fp_name} ${orbay_fp_asked} not found: install the Debian "
      "package(s) ${orbay_fp_packages} (scripts/install-deps.sh)")
  endif()
endmacro()

# orbay_pkg_check(<PREFIX> <pkg-config modules...> DEBIAN <packages...>):
# an imported target PkgConfig::<PREFIX>.
macro(orbay_pkg_check orbay_pc_prefix)
  cmake_parse_arguments(orbay_pc "" "" "DEBIAN" ${ARGN})
  list(JOIN orbay_pc_DEBIAN " " orbay_pc_packages)
  find_package(PkgConfig QUIET)
  if(NOT PkgConfig_FOUND)
    message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config (scripts/install-deps.sh)")
  endif()
  pkg_check_modules(${orbay_pc_prefix} QUIET IMPORTED_TARGET ${orbay_pc_UNPARSED_ARGUMENTS})
  if(NOT ${orbay_pc_prefix}_FOUND)
    list(JOIN orbay_pc_UNPARSED_ARGUMENTS " " orbay_pc_modules)
    message(FATAL_ERROR "${orbay_pc_modules} not found by pkg-config: install the Debian "
      "package(s) ${orbay_pc_packages} (scripts/install-deps.sh)")
  endif()
endmacro()
