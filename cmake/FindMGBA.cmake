# Finds Debian's libmgba-dev, which ships no pkg-config or CMake package file.
# Defines MGBA_FOUND and the imported target MGBA::mgba.
find_path(MGBA_INCLUDE_DIR NAMES mgba/flags.h)
find_library(MGBA_LIBRARY NAMES mgba)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MGBA REQUIRED_VARS MGBA_LIBRARY MGBA_INCLUDE_DIR)

if(MGBA_FOUND AND NOT TARGET MGBA::mgba)
  add_library(MGBA::mgba UNKNOWN IMPORTED)
  set_target_properties(MGBA::mgba PROPERTIES
    IMPORTED_LOCATION "${MGBA_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${MGBA_INCLUDE_DIR}")
endif()
mark_as_advanced(MGBA_INCLUDE_DIR MGBA_LIBRARY)
