# Cross build for 64-bit ARM Linux (Debian's arm64), with Debian's cross compiler and
# the arm64 libraries installed through multiarch.
#   cmake -S . -B build-linux-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-arm64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: arm64 libraries and their CMake packages live under lib/aarch64-linux-gnu,
# the architecture-independent headers (m_pd.h, gtest) under the usual include folder.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Test executables built here run under user-mode emulation (also when ctest or
# gtest_discover_tests lists them); the arm64 loader and libraries come from multiarch.
find_program(WAVETROVE_QEMU_AARCH64 qemu-aarch64)
if(WAVETROVE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WAVETROVE_QEMU_AARCH64})
endif()
