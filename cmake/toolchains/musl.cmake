# SPDX-License-Identifier: ISC
# Build for musl with clang: Debian's musl headers and start files, and the
# GLib, libc++ and GoogleTest of a sysroot made by scripts/make-musl-sysroot.sh
# (which builds them with this same file). Nothing of the host's glibc is
# seen: the sysroot is the compiler's --sysroot, and its clang resource
# directory holds the compiler-rt builtins of the target. Test programs
# link libc++ statically (the libraries themselves link no C++ runtime)
# and run natively on x86_64, under qemu-user elsewhere.
#   cmake -S . -B build/platform-musl-amd64 -DVELQUARIN_TARGET_ARCH=amd64 \
#     -DVELQUARIN_SYSROOT=$PWD/build/musl/amd64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/musl.cmake
set(CMAKE_SYSTEM_NAME Linux)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELQUARIN_TARGET_ARCH VELQUARIN_SYSROOT
     VELQUARIN_CFLAGS)

# Debian architecture: clang's target, processor (as uname -m names it),
# qemu-user emulator (none: runs on the x86_64 host). No element is empty:
# old projects built with this file drop empty list elements.
set(velquarin_musl_amd64 x86_64-linux-musl x86_64 none)
set(velquarin_musl_arm64 aarch64-linux-musl aarch64 qemu-aarch64)
set(velquarin_musl_armhf armv7a-linux-musleabihf armv7l qemu-arm)

if(NOT DEFINED velquarin_musl_${VELQUARIN_TARGET_ARCH})
  message(FATAL_ERROR "VELQUARIN_TARGET_ARCH must be amd64, arm64 or armhf for musl")
endif()
if(NOT IS_DIRECTORY "${VELQUARIN_SYSROOT}/usr/include")
  message(FATAL_ERROR "VELQUARIN_SYSROOT must name a sysroot of scripts/make-musl-sysroot.sh")
endif()
list(GET velquarin_musl_${VELQUARIN_TARGET_ARCH} 0 velquarin_triple)
list(GET velquarin_musl_${VELQUARIN_TARGET_ARCH} 1 CMAKE_SYSTEM_PROCESSOR)
list(GET velquarin_musl_${VELQUARIN_TARGET_ARCH} 2 velquarin_qemu)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${velquarin_triple})
set(CMAKE_CXX_COMPILER_TARGET ${velquarin_triple})
set(CMAKE_ASM_COMPILER_TARGET ${velquarin_triple})
set(CMAKE_SYSROOT ${VELQUARIN_SYSROOT})
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)
set(CMAKE_NM llvm-nm)
set(CMAKE_OBJCOPY llvm-objcopy)
set(CMAKE_STRIP llvm-strip)

# The sysroot's resource directory: clang's own headers, the target's
# compiler-rt builtins and start files. No GCC installation is looked for
# (there is none in the sysroot): the host's would bring glibc's libgcc_s.
# The compile flags go into the debug information, as GCC puts them, for
# the checks that see an object with no stack guard to set
# (scripts/check-archive.sh).
set(velquarin_flags "-resource-dir=${VELQUARIN_SYSROOT}/clang --gcc-toolchain=${VELQUARIN_SYSROOT}")
string(APPEND velquarin_flags " -grecord-command-line ${VELQUARIN_CFLAGS}")
set(CMAKE_C_FLAGS_INIT "${velquarin_flags}")
set(CMAKE_ASM_FLAGS_INIT "${velquarin_flags}")
set(CMAKE_CXX_FLAGS_INIT "${velquarin_flags} -stdlib=libc++")
# lld links every target; compiler-rt instead of libgcc, and the unwinder
# is inside libc++.a. The programs find the sysroot's GLib through their
# run path (musl's loader follows it from a library's needs too).
set(velquarin_link "-fuse-ld=lld -rtlib=compiler-rt -unwindlib=none")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${velquarin_link} -Wl,-rpath,${VELQUARIN_SYSROOT}/usr/lib")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${velquarin_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${velquarin_link}")
# For the links the project runs through the driver itself (the archives'
# prelink): the host's ld knows no other target.
set(VELQUARIN_LINKER_FLAGS -fuse-ld=lld)

set(CMAKE_FIND_ROOT_PATH ${VELQUARIN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} ${VELQUARIN_SYSROOT}/usr/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${VELQUARIN_SYSROOT})

# The C library, for the tests' ELF check.
set(VELQUARIN_C_LIBRARY musl)

if(NOT velquarin_qemu STREQUAL "none")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${velquarin_qemu} -L ${VELQUARIN_SYSROOT})
endif()
