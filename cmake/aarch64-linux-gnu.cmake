# Cross build for Linux on aarch64 with Debian's cross compiler (package g++-aarch64-linux-gnu):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# When qemu-user is installed, ctest runs the tests under it; the tests that trace system calls
# would see the emulator's, so run them natively only: ctest -LE ptrace.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VIMBRO_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
