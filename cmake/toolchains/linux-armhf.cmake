# Cross build for 32-bit ARM Linux with hardware floating point (Debian's armhf),
# with Debian's cross compiler and the armhf libraries installed through multiarch. The
# modules are built for ARMv6 and later whatever the compiler's default
# (wavetrove/CMakeLists.txt); the tests take Debian's ARMv7 libraries.
#   cmake -S . -B build-linux-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-armhf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv6l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# Multiarch: armhf libraries and their CMake packages live under lib/arm-linux-gnueabihf,
# the architecture-independent headers (m_pd.h, gtest) under the usual include folder.
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# Test executables built here run under user-mode emulation (also when ctest or
# gtest_discover_tests lists them); the armhf loader and libraries come from multiarch.
find_program(WAVETROVE_QEMU_ARM qemu-arm)
if(WAVETROVE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WAVETROVE_QEMU_ARM})
endif()
