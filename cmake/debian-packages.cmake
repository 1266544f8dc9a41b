# cpack -G DEB: the Debian packages, from a build configured for them
# (-DCMAKE_INSTALL_PREFIX=/usr -DBUILD_SHARED_LIBS=ON, as the README says):
#   vimbro             the programs, their manual pages, bash completion, the documentation and the
#                      offline page (when VIMBRO_PAGE names it);
#   libvimbro<N>       the shared library libvimbro.so.<N>, N being VIMBRO_SOVERSION (CMakeLists.txt
#                      says when it changes), with its shlibs and symbols files;
#   libvimbro-dev      the headers, the link to the library, its CMake and pkg-config files.
# Included by CMakeLists.txt inside its install rules.

set(CPACK_PACKAGE_NAME vimbro)
set(CPACK_PACKAGE_CONTACT "${VIMBRO_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Each package's own description: its summary line, then the extended description, whose lines
# CPack indents. (A summary of all packages would be put in front of each: IGNORE, which is
# false, keeps it out.)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY IGNORE)

set(library_package libvimbro${VIMBRO_SOVERSION})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME vimbro)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
# The system's libraries that the programs link, found by dpkg-shlibdeps; the library of this
# build, which it cannot know, is named here.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_CURRENT_BINARY_DIR})
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "binary to text file encoder and decoder
vimbro turns any file into plain printable text, which survives mail gateways,
chat windows and terminals: 64 digits from 0 to o in lines of 68 characters,
between a header line that names the file and an end marker. vimbro is the
classic encoder; vimbro-encode writes the same text from files and pipes at
the speed of copying; vimbro-decode gives every section of a text back as its
file.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvimbro-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "C++ library of the vimbro binary to text format, development files
The streaming encoder and decoder of the vimbro format as a C++ library with a
C interface: its headers, its CMake package (find_package(vimbro)) and its
pkg-config file. The library does no I/O and reports bad input and misuse as
values.")

if(BUILD_SHARED_LIBS)
  set(CPACK_COMPONENTS_ALL programs library development)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${library_package})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
  # The shlibs file of each package that holds a shared library: this one alone.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "C++ library of the vimbro binary to text format
The streaming encoder and decoder of the vimbro format as a shared C++ library
with a C interface. The library does no I/O and reports bad input and misuse
as values.")
  # The symbols file: every name that the library exports, made from the library just built
  # (cmake/deb-symbols.cmake), each since this version.
  set(symbols_file ${CMAKE_CURRENT_BINARY_DIR}/packaging/symbols)
  add_custom_command(TARGET vimbro_library POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:vimbro_library>
            -DSONAME=$<TARGET_SONAME_FILE_NAME:vimbro_library> -DPACKAGE=${library_package} -DDEV_PACKAGE=libvimbro-dev
            -DVERSION=${PROJECT_VERSION} -DOUTPUT=${symbols_file} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/deb-symbols.cmake
    VERBATIM)
  # dpkg runs ldconfig for the library through the trigger, as Debian asks, rather than through
  # maintainer scripts that call it. (CPack writes such scripts for a package with a library in
  # /usr/lib unless the package brings its own: the names postinst and postrm, listed without a
  # file, stand for none.)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${symbols_file} ${CMAKE_CURRENT_BINARY_DIR}/packaging/triggers
      ${CMAKE_CURRENT_BINARY_DIR}/packaging/none/postinst ${CMAKE_CURRENT_BINARY_DIR}/packaging/none/postrm)
  # The programs link the shared library, of this very version.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${library_package} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${library_package} (= ${PROJECT_VERSION})")
else()
  set(CPACK_COMPONENTS_ALL programs development)
endif()

# cpack refuses packages of a build that was not configured for them, whose files would stand
# in /usr/local or lib/ rather than /usr/lib/<triplet>, or hold no shared library.
set(CPACK_VIMBRO_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_VIMBRO_SHARED "${BUILD_SHARED_LIBS}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack-check.cmake)
include(CPack)
