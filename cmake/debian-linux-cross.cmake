# What every cross build for Linux with one of Debian's cross compilers sets: the compilers of the
# triplet VIMBRO_CROSS_TRIPLET (e.g. aarch64-linux-gnu), the target's root under /usr, and
# qemu-user as the emulator when it is installed. Included by the toolchain files beside it, which
# set the triplet and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VIMBRO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VIMBRO_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VIMBRO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator finds the target's C and C++ libraries under the cross compiler's root.
find_program(VIMBRO_QEMU_${CMAKE_SYSTEM_PROCESSOR} NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}
                                                         qemu-${CMAKE_SYSTEM_PROCESSOR}-static)
if(VIMBRO_QEMU_${CMAKE_SYSTEM_PROCESSOR})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VIMBRO_QEMU_${CMAKE_SYSTEM_PROCESSOR}} -L /usr/${VIMBRO_CROSS_TRIPLET})
endif()
