# SPDX-License-Identifier: ISC
# Cross build for 64-bit Arm Linux with Debian's cross compilers and
# multiarch (arm64) libraries; tests run under qemu-aarch64.
#   cmake -S . -B build/arm64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(VELQUARIN_TARGET_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
