# SPDX-License-Identifier: ISC
# Compiler and linker hardening for everything velquarin builds, and the
# stricter link of the shared object itself.

add_library(velquarin_warnings INTERFACE)
target_compile_options(velquarin_warnings INTERFACE
  -Wall -Wextra -Wconversion -Wshadow -Wformat=2 -Wundef)
# CI turns warnings into errors on every target it builds; a developer's
# newer compiler may warn about more, so it is off by default.
option(VELQUARIN_WERROR "Treat compiler warnings as errors" OFF)
if(VELQUARIN_WERROR)
  target_compile_options(velquarin_warnings INTERFACE -Werror)
endif()

add_library(velquarin_hardening INTERFACE)
target_compile_options(velquarin_hardening INTERFACE
  -fstack-protector-strong
  $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_compile_options(velquarin_hardening INTERFACE -fcf-protection=full)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  target_compile_options(velquarin_hardening INTERFACE -mbranch-protection=standard)
endif()

target_link_options(velquarin_hardening INTERFACE
  -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)

if(VELQUARIN_SANITIZE)
  target_compile_options(velquarin_hardening INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(velquarin_hardening INTERFACE -fsanitize=address,undefined)
endif()

# Link-time optimisation of the library and the tests: used to check that
# no optimiser removes what the hardening relies on, the wipe above all.
option(VELQUARIN_LTO "Build the library and tests with link-time optimisation" OFF)
if(VELQUARIN_LTO)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT velquarin_ipo OUTPUT velquarin_ipo_output LANGUAGES C CXX)
  if(NOT velquarin_ipo)
    message(FATAL_ERROR "VELQUARIN_LTO: no link-time optimisation here: ${velquarin_ipo_output}")
  endif()
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
endif()
