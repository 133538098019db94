#!/usr/bin/env python3
"""Measures torvisk and glenva against the floor program on corpora of N font files.

For each N a temporary directory receives N distinct files, copies of the installed Type 1
fonts (or of samples/ when none are installed) cut to 20 KiB. Each program then runs over one
mask covering the whole directory, without a controlling terminal, its standard output going
to a file in the temporary directory. Reported per program: wall time (median of several runs
on a warm cache), user-space instructions (valgrind's callgrind), peak resident memory
(/usr/bin/time), each with its ratio to the floor; storage read per file on a cold cache;
then the growth from 10 000 to 100 000 files and whether the targets hold.

Storage per file: a second directory receives min(N, COLD_FILES) files of COLD_SIZE bytes
(longer than the kernel's read-ahead window), written out and evicted from the page cache
(fsync, then posix_fadvise DONTNEED); after one run of the program, fincore (util-linux) tells
how much of them the page cache holds: what the run brought from storage.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CUT_SIZE = 20 * 1024
FONT_DIRS = ["/usr/share/fonts/type1", "/usr/share/fonts/X11/Type1", "/usr/share/texmf/fonts/type1"]
FONT_SUFFIXES = {".pfb", ".pfa", ".t1"}
TARGET_N = 100_000
COLD_FILES = 2_000
COLD_SIZE = 96 * 1024
TARGETS = {"wall": 1.5, "instructions": 3.0, "growth": 11.0, "peak_mib": 32.0, "cold_kib": 16.0}


def font_sources(repo):
    """The first 20 KiB of every installed Type 1 font, or of every sample when none is."""
    paths = []
    for top in FONT_DIRS:
        for root, _, names in os.walk(top):
            paths += [os.path.join(root, n) for n in names
                      if os.path.splitext(n)[1].lower() in FONT_SUFFIXES]
    if not paths:
        paths = [str(p) for p in (repo / "samples").iterdir() if p.is_file()]
    sources = []
    for path in sorted(set(os.path.realpath(p) for p in paths)):
        with open(path, "rb") as f:
            sources.append((os.path.basename(path), f.read(CUT_SIZE)))
    if not sources:
        sys.exit("no font files to copy: install a Type 1 font package or add samples/")
    return sources


def make_corpus(directory, count, sources):
    """Writes count files named NNNNNN-<source name>, cycling through the sources."""
    for i in range(count):
        name, data = sources[i % len(sources)]
        with open(os.path.join(directory, f"{i:06d}-{name}"), "wb") as f:
            f.write(data)


def make_cold_corpus(directory, count, sources):
    """Writes count files of COLD_SIZE bytes, each a source repeated, and forces them to disk."""
    for i in range(count):
        name, data = sources[i % len(sources)]
        path = os.path.join(directory, f"{i:06d}-{name}")
        with open(path, "wb") as f:
            f.write((data * (COLD_SIZE // len(data) + 1))[:COLD_SIZE] if data else bytes(COLD_SIZE))
            f.flush()
            os.fsync(f.fileno())


def evict(directory):
    """Drops the directory's files from the page cache (they are on disk already)."""
    for name in os.listdir(directory):
        fd = os.open(os.path.join(directory, name), os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def cached_bytes(directory):
    """Bytes of the directory's files that the page cache holds, as fincore counts them."""
    paths = [os.path.join(directory, name) for name in sorted(os.listdir(directory))]
    total = 0
    for start in range(0, len(paths), 1000):
        out = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES"]
                             + paths[start:start + 1000],
                             capture_output=True, text=True, check=True).stdout
        total += sum(int(field) for field in out.split())
    return total


def storage_kib_per_file(argv, directory, count, stdout_path):
    """KiB per file that one run on a cold cache brings from storage."""
    evict(directory)
    if cached_bytes(directory) != 0:
        sys.exit(f"cannot evict {directory} from the page cache; no storage figure")
    run_once(argv, stdout_path)
    return cached_bytes(directory) / count / 1024


def run_once(argv, stdout_path, peak_file=None):
    """Runs argv in a new session (no controlling terminal), its output to a file; returns
    the wall time in seconds. With peak_file, /usr/bin/time runs it and writes its peak
    resident memory (KiB) there."""
    if peak_file:
        argv = ["/usr/bin/time", "-f", "%M", "-o", peak_file] + argv
    with open(stdout_path, "wb") as out, open(stdout_path + ".err", "wb") as err:
        start = time.perf_counter()
        status = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                start_new_session=True).returncode
        seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} exited with {status}; see {stdout_path}")
    return seconds


def peak_mib(argv, stdout_path, work):
    """Peak resident memory of one run in MiB, as /usr/bin/time reports it."""
    peak_file = os.path.join(work, "peak")
    run_once(argv, stdout_path, peak_file)
    with open(peak_file) as f:
        return int(f.read().split()[-1]) / 1024


