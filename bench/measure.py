#!/usr/bin/env python3
"""Measures torvisk and glenva against the floor program and the reference walker: on a warm
cache, over a slow file system, on a cold local disk, with many masks, over trees of folders, and
their memory per listed file.

Warm-cache table (--table): for each N a temporary directory receives N distinct files, copies
of the installed Type 1 fonts (or of samples/ when none are installed) cut to 20 KiB. Each
program (torvisk also with --json) then runs over one mask covering the whole directory,
without a controlling terminal, its standard output going to a file in the temporary
directory. Reported per program: wall time (median of several runs on a warm cache),
user-space instructions (valgrind's callgrind), peak resident memory (/usr/bin/time), each with
its ratio to the floor; storage read per file on a cold cache; then the growth from 10 000 to
100 000 files.

Storage per file: a second directory receives min(N, COLD_FILES) files of COLD_SIZE bytes
(longer than the kernel's read-ahead window), written out and evicted from the page cache
(fsync, then posix_fadvise DONTNEED); after one run of the program, fincore (util-linux) tells
how much of them the page cache holds: what the run brought from storage.

Latency table (--latency): the same kind of corpus served through latency_fs, which answers
every request after a fixed delay; each run gets a fresh mount, so the kernel holds nothing of
it. Beside the wall times stands the limit for 16 requests in flight when each file costs 3
(a lookup, an open and a read).

Cold local disk (--cold): a corpus like the warm-cache table's, every file evicted from the page
cache before each run; the directory itself stays cached.

Many masks (--masks): a directory of empty files font0000001.pfb ... and as many arguments as
asked, each naming one of them in upper case (FONT0000001.PFB ...), spread over the directory.

Tree (--tree): -r over 1 020 folders (20 x 50, and the 20) holding 10 000 font files, through
latency_fs at the latency table's delay, a fresh mount per run, in one round: find -name, fd
(fdfind) listing only, fd reading 16 KiB of each file with head, 16 at once, then at the default
and at --jobs 64 the reference walker (bench_walker: list, open relative to the folder, read
16 KiB, close, no report) at the same requests in flight, torvisk, torvisk --json into a pipe
(with the time to its first whole line) and glenva. Each row gives the wall time over find's and
over the reference's at the same requests in flight, the lookups per folder ((lookups - files) /
folders) and the requests latency_fs answered, by kind. Then the same tree cold on the local disk
(its files evicted before each run), 1 000 000 empty files in 1 020 folders warm (wall and peak
memory), and 10 000 files in one folder at the same delay with --jobs 16 and --jobs 64. A build
without --jobs gets no --jobs rows.

Wide tree (--wide-tree): the tree mode's runs through latency_fs over 10 100 folders (100 x 100,
and the 100) holding 10 000 font files, without find.

Memory per listed file (--memory, not in the default run): peak resident memory over a
directory of empty files with 15-byte names, less the peak over one such file, divided by the
file count, less the name length; then glenva -r's table over the tree's folders holding
--memory-fonts cut font copies (on a warm cache), less the same run over one, per font.

With --tree-huge-files, the tree mode also runs torvisk -r over that many empty files (5 000 000
without a number) in the tree's folders on a warm cache: wall time and peak memory.
"""

import argparse
import contextlib
import os
import pathlib
import re
import shutil
import signal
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
TARGETS = {"wall": 1.25, "instructions": 3.0, "growth": 11.0, "peak_mib": 32.0, "cold_kib": 16.0,
           "latency_speedup": 12.0, "masks_s": 1.0, "bytes_per_file": 64.0,
           "tree_x_find": 0.3, "tree_over_fd_x": 1.5, "tree_jobs_x_find": 0.125,
           "flat_jobs_speedup": 40.0, "first_record_s": 0.3, "x_reference_default": 1.1,
           "x_reference_jobs": 1.2, "lookups_per_folder": 1.2, "json_x_text": 2.5,
           "survey_peak_mib": 12.0, "wide_jobs_peak_mib": 16.0, "bytes_per_font": 150.0}
TREE_TOPS = 20
TREE_SUBS = 50
WIDE_TOPS = 100
WIDE_SUBS = 100
DEFAULT_JOBS = 16  # torvisk's and glenva's reads and listings in flight without --jobs
TREE_JOBS = [64]
HUGE_TREE_FILES = 5_000_000  # --tree-huge-files without a number
# The requests latency_fs counts apart, in its order; "release" and "other" are not waited for
# by a close, or not made by a walk.
REQUEST_KINDS = ["lookup", "open", "read", "listing", "attributes", "release", "other"]
# The requests a folder and a file cost at least: a lookup, an open and two listings (the second
# finds the end); a lookup, an open and a read.
FOLDER_LEAST_REQUESTS = 4
FILE_LEAST_REQUESTS = 3
TREE_FLAT_FILES = 10_000
LATENCY_TARGET_N = 10_000
LATENCY_REQUESTS_PER_FILE = 3
REQUESTS_IN_FLIGHT = 16
MASKS_TARGET = 1_000
MEMORY_NAME = "m{:010d}.pfb"
MEMORY_NAME_LENGTH = len(MEMORY_NAME.format(0))
MOUNT_TIMEOUT_S = 10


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


def make_empty_files(directory, names):
    """Creates an empty file of each name in directory."""
    for name in names:
        os.close(os.open(os.path.join(directory, name), os.O_WRONLY | os.O_CREAT | os.O_EXCL))


