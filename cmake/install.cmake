# Installation for integrators: the library, its public header, a pkg-config file and a CMake
# package configuration, so that a VM's build finds it with pkg-config or find_package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS glesrender EXPORT glesrenderTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/native/include/glesrender.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT glesrenderTargets NAMESPACE glesrender::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/glesrender)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/glesrenderConfig.cmake.in
  ${PROJECT_BINARY_DIR}/glesrenderConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/glesrender)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/glesrenderConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/glesrenderConfig.cmake
  ${PROJECT_BINARY_DIR}/glesrenderConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/glesrender)

# The .pc file finds the prefix from its own place, so the tree can be installed anywhere.
file(RELATIVE_PATH GLESRENDER_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" GLESRENDER_PC_TO_PREFIX "${GLESRENDER_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/glesrender.pc.in ${PROJECT_BINARY_DIR}/glesrender.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/glesrender.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
