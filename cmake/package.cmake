# `cpack` in a build directory: Debian packages of this ABI's build.
#   libglesrender0       the library (usr/lib/<multiarch triplet>/libglesrender.so.0...)
#   libglesrender-dev    header, libglesrender.so link, glesrender.pc, the CMake package
#   libglesrender-java   share/java/glesrender.jar (Architecture: all; every ABI's build makes
#                        the same one)
# The architecture is that of the compiler's triplet (a cross build's toolchain), not the build
# machine's. GLESRENDER_DEB_ARCH overrides it; GLESRENDER_DEB_MAINTAINER must be set by whoever
# ships the packages.
set(GLESRENDER_DEB_MAINTAINER "Package Maintainer <maintainer@example.invalid>" CACHE STRING
  "Maintainer field of the Debian packages")
set(GLESRENDER_DEB_COPYRIGHT "" CACHE FILEPATH
  "The copyright file of the Debian packages (empty: a placeholder saying to set this)")
set(GLESRENDER_DEB_ARCH "" CACHE STRING
  "Debian architecture of the packages (empty: from CMAKE_LIBRARY_ARCHITECTURE)")

set(deb_arch "${GLESRENDER_DEB_ARCH}")
if(NOT deb_arch)
  # Debian's multiarch triplets of the architectures this builds for.
  set(deb_triplets x86_64-linux-gnu i386-linux-gnu arm-linux-gnueabihf aarch64-linux-gnu)
  set(deb_arches amd64 i386 armhf arm64)
  list(FIND deb_triplets "${CMAKE_LIBRARY_ARCHITECTURE}" deb_i)
  if(deb_i GREATER -1)
    list(GET deb_arches ${deb_i} deb_arch)
  elseif(NOT CMAKE_CROSSCOMPILING)
    find_program(GLESRENDER_DPKG dpkg)
    if(GLESRENDER_DPKG)
      execute_process(COMMAND ${GLESRENDER_DPKG} --print-architecture OUTPUT_VARIABLE deb_arch
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
endif()
if(NOT deb_arch)
  message(WARNING "No Debian architecture for '${CMAKE_LIBRARY_ARCHITECTURE}': "
                  "set GLESRENDER_DEB_ARCH before making packages with cpack")
  set(deb_arch unknown)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glesrender)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${GLESRENDER_DEB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
if(GLESRENDER_JAR)
  list(APPEND CPACK_COMPONENTS_ALL java)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLESRENDER_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# As Debian's packages: stripped (CMAKE_STRIP is the toolchain's), and a shlibs file for the
# soname, which packages built against it take their dependency from. (This CMake writes no
# Multi-Arch field.)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(deb_summary "OpenGL ES 1.x rendering back end of a Java windowing toolkit")

# Every package's usr/share/doc/<package>: copyright and changelog.Debian.gz, installed only by
# cpack (EXCLUDE_FROM_ALL keeps them out of `cmake --install`). The library package's ldconfig
# trigger goes with them.
set(deb_dir ${PROJECT_BINARY_DIR}/deb)
if(GLESRENDER_DEB_COPYRIGHT)
  configure_file(${GLESRENDER_DEB_COPYRIGHT} ${deb_dir}/copyright COPYONLY)
else()
  file(WRITE ${deb_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: glesrender
Comment: placeholder: configure with -DGLESRENDER_DEB_COPYRIGHT=<file> naming the terms
 under which the packages are distributed.
")
endif()
string(TIMESTAMP deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)  # honours SOURCE_DATE_EPOCH
file(WRITE ${deb_dir}/triggers "activate-noawait ldconfig\n")
foreach(deb_component runtime development java)
  string(TOUPPER ${deb_component} deb_c)
  if(deb_c STREQUAL RUNTIME)
    set(deb_package libglesrender${PROJECT_VERSION_MAJOR})
  elseif(deb_c STREQUAL DEVELOPMENT)
    set(deb_package libglesrender-dev)
  else()
    set(deb_package libglesrender-java)
  endif()
  set(CPACK_DEBIAN_${deb_c}_PACKAGE_NAME ${deb_package})
  file(WRITE ${deb_dir}/${deb_package}/changelog.Debian
"${deb_package} (${deb_version}) unstable; urgency=medium

  * Package of glesrender ${PROJECT_VERSION}.

 -- ${GLESRENDER_DEB_MAINTAINER}  ${deb_date}
")
  execute_process(COMMAND gzip -9nf ${deb_dir}/${deb_package}/changelog.Debian)
  install(FILES ${deb_dir}/copyright ${deb_dir}/${deb_package}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${deb_package} COMPONENT ${deb_component} EXCLUDE_FROM_ALL)
endforeach()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${deb_dir}/triggers)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The library's dependencies (libc6, libegl1, libgles1, and libgcc-s1 on armhf) from
# dpkg-shlibdeps, which takes the libraries of the ELF file's own ABI (the :armhf ones for an
# armhf build) and their packages' shlibs.
find_program(GLESRENDER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(GLESRENDER_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
else()
  message(WARNING "No dpkg-shlibdeps (package dpkg-dev): the library package's dependencies "
                  "are only libc6, libegl1 and libgles1")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libegl1, libgles1")
endif()
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "${deb_summary}
The native side of the toolkit: it draws what the Java classes of
libglesrender-java queue, with OpenGL ES 1.x on an EGL window or pbuffer.
A VM loads it with System.load (the property glesrender.library names it).")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libglesrender${PROJECT_VERSION_MAJOR} (= ${deb_version}), libegl-dev, libgles-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "${deb_summary} (development files)
The header glesrender.h, the link libglesrender.so, the pkg-config file
glesrender.pc and the CMake package glesrender (glesrender::glesrender),
for the VM's native code.")

set(CPACK_DEBIAN_JAVA_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JAVA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_JAVA_PACKAGE_DEPENDS "libglesrender${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_JAVA_DESCRIPTION "${deb_summary} (Java classes)
The toolkit's classes java.awt.GLES* and com.kovel.*, a patch of the
module java.desktop: run the VM with
--patch-module java.desktop=/usr/share/java/glesrender.jar.")

include(CPack)