def evict(directory):
    """Drops the directory's files from the page cache (they are on disk already), and stops
    when the page cache still holds any of them."""
    for name in os.listdir(directory):
        fd = os.open(os.path.join(directory, name), os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
    if cached_bytes(directory) != 0:
        sys.exit(f"cannot evict {directory} from the page cache; no cold-cache figure")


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
    run_once(argv, stdout_path)
    return cached_bytes(directory) / count / 1024


def run_once(argv, stdout_path, peak_file=None, cwd=None):
    """Runs argv in a new session (no controlling terminal) in cwd, its output to a file;
    returns the wall time in seconds. With peak_file, /usr/bin/time runs it and writes its peak
    resident memory (KiB) there."""
    if peak_file:
        argv = ["/usr/bin/time", "-f", "%M", "-o", peak_file] + argv
    with open(stdout_path, "wb") as out, open(stdout_path + ".err", "wb") as err:
        start = time.perf_counter()
        status = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                cwd=cwd, start_new_session=True).returncode
        seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} exited with {status}; see {stdout_path}")
    return seconds


def run_piped(argv, stdout_path):
    """Runs argv in a new session, its output into a pipe that this script copies to a file;
    returns the wall time and the time from the start to the end of the first whole line (None
    when nothing ends a line), both in seconds."""
    with open(stdout_path, "wb") as out, open(stdout_path + ".err", "wb") as err:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=err, start_new_session=True)
        first_line = None
        while data := os.read(process.stdout.fileno(), 65536):
            if first_line is None and b"\n" in data:
                first_line = time.perf_counter() - start
            out.write(data)
        status = process.wait()
        seconds = time.perf_counter() - start
        process.stdout.close()
    if status != 0:
        sys.exit(f"{argv[0]} exited with {status}; see {stdout_path}")
    return seconds, first_line


def peak_kib(argv, stdout_path, work):
    """Peak resident memory of one run in KiB, as /usr/bin/time reports it."""
    peak_file = os.path.join(work, "peak")
    run_once(argv, stdout_path, peak_file)
    with open(peak_file) as f:
        return int(f.read().split()[-1])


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
    if program == "floor":
        counted = re.match(rb"(\d+) files", data)
        seen = int(counted.group(1)) if counted else 0
    elif program == "torvisk --json":
        seen = data.count(b'{"type":"file",')
    elif program == "torvisk":
        seen = data.count(b"\r\nFont File: ")
    else:
        seen = data.count(b"\r\n") - 2
    if seen != count:
        sys.exit(f"{program} reported {seen} files of {count}; see {stdout_path}")


def argv_for(program, binary, directory):
    """The command that makes program read every file of directory."""
    if program == "floor":
        return [binary, directory]
    return [binary] + program.split()[1:] + [directory + "/*.*"]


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

        results = {}
        for program, binary in programs.items():
            argv = argv_for(program, binary, corpus)
            run_once(argv, stdout_path)  # warms the page cache and the directory cache
            check_output(program, stdout_path, count)
            results[program] = {
                "wall": statistics.median(run_once(argv, stdout_path) for _ in range(repeats)),
                "peak_mib": peak_kib(argv, stdout_path, work) / 1024,
                "instructions": instructions(argv, work),
                "cold_kib": storage_kib_per_file(argv_for(program, binary, cold), cold,
                                                 cold_count, stdout_path),
            }
        return results
    finally:
        shutil.rmtree(work)


def warm_table(programs, sizes, sources, repeats, tmp_root, targets):
    """Prints the warm-cache table and adds its targets."""
    print(f"warm cache: copies of {len(sources)} font files cut to {CUT_SIZE} bytes; "
          f"program output goes to a file; wall time is the median of {repeats} runs; "
          f"storage per file on a cold cache of min(N, {COLD_FILES}) files of {COLD_SIZE} bytes")
    table = {}
    # torvisk --json beside the text report, whose instructions it is held to.
    programs = dict(programs, **{"torvisk --json": programs["torvisk"]})
    for count in sizes:
        table[count] = measure(programs, count, sources, repeats, tmp_root)

    print(f"{'files':>7} {'program':14} {'wall s':>8} {'x floor':>7} {'instructions':>14}"
          f" {'x floor':>7} {'peak MiB':>8} {'cold KiB/file':>13}")
    for count, results in table.items():
        floor = results["floor"]
        for program, r in results.items():
            print(f"{count:>7} {program:14} {r['wall']:8.3f} {r['wall'] / floor['wall']:7.2f}"
                  f" {r['instructions']:>14,} {r['instructions'] / floor['instructions']:7.2f}"
                  f" {r['peak_mib']:8.1f} {r['cold_kib']:13.1f}")

    if 10_000 in table and TARGET_N in table:
        print("growth 10 000 -> 100 000 files:")
        for program in programs:
            small, large = table[10_000][program], table[TARGET_N][program]
            print(f"  {program:14} wall {large['wall'] / small['wall']:6.2f}x"
                  f"  instructions {large['instructions'] / small['instructions']:6.2f}x")

    if TARGET_N in table:
        results = table[TARGET_N]
        floor = results["floor"]
        for program in ("torvisk", "glenva"):
            r = results[program]
            targets += [
                (program, f"wall x floor, {TARGET_N}", r["wall"] / floor["wall"], "<=",
                 TARGETS["wall"]),
                (program, f"instr x floor, {TARGET_N}", r["instructions"] / floor["instructions"],
                 "<=", TARGETS["instructions"]),
                (program, f"peak MiB, {TARGET_N}", r["peak_mib"], "<=", TARGETS["peak_mib"]),
                (program, f"cold KiB/file, {TARGET_N}", r["cold_kib"], "<=", TARGETS["cold_kib"]),
            ]
            if 10_000 in table:
                small = table[10_000][program]
                targets += [
                    (program, "growth wall", r["wall"] / small["wall"], "<=", TARGETS["growth"]),
                    (program, "growth instr", r["instructions"] / small["instructions"], "<=",
                     TARGETS["growth"]),
                ]
        targets.append(("torvisk --json", f"instr x text, {TARGET_N}",
                        results["torvisk --json"]["instructions"]
                        / results["torvisk"]["instructions"], "<=", TARGETS["json_x_text"]))


