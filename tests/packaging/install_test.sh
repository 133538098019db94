#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there; then moves the prefix
# (an installation must not point back to where it was made) and builds the consumer project
# against the moved copy.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR BINDIR MANDIR INCLUDEDIR LIBDIR
#        [CMAKE_OPTION...] (options for configuring the consumer)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 source=$2 bindir=$3 mandir=$4 includedir=$5 libdir=$6
shift 6
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fontscan-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/stage" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; exit 1; }
status=0
for file in "$bindir/torvisk" "$bindir/glenva" "$mandir/man1/torvisk.1.gz" \
    "$mandir/man1/glenva.1.gz" "$libdir/libfontscan.a" "$includedir/fontscan/front_end.h" \
    "$includedir/fontscan/header_reader.h" "$includedir/fontscan/platform.h" \
    "$includedir/fontscan/bounded_text.h" "$includedir/fontscan/walk_rules.h" \
    "$includedir/fontscan/path_rules.h" "$includedir/fontscan/file_system.h" \
    "$includedir/fontscan/process_streams.h" "$includedir/fontscan/report_printer.h" \
    "$libdir/cmake/fontscan/fontscanConfig.cmake" \
    "$libdir/cmake/fontscan/fontscanConfigVersion.cmake" "$libdir/pkgconfig/fontscan.pc"; do
  [ -f "$scratch/stage/$file" ] || { echo "not installed: $file"; status=1; }
done
for program in torvisk glenva; do
  [ -x "$scratch/stage/$bindir/$program" ] || { echo "not executable: $program"; status=1; }
done

# Text files (CMake and pkg-config configuration, headers) must not name the build, the sources
# or the prefix they were installed to.
for path in "$(cd "$build" && pwd)" "$(cd "$source" && pwd)" "$scratch/stage"; do
  if grep -rIlF "$path" "$scratch/stage"; then
    echo "^ these installed files name $path"
    status=1
  fi
done
[ "$status" = 0 ] || exit 1

mv "$scratch/stage" "$scratch/moved"
"$here/check_consumer.sh" "$scratch/moved" "$libdir" "$scratch/consumer" "$source/tests/consumer" \
  "$source/samples" "$@"
