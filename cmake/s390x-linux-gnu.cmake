# Cross build for Linux on s390x with Debian's cross compiler (package g++-s390x-linux-gnu):
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
# When qemu-user is installed, ctest runs the tests under it; the tests that trace system calls
# would see the emulator's, so run them natively only: ctest -LE ptrace.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator finds the target's C and C++ libraries under the cross compiler's root.
find_program(VIMBRO_QEMU_S390X NAMES qemu-s390x qemu-s390x-static)
if(VIMBRO_QEMU_S390X)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VIMBRO_QEMU_S390X} -L /usr/s390x-linux-gnu)
endif()
