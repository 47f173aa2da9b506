# What building the library's sources needs, found once for every project that compiles them
# (the main build, the fuzzer's, bench/limit's): EGL and GLES 1 through
# pkg-config, and jni.h with jni_md.h. Only those two headers are needed, and they are the same
# for every Linux ABI, so the build machine's JDK serves cross builds too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLES1 REQUIRED IMPORTED_TARGET glesv1_cm)
find_path(JNI_INCLUDE_DIR jni.h
  HINTS "$ENV{JAVA_HOME}/include" /usr/lib/jvm/java-17-openjdk-amd64/include
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(JNI_MD_INCLUDE_DIR jni_md.h HINTS "${JNI_INCLUDE_DIR}/linux" NO_CMAKE_FIND_ROOT_PATH REQUIRED)
