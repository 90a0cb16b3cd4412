# Build-time helpers shared by the application's folders, the tests and the
# benchmarks.

# orbay_empty_mocs_without_pch(<target> HEADERS <headers>...)
#
# AUTOMOC compiles the meta-object code of a target's headers as one more
# file, mocs_compilation.cpp. Where none of the headers declares a
# meta-object (the folders of plain rules, the tests, which include their
# .moc files themselves), that file is empty, and loading the target's
# precompiled headers for it costs more than a CPU-second; compiled without
# them it costs nothing. A header that gains a Q_OBJECT brings them back at
# the next configure.
function(orbay_empty_mocs_without_pch target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  foreach(header IN LISTS ARG_HEADERS)
    file(STRINGS ${header} meta_object REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(meta_object)
      return()
    endif()
  endforeach()
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
