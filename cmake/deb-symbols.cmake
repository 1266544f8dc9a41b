# The symbols file of the Debian package of the shared library (deb-symbols(5)): every name that
# LIBRARY exports, as the dynamic symbol table lists it, each said to be there since VERSION.
# Run as: cmake -DNM=nm -DLIBRARY=libvimbro.so.1.2.0 -DSONAME=libvimbro.so.1 -DPACKAGE=libvimbro1 -DDEV_PACKAGE=libvimbro-dev
#               -DVERSION=2.0 -DOUTPUT=symbols -P deb-symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list the names of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  # "name type value size": the linker's own names are no part of the interface.
  string(REGEX MATCH "^[^ ]+" name "${line}")
  if(name AND NOT name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$")
    list(APPEND names "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
if(NOT names)
  message(FATAL_ERROR "${LIBRARY} exports no name")
endif()
# (A package whose build needs the library names the development package in its Build-Depends;
# dpkg-shlibdeps takes the version that it builds against from there.)
set(text "${SONAME} ${PACKAGE} #MINVER#\n* Build-Depends-Package: ${DEV_PACKAGE}\n")
foreach(name IN LISTS names)
  string(APPEND text " ${name}@Base ${VERSION}\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
