#!/usr/bin/env bash
# Corpus test: runs torvisk and glenva over the Type 1 fonts of a few Debian packages and checks
# them against t1rawafm and fc-scan (compare_corpus.py), their JSON Lines records from the
# folder walk against torvisk's text report (compare_json.py), and those records against
# fontTools and t1rawafm, read by json, jq and pandas (compare_records.py). Installs the
# packages when missing (as root). Usage: tests/corpus/run_corpus.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${1:-build}
# PFB fonts (.t1 and .pfb) from URW and Latin Modern, PFA fonts from Culmus, Cyrillic and Old
# Slavonic PFB fonts; lcdf-typetools gives t1rawafm, fontconfig gives fc-scan; fontTools,
# pandas and jq read the records.
packages=(fonts-urw-base35 lmodern culmus t1-cyrillic t1-oldslavic lcdf-typetools fontconfig
  python3-fonttools python3-pandas jq)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -x "$build_dir/torvisk/torvisk" ] || [ ! -x "$build_dir/glenva/glenva" ]; then
  cmake -S . -B "$build_dir" -G Ninja
  cmake --build "$build_dir" --target torvisk glenva
fi

# The masks are quoted: the programs expand them themselves.
status=0
python3 tests/corpus/compare_corpus.py "$build_dir/torvisk/torvisk" "$build_dir/glenva/glenva" \
  '/usr/share/fonts/type1/urw-base35/*.t1' \
  '/usr/share/texmf/fonts/type1/public/lm/*.pfb' \
  '/usr/share/fonts/X11/Type1/*.pfb' \
  '/usr/share/fonts/X11/Type1/*.pfa' || status=1
# The JSON Lines records of the folder walk over the same fonts, against the text report.
python3 tests/corpus/compare_json.py "$build_dir/torvisk/torvisk" "$build_dir/glenva/glenva" \
  /usr/share/fonts/type1 /usr/share/texmf/fonts/type1 /usr/share/fonts/X11/Type1 || status=1
# The same records against fontTools and t1rawafm; Debian's Python modules are for its own
# interpreter, which may not be the first python3 on the PATH.
/usr/bin/python3 tests/corpus/compare_records.py "$build_dir/torvisk/torvisk" "$build_dir/glenva/glenva" \
  /usr/share/fonts/type1 /usr/share/texmf/fonts/type1 /usr/share/fonts/X11/Type1 || status=1
exit $status
