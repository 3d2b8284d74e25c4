# Cross-builds the Qt-free part (core/, its tests, tintora-cli) for 64-bit Windows with Debian's
# MinGW-w64 compilers (g++-mingw-w64-x86-64-posix) and runs its tests under wine64:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tintora_mingw x86_64-w64-mingw32)

# The posix threads variant: std::thread and std::mutex, which GoogleTest uses, need it.
find_program(CMAKE_C_COMPILER NAMES ${tintora_mingw}-gcc-posix ${tintora_mingw}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${tintora_mingw}-g++-posix ${tintora_mingw}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${tintora_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tintora_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime (libgcc, libstdc++, winpthread), so the Qt-free programs start under wine or on
# a Windows machine without any MinGW DLL beside them. The build with Qt
# (-DTINTORA_SHARED_RUNTIME=ON, see scripts/dev.sh windows) links the runtime DLLs that Qt's own
# DLLs load, so a process holds one C++ runtime, not two.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TINTORA_SHARED_RUNTIME)
if(NOT TINTORA_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()

# Debian's wine64 package puts the 64-bit loader here, outside PATH.
find_program(TINTORA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TINTORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TINTORA_WINE})
endif()
