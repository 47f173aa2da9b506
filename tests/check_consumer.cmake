# Builds tests/consumer against an installed tree (with the same toolchain) and runs its programs
# (through the emulator when cross-compiling).
#   MODE=install  the tree of `cmake --install` into a fresh prefix
#   MODE=deb      the Debian packages of cpack, unpacked with dpkg-deb -x into a fresh directory:
#                 each package must have the ABI's architecture (DEB_ARCH), the library must lie
#                 in Debian's multiarch directory, where pkg-config finds it, and the VM of the
#                 ABI (JAVA) runs Consumer.java from the unpacked jar and library.
# JAR=ON: the jar is built and installed too; Consumer.java is compiled against it.
cmake_minimum_required(VERSION 3.16)
set(work ${BINARY_DIR}/consumer-check-${MODE})
set(build ${work}/build)
file(REMOVE_RECURSE ${work})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL install)
  set(prefix ${work}/prefix)
  run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix})
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
else()
  set(prefix ${work}/root/usr)
  run(${CMAKE_COMMAND} -E env --unset=DESTDIR cpack -G DEB --config ${BINARY_DIR}/CPackConfig.cmake
      -B ${work}/packages)
  set(packages libglesrender0:${DEB_ARCH} libglesrender-dev:${DEB_ARCH})
  if(JAR)
    list(APPEND packages libglesrender-java:all)
  endif()
  foreach(entry ${packages})
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 name)
    list(GET entry 1 arch)
    file(GLOB deb_file ${work}/packages/${name}_*.deb)
    list(LENGTH deb_file n)
    if(NOT n EQUAL 1)
      message(FATAL_ERROR "cpack made ${n} packages ${name}_*.deb: ${deb_file}")
    endif()
    run(dpkg-deb --field ${deb_file} Package Version Architecture)
    if(NOT out STREQUAL "Package: ${name}\nVersion: ${VERSION}-1\nArchitecture: ${arch}\n")
      message(FATAL_ERROR "${deb_file} should be ${name} ${VERSION}-1 for ${arch}:\n${out}")
    endif()
    if(name STREQUAL libglesrender0)
      # The libraries it needs at run time, as Debian names them.
      run(dpkg-deb --field ${deb_file} Depends)
      foreach(needed libc6 libegl1 libgles1)
        if(NOT out MATCHES "(^|[ ,])${needed}([ ,(]|\n)")
          message(FATAL_ERROR "${deb_file} does not depend on ${needed}: ${out}")
        endif()
      endforeach()
    endif()
    run(dpkg-deb -x ${deb_file} ${work}/root)
  endforeach()

  # Where Debian keeps this ABI's libraries, from Debian's own table.
  run(dpkg-architecture -a${DEB_ARCH} -qDEB_HOST_MULTIARCH)
  string(STRIP "${out}" multiarch)
  set(libdir ${prefix}/lib/${multiarch})
  # pkg-config of the ABI, with the unpacked tree's .pc file added as a vendor would.
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${multiarch}/pkgconfig:/usr/share/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  foreach(query libdir includedir jar)
    if(query STREQUAL jar AND NOT JAR)
      continue()
    endif()
    run(pkg-config --variable=${query} glesrender)
    string(STRIP "${out}" pc_${query})
  endforeach()
  run(pkg-config --cflags --libs glesrender)
  foreach(file ${pc_libdir}/libglesrender.so ${pc_includedir}/glesrender.h ${pc_jar})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "pkg-config names ${file}, which the packages do not hold")
    endif()
  endforeach()
  if(NOT EXISTS ${libdir}/libglesrender.so.0)
    message(FATAL_ERROR "libglesrender.so.0 is not in ${libdir}")
  endif()
endif()

# The JNI directories are a list, which run()'s arguments would split: an initial cache instead.
file(WRITE ${work}/jni.cmake "set(JNI_INCLUDE_DIRS \"${JNI_INCLUDE_DIRS}\" CACHE STRING \"\")\n")
set(args -S ${SOURCE_DIR}/tests/consumer -B ${build} -DCMAKE_PREFIX_PATH=${prefix}
  -C ${work}/jni.cmake -DCONSUMER_JAVA=${JAR} -DCONSUMER_JDK_BIN=${JDK_BIN})
if(TOOLCHAIN)
  # The toolchain sets pkg-config's search path; the integrator's adds the installed tree to it
  # (FindPkgConfig looks in CMAKE_PREFIX_PATH's lib/pkgconfig only, when cross-compiling).
  file(WRITE ${work}/toolchain.cmake
    "include(${TOOLCHAIN})\nset(ENV{PKG_CONFIG_PATH} \"$ENV{PKG_CONFIG_PATH}\")\n")
  list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${work}/toolchain.cmake)
endif()
run(${CMAKE_COMMAND} ${args})
run(${CMAKE_COMMAND} --build ${build})
foreach(program consumer_cmake consumer_pkgconfig)
  execute_process(COMMAND ${EMULATOR} ${build}/${program} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "linked and called" OR NOT err STREQUAL "IMG_FMT_PKLE_ABGR8888\n")
    message(FATAL_ERROR "${program} failed (${rc}): ${out}${err}")
  endif()
endforeach()

# The VM of the ABI, with the toolkit's classes and library as unpacked: the classes from the
# patched java.desktop, the native bound, its answer the header's queue size.
if(MODE STREQUAL deb AND JAR)
  file(STRINGS ${pc_includedir}/glesrender.h define REGEX "^#define GLES_MAX_JOBS [0-9]+")
  string(REGEX REPLACE ".* " "" jobs "${define}")
  set(library ${libdir}/libglesrender.so.0)
  execute_process(COMMAND ${EMULATOR} ${JAVA} ${JAVA_OPTS} -XX:-UsePerfData
      --patch-module java.desktop=${pc_jar} -Dglesrender.library=${library}
      -cp ${build}/consumer.jar Consumer
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "consumer: java.desktop jobs=${jobs} library=${library}\n")
    message(FATAL_ERROR "Consumer on ${JAVA} failed (${rc}): ${out}${err}")
  endif()
  message(STATUS "${out}")
endif()
message(STATUS "the consumers built against ${prefix} and ran")
