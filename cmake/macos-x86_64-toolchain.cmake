# A compile-and-link check of the macOS x86-64 build on Debian, with Debian's clang and
# lld and no macOS SDK (none can be had here):
#   cmake -S . -B build-macos -DCMAKE_TOOLCHAIN_FILE=cmake/macos-x86_64-toolchain.cmake -DWAVETROVE_TESTS=OFF
# It checks what the build description does for macOS: x86-64 Mach-O bundles named .d_amd64
# whose host functions (and cos and pow) are looked up when Pd loads them, built for a
# deployment target that current Xcode accepts. Without the SDK, Debian's own C and C++
# headers stand in for Apple's, and the bundles are linked without libSystem (which a build
# on a Mac links implicitly): they are not meant to be run. On a Mac, build natively
# without this file.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_OSX_ARCHITECTURES x86_64)
set(CMAKE_OSX_SYSROOT "")
set(_wavetrove_target x86_64-apple-macos)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${_wavetrove_target})
set(CMAKE_CXX_COMPILER_TARGET ${_wavetrove_target})
# No SDK: no libSystem to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Debian's libstdc++ and glibc headers in place of the SDK's. Clang predefines __nonnull
# for Apple targets, which glibc uses for an attribute of its own.
execute_process(COMMAND gcc -dumpversion OUTPUT_VARIABLE _wavetrove_gcc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND gcc -dumpmachine OUTPUT_VARIABLE _wavetrove_triple OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "\\..*" "" _wavetrove_gcc "${_wavetrove_gcc}")
set(CMAKE_CXX_FLAGS_INIT
  "-stdlib=libstdc++ -Wno-stdlibcxx-not-found -U__nonnull -isystem /usr/include/c++/${_wavetrove_gcc} -isystem /usr/include/${_wavetrove_triple}/c++/${_wavetrove_gcc} -isystem /usr/include/${_wavetrove_triple}")
set(CMAKE_C_FLAGS_INIT "-U__nonnull -isystem /usr/include/${_wavetrove_triple}")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib")
endforeach()
