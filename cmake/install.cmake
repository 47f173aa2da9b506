# Installation for integrators: the library, its public header, a pkg-config file, a CMake
# package configuration and the toolkit's jar, so that a VM's build finds them with pkg-config or
# find_package. Three components, one Debian package each (cmake/package.cmake): runtime (the
# library with its soname), development (header, link, .pc, CMake package), java (the jar).
#
# The library goes under lib/<multiarch triplet>, as Debian's are, whatever the prefix: a Debian
# package needs it there, and builds of several ABIs can then share one staging prefix.
# -DCMAKE_INSTALL_LIBDIR=lib gives the flat layout.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS glesrender EXPORT glesrenderTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/native/include/glesrender.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT glesrenderTargets NAMESPACE glesrender::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/glesrender COMPONENT development)

# The jar: share/java/glesrender-<version>.jar and the link glesrender.jar, as Debian's Java
# libraries are. The CMake package says where it is (glesrender_JAR), the .pc file too (jar).
set(GLESRENDER_JAR_INSTALLED "")
if(GLESRENDER_JAR)
  set(GLESRENDER_JAR_INSTALLED ${CMAKE_INSTALL_DATADIR}/java/glesrender.jar)
  install(FILES ${GLESRENDER_JAR_FILE} ${GLESRENDER_JAR_DIR}/glesrender.jar
    DESTINATION ${CMAKE_INSTALL_DATADIR}/java COMPONENT java)
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/glesrenderConfig.cmake.in
  ${PROJECT_BINARY_DIR}/glesrenderConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/glesrender
  PATH_VARS GLESRENDER_JAR_INSTALLED)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/glesrenderConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/glesrenderConfig.cmake
  ${PROJECT_BINARY_DIR}/glesrenderConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/glesrender COMPONENT development)

# The .pc file finds the prefix from its own place, so the tree can be installed anywhere.
file(RELATIVE_PATH GLESRENDER_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" GLESRENDER_PC_TO_PREFIX "${GLESRENDER_PC_TO_PREFIX}")
set(GLESRENDER_PC_JAR "")
if(GLESRENDER_JAR)
  set(GLESRENDER_PC_JAR "# The toolkit's classes, for --patch-module java.desktop=\${jar}\njar=\${prefix}/${GLESRENDER_JAR_INSTALLED}\n")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/glesrender.pc.in ${PROJECT_BINARY_DIR}/glesrender.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/glesrender.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
