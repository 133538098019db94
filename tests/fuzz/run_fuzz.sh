#!/usr/bin/env bash
# Fuzz smoke run: builds the libFuzzer target with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build directory, then fuzzes it for FUZZ_SECONDS
# (default 75), seeded with samples/, tests/fixtures/, the kept crash inputs, three inputs of
# 16384 bytes and the Mac wrappers of the samples (inputs up to 128 KiB, so that a wrapper's
# further reads past the first 16 KiB are reached). A crashing input is written to tests/fuzz/crashes/ to be kept as a regression
# input.
# Usage: tests/fuzz/run_fuzz.sh [BUILD_DIR]   (default: build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-75}
runtime='/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
if ! command -v clang++ >/dev/null || ! compgen -G "$runtime" >/dev/null; then
  apt-get update
  apt-get install -y clang libclang-rt-14-dev
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DFONTSCAN_FUZZ=ON -DFONTSCAN_TESTS=OFF -DFONTSCAN_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all \
-fno-omit-frame-pointer"
cmake --build "$build_dir" --target fuzz_header wrapper_seeds

# Every kept crash input must pass before new inputs are looked for.
regressions=(tests/fuzz/crashes/*)
if [ -e "${regressions[0]}" ]; then
  "$build_dir/tests/fuzz/fuzz_header" "${regressions[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/seeds" tests/fuzz/crashes
# The fuzzer only slowly grows its inputs towards 16384 bytes, so three seeds start at the
# end of the data read: a notice still open, "/FontInfo" as the last bytes, a value word last.
python3 - "$work/seeds" <<'PY'
import sys
start = b"%!PS-AdobeFont-1.0: Seed 001.000\n/FontInfo 9 dict dup begin\n"
seeds = {
    "open_notice": start + b"/Notice (" + b"abcdefghi " * 1700,
    "fontinfo_last": b"%!FontType1-1.0: Seed\n" + b"%" * 16353 + b"/FontInfo",
    "word_last": start + b"%" * (16384 - len(start) - 15) + b"\n/ItalicAngle 0",
}
for name, data in seeds.items():
    with open(f"{sys.argv[1]}/{name}", "wb") as f:
        f.write(data[:16384].ljust(16384, b"%"))
PY
"$build_dir/tests/fuzz/wrapper_seeds" samples "$work/seeds"
seeds=("$work/seeds")
for dir in samples tests/fixtures tests/fuzz/crashes; do
  [ -d "$dir" ] && seeds+=("$dir")
done
"$build_dir/tests/fuzz/fuzz_header" -max_total_time="$seconds" -max_len=131072 -timeout=10 \
  -dict=tests/fuzz/header.dict -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix=tests/fuzz/crashes/ "$work/corpus" "${seeds[@]}"
