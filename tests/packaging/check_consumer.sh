#!/usr/bin/env bash
# Builds the consumer project against the fontscan installed under PREFIX, once with CMake
# (find_package) and once with the flags of pkg-config --cflags --libs fontscan, checks that
# both found that installation and that both read the samples through it.
# Exits 77 (skipped) after the CMake build when pkg-config is missing.
# Usage: check_consumer.sh PREFIX LIBDIR WORK_DIR CONSUMER_SOURCE SAMPLES_DIR [CMAKE_OPTION...]
set -euo pipefail
prefix=$1 libdir=$2 work=$3 consumer=$4 samples=$5
shift 5

check_runs() {  # check_runs PROGRAM: the consumer program reads the samples as expected
  local expected actual
  expected="$samples/corvane-regular.pfb: Corvane Regular
$samples/notafont.pfb: not a font"
  actual=$("$1" "$samples/corvane-regular.pfb" "$samples/notafont.pfb")
  if [ "$actual" != "$expected" ]; then
    printf '%s printed:\n%s\nexpected:\n%s\n' "$1" "$actual" "$expected"
    exit 1
  fi
}

cmake -S "$consumer" -B "$work" "$@" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work.log" 2>&1 ||
  { cat "$work.log"; exit 1; }
found=$(sed -n 's/^fontscan_DIR:PATH=//p' "$work/CMakeCache.txt")
case "$found" in
  "$prefix"/*) ;;
  *) echo "the consumer found fontscan in '$found', not under $prefix"; exit 1 ;;
esac
cmake --build "$work" >>"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
check_runs "$work/font_full_name"
echo "consumer built against $found and ran"

command -v pkg-config >/dev/null ||
  { echo "pkg-config is missing: fontscan.pc not checked"; exit 77; }
# Only the installation's own pkg-config directory is searched, and every directory the file
# names must lie in the installation: a fontscan installed elsewhere on the machine must not do.
export PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig" PKG_CONFIG_PATH=
real_prefix=$(cd "$prefix" && pwd -P)
for variable in prefix libdir includedir; do
  dir=$(pkg-config --variable="$variable" fontscan)
  real_dir=$(cd "$dir" 2>/dev/null && pwd -P) ||
    { echo "fontscan.pc: $variable '$dir' is no directory"; exit 1; }
  case "$real_dir/" in
    "$real_prefix"/*) ;;
    *) echo "fontscan.pc: $variable '$dir' is not in $prefix"; exit 1 ;;
  esac
done
# The consumer is compiled like the library (compiler and flags from the CMake options).
cxx=c++ cxxflags=
for option in "$@"; do
  case "$option" in
    -DCMAKE_CXX_COMPILER=*) cxx=${option#*=} ;;
    -DCMAKE_CXX_FLAGS=*) cxxflags=${option#*=} ;;
  esac
done
flags=$(pkg-config --cflags --libs fontscan)
# shellcheck disable=SC2086  # the flags are lists of words
"$cxx" $cxxflags -std=c++17 -o "$work/font_full_name_pkg_config" \
  "$consumer/font_full_name.cpp" $flags
check_runs "$work/font_full_name_pkg_config"
echo "consumer built with pkg-config --cflags --libs fontscan (fontscan.pc under $prefix) and ran"
