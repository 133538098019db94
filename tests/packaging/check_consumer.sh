#!/usr/bin/env bash
# Builds the consumer project against the fontscan installed under PREFIX and checks that it
# found that installation and reads the samples through it.
# Usage: check_consumer.sh PREFIX WORK_DIR CONSUMER_SOURCE SAMPLES_DIR [CMAKE_OPTION...]
set -euo pipefail
prefix=$1 work=$2 consumer=$3 samples=$4
shift 4

cmake -S "$consumer" -B "$work" "$@" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work.log" 2>&1 ||
  { cat "$work.log"; exit 1; }
found=$(sed -n 's/^fontscan_DIR:PATH=//p' "$work/CMakeCache.txt")
case "$found" in
  "$prefix"/*) ;;
  *) echo "the consumer found fontscan in '$found', not under $prefix"; exit 1 ;;
esac
cmake --build "$work" >>"$work.log" 2>&1 || { cat "$work.log"; exit 1; }

expected="$samples/corvane-regular.pfb: Corvane Regular
$samples/notafont.pfb: not a font"
actual=$("$work/font_full_name" "$samples/corvane-regular.pfb" "$samples/notafont.pfb")
if [ "$actual" != "$expected" ]; then
  printf 'consumer printed:\n%s\nexpected:\n%s\n' "$actual" "$expected"
  exit 1
fi
echo "consumer built against $found and ran"
