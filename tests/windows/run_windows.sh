#!/usr/bin/env bash
# The Windows build: cross-builds torvisk.exe, glenva.exe and the tests with mingw-w64, runs the
# tests under Wine and packs the ZIP. Installs what is missing (as root, with apt-get).
# Usage: tests/windows/run_windows.sh [BUILD_DIR]   (default build-win64)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-win64}

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(mingw-w64 g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine wine64)
# The preloader takes the addresses Wine must have (its shared user data page at 0x7FFE0000
# among them) before anything else is mapped. Without it, the heap that Linux places at
# random above wine64 covers that page about once in 10 000 starts, and Wine then exits with
# status 1 at once, writing nothing.
[ -x /usr/lib/wine/wine64-preloader ] || need+=(wine64-preloader)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v mandoc >/dev/null || need+=(mandoc)
command -v unzip >/dev/null || need+=(unzip)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

# One Wine prefix for the run and a server that stays, so that each test program starts in a
# few hundredths of a second. Every Wine process gets its standard streams on /dev/null here:
# the services the first one starts inherit them and keep them open, and a pipe held open
# keeps ctest waiting.
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="winedbg.exe=d"
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/fontscan-wine.XXXXXX")
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot -i </dev/null >/dev/null 2>&1
# The fixtures as the share \\fontscan\fixtures, for the test of a share's root.
mkdir -p "$WINEPREFIX/dosdevices/unc/fontscan"
ln -s "$PWD/tests/fixtures" "$WINEPREFIX/dosdevices/unc/fontscan/fixtures"

# Folders whose names differ in letter case only, which no Windows program can make.
mkdir -p "$build/case-pair/fonts" "$build/case-pair/FONTS"
echo lower >"$build/case-pair/fonts/lower.pfa"
echo upper >"$build/case-pair/FONTS/upper.pfa"

# Links to folders, which Wine shows as directory reparse points: two to one folder, and one in
# it back up to the top, a loop.
rm -rf "$build/folder-links"
mkdir -p "$build/folder-links/real"
printf '%%!FontType1-1.0: Linked 001.000\n' >"$build/folder-links/real/f.pfa"
ln -s real "$build/folder-links/link1"
ln -s real "$build/folder-links/link2"
ln -s .. "$build/folder-links/real/up"

cmake -S . -B "$build" -G Ninja -DFONTSCAN_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
cmake --build "$build"
for program in torvisk glenva; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$build/$program/$program.exe" | sed -n 's/^\tDLL Name: //p' |
    sort | tr '\n' ' ')
  [ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || { echo "$program.exe needs $dlls"; exit 1; }
done
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --no-tests=error

(cd "$build" && cpack -G ZIP >/dev/null)
zip="$build/fontscan-1.3.0-win64.zip"
expected="fontscan-1.3.0-win64/LICENSE.txt
fontscan-1.3.0-win64/README.txt
fontscan-1.3.0-win64/glenva.exe
fontscan-1.3.0-win64/glenva.html
fontscan-1.3.0-win64/samples/corvane-regular.pfb
fontscan-1.3.0-win64/samples/marram-italic.pfa
fontscan-1.3.0-win64/samples/notafont.pfb
fontscan-1.3.0-win64/samples/plinthe-bold.pfa
fontscan-1.3.0-win64/samples/quillet-book.pfa
fontscan-1.3.0-win64/torvisk.exe
fontscan-1.3.0-win64/torvisk.html"
held=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$held" = "$expected" ] || { printf '%s holds:\n%s\nexpected:\n%s\n' "$zip" "$held" "$expected"; exit 1; }
# The texts for a Windows editor: every line ends in CR LF, with one CR, the text otherwise the
# checkout's own.
for text in packaging/README-windows.txt:README.txt LICENSE:LICENSE.txt; do
  source=${text%:*} packed=fontscan-1.3.0-win64/${text#*:}
  bare=$(unzip -p "$zip" "$packed" | grep -c -v $'\r$' || true)
  [ "$bare" = 0 ] || { echo "$packed in $zip: $bare lines without CR LF"; exit 1; }
  unzip -p "$zip" "$packed" | sed 's/\r$//' | cmp -s - "$source" ||
    { echo "$packed in $zip is not $source with CR LF line ends"; exit 1; }
done
# README.txt's first example, as Command Prompt runs it in the folder where the README has
# the ZIP unpacked (C:\fontscan-1.3.0-win64, in the prefix's drive C): the command after the
# first prompt, and the lines after it, up to the next text outside the example, are what it
# prints on standard output (the banner goes to the console), indented by two spaces.
# Compared without CRs, spaces at line ends and empty lines at the end.
unzip -q "$zip" -d "$WINEPREFIX/drive_c"
prompt='  C:\fontscan-1.3.0-win64>'
# (The prompt reaches awk through the environment, where its backslashes stay as they are.)
example=$(PROMPT=$prompt awk '
  !started && index($0, ENVIRON["PROMPT"]) == 1 {
    print substr($0, length(ENVIRON["PROMPT"]) + 1); started = 1; next
  }
  started && $0 != "" && substr($0, 1, 2) != "  " { exit }
  started { print substr($0, 3) }' packaging/README-windows.txt)
command=${example%%$'\n'*}
shown=$(printf '%s\n' "${example#*$'\n'}" | sed 's/ *$//')
[ -n "$command" ] || { echo "packaging/README-windows.txt: no example after $prompt"; exit 1; }
status=0
printed=$(cd "$WINEPREFIX/drive_c/fontscan-1.3.0-win64" &&
  wine cmd /c "$command" </dev/null 2>/dev/null | sed 's/\r$//; s/ *$//') || status=$?
[ "$status" = 0 ] && [ "$printed" = "$shown" ] || {
  printf 'README.txt: "%s" ended with status %s and printed:\n%s\nshown:\n%s\n' \
    "$command" "$status" "$printed" "$shown"
  exit 1
}
echo "made $zip; README.txt's first example runs as shown"
