#!/usr/bin/env bash
# Builds the Debian packages with cpack, checks their control fields and contents and lints them
# with lintian (any error or warning fails); unpacks them into a scratch root with dpkg -x and
# checks the compressed pages, the copyright file, the changelog and the stripped binaries;
# runs both programs from there on the samples (standard output, console and exit status must
# equal the build's own programs) and builds the consumer project against the unpacked
# development package. Exits 77 (skipped) where dpkg-deb is missing, and after all other checks
# where lintian is.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR LIBDIR TORVISK GLENVA [CMAKE_OPTION...]
#        (options for configuring the consumer)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 source=$2 libdir=$3 torvisk=$4 glenva=$5
shift 5
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing: no Debian package test"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fontscan-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
tools=$(echo "$scratch"/out/fontscan-tools_*.deb)
development=$(echo "$scratch"/out/libfontscan-dev_*.deb)
for deb in "$tools" "$development"; do
  [ -f "$deb" ] || { echo "cpack made no $deb:"; ls "$scratch/out"; exit 1; }
done

status=0
fail() {  # fail MESSAGE: reports one failed check and carries on with the next
  echo "$1"
  status=1
}
field() {  # field DEB NAME: the value of one control field
  dpkg-deb -f "$1" "$2"
}
expect_field() {  # expect_field DEB NAME VALUE: one control field must be VALUE
  local value
  value=$(field "$1" "$2")
  [ "$value" = "$3" ] || fail "$(basename "$1"): $2 is '$value', not '$3'"
}
expect_field "$tools" Package fontscan-tools
expect_field "$tools" Section utils
expect_field "$development" Package libfontscan-dev
expect_field "$development" Section libdevel
for deb in "$tools" "$development"; do
  expect_field "$deb" Source fontscan
  expect_field "$deb" Priority optional
  for name in Maintainer Description; do
    [ -n "$(field "$deb" "$name")" ] || fail "$(basename "$deb") has no $name"
  done
done
case "$(field "$tools" Depends)" in
  *libc6*) ;;
  *) fail "tools package does not depend on libc6: '$(field "$tools" Depends)'" ;;
esac

contents() {  # contents DEB: the regular files the package holds, one path a line
  dpkg-deb -c "$1" | awk '$1 ~ /^-/ { print $6 }' | sort
}
expected_tools="./usr/bin/glenva
./usr/bin/torvisk
./usr/share/doc/fontscan-tools/changelog.gz
./usr/share/doc/fontscan-tools/copyright
./usr/share/man/man1/glenva.1.gz
./usr/share/man/man1/torvisk.1.gz"
[ "$(contents "$tools")" = "$expected_tools" ] ||
  fail "tools package holds:
$(contents "$tools")
expected:
$expected_tools"
for file in ./usr/include/fontscan/front_end.h ./usr/include/fontscan/walk_rules.h \
    ./usr/include/fontscan/path_rules.h ./usr/include/fontscan/file_system.h \
    ./usr/include/fontscan/process_streams.h ./usr/include/fontscan/report_printer.h \
    "./usr/$libdir/libfontscan.a" \
    "./usr/$libdir/cmake/fontscan/fontscanConfig.cmake" "./usr/$libdir/pkgconfig/fontscan.pc" \
    ./usr/share/doc/libfontscan-dev/changelog.gz ./usr/share/doc/libfontscan-dev/copyright; do
  contents "$development" | grep -qxF "$file" || fail "development package lacks $file"
done

if command -v lintian >/dev/null; then
  # Informational and pedantic tags are shown too; an error or a warning fails.
  lintian -I --pedantic --fail-on error,warning "$tools" "$development" ||
    fail "lintian: errors or warnings in the packages"
fi

root="$scratch/root"
dpkg -x "$tools" "$root"
dpkg -x "$development" "$root"

