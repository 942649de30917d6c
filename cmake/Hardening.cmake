# Compiler and linker hardening for everything velquarin builds, and the
# stricter link of the shared object itself.

include(CheckCCompilerFlag)

add_library(velquarin_warnings INTERFACE)
target_compile_options(velquarin_warnings INTERFACE
  -Wall -Wextra -Wconversion -Wshadow -Wformat=2 -Wundef)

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
