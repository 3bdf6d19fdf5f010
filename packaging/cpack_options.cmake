# Read by cpack for each package it makes: the Debian package also holds the component that
# only it has (its changelog and lintian overrides), which an ordinary install leaves out.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 drospikr_build)
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${drospikr_build};drospikr;ALL;/;${drospikr_build};drospikr;debian;/")
endif()
