# CPack's project file (CPACK_PROJECT_CONFIG_FILE), read for each generator: the Debian packages
# are made only from a build configured for them, so that no package puts its files in
# /usr/local, or its library in /usr/lib rather than /usr/lib/<multiarch triplet>.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_VIMBRO_INSTALL_PREFIX STREQUAL "/usr" OR NOT CPACK_VIMBRO_SHARED)
    message(FATAL_ERROR "the Debian packages are made from a build configured with "
            "-DCMAKE_INSTALL_PREFIX=/usr -DBUILD_SHARED_LIBS=ON (this one has the prefix "
            "'${CPACK_VIMBRO_INSTALL_PREFIX}', BUILD_SHARED_LIBS '${CPACK_VIMBRO_SHARED}')")
  endif()
endif()
