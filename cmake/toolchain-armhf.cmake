# 32-bit ARM (hard float) with Debian's cross compiler and the multiarch :armhf libraries.
# Test programs run under qemu-arm; llvmpipe does not work there, softpipe does.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# Without -L: the multiarch libc6:armhf provides the loader and libraries, and mixing in the cross
# toolchain's own older libc under -L makes forked children crash.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
set(GLESRENDER_TEST_ENV "GALLIUM_DRIVER=softpipe GLESRENDER_DEATH_TEST_STYLE=fast")
