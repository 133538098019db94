#!/usr/bin/env bash
# Benchmark: builds torvisk, glenva, the floor program, the reference walker and the latency file
# system in a Release build directory, then measures them (bench/measure.py): by default the
# warm-cache table over corpora of 1 000, 10 000 and 100 000 font files (or the sizes given as
# arguments), the latency table, the cold local disk row, the many-masks rows and the tree and
# wide-tree rows. Usage:
# bench/run_bench.sh [OPTIONS] [N ...]; bench/run_bench.sh --help lists the options.
# Environment: BUILD_DIR (default build-bench), TMPDIR (where the corpora are made; it needs
# about 2 GiB for 100 000 files).
set -euo pipefail
cd "$(dirname "$0")/.."

for arg in "$@"; do
  case $arg in -h | --help) exec python3 bench/measure.py --help ;; esac
done

build_dir=${BUILD_DIR:-build-bench}
missing=()
command -v valgrind >/dev/null || missing+=(valgrind)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v python3 >/dev/null || missing+=(python3)
command -v fincore >/dev/null || missing+=(util-linux)
[ -x /usr/bin/time ] || missing+=(time)
command -v pkg-config >/dev/null || missing+=(pkg-config)
{ command -v pkg-config >/dev/null && pkg-config --exists fuse3; } || missing+=(libfuse3-dev)
command -v fusermount3 >/dev/null || missing+=(fuse3)
command -v fdfind >/dev/null || missing+=(fd-find)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFONTSCAN_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target torvisk glenva bench_floor bench_walker latency_fs >/dev/null

# Corpora and mount points go into scratch. measure.py unmounts what it mounted and removes
# what it made however it ends; should it be killed, the trap unmounts and removes what is left.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fontscan-bench-run-XXXXXX")
measure_pid=
cleanup() {
  if [ -n "$measure_pid" ]; then
    kill -TERM "$measure_pid" 2>/dev/null || true
    wait "$measure_pid" 2>/dev/null || true
  fi
  local point
  while read -r _ point _; do
    case $point in "$scratch"/*) fusermount3 -u -z "$point" || true ;; esac
  done </proc/self/mounts
  rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# In the background, so that a signal reaches the trap at once rather than after the run.
TMPDIR=$scratch python3 bench/measure.py --build-dir "$build_dir" "$@" &
measure_pid=$!
status=0
wait "$measure_pid" || status=$?
measure_pid=
exit "$status"
