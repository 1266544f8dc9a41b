# Cross build for Linux on aarch64 with Debian's cross compiler (package g++-aarch64-linux-gnu):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# When qemu-user is installed, ctest runs the tests under it; the tests that trace system calls
# would see the emulator's, so run them natively only: ctest -LE ptrace.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator finds the target's C and C++ libraries under the cross compiler's root.
find_program(VIMBRO_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(VIMBRO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VIMBRO_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
