#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Makes a musl sysroot for each named Debian architecture, for
# cmake/toolchains/musl.cmake: Debian's musl (the musl and musl-dev
# packages of that architecture, unpacked), and built from Debian's own
# source packages with clang for that musl: compiler-rt's builtins and
# start files, libc++ with libc++abi and libunwind (static, for the test
# programs: the libraries link no C++ runtime), zlib, libffi, PCRE2 and
# GLib, and GoogleTest from Debian's googletest sources.
#
# Sources come through an apt state of our own (as scripts/make-sysroot.sh
# does), with a deb-src entry for each deb entry of the host's sources;
# the host's dpkg database is never touched. A sysroot whose source
# versions and build recipe (this script and the toolchain file) have not
# changed is kept.
#   scripts/make-musl-sysroot.sh [--bench] DIR ARCH...    (makes DIR/ARCH)
# ARCH: amd64, arm64 or armhf (mipsel wants crtbegin.o and crtend.o, which
# compiler-rt 14 does not build for MIPS). --bench adds Google Benchmark.
# MUSL_JOBS sets the build's parallelism (default: every CPU).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: $0 [--bench] DIR ARCH..." >&2; exit 2; }
bench=no
if [[ ${1:-} == --bench ]]; then
  bench=yes
  shift
fi
[[ $# -ge 2 ]] || usage
mkdir -p "$1"
top=$(cd "$1" && pwd)
shift
arches=("$@")
jobs=${MUSL_JOBS:-$(nproc)}

# Debian architecture: musl's multiarch directory, the loader's name,
# clang's target, compiler-rt's name for the processor.
declare -A multiarch=([amd64]=x86_64-linux-musl [arm64]=aarch64-linux-musl
  [armhf]=arm-linux-musleabihf)
declare -A loader=([amd64]=ld-musl-x86_64.so.1 [arm64]=ld-musl-aarch64.so.1
  [armhf]=ld-musl-armhf.so.1)
declare -A clang_target=([amd64]=x86_64-linux-musl [arm64]=aarch64-linux-musl
  [armhf]=armv7a-linux-musleabihf)
declare -A builtins_arch=([amd64]=x86_64 [arm64]=aarch64 [armhf]=armhf)
declare -A meson_cpu=([amd64]="x86_64 x86_64" [arm64]="aarch64 aarch64" [armhf]="arm armv7")
declare -A qemu=([amd64]="" [arm64]=qemu-aarch64 [armhf]=qemu-arm)
for arch in "${arches[@]}"; do
  [[ -v multiarch[$arch] ]] || { echo "make-musl-sysroot: unknown architecture '$arch'" >&2; usage; }
done

# Built from source; musl itself comes as Debian built it.
sources=(glib2.0 pcre2 libffi zlib llvm-toolchain-14)
[[ $bench == no ]] || sources+=(benchmark)

# One run at a time in DIR: they share the apt state and the sources.
exec {lock_fd}>"$top/.lock"
flock "$lock_fd"

# ---- apt state of our own, with deb-src ---------------------------------
state=$top/.apt
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources"
: >"$state/status"
# Each deb entry of the host's sources again as deb-src: the same mirror,
# suites, components and keys.
rm -f "$state/sources/"*
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f $file ]] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/&/p; s/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" \
    >>"$state/sources/host.list"
