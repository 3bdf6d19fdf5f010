# Read by cpack for each package it makes: the Debian package also holds the component that
# only it has (its changelog and lintian overrides), which an ordinary install leaves out.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 drospikr_build)
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${drospikr_build};drospikr;ALL;/;${drospikr_build};drospikr;debian;/")
endif()
# The archive is laid out as an install with --prefix is (bin/, share/ at its top), under a name
# that says the system and the machine it is for.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
endif()
