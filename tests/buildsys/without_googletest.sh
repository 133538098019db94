#!/usr/bin/env bash
# Configures the project where GoogleTest is neither installed nor at hand as a source tree:
# configuring succeeds and says in one line what to install, the tests that need no GoogleTest
# stay registered, and ctest fails, saying why.
# Usage: without_googletest.sh SOURCE_DIR GENERATOR CXX_COMPILER
set -euo pipefail
source_dir=$1 generator=$2 compiler=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fontscan-no-googletest.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
fail() { echo "FAIL: $*"; exit 1; }

cmake -S "$source_dir" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DFONTSCAN_GTEST_SOURCE_DIR="$scratch/no-googletest" \
  > "$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; fail "configuring failed"; }
said=$(grep -c 'GoogleTest' "$scratch/configure.log" || true)
[ "$said" = 1 ] || { cat "$scratch/configure.log"; fail "$said lines name GoogleTest, not 1"; }
grep -q 'install it (Debian: libgtest-dev or googletest)' "$scratch/configure.log" ||
  fail "configuring did not say what to install"

registered=$(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
stay="googletest_not_found configure_without_googletest install_and_consumer debian_package
  man_page_lint crlf_text"
if command -v python3 >/dev/null; then stay+=" documented_examples"; fi
for name in $stay; do
  grep -qx "$name" <<<"$registered" || fail "$name not registered; registered: $registered"
done

log=$scratch/ctest.log
if (cd "$build" && ctest --output-on-failure -R '^googletest_not_found$' >"$log" 2>&1); then
  fail "ctest passed without GoogleTest"
fi
grep -q 'GoogleTest not found' "$log" || { cat "$log"; fail "ctest did not say why"; }
echo "configured without GoogleTest; ctest fails with the reason"