def is_mounted(mountpoint):
    """Whether mountpoint (a real path) is a mount point now, as /proc/self/mounts says."""
    with open("/proc/self/mounts") as f:
        points = [line.split()[1] for line in f]
    # The kernel writes space, tab, newline and backslash in a path as octal escapes.
    return mountpoint in (re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), point)
                          for point in points)


def unmount(mountpoint):
    """Unmounts mountpoint if it is mounted, lazily when it is still busy."""
    if is_mounted(mountpoint):
        if subprocess.run(["fusermount3", "-u", mountpoint]).returncode != 0:
            subprocess.run(["fusermount3", "-u", "-z", mountpoint])


@contextlib.contextmanager
def latency_mount(fs_binary, source, mountpoint, delay_us):
    """Serves source at mountpoint through latency_fs for the with block, as a new mount, and
    unmounts it however the block ends; the dictionary it yields gets, once the block has ended,
    "requests", the requests latency_fs answered, and their count by kind (REQUEST_KINDS)."""
    server = subprocess.Popen([fs_binary, source, mountpoint, str(delay_us)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              start_new_session=True)
    served = {}
    try:
        deadline = time.monotonic() + MOUNT_TIMEOUT_S
        while not is_mounted(mountpoint):
            if server.poll() is not None:
                sys.exit(f"latency_fs exited with {server.returncode} before mounting")
            if time.monotonic() > deadline:
                sys.exit(f"latency_fs did not mount {mountpoint} in {MOUNT_TIMEOUT_S} s")
            time.sleep(0.01)
        yield served
    finally:
        unmount(mountpoint)
        try:
            out, _ = server.communicate(timeout=MOUNT_TIMEOUT_S)
            for kind, count in re.findall(rb"^(\w+) (\d+)$", out or b"", re.MULTILINE):
                served[kind.decode()] = int(count)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def latency_table(programs, fs_binary, sizes, delay_us, sources, tmp_root, targets):
    """Prints the wall times over latency_fs, one run per program on a fresh mount, beside the
    limit for REQUESTS_IN_FLIGHT requests at a time, and adds the speed-up targets."""
    print(f"latency: every request answered after {delay_us} us, a fresh mount per run, one run"
          f" each; limit = files x {LATENCY_REQUESTS_PER_FILE} requests x {delay_us} us /"
          f" {REQUESTS_IN_FLIGHT} in flight; speed-up over the floor")
    print(f"{'files':>7} {'program':8} {'wall s':>8} {'speed-up':>8}")
    for count in sizes:
        work = tempfile.mkdtemp(prefix="fontscan-bench-", dir=tmp_root)
        mountpoint = os.path.realpath(os.path.join(work, "mount"))
        try:
            os.mkdir(mountpoint)
            corpus = os.path.join(work, "fonts")
            os.mkdir(corpus)
            make_corpus(corpus, count, sources)
            stdout_path = os.path.join(work, "stdout")
            run_once(argv_for("floor", programs["floor"], corpus), stdout_path)
            local_read = pathlib.Path(stdout_path).read_bytes()
            walls = {}
            for program, binary in programs.items():
                with latency_mount(fs_binary, corpus, mountpoint, delay_us):
                    walls[program] = run_once(argv_for(program, binary, mountpoint), stdout_path)
                check_output(program, stdout_path, count)
                if program == "floor" and pathlib.Path(stdout_path).read_bytes() != local_read:
                    sys.exit(f"the floor read other byte counts through latency_fs than from"
                             f" {corpus}; see {stdout_path}")
            walls["limit"] = (count * LATENCY_REQUESTS_PER_FILE * delay_us / 1e6
                              / REQUESTS_IN_FLIGHT)
            for program, wall in walls.items():
                print(f"{count:>7} {program:8} {wall:8.3f} {walls['floor'] / wall:8.2f}")
            if count == LATENCY_TARGET_N:
                targets += [(program, f"latency speed-up, {count}", walls["floor"] / walls[program],
                             ">=", TARGETS["latency_speedup"]) for program in ("torvisk", "glenva")]
        finally:
            shutil.rmtree(work)


def cold_disk_row(programs, count, sources, repeats, tmp_root, targets):
    """Prints the wall times over a corpus evicted from the page cache before each run, and adds
    the targets of being faster than the floor."""
    work = tempfile.mkdtemp(prefix="fontscan-bench-", dir=tmp_root)
    try:
        corpus = os.path.join(work, "fonts")
        os.mkdir(corpus)
        make_corpus(corpus, count, sources)
        os.sync()  # only clean pages can be evicted
        stdout_path = os.path.join(work, "stdout")
        walls = {}
        for program, binary in programs.items():
            argv = argv_for(program, binary, corpus)
            run_once(argv, stdout_path)
            check_output(program, stdout_path, count)
            runs = []
            for _ in range(repeats):
                evict(corpus)
                runs.append(run_once(argv, stdout_path))
            walls[program] = statistics.median(runs)
    finally:
        shutil.rmtree(work)
    print(f"cold local disk: {count} files of the warm-cache corpus, evicted from the page cache"
          f" before each run; wall time is the median of {repeats} runs")
    print(f"{'files':>7} {'program':8} {'wall s':>8} {'x floor':>7}")
    for program, wall in walls.items():
        print(f"{count:>7} {program:8} {wall:8.3f} {wall / walls['floor']:7.2f}")
    targets += [(program, f"cold disk x floor, {count}", walls[program] / walls["floor"], "<", 1.0)
                for program in ("torvisk", "glenva")]


def masks_rows(programs, files, counts, tmp_root, targets):
    """Prints the wall times with many masks, each naming one file of a large directory in
    other letter case, and adds the target for MASKS_TARGET masks."""
    work = tempfile.mkdtemp(prefix="fontscan-bench-", dir=tmp_root)
    try:
        directory = os.path.join(work, "fonts")
        os.mkdir(directory)
        make_empty_files(directory, (f"font{i:07d}.pfb" for i in range(1, files + 1)))
        stdout_path = os.path.join(work, "stdout")
        print(f"many masks: a directory of {files} empty files font0000001.pfb ...; each mask"
              f" names one of them in upper case; one run each, output to a file")
        print(f"{'masks':>7} {'program':8} {'wall s':>8}")
        for count in counts:
            step = max(files // count, 1)
            masks = [f"FONT{1 + i * step:07d}.PFB" for i in range(min(count, files))]
            for program in ("torvisk", "glenva"):
                wall = run_once([programs[program]] + masks, stdout_path, cwd=directory)
                check_output(program, stdout_path, len(masks))
                print(f"{count:>7} {program:8} {wall:8.3f}")
                if count == MASKS_TARGET:
                    targets.append((program, f"{count} masks s", wall, "<", TARGETS["masks_s"]))
    finally:
        shutil.rmtree(work)


def memory_per_file(programs, count, tmp_root, targets):
    """Prints each program's peak resident memory per listed file and adds its target."""
    work = tempfile.mkdtemp(prefix="fontscan-bench-", dir=tmp_root)
    try:
        one = os.path.join(work, "one")
        many = os.path.join(work, "many")
        os.mkdir(one)
        os.mkdir(many)
        names = [MEMORY_NAME.format(i) for i in range(count)]
        make_empty_files(one, names[:1])
        make_empty_files(many, names)
        stdout_path = os.path.join(work, "stdout")
        print(f"memory per listed file: (peak over {count} empty files - peak over 1) / {count}"
              f" - the name length, {MEMORY_NAME_LENGTH} bytes")
        print(f"{'program':8} {'peak MiB':>9} {'1 file MiB':>10} {'bytes/file':>10}")
        for program in ("torvisk", "glenva"):
            binary = programs[program]
            base = peak_kib(argv_for(program, binary, one), stdout_path, work)
            peak = peak_kib(argv_for(program, binary, many), stdout_path, work)
            check_output(program, stdout_path, count)
            per_file = (peak - base) * 1024 / count - MEMORY_NAME_LENGTH
            print(f"{program:8} {peak / 1024:9.1f} {base / 1024:10.1f} {per_file:10.1f}")
            targets.append((program, "bytes per listed file", per_file, "<=",
                            TARGETS["bytes_per_file"]))
    finally:
        shutil.rmtree(work)


def memory_per_font(glenva, count, sources, tmp_root, targets):
    """Prints glenva's peak resident memory per font of a survey's table and adds its target."""
    work = tempfile.mkdtemp(prefix="fontscan-bench-", dir=tmp_root)
    try:
        one = os.path.join(work, "one")
        many = os.path.join(work, "many")
        make_tree(one, TREE_TOPS, TREE_SUBS, 1, sources)
        make_tree(many, TREE_TOPS, TREE_SUBS, count, sources)
        stdout_path = os.path.join(work, "stdout")
        argv = [glenva, "-r"]
        base = peak_kib(argv + [one + "/*.pfb"], stdout_path, work)
        run_once(argv + [many + "/*.pfb"], stdout_path)  # warms the page cache
        peak = peak_kib(argv + [many + "/*.pfb"], stdout_path, work)
        check_output("glenva", stdout_path, count)
        per_font = (peak - base) * 1024 / count
        print(f"memory per font: glenva -r (peak over {count} fonts in {TREE_TOPS} x {TREE_SUBS}"
              f" folders - peak over 1) / {count}, names and texts included")
        print(f"{'program':8} {'peak MiB':>9} {'1 file MiB':>10} {'bytes/font':>10}")
        print(f"{'glenva':8} {peak / 1024:9.1f} {base / 1024:10.1f} {per_font:10.1f}")
        targets.append(("glenva", "-r bytes per font", per_font, "<=", TARGETS["bytes_per_font"]))
    finally:
        shutil.rmtree(work)


def make_tree(root, tops, subs, count, sources):
    """Makes tops x subs folders root/tNN/sNN and spreads count files over them, name.pfb each,
    cycling through the sources (empty files when sources is empty); returns the folders."""
    folders = [os.path.join(root, f"t{top:02d}", f"s{sub:02d}")
               for top in range(tops) for sub in range(subs)]
    for folder in folders:
        os.makedirs(folder)
    for i in range(count):
        path = os.path.join(folders[i % len(folders)], f"{i:07d}.pfb")
        if not sources:  # the quickest way to an empty file, for trees of millions
            os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
            continue
        with open(path, "wb") as f:
            f.write(sources[i % len(sources)][1])
    return folders


def evict_tree(folders):
    """Drops the files of every folder from the page cache; the folders stay cached."""
    for folder in folders:
        evict(folder)


def takes_jobs(binary, stdout_path):
    """Whether binary knows --jobs (a build from before it does not)."""
    with open(stdout_path, "wb") as out:
        return subprocess.run([binary, "--jobs", "1", "--version"], stdin=subprocess.DEVNULL,
                              stdout=out, stderr=subprocess.DEVNULL,
                              start_new_session=True).returncode == 0


def tree_commands(programs, directory, jobs_rows, stdout_path, walker=None):
    """The tree modes' commands over directory: name -> (argv, the requests it keeps in flight,
    None for a serial lister). Each program runs at the default and at each of jobs_rows; with
    walker, the reference walker's path, so does the reference, and torvisk --json stands beside
    torvisk."""
    commands = {
        "find": (["find", directory, "-name", "*.pfb"], None),
        "fd": (["fdfind", "-u", "-e", "pfb", ".", directory], None),
        "fd -x head": (["fdfind", "-j", str(DEFAULT_JOBS), "-u", "-e", "pfb", ".", directory,
                        "-x", "head", "-c", "16384"], DEFAULT_JOBS),
    }
    variants = [("torvisk", []), ("glenva", [])]
    if walker:
        variants.insert(1, ("torvisk --json", ["--json"]))
    for jobs in [None] + jobs_rows:
        suffix, in_flight = ("", DEFAULT_JOBS) if jobs is None else (f" -j{jobs}", jobs)
        if walker:
            commands["reference" + suffix] = (
                [walker] + ([] if jobs is None else ["-j", str(jobs)]) + [directory], in_flight)
        for name, options in variants:
            binary = programs[name.split()[0]]
            if jobs is not None and not takes_jobs(binary, stdout_path):
                continue
            commands[name + suffix] = (
                [binary] + ([] if jobs is None else ["--jobs", str(jobs)]) + options
                + ["-r", directory + "/*.pfb"], in_flight)
    return commands


def check_tree_output(name, stdout_path, count, folders_count):
    """Guards against measuring a tree run that did not see every file (and, for the reference,
    every folder)."""
    if name == "fd -x head":
        return
    if name in ("find", "fd"):
        seen = pathlib.Path(stdout_path).read_bytes().count(b"\n")
        if seen != count:
            sys.exit(f"{name} listed {seen} files of {count}; see {stdout_path}")
        return
    if name.startswith("reference"):
        counted = re.match(rb"(\d+) folders, (\d+) files", pathlib.Path(stdout_path).read_bytes())
        if not counted or (int(counted.group(1)), int(counted.group(2))) != (folders_count, count):
            sys.exit(f"the reference did not walk {folders_count} folders and {count} files; see"
                     f" {stdout_path}")
        return
    check_output(re.sub(r" -j\d+$", "", name), stdout_path, count)


def slow_tree_table(programs, walker, fs_binary, work, tops, subs, files, delay_us, sources,
                    targets, left_out=()):
    """Makes a tree of tops x subs folders (and the tops) holding files font files under work,
    prints the runs over it through latency_fs at delay_us, a fresh mount per run, one round,
    beside the reference walker (the commands named in left_out left out), and adds their
    targets; returns the tree, its folders of files and the wall times by command."""
    folders_count = tops * (subs + 1)
    tree = os.path.join(work, "tree")
    folders = make_tree(tree, tops, subs, files, sources)
    mountpoint = os.path.realpath(os.path.join(work, "mount"))
    os.mkdir(mountpoint)
    stdout_path = os.path.join(work, "stdout")
    least = (folders_count * FOLDER_LEAST_REQUESTS + files * FILE_LEAST_REQUESTS) * delay_us / 1e6
    print(f"tree at {delay_us} us: {folders_count} folders ({tops} x {subs} and the {tops}),"
          f" {files} font files, through latency_fs, a fresh mount per run, one round")
    print("  x ref: over the reference's wall time at the same requests in flight; first s: to"
          " the first whole line of --json into a pipe; lk/fold: lookups per folder, (lookups -"
          " files) / folders; then the requests latency_fs answered, by kind")
    print(f"{'command':20} {'wall s':>7} {'x find':>6} {'x ref':>5} {'first s':>7}"
          f" {'lk/fold':>7} {'req/file':>8} "
          + " ".join(f"{kind:>{max(7, len(kind))}}" for kind in REQUEST_KINDS))
    walls = {}
    commands = tree_commands(programs, mountpoint, TREE_JOBS, stdout_path, walker)
    for name, (argv, in_flight) in commands.items():
        if name in left_out:
            continue
        first = None
        with latency_mount(fs_binary, tree, mountpoint, delay_us) as served:
            if "--json" in name:
                walls[name], first = run_piped(argv, stdout_path)
            else:
                walls[name] = run_once(argv, stdout_path)
        check_tree_output(name, stdout_path, files, folders_count)
        reference = "reference" + ("" if in_flight == DEFAULT_JOBS else f" -j{in_flight}")
        x_reference = (f"{walls[name] / walls[reference]:5.2f}"
                       if in_flight and reference in walls else f"{'-':>5}")
        x_find = f"{walls[name] / walls['find']:6.2f}" if "find" in walls else f"{'-':>6}"
        # Only for the commands that open every file; a lister looks names up as it pleases.
        lookups_per_folder = (served.get("lookup", 0) - files) / folders_count
        print(f"{name:20} {walls[name]:7.3f} {x_find} {x_reference}"
              f" {'-' if first is None else f'{first:.3f}':>7}"
              f" {f'{lookups_per_folder:.2f}' if in_flight else '-':>7}"
              f" {served.get('requests', 0) / files:8.2f} "
              + " ".join(f"{served.get(kind, 0):{max(7, len(kind))}d}" for kind in REQUEST_KINDS))
        shape = f"{tops}x{subs}"
        if name.split()[0] in ("torvisk", "glenva") and reference in walls:
            jobs = "" if in_flight == DEFAULT_JOBS else f" -j{in_flight}"
            program = name.removesuffix(jobs)
            targets += [
                (program, f"{shape}{jobs} x reference", walls[name] / walls[reference], "<=",
                 TARGETS["x_reference_default" if not jobs else "x_reference_jobs"]),
                (program, f"{shape}{jobs} lookups/folder", lookups_per_folder, "<=",
                 TARGETS["lookups_per_folder"]),
            ]
            if first is not None:
                targets.append((program, f"{shape}{jobs} first record s", first, "<=",
                                TARGETS["first_record_s"]))
    print(f"least possible: {folders_count} folders x {FOLDER_LEAST_REQUESTS} requests +"
          f" {files} files x {FILE_LEAST_REQUESTS}, x {delay_us} us: "
          + ", ".join(f"{least / jobs:.2f} s at {jobs} in flight"
                      for jobs in [DEFAULT_JOBS] + TREE_JOBS))
    return tree, folders, walls


def wide_tree_rows(programs, walker, fs_binary, files, delay_us, sources, tmp_root, targets):
    """Prints the wide-tree mode: the tree mode's runs through latency_fs over WIDE_TOPS x
    WIDE_SUBS folders, but find's: it asks for the attributes of each entry one at a time, which
    takes about 110 s at 1 ms; then torvisk's peak memory with the most requests in flight."""
    work = tempfile.mkdtemp(prefix="fontscan-bench-", dir=tmp_root)
    try:
        slow_tree_table(programs, walker, fs_binary, work, WIDE_TOPS, WIDE_SUBS, files, delay_us,
                        sources, targets, left_out=("find",))
        tree = os.path.join(work, "tree")
        mountpoint = os.path.realpath(os.path.join(work, "mount"))
        stdout_path = os.path.join(work, "stdout")
        jobs = TREE_JOBS[-1]
        if takes_jobs(programs["torvisk"], stdout_path):
            argv = [programs["torvisk"], "--jobs", str(jobs), "-r", mountpoint + "/*.pfb"]
            with latency_mount(fs_binary, tree, mountpoint, delay_us):
                peak = peak_kib(argv, stdout_path, work) / 1024
            check_output("torvisk", stdout_path, files)
            print(f"torvisk -j{jobs} peak memory on the wide tree: {peak:.1f} MiB")
            targets.append(("torvisk", f"{WIDE_TOPS}x{WIDE_SUBS} -j{jobs} peak MiB", peak, "<=",
                            TARGETS["wide_jobs_peak_mib"]))
    finally:
        shutil.rmtree(work)


def tree_rows(programs, walker, fs_binary, files, big_files, huge_files, delay_us, sources,
              repeats, tmp_root, targets):
    """Prints the tree mode: a tree of TREE_TOPS x TREE_SUBS folders through latency_fs, the same
    tree cold on the local disk, a large warm tree (and with huge_files a huger one, torvisk
    alone), and the flat directory at 1 ms by --jobs; adds their targets."""
    folders_count = TREE_TOPS * (TREE_SUBS + 1)
    work = tempfile.mkdtemp(prefix="fontscan-bench-", dir=tmp_root)
    try:
        tree, folders, walls = slow_tree_table(programs, walker, fs_binary, work, TREE_TOPS,
                                               TREE_SUBS, files, delay_us, sources, targets)
        mountpoint = os.path.realpath(os.path.join(work, "mount"))
        stdout_path = os.path.join(work, "stdout")
        for program in ("torvisk", "glenva"):
            targets += [
                (program, f"tree {delay_us} us x find", walls[program] / walls["find"], "<=",
                 TARGETS["tree_x_find"]),
                (program, "tree, fd -x head / it", walls["fd -x head"] / walls[program], ">=",
                 TARGETS["tree_over_fd_x"]),
            ]
            for jobs in TREE_JOBS:
                if f"{program} -j{jobs}" in walls:
                    targets.append((program, f"tree -j{jobs} x find",
                                    walls[f"{program} -j{jobs}"] / walls["find"], "<=",
                                    TARGETS["tree_jobs_x_find"]))

        os.sync()  # only clean pages can be evicted
        print(f"tree cold on the local disk: the same tree, its files evicted from the page cache"
              f" before each run; wall time is the median of {repeats} runs")
        print(f"{'command':14} {'wall s':>8} {'x find':>7}")
        walls = {}
        for name, (argv, _) in tree_commands(programs, tree, [], stdout_path).items():
            runs = []
            for _ in range(repeats):
                evict_tree(folders)
                runs.append(run_once(argv, stdout_path))
            check_tree_output(name, stdout_path, files, folders_count)
            walls[name] = statistics.median(runs)
            print(f"{name:14} {walls[name]:8.3f} {walls[name] / walls['find']:7.3f}")
        shutil.rmtree(tree)

        big = os.path.join(work, "big")
        make_tree(big, TREE_TOPS, TREE_SUBS, big_files, [])
        print(f"large tree, warm: {big_files} empty files in {folders_count} folders; wall time"
              f" is the median of {repeats} runs")
        print(f"{'command':14} {'wall s':>8} {'peak MiB':>8}")
        for name, (argv, _) in tree_commands(programs, big, [], stdout_path).items():
            if name == "fd -x head":
                continue
            run_once(argv, stdout_path)
            check_tree_output(name, stdout_path, big_files, folders_count)
            wall = statistics.median(run_once(argv, stdout_path) for _ in range(repeats))
            peak = peak_kib(argv, stdout_path, work) / 1024
            print(f"{name:14} {wall:8.3f} {peak:8.1f}")
            if name == "torvisk":
                targets.append(("torvisk", f"-r peak MiB, {big_files} warm", peak, "<=",
                                TARGETS["survey_peak_mib"]))
        shutil.rmtree(big)
        if huge_files:
            huge_tree_row(programs["torvisk"], work, huge_files, targets)

        flat = os.path.join(work, "flat")
        os.mkdir(flat)
        make_corpus(flat, TREE_FLAT_FILES, sources)
        print(f"flat at {delay_us} us: {TREE_FLAT_FILES} files in one folder by --jobs, a fresh"
              f" mount per run; speed-up over the floor")
        print(f"{'command':14} {'wall s':>8} {'speed-up':>8}")
        walls = {}
        commands = {"floor": argv_for("floor", programs["floor"], mountpoint)}
        for jobs in (16, 64):
            for program in ("torvisk", "glenva"):
                if takes_jobs(programs[program], stdout_path):
                    commands[f"{program} -j{jobs}"] = [programs[program], "--jobs", str(jobs),
                                                       mountpoint + "/*.*"]
        for name, argv in commands.items():
            with latency_mount(fs_binary, flat, mountpoint, delay_us):
                walls[name] = run_once(argv, stdout_path)
            check_output(name.split()[0], stdout_path, TREE_FLAT_FILES)
            print(f"{name:14} {walls[name]:8.3f} {walls['floor'] / walls[name]:8.2f}")
        for program in ("torvisk", "glenva"):
            if f"{program} -j64" in walls:
                targets.append((program, f"flat -j64 speed-up", walls["floor"]
                                / walls[f"{program} -j64"], ">=", TARGETS["flat_jobs_speedup"]))
    finally:
        shutil.rmtree(work)


def huge_tree_row(torvisk, work, count, targets):
    """Prints torvisk's wall time and peak memory over count empty files in TREE_TOPS x TREE_SUBS
    folders on a warm cache, one run after the one that warms it, and adds its target."""
    huge = os.path.join(work, "huge")
    try:
        folders_count = TREE_TOPS * (TREE_SUBS + 1)
        make_tree(huge, TREE_TOPS, TREE_SUBS, count, [])
        stdout_path = os.path.join(work, "stdout")
        argv = [torvisk, "-r", huge + "/*.pfb"]
        run_once(argv, stdout_path)
        check_tree_output("torvisk", stdout_path, count, folders_count)
        peak_file = os.path.join(work, "peak")
        wall = run_once(argv, stdout_path, peak_file)
        with open(peak_file) as f:
            peak = int(f.read().split()[-1]) / 1024
        print(f"huge tree, warm: {count} empty files in {folders_count} folders, one run")
        print(f"{'command':14} {'wall s':>8} {'peak MiB':>8}")
        print(f"{'torvisk':14} {wall:8.3f} {peak:8.1f}")
        targets.append(("torvisk", f"-r peak MiB, {count} warm", peak, "<=",
                        TARGETS["survey_peak_mib"]))
    finally:
        shutil.rmtree(huge, ignore_errors=True)


def print_targets(targets):
    """Prints every target with its value and whether it holds."""
    holds = {"<=": lambda value, limit: value <= limit, "<": lambda value, limit: value < limit,
             ">=": lambda value, limit: value >= limit}
    print("targets:" if targets else "targets: none at these sizes")
    for program, name, value, relation, limit in targets:
        verdict = "met" if holds[relation](value, limit) else "MISSED"
        print(f"  {program:14} {name:28} {value:9.2f} (target {relation} {limit}) {verdict}")


USAGE = """Without a mode option: --table --latency --cold --masks --tree --wide-tree at the default
sizes.

examples:
  bench/run_bench.sh                            the default run
  bench/run_bench.sh --table 1000 10000         a smaller warm-cache table only
  bench/run_bench.sh --latency --latency-sizes 2000
  bench/run_bench.sh --memory --memory-files 100000
  bench/run_bench.sh --tree --tree-big-files 100000
  bench/run_bench.sh --wide-tree
"""


def main():
    parser = argparse.ArgumentParser(
        description="Measures torvisk and glenva against a floor program.", epilog=USAGE,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", required=True,
                        help="the build directory that holds the programs")
    parser.add_argument("sizes", nargs="*", type=int, default=[1_000, 10_000, 100_000],
                        metavar="N", help="warm-cache corpus sizes")
    parser.add_argument("--repeats", type=int, default=5,
                        help="runs whose median is a warm or cold wall time (default 5)")
    mode = parser.add_argument_group("modes")
    mode.add_argument("--table", action="store_true",
                      help="the warm-cache table over N files (default 1000 10000 100000)")
    mode.add_argument("--latency", action="store_true",
                      help="wall times over latency_fs (built only where libfuse 3 is)")
    mode.add_argument("--cold", action="store_true", help="the cold local disk row")
    mode.add_argument("--masks", action="store_true", help="the many-masks rows")
    mode.add_argument("--tree", action="store_true",
                      help="-r over a tree of folders at 1 ms, cold and large and warm, beside"
                           " find and fd; the flat directory at 1 ms by --jobs")
    mode.add_argument("--wide-tree", action="store_true",
                      help="the tree mode's runs through latency_fs over a wide tree of 100 x 100"
                           " folders (10 100 with the tops) holding --tree-files font files")
    mode.add_argument("--memory", action="store_true",
                      help="memory per listed file (never in the default run: it makes"
                           " --memory-files files and takes minutes)")
    size = parser.add_argument_group("sizes")
    size.add_argument("--latency-sizes", type=int, nargs="+", metavar="N",
                      default=[2_000, LATENCY_TARGET_N],
                      help="latency corpus sizes (default 2000 10000)")
    size.add_argument("--latency-us", type=int, default=1_000, metavar="D",
                      help="delay of every request in microseconds (default 1000)")
    size.add_argument("--cold-files", type=int, default=10_000, metavar="N",
                      help="cold local disk corpus size (default 10000)")
    size.add_argument("--mask-files", type=int, default=100_000, metavar="N",
                      help="files in the many-masks directory (default 100000)")
    size.add_argument("--mask-counts", type=int, nargs="+", default=[MASKS_TARGET, 100],
                      metavar="M", help="masks per run (default 1000 100)")
    size.add_argument("--tree-files", type=int, default=10_000, metavar="N",
                      help="font files in the tree (default 10000)")
    size.add_argument("--tree-big-files", type=int, default=1_000_000, metavar="N",
                      help="empty files in the large warm tree (default 1000000)")
    size.add_argument("--tree-huge-files", type=int, nargs="?", const=HUGE_TREE_FILES,
                      metavar="N", help="with --tree, also torvisk -r over N empty files warm"
                                        f" (without N {HUGE_TREE_FILES}; not by default: slow)")
    size.add_argument("--memory-files", type=int, default=1_000_000, metavar="N",
                      help="files for memory per listed file (default 1000000)")
    size.add_argument("--memory-fonts", type=int, default=100_000, metavar="N",
                      help="font files for glenva's memory per font (default 100000)")
    args = parser.parse_args()
    modes = [mode for mode in ("table", "latency", "cold", "masks", "tree", "wide_tree", "memory")
             if getattr(args, mode)] or ["table", "latency", "cold", "masks", "tree", "wide_tree"]

    # A termination request unwinds like an interrupt, so that mounts and directories go.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda number, _: sys.exit(128 + number))

    repo = pathlib.Path(__file__).resolve().parent.parent
    build = pathlib.Path(args.build_dir).resolve()
    programs = {
        "floor": str(build / "bench" / "bench_floor"),
        "torvisk": str(build / "torvisk" / "torvisk"),
        "glenva": str(build / "glenva" / "glenva"),
    }
    walker = str(build / "bench" / "bench_walker")
    fs_binary = str(build / "bench" / "latency_fs")
    if {"latency", "tree", "wide_tree"} & set(modes) and not os.access(fs_binary, os.X_OK):
        sys.exit(f"no {fs_binary}: the latency table needs libfuse 3 (pkg-config fuse3)")
    tmp_root = os.environ.get("TMPDIR")
    sources = (font_sources(repo)
               if {"table", "latency", "cold", "tree", "wide_tree", "memory"} & set(modes) else [])
    started = time.monotonic()
    targets = []
    if "table" in modes:
        warm_table(programs, args.sizes, sources, args.repeats, tmp_root, targets)
    if "latency" in modes:
        latency_table(programs, fs_binary, args.latency_sizes, args.latency_us, sources, tmp_root,
                      targets)
    if "cold" in modes:
        cold_disk_row(programs, args.cold_files, sources, args.repeats, tmp_root, targets)
    if "masks" in modes:
        masks_rows(programs, args.mask_files, args.mask_counts, tmp_root, targets)
    if "tree" in modes:
        tree_rows(programs, walker, fs_binary, args.tree_files, args.tree_big_files,
                  args.tree_huge_files, args.latency_us, sources, args.repeats, tmp_root, targets)
    if "wide_tree" in modes:
        wide_tree_rows(programs, walker, fs_binary, args.tree_files, args.latency_us, sources,
                       tmp_root, targets)
    if "memory" in modes:
        memory_per_file(programs, args.memory_files, tmp_root, targets)
        memory_per_font(programs["glenva"], args.memory_fonts, sources, tmp_root, targets)
    print_targets(targets)
    print(f"measured in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    main()
