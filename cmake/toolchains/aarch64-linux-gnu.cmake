# Cross build for 64-bit Arm Linux with Debian's cross compilers and
# multiarch (arm64) libraries; tests run under qemu-aarch64.
#   cmake -S . -B build/arm64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VELQUARIN_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VELQUARIN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELQUARIN_CROSS_TRIPLE}-g++)
# Debian's multiarch layout: arm64 libraries in /usr/lib/aarch64-linux-gnu,
# the cross C library in /usr/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${VELQUARIN_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${VELQUARIN_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the arm64 .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR}
    /usr/lib/${VELQUARIN_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs, and gtest's discovery of their cases, run in the emulator
# with the arm64 loader and C library of the multiarch libc6:arm64, which
# the arm64 GLib needs anyway. Not with -L /usr/aarch64-linux-gnu: there
# the loader comes from the cross C library, which has no
# lib/aarch64-linux-gnu, so the loader's search falls through to the
# multiarch libc.so.6 of another build, and fork() in such a process hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
