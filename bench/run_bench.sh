#!/usr/bin/env bash
# Benchmark: builds torvisk, glenva and the floor program in a Release build directory, then
# measures them over corpora of 1 000, 10 000 and 100 000 font files (or the sizes given as
# arguments). Usage: bench/run_bench.sh [N ...]   Environment: BUILD_DIR (default
# build-bench), TMPDIR (where the corpus is made; it needs about 2 GiB for 100 000 files).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
missing=()
command -v valgrind >/dev/null || missing+=(valgrind)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v python3 >/dev/null || missing+=(python3)
command -v fincore >/dev/null || missing+=(util-linux)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFONTSCAN_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target torvisk glenva bench_floor >/dev/null

exec python3 bench/measure.py --build-dir "$build_dir" "$@"
