# SPDX-License-Identifier: ISC
# Cross build for one Debian architecture with Debian's cross compilers
# (g++-TRIPLE). GLib and GoogleTest come from a sysroot made of that
# architecture's packages (scripts/make-sysroot.sh), or, without one, from
# Debian's multiarch packages (libglib2.0-dev:ARCH) installed on the host.
# Tests run under qemu-user, and i386 ones natively.
#   cmake -S . -B build/platform-s390x -DVELQUARIN_TARGET_ARCH=s390x \
#     -DVELQUARIN_SYSROOT=$PWD/build/sysroot/s390x \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/debian-cross.cmake
# VELQUARIN_CFLAGS adds compiler flags (say -march=z13) to both languages.
set(CMAKE_SYSTEM_NAME Linux)
# try_compile projects read this file again and need the same choices.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELQUARIN_TARGET_ARCH VELQUARIN_SYSROOT
     VELQUARIN_CFLAGS)

# Debian architecture: compiler triple, multiarch directory, processor
# (as uname -m names it), qemu-user emulator.
set(velquarin_arch_amd64 x86_64-linux-gnu x86_64-linux-gnu x86_64 "")
set(velquarin_arch_arm64 aarch64-linux-gnu aarch64-linux-gnu aarch64 qemu-aarch64)
set(velquarin_arch_i386 i686-linux-gnu i386-linux-gnu i686 "")
set(velquarin_arch_armhf arm-linux-gnueabihf arm-linux-gnueabihf armv7l qemu-arm)
set(velquarin_arch_armel arm-linux-gnueabi arm-linux-gnueabi armv5tel qemu-arm)
set(velquarin_arch_mipsel mipsel-linux-gnu mipsel-linux-gnu mips qemu-mipsel)
set(velquarin_arch_mips64el mips64el-linux-gnuabi64 mips64el-linux-gnuabi64 mips64 qemu-mips64el)
set(velquarin_arch_ppc64el powerpc64le-linux-gnu powerpc64le-linux-gnu ppc64le qemu-ppc64le)
set(velquarin_arch_s390x s390x-linux-gnu s390x-linux-gnu s390x qemu-s390x)

if(NOT DEFINED velquarin_arch_${VELQUARIN_TARGET_ARCH})
  message(FATAL_ERROR "VELQUARIN_TARGET_ARCH must be a Debian architecture: amd64, arm64, "
                      "i386, armhf, armel, mipsel, mips64el, ppc64el or s390x")
endif()
list(GET velquarin_arch_${VELQUARIN_TARGET_ARCH} 0 velquarin_triple)
list(GET velquarin_arch_${VELQUARIN_TARGET_ARCH} 1 velquarin_multiarch)
list(GET velquarin_arch_${VELQUARIN_TARGET_ARCH} 2 CMAKE_SYSTEM_PROCESSOR)
list(GET velquarin_arch_${VELQUARIN_TARGET_ARCH} 3 velquarin_qemu)

set(CMAKE_C_COMPILER ${velquarin_triple}-gcc)
set(CMAKE_CXX_COMPILER ${velquarin_triple}-g++)
if(VELQUARIN_CFLAGS)
  set(CMAKE_C_FLAGS_INIT "${VELQUARIN_CFLAGS}")
  set(CMAKE_CXX_FLAGS_INIT "${VELQUARIN_CFLAGS}")
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${velquarin_multiarch})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_PATH} "")

if(VELQUARIN_SYSROOT)
  # The compiler keeps the C library of its own cross package; only GLib,
  # GoogleTest and what they need come from the sysroot. It is no
  # --sysroot: the packages hold no C library headers or start files.
  set(velquarin_libdirs ${VELQUARIN_SYSROOT}/lib/${velquarin_multiarch}
                        ${VELQUARIN_SYSROOT}/usr/lib/${velquarin_multiarch})
  set(CMAKE_FIND_ROOT_PATH ${VELQUARIN_SYSROOT} /usr/${velquarin_triple})
  set(ENV{PKG_CONFIG_LIBDIR} ${VELQUARIN_SYSROOT}/usr/lib/${velquarin_multiarch}/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${VELQUARIN_SYSROOT})
  # GLib's own dependencies, for the linker's check of the executables.
  list(JOIN velquarin_libdirs : velquarin_rpath_link)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${velquarin_rpath_link}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${velquarin_rpath_link}")
  if(velquarin_qemu)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${velquarin_qemu} -L ${VELQUARIN_SYSROOT})
  else()
    # i386 code runs on the x86_64 host itself, started by the sysroot's
    # loader: the host has no /lib/ld-linux.so.2.
    list(JOIN velquarin_libdirs : velquarin_library_path)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELQUARIN_SYSROOT}/lib/ld-linux.so.2 --library-path
                                      ${velquarin_library_path})
  endif()
else()
  # Debian's multiarch layout: libraries in /usr/lib/MULTIARCH, the cross
  # C library in /usr/TRIPLE; pkg-config sees only that architecture's
  # .pc files.
  set(CMAKE_FIND_ROOT_PATH /usr/${velquarin_triple} /)
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${velquarin_multiarch}/pkgconfig:/usr/share/pkgconfig)
  # Test programs run with the loader and C library of the multiarch
  # libc6:ARCH, which GLib needs anyway. Not with -L /usr/TRIPLE: there
  # the loader comes from the cross C library, which has no
  # lib/MULTIARCH, so its search falls through to the multiarch libc.so.6
  # of another build, and fork() in such a process hangs.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${velquarin_qemu})
endif()
