# The macOS universal bundles (x86-64 and arm64 slices) built on Debian with Debian's clang,
# ld64.lld and llvm-lipo, without a macOS SDK (none can be had here):
#   cmake -S . -B build-macos-universal -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/macos-universal.cmake -DWAVETROVE_TESTS=OFF
# The build description itself chooses the slices and deployment targets; this file only
# stands in for the SDK. Debian's C and C++ headers of each processor take the place of
# Apple's (the x86-64 ones and those of the arm64 cross compiler packages), and the bundles
# are linked without libSystem, which a build on a Mac links: they are for inspecting, not
# for running. On a Mac, build without this file.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_OSX_SYSROOT "")
set(CMAKE_CXX_COMPILER clang++)
# Makes clang's driver an Apple one; each slice's -arch then names its processor.
set(CMAKE_CXX_COMPILER_TARGET x86_64-apple-macos)
# No libSystem to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Each slice gets the libstdc++ and glibc headers of its own processor: the host's
# multiarch ones, or a cross compiler's under /usr/<triple> (Debian 13 has a multiarch
# include folder for every processor, with the kernel's headers alone). Clang predefines
# __nonnull for Apple targets, which glibc uses for an attribute of its own.
execute_process(COMMAND gcc -dumpversion OUTPUT_VARIABLE _wavetrove_gcc OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "\\..*" "" _wavetrove_gcc "${_wavetrove_gcc}")
set(_wavetrove_flags "-stdlib=libstdc++ -Wno-stdlibcxx-not-found -U__nonnull")
# Apple's x86-64 targets have no binary128 type, which the x86-64 glibc of Debian 13
# declares for clang: that slice reads a <bits/floatn.h> of its own first, glibc's for a
# compiler without one.
set(_wavetrove_shims ${CMAKE_BINARY_DIR}/CMakeFiles/darwin-include)
file(WRITE ${_wavetrove_shims}/x86_64/bits/floatn.h [=[
#ifndef _BITS_FLOATN_H
#define _BITS_FLOATN_H
#include <features.h>
#define __HAVE_FLOAT128 0
#define __HAVE_DISTINCT_FLOAT128 0
#define __HAVE_FLOAT64X 1
#define __HAVE_FLOAT64X_LONG_DOUBLE 1
#include <bits/floatn-common.h>
#endif
]=])
string(APPEND _wavetrove_flags " -Xarch_x86_64 -isystem${_wavetrove_shims}/x86_64")
foreach(_slice x86_64:x86_64-linux-gnu arm64:aarch64-linux-gnu)
  string(REPLACE ":" ";" _slice ${_slice})
  list(GET _slice 0 _arch)
  list(GET _slice 1 _triple)
  if(IS_DIRECTORY /usr/include/${_triple}/c++/${_wavetrove_gcc})
    set(_dirs /usr/include/c++/${_wavetrove_gcc} /usr/include/${_triple}/c++/${_wavetrove_gcc} /usr/include/${_triple})
  else()
    set(_dirs /usr/${_triple}/include/c++/${_wavetrove_gcc}
              /usr/${_triple}/include/c++/${_wavetrove_gcc}/${_triple} /usr/${_triple}/include)
  endif()
  foreach(_dir IN LISTS _dirs)
    if(NOT IS_DIRECTORY ${_dir})
      message(FATAL_ERROR "no ${_dir} for the ${_arch} slice (Debian: libstdc++-${_wavetrove_gcc}-dev for the host, or the -cross packages)")
    endif()
    string(APPEND _wavetrove_flags " -Xarch_${_arch} -isystem${_dir}")
  endforeach()
endforeach()

# Clang makes the fat objects and bundles with a program named lipo, looked up first in
# the -B folder: llvm-lipo takes that name there.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=llvm-lipo OUTPUT_VARIABLE _wavetrove_lipo OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(_wavetrove_lipo_path NAMES ${_wavetrove_lipo} llvm-lipo REQUIRED NO_CACHE)
set(_wavetrove_tools ${CMAKE_BINARY_DIR}/CMakeFiles/darwin-tools)
file(MAKE_DIRECTORY ${_wavetrove_tools})
file(CREATE_LINK ${_wavetrove_lipo_path} ${_wavetrove_tools}/lipo SYMBOLIC)
string(APPEND _wavetrove_flags " -B${_wavetrove_tools}")

# A slice's headers go unused in the other slice's compile and on the link line.
set(CMAKE_CXX_FLAGS_INIT "${_wavetrove_flags} -Wno-unused-command-line-argument")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib")
endforeach()
