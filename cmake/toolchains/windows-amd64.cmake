# Cross build for 64-bit Windows with Debian's mingw-w64 compiler (its win32 thread
# model: nothing here uses threads, and no winpthread DLL comes along).
#   cmake -S golden -B build-windows-amd64/golden -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-amd64.cmake
# The modules import Pd's functions from pd.dll through the import library pd.lib in the
# bin folder of a Windows Pd, PD_WINDOWS_DIR: by default the one that windows_pd of
# scripts/lib/toolchains.sh builds into the cache (bash scripts/package.sh does, as the
# platform tests do), or name an installed Pd with -DPD_WINDOWS_DIR=<folder holding bin/pd.lib>.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_DLLTOOL x86_64-w64-mingw32-dlltool)

# Libraries from mingw's own tree only; headers from there and from the build machine,
# where Debian's m_pd.h (the same Pd version) lives.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)

if(NOT DEFINED PD_WINDOWS_DIR)
  if(DEFINED ENV{WAVETROVE_CACHE})
    set(_wavetrove_cache "$ENV{WAVETROVE_CACHE}")
  else()
    set(_wavetrove_cache "$ENV{HOME}/.cache/wavetrove")
  endif()
  set(PD_WINDOWS_DIR "${_wavetrove_cache}/windows-amd64/pd" CACHE PATH
      "A Windows Pd: the folder that holds bin/pd.lib")
endif()
