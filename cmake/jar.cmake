# The toolkit's classes (java/src: java.awt.GLES* and com.kovel.*) as one jar. They are compiled as
# a patch of java.desktop, as the VM runs them, with the build machine's JDK: class files are the
# same for every ABI, so a cross build uses it too. java/host (the desktop stand-in) stays out.
option(GLESRENDER_JAR "Build and install the toolkit's classes as share/java/glesrender.jar" ON)
if(NOT GLESRENDER_JAR)
  return()
endif()

set(GLESRENDER_JDK_HINTS /usr/lib/jvm/java-17-openjdk-amd64/bin)
if(DEFINED ENV{JAVA_HOME})
  list(PREPEND GLESRENDER_JDK_HINTS "$ENV{JAVA_HOME}/bin")
endif()
find_program(GLESRENDER_JAVAC javac HINTS ${GLESRENDER_JDK_HINTS} NO_CMAKE_FIND_ROOT_PATH)
find_program(GLESRENDER_JAR_TOOL jar HINTS ${GLESRENDER_JDK_HINTS} NO_CMAKE_FIND_ROOT_PATH)
if(NOT GLESRENDER_JAVAC OR NOT GLESRENDER_JAR_TOOL)
  message(FATAL_ERROR "javac and jar of a JDK 17 are needed for the toolkit's jar "
                      "(set JAVA_HOME, or -DGLESRENDER_JAR=OFF to leave the jar out)")
endif()

file(GLOB_RECURSE GLESRENDER_JAVA_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/java/src/*.java)
# Debian's Java layout: the versioned file and an unversioned link to it.
set(GLESRENDER_JAR_NAME glesrender-${PROJECT_VERSION}.jar)
set(GLESRENDER_JAR_DIR ${PROJECT_BINARY_DIR}/jar)
set(GLESRENDER_JAR_FILE ${GLESRENDER_JAR_DIR}/${GLESRENDER_JAR_NAME})
file(WRITE ${GLESRENDER_JAR_DIR}/manifest.txt
  "Implementation-Title: glesrender\nImplementation-Version: ${PROJECT_VERSION}\n")
file(CREATE_LINK ${GLESRENDER_JAR_NAME} ${GLESRENDER_JAR_DIR}/glesrender.jar SYMBOLIC)
add_custom_command(OUTPUT ${GLESRENDER_JAR_FILE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${GLESRENDER_JAR_DIR}/classes
  COMMAND ${GLESRENDER_JAVAC} -XDignore.symbol.file -encoding UTF-8
          --patch-module java.desktop=${PROJECT_SOURCE_DIR}/java/src
          -d ${GLESRENDER_JAR_DIR}/classes ${GLESRENDER_JAVA_SOURCES}
  COMMAND ${GLESRENDER_JAR_TOOL} --create --file ${GLESRENDER_JAR_FILE}
          --manifest ${GLESRENDER_JAR_DIR}/manifest.txt -C ${GLESRENDER_JAR_DIR}/classes .
  DEPENDS ${GLESRENDER_JAVA_SOURCES}
  COMMENT "Compiling java/src into ${GLESRENDER_JAR_NAME}"
  VERBATIM)
add_custom_target(glesrender_jar ALL DEPENDS ${GLESRENDER_JAR_FILE})