done
for file in /etc/apt/sources.list.d/*.sources; do
  [[ -f $file ]] || continue
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
    /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ {
      print; sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); print
    }' "$file" >"$state/sources/$(basename "$file")"
done
apt_options=(
  -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists" -o "Dir::State::status=$state/status"
  -o "Dir::Cache=$state/cache" -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$state/sources" -o "APT::Sandbox::User=root"
  -o "APT::Architectures=$(IFS=,; echo "${arches[*]}")" -q)
echo "make-musl-sysroot: package lists"
apt-get "${apt_options[@]}" update >/dev/null

source_version() {
  apt-cache "${apt_options[@]}" showsrc --only-source "$1" |
    awk '/^Version:/ { v = $2 } END { print v }'
}
recipe=$(cat "$0" "$here/cmake/toolchains/musl.cmake" /usr/src/googletest/CMakeLists.txt |
  sha256sum | cut -c1-16)
versions=$(for s in musl "${sources[@]}"; do echo "$s=$(source_version "$s")"; done)

# ---- sources, shared by every architecture ------------------------------
src=$top/src
fetch_sources() {
  if [[ -f $src/.versions && $(<"$src/.versions") == "$versions" ]]; then
    return
  fi
  echo "make-musl-sysroot: sources: ${sources[*]}"
  rm -rf "$src"
  mkdir -p "$src/debs"
  (cd "$src/debs" && apt-get "${apt_options[@]}" source --download-only "${sources[@]}" >/dev/null)
  local name
  for name in "${sources[@]}"; do
    [[ $name == llvm-toolchain-14 ]] ||
      dpkg-source --no-check -x "$src/debs/${name}_"*.dsc "$src/$name" >/dev/null
  done
  extract_llvm
  rm -rf "$src/debs"
  echo "$versions" >"$src/.versions"
}

# Only the runtimes of the LLVM tree, without their tests, and the Debian
# patches whose every file is there (the others are for the compilers and
# the test suites).
extract_llvm() {
  local parts=(cmake runtimes libcxx libcxxabi libunwind compiler-rt llvm/cmake llvm/utils/llvm-lit)
  local tarball dir patch base file applies
  tarball=$(echo "$src/debs/"llvm-toolchain-14_*.orig.tar.xz)
  base=$(basename "$tarball" .orig.tar.xz)
  dir=$src/llvm
  mkdir -p "$dir"
  tar -xJf "$tarball" -C "$dir" --strip-components=1 \
    --exclude='*/test' --exclude='*/benchmarks' --exclude='*/docs' \
    "${parts[@]/#/$base/}"
  tar -xJf "$src/debs/"llvm-toolchain-14_*.debian.tar.xz -C "$dir"
  while read -r patch; do
    [[ -n $patch && $patch != \#* ]] || continue
    applies=yes
    while read -r file; do
      [[ -e $dir/${file#*/} ]] || applies=no
    done < <(awk '/^\+\+\+ / { print $2 }' "$dir/debian/patches/$patch")
    [[ $applies == yes ]] || continue
    patch -d "$dir" -p1 -s --batch --forward -i "$dir/debian/patches/$patch" ||
      { echo "make-musl-sysroot: $patch does not apply" >&2; exit 1; }
  done <"$dir/debian/patches/series"
}

# ---- one architecture ---------------------------------------------------
# Runs a build step with its output in the architecture's log, shown when
# it fails.
log=/dev/null
quiet() {
  "$@" >>"$log" 2>&1 || {
    local status=$?
    echo "make-musl-sysroot: failed: $*; the end of $log:" >&2
    tail -n 40 "$log" >&2
    return "$status"
  }
}

# The musl packages, laid out as the compiler's sysroot: headers in
# usr/include, libraries and start files in usr/lib, the loader in lib/;
# and the kernel's headers (linux-libc-dev, as Alpine's linux-headers),
# its asm directory from the architecture's multiarch directory.
install_musl() {
  local arch=$1 root=$2 debs=$2.debs gnu
  gnu=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  mkdir -p "$debs" "$root/usr" "$root/lib"
  (cd "$debs" &&
    apt-get "${apt_options[@]}" download "musl:$arch" "musl-dev:$arch" "linux-libc-dev:$arch" >/dev/null)
  for deb in "$debs"/*.deb; do
    dpkg-deb -x "$deb" "$debs/root"
  done
  mv "$debs/root/usr/include/${multiarch[$arch]}" "$root/usr/include"
  mv "$debs/root/usr/lib/${multiarch[$arch]}" "$root/usr/lib"
  mv "$debs/root/lib/${multiarch[$arch]}/libc.so" "$root/usr/lib/"
  mv "$debs/root/usr/include/$gnu/asm" "$root/usr/include/asm"
  rmdir "$debs/root/usr/include/$gnu"
  cp -a "$debs/root/usr/include/." "$root/usr/include/"
  # musl's libc.so is its loader too.
  ln -s ../usr/lib/libc.so "$root/lib/${loader[$arch]}"
  rm -rf "$debs"
}

# clang's own headers, and compiler-rt built for the target: amd64 takes
# Debian's (libclang-rt-14-dev).
install_compiler_rt() {
  local arch=$1 root=$2 host_resource build
  host_resource=$(clang -print-resource-dir)
  mkdir -p "$root/clang/lib/linux"
  ln -s "$host_resource/include" "$root/clang/include"
  if [[ $arch == amd64 ]]; then
    ln -s "$host_resource"/lib/linux/{libclang_rt.builtins,clang_rt.crtbegin,clang_rt.crtend}-x86_64.* \
      "$root/clang/lib/linux/"
    return
  fi
  build=$root.build/compiler-rt
  quiet cmake -S "$src/llvm/compiler-rt" -B "$build" -G Ninja "${cmake_options[@]}" \
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON \
    -DCOMPILER_RT_BUILD_BUILTINS=ON -DCOMPILER_RT_BUILD_CRT=ON \
    -DCOMPILER_RT_BUILD_SANITIZERS=OFF -DCOMPILER_RT_BUILD_XRAY=OFF \
    -DCOMPILER_RT_BUILD_LIBFUZZER=OFF -DCOMPILER_RT_BUILD_PROFILE=OFF \
    -DCOMPILER_RT_BUILD_MEMPROF=OFF -DCOMPILER_RT_BUILD_ORC=OFF \
    -DCOMPILER_RT_INCLUDE_TESTS=OFF -DCOMPILER_RT_EXCLUDE_ATOMIC_BUILTIN=OFF \
    -DLLVM_CONFIG_PATH=""
  quiet ninja -C "$build" -j "$jobs"
  find "$build" \( -name "libclang_rt.builtins-${builtins_arch[$arch]}.a" \
    -o -name "clang_rt.crt*-${builtins_arch[$arch]}.o" \) -exec cp {} "$root/clang/lib/linux/" \;
  [[ -f $root/clang/lib/linux/libclang_rt.builtins-${builtins_arch[$arch]}.a ]] ||
    { echo "make-musl-sysroot: compiler-rt built no builtins for $arch" >&2; exit 1; }
}

install_libcxx() {
  local build=$2.build/libcxx
  quiet cmake -S "$src/llvm/runtimes" -B "$build" -G Ninja "${cmake_options[@]}" \
    -DLLVM_ENABLE_RUNTIMES="libcxx;libcxxabi;libunwind" -DLLVM_INCLUDE_TESTS=OFF \
    -DCMAKE_CXX_COMPILER_WORKS=ON -DLLVM_INCLUDE_DOCS=OFF -DLIBUNWIND_INCLUDE_DOCS=OFF \
    -DLIBCXX_HAS_MUSL_LIBC=ON -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF \
    -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_CXX_ABI=libcxxabi \
    -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
    -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_USE_COMPILER_RT=ON \
    -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_ENABLE_STATIC_UNWINDER=ON \
    -DLIBCXXABI_STATICALLY_LINK_UNWINDER_IN_STATIC_LIBRARY=ON -DLIBCXXABI_INCLUDE_TESTS=OFF \
    -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_INCLUDE_TESTS=OFF
  quiet ninja -C "$build" -j "$jobs" cxx cxxabi unwind
  quiet env DESTDIR="$2" ninja -C "$build" install-cxx install-cxxabi install-unwind
}

# A CMake project of the sources, built and installed into the sysroot.
install_cmake_project() {
  local name=$1 root=$2 dir=$3
  shift 3
  quiet cmake -S "$dir" -B "$root.build/$name" -G Ninja "${cmake_options[@]}" "$@"
  quiet ninja -C "$root.build/$name" -j "$jobs"
  quiet env DESTDIR="$root" ninja -C "$root.build/$name" install
}

# zlib's own configure, as Debian builds it (its CMake build wants the
# Windows resources that Debian's tarball leaves out). It links with $CC
# alone, so the link options go there.
install_zlib() {
  local arch=$1 root=$2 build=$2.build/zlib
  mkdir -p "$build"
  (cd "$build" &&
    quiet env CC="$(target_cc "$arch" "$root") $target_link" CFLAGS=-O2 \
      AR=llvm-ar RANLIB=llvm-ranlib "$src/zlib/configure" --prefix=/usr --libdir=/usr/lib &&
    quiet make -j "$jobs" && quiet make DESTDIR="$root" install)
}

# The compiler and the link of cmake/toolchains/musl.cmake, for the
# builds that do not take that file.
target_cc() {
  echo "clang --target=${clang_target[$1]} --sysroot=$2 -resource-dir=$2/clang --gcc-toolchain=$2"
}
target_link="-fuse-ld=lld -rtlib=compiler-rt -unwindlib=none"

install_libffi() {
  local arch=$1 root=$2 build=$2.build/libffi
  mkdir -p "$build"
  # libtool keeps only some link options: the rest go with the compiler.
  (cd "$build" &&
    quiet "$src/libffi/configure" --host="${multiarch[$arch]}" --prefix=/usr --libdir=/usr/lib \
      --disable-docs --disable-multi-os-directory --disable-static \
      CC="$(target_cc "$arch" "$root") $target_link" CFLAGS=-O2 \
      AR=llvm-ar RANLIB=llvm-ranlib &&
    quiet make -j "$jobs" && quiet make DESTDIR="$root" install)
  # libtool's records name /usr/lib, the host's.
  rm -f "$root"/usr/lib/*.la
}

install_glib() {
  local arch=$1 root=$2 build=$2.build/glib cpu
  read -r -a cpu <<<"${meson_cpu[$arch]}"
  local common="'--target=${clang_target[$arch]}', '--sysroot=$root', '-resource-dir=$root/clang', '--gcc-toolchain=$root'"
  local wrapper=
  [[ -z ${qemu[$arch]} ]] || wrapper="exe_wrapper = ['${qemu[$arch]}', '-L', '$root']"
  mkdir -p "$build"
  cat >"$build/cross.ini" <<EOF
[binaries]
c = ['clang', $common]
cpp = ['clang++', $common, '-stdlib=libc++']
ar = 'llvm-ar'
strip = 'llvm-strip'
pkgconfig = 'pkg-config'
$wrapper

[built-in options]
c_link_args = ['-fuse-ld=lld', '-rtlib=compiler-rt', '-unwindlib=none', '-Wl,-rpath-link,$root/usr/lib']
cpp_link_args = ['-fuse-ld=lld', '-rtlib=compiler-rt', '-unwindlib=none', '-Wl,-rpath-link,$root/usr/lib']
pkg_config_path = ''

[properties]
sys_root = '$root'
pkg_config_libdir = '$root/usr/lib/pkgconfig'

[host_machine]
system = 'linux'
cpu_family = '${cpu[0]}'
cpu = '${cpu[1]}'
endian = 'little'
EOF
  # GIO cannot be left out of GLib's build; its tests, documentation,
  # translations and optional system libraries are.
  quiet meson setup "$build/tree" "$src/glib2.0" --cross-file "$build/cross.ini" \
    --wrap-mode=nodownload --prefix=/usr --libdir=lib --buildtype=release -Dtests=false -Dinstalled_tests=false \
    -Dnls=disabled -Dman=false -Dgtk_doc=false -Dlibmount=disabled -Dselinux=disabled \
    -Dxattr=false -Dlibelf=disabled -Ddtrace=false -Dsystemtap=false -Dsysprof=disabled \
    -Dglib_debug=disabled -Dforce_posix_threads=true
  quiet ninja -C "$build/tree" -j "$jobs"
  quiet env DESTDIR="$root" meson install -C "$build/tree" --no-rebuild --quiet
}

make_sysroot() {
  local arch=$1 root=$top/$1
  local stamp="$versions
recipe=$recipe"
  if [[ -f $root/.stamp && $(<"$root/.stamp") == "$stamp" ]]; then
    echo "make-musl-sysroot: $root is up to date"
    return
  fi
  echo "make-musl-sysroot: $root"
  rm -rf "$root" "$root.build"
  mkdir -p "$root.build"
  log=$root.build/log
  local start=$SECONDS
  cmake_options=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/musl.cmake"
    -DVELQUARIN_TARGET_ARCH="$arch" -DVELQUARIN_SYSROOT="$root"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib)
  install_musl "$arch" "$root"
  install_compiler_rt "$arch" "$root"
  echo "make-musl-sysroot: $arch: musl and compiler-rt ($((SECONDS - start)) s)"
  install_libcxx "$arch" "$root"
  echo "make-musl-sysroot: $arch: libc++ ($((SECONDS - start)) s)"
  install_zlib "$arch" "$root"
  install_cmake_project pcre2 "$root" "$src/pcre2" -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=OFF
  install_libffi "$arch" "$root"
  install_glib "$arch" "$root"
  echo "make-musl-sysroot: $arch: GLib ($((SECONDS - start)) s)"
  install_cmake_project googletest "$root" /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  [[ $bench == no ]] || install_cmake_project benchmark "$root" "$src/benchmark" \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF
  rm -rf "$root.build"
  log=/dev/null
  echo "$stamp" >"$root/.stamp"
  echo "make-musl-sysroot: $root done ($((SECONDS - start)) s)"
}

fetch_sources
for arch in "${arches[@]}"; do
  make_sysroot "$arch"
done
