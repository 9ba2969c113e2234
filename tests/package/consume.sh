#!/usr/bin/env bash
# Installs the built library into a scratch prefix and builds consumers outside the tree: one with
# find_package, one with pkg-config, one with add_subdirectory of the source tree, each runs and checks
# the bytes it compiles; and a C program on the C interface, found once with find_package and once with
# pkg-config, with no C++ language in its project or on its link line. Also checks that the installed tree
# holds no test doubles, and that a program built with the shared library's pkg-config file starts without
# LD_LIBRARY_PATH.
# Usage: consume.sh SOURCE_DIR BUILD_DIR   (CONSUMER_FLAGS: extra compile and link flags, e.g. sanitizers;
# PRELIX10_SHARED: 1 when the library was built shared; PRELIX10_JOBS: build jobs, 4 by default; ctest passes 4,
# as it counts this test as four processors while it runs others beside it)
set -euo pipefail
src=$1
build=$2
flags=${CONSUMER_FLAGS:-}
jobs=${PRELIX10_JOBS:-4}
# The scratch tree holds a copy of the installed library and a whole build of it: it goes in the build
# directory, on the disk the build already has room on, not in a temporary folder that may be small.
work=$(mktemp -d "$build/package-consume.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
unset LD_LIBRARY_PATH

# Runs one step with its output kept; a failed step shows its exit status, the end of its output and the
# room left on the scratch tree's disk, so a log that keeps only its tail still tells why.
step() {
  local name=$1
  shift
  local log="$work/step.log" rc=0
  "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "package: step '$name' failed (exit $rc): $*"
    tail -40 "$log"
    df -h "$work" || true
    exit 1
  fi
}

echo "== install into a scratch prefix"
step install cmake --install "$build" --prefix "$prefix"
for f in include/prelix10/core/Prelix10Error.hpp include/prelix10/capi/prelix10.h \
         include/prelix10/capi/prelix10_version.h lib/cmake/Prelix10/Prelix10Config.cmake \
         lib/cmake/Prelix10/Prelix10ConfigVersion.cmake lib/pkgconfig/prelix10.pc \
         bin/prelix10-compile bin/prelix10-expand-template bin/prelix10-virtual-printer; do
  [ -e "$prefix/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
# Paths below the prefix only: the prefix's own path is wherever the build happens to be.
doubles=$(cd "$prefix" && find . -path '*support*' -o -name '*Virtual*.hpp' -o -name 'libprelix10_support*')
if [ -n "$doubles" ]; then
  echo "test doubles were installed:"; echo "$doubles"; exit 1
fi
if [ "${PRELIX10_SHARED:-0}" = "1" ]; then
  soname=$(objdump -p "$prefix"/lib/libprelix10.so | awk '/SONAME/ {print $2}')
  [ "$soname" = "libprelix10.so.0.1" ] || { echo "unexpected SONAME '$soname'"; exit 1; }
fi
echo "Styled" | "$prefix/bin/prelix10-compile" --emulation Kestrin 2>/dev/null && { echo "bad arguments accepted"; exit 1; }

echo "== find_package"
step "find_package configure" cmake -S "$src/tests/package/find_package" -B "$work/find_package" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
step "find_package build" cmake --build "$work/find_package" -j "$jobs"
step "find_package run" "$work/find_package/consumer"

echo "== pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
static=""
[ "${PRELIX10_SHARED:-0}" = "1" ] || static="--static"
# shellcheck disable=SC2046
step "pkg-config build" c++ -std=c++20 $flags "$src/tests/package/consumer.cpp" -o "$work/pkg_consumer" \
  $(pkg-config --cflags --libs $static prelix10)
step "pkg-config run" "$work/pkg_consumer"

echo "== C, find_package"
step "C find_package configure" cmake -S "$src/tests/package/find_package_c" -B "$work/find_package_c" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
step "C find_package build" cmake --build "$work/find_package_c" -j "$jobs"
step "C find_package run" "$work/find_package_c/consumer_c"

echo "== C, pkg-config"
# Linked by the C driver: a static library's pkg-config file names the C++ runtime itself.
linker=cc
# shellcheck disable=SC2046
step "C pkg-config compile" cc -std=c99 -Wall -Wextra -Werror -pedantic $flags -c "$src/tests/package/consumer_c.c" \
  -o "$work/consumer_c.o" $(pkg-config --cflags prelix10)
# shellcheck disable=SC2046
step "C pkg-config link" $linker $flags "$work/consumer_c.o" -o "$work/pkg_consumer_c" $(pkg-config --libs $static prelix10)
step "C pkg-config run" "$work/pkg_consumer_c"

echo "== add_subdirectory"
step "add_subdirectory configure" cmake -S "$src/tests/package/subdirectory" -B "$work/subdirectory" -G Ninja \
  -DPRELIX10_TREE="$src"
step "add_subdirectory build" cmake --build "$work/subdirectory" -j "$jobs" --target consumer
step "add_subdirectory run" "$work/subdirectory/consumer"
[ ! -e "$work/subdirectory/prelix10/tools" ] || { echo "a subproject built the tools"; exit 1; }
echo "package: all consumers passed"
