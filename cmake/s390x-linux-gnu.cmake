# Cross build for Linux on s390x with Debian's cross compiler (package g++-s390x-linux-gnu):
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
# When qemu-user is installed, ctest runs the tests under it; the tests that trace system calls
# would see the emulator's, so run them natively only: ctest -LE ptrace.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VIMBRO_CROSS_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