def instructions(argv, work):
    """User-space instructions of one run, counted by callgrind."""
    out_file = os.path.join(work, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}"] + argv,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, start_new_session=True)
    with open(out_file) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                total = int(line.split()[1])
    os.remove(out_file)
    return total


def check_output(program, stdout_path, count):
    """Guards against measuring a run that did not see every file."""
    data = pathlib.Path(stdout_path).read_bytes()
    seen = data.count(b"\r\nFont File: ") if program == "torvisk" else data.count(b"\r\n") - 2
    if seen != count:
        sys.exit(f"{program} reported {seen} files of {count}; see {stdout_path}")


def measure(programs, count, sources, repeats, tmp_root):
    work = tempfile.mkdtemp(prefix="fontscan-bench-", dir=tmp_root)
    try:
        corpus = os.path.join(work, "fonts")
        os.mkdir(corpus)
        make_corpus(corpus, count, sources)
        cold = os.path.join(work, "cold")
        os.mkdir(cold)
        cold_count = min(count, COLD_FILES)
        make_cold_corpus(cold, cold_count, sources)
        stdout_path = os.path.join(work, "stdout")

        def argv_for(program, binary, directory):
            return [binary, directory] if program == "floor" else [binary, directory + "/*.*"]

        results = {}
        for program, binary in programs.items():
            argv = argv_for(program, binary, corpus)
            run_once(argv, stdout_path)  # warms the page cache and the directory cache
            if program != "floor":
                check_output(program, stdout_path, count)
            results[program] = {
                "wall": statistics.median(run_once(argv, stdout_path) for _ in range(repeats)),
                "peak_mib": peak_mib(argv, stdout_path, work),
                "instructions": instructions(argv, work),
                "cold_kib": storage_kib_per_file(argv_for(program, binary, cold), cold,
                                                 cold_count, stdout_path),
            }
        return results
    finally:
        shutil.rmtree(work)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("sizes", nargs="*", type=int, default=[1_000, 10_000, 100_000])
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    repo = pathlib.Path(__file__).resolve().parent.parent
    build = pathlib.Path(args.build_dir).resolve()
    programs = {
        "floor": str(build / "bench" / "bench_floor"),
        "torvisk": str(build / "torvisk" / "torvisk"),
        "glenva": str(build / "glenva" / "glenva"),
    }
    sources = font_sources(repo)
    print(f"corpus: copies of {len(sources)} font files cut to {CUT_SIZE} bytes; "
          f"program output goes to a file; wall time is the median of {args.repeats} runs; "
          f"storage per file on a cold cache of min(N, {COLD_FILES}) files of {COLD_SIZE} bytes")

    table = {}
    for count in args.sizes:
        table[count] = measure(programs, count, sources, args.repeats, os.environ.get("TMPDIR"))

    print(f"{'files':>7} {'program':8} {'wall s':>8} {'x floor':>7} {'instructions':>14}"
          f" {'x floor':>7} {'peak MiB':>8} {'cold KiB/file':>13}")
    for count, results in table.items():
        floor = results["floor"]
        for program, r in results.items():
            print(f"{count:>7} {program:8} {r['wall']:8.3f} {r['wall'] / floor['wall']:7.2f}"
                  f" {r['instructions']:>14,} {r['instructions'] / floor['instructions']:7.2f}"
                  f" {r['peak_mib']:8.1f} {r['cold_kib']:13.1f}")

    if 10_000 in table and TARGET_N in table:
        print("growth 10 000 -> 100 000 files:")
        for program in programs:
            small, large = table[10_000][program], table[TARGET_N][program]
            print(f"  {program:8} wall {large['wall'] / small['wall']:6.2f}x"
                  f"  instructions {large['instructions'] / small['instructions']:6.2f}x")

    if TARGET_N in table:
        print(f"targets on {TARGET_N} files:")
        results = table[TARGET_N]
        floor = results["floor"]
        for program in ("torvisk", "glenva"):
            r = results[program]
            checks = [
                ("wall", r["wall"] / floor["wall"], TARGETS["wall"]),
                ("instructions", r["instructions"] / floor["instructions"],
                 TARGETS["instructions"]),
                ("peak MiB", r["peak_mib"], TARGETS["peak_mib"]),
                ("cold KiB", r["cold_kib"], TARGETS["cold_kib"]),
            ]
            if 10_000 in table:
                small = table[10_000][program]
                checks.append(("growth wall", r["wall"] / small["wall"], TARGETS["growth"]))
                checks.append(("growth instr", r["instructions"] / small["instructions"],
                               TARGETS["growth"]))
            for name, value, limit in checks:
                verdict = "met" if value <= limit else "MISSED"
                print(f"  {program:8} {name:12} {value:8.2f} (target <= {limit}) {verdict}")


if __name__ == "__main__":
    main()