# Compressed files are made by gzip -9n, which stores neither the file name nor a time, so the
# packages' bytes do not depend on when they were built.
gzip_holds() {  # gzip_holds GZ ORIGINAL: GZ unpacks to ORIGINAL, with no name or time stored
  gzip -dc "$1" | cmp -s - "$2" || fail "$1 does not hold $2"
  [ "$(od -An -tx1 -j3 -N5 "$1" | tr -d ' \n')" = 0000000000 ] || fail "$1 stores a name or a time"
}
words() {  # words: the words of standard input, one a line
  tr -s '[:space:]' '\n' | sed '/^$/d'
}
for page in torvisk.1 glenva.1; do
  gzip_holds "$root/usr/share/man/man1/$page.gz" "$source/man/$page"
done
licence_holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
for deb in "$tools" "$development"; do
  doc="$root/usr/share/doc/$(field "$deb" Package)"
  gzip_holds "$doc/changelog.gz" "$source/packaging/changelog"
  version=$(gzip -dc "$doc/changelog.gz" | sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p')
  [ "$version" = "$(field "$deb" Version)" ] ||
    fail "$doc/changelog.gz: latest version '$version', the package's $(field "$deb" Version)"
  grep -qxF "Copyright: $licence_holder" "$doc/copyright" ||
    fail "$doc/copyright does not name '$licence_holder'"
  [ "$(sed -e '1,/^License: /d' -e '/^ \.$/d' "$doc/copyright" | words)" = \
    "$(sed '1,/^Copyright (c) /d' "$source/LICENSE" | words)" ] ||
    fail "$doc/copyright does not carry the terms of LICENSE"
done

# Stripped as Debian strips: programs without symbols, debug information or the compiler's
# .comment and .note sections; the static library keeps its symbols, which linking needs.
sections() {  # sections FILE: the ELF section names in FILE (in every member of an archive)
  readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p'
}
while read -r file unwanted; do
  left=$(sections "$root/$file" | grep -Ex "$unwanted" | sort -u | tr '\n' ' ') || true
  [ -z "$left" ] || fail "$file keeps the sections $left"
done <<EOF
usr/bin/torvisk \.symtab|\.debug_.*|\.comment|\.note
usr/bin/glenva \.symtab|\.debug_.*|\.comment|\.note
usr/$libdir/libfontscan.a \.debug_.*|\.comment|\.note
EOF

run() {  # run NAME PROGRAM ARGS...: runs the program in samples/ without a terminal
  local name=$1 program=$2
  shift 2
  (cd "$source/samples" && setsid -w "$program" "$@" </dev/null >"$scratch/$name.out" \
    2>"$scratch/$name.console"; echo $? >"$scratch/$name.status") || true
}
for program in torvisk glenva; do
  built=$torvisk
  [ "$program" = glenva ] && built=$glenva
  for case_name in all none; do
    args=('*.*')
    [ "$case_name" = none ] && args=()
    run "build-$program-$case_name" "$built" "${args[@]}"
    run "package-$program-$case_name" "$root/usr/bin/$program" "${args[@]}"
    for part in out console status; do
      cmp -s "$scratch/build-$program-$case_name.$part" "$scratch/package-$program-$case_name.$part" ||
        fail "$program ${args[*]}: the packaged program's $part differs from the build's"
    done
  done
  [ "$(cat "$scratch/build-$program-all.status")" = 0 ] || fail "$program '*.*' did not exit 0"
  [ -s "$scratch/build-$program-all.out" ] || fail "$program '*.*' printed nothing"
  [ "$(cat "$scratch/build-$program-none.status")" = 1 ] || fail "$program without masks did not exit 1"
done
[ "$status" = 0 ] || exit 1

"$here/check_consumer.sh" "$root/usr" "$libdir" "$scratch/consumer" "$source/tests/consumer" \
  "$source/samples" "$@"
echo "packages $(basename "$tools") and $(basename "$development") checked"
command -v lintian >/dev/null ||
  { echo "lintian is missing: the packages were not linted"; exit 77; }
