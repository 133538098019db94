#!/usr/bin/env python3
"""Tests of the benchmark's tools: the tree maker spreads its files over its folders, empty ones
too; the reference walker (bench_walker) walks every folder, reads the start of every regular
file and fails where it cannot; through the latency file system, a walk costs the requests it
makes, counted by kind.

Usage: bench_tools_test.py BENCH_WALKER [LATENCY_FS]; without LATENCY_FS, or where FUSE does not
mount, the latency file system's tests are skipped.
"""
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
import measure  # noqa: E402  (the benchmark's tree maker and mount)

WALKER = None
LATENCY_FS = None
# Sizes of the files the trees hold, cycled: longer than the 16384 bytes read, shorter, empty.
SOURCES = [("long", b"L" * 20000), ("short", b"s" * 5), ("empty", b"")]


def expected_bytes(files):
    """What the walker reads of files spread as make_tree spreads them over SOURCES."""
    return sum(min(len(SOURCES[i % len(SOURCES)][1]), 16384) for i in range(files))


def walk(*arguments, descriptors=None):
    """Runs the walker, with descriptors = (soft, hard) as its open-file limits when given;
    returns its exit status and standard output."""
    def limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, descriptors)

    run = subprocess.run([WALKER, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                         timeout=60, preexec_fn=limit if descriptors else None)
    return run.returncode, run.stdout.decode()


class TreeMaker(unittest.TestCase):
    def test_spreads_the_files_over_the_folders_empty_without_sources(self):
        with tempfile.TemporaryDirectory(prefix="bench-tools-") as scratch:
            for sources, sizes in ((SOURCES, [20000, 5, 0, 20000, 5, 0, 20000]), ([], [0] * 7)):
                root = os.path.join(scratch, f"tree{len(sources)}")
                folders = measure.make_tree(root, 2, 2, 7, sources)
                self.assertEqual(folders, [os.path.join(root, f"t0{t}", f"s0{s}")
                                           for t in range(2) for s in range(2)])
                for i, size in enumerate(sizes):
                    path = os.path.join(folders[i % 4], f"{i:07d}.pfb")
                    self.assertEqual(os.path.getsize(path), size, path)
                self.assertEqual(sum(len(os.listdir(f)) for f in folders), 7)


class Walker(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="bench-tools-")
        self.root = os.path.join(self.scratch.name, "tree")

    def tearDown(self):
        self.scratch.cleanup()

    def test_walks_every_folder_and_reads_every_regular_file(self):
        measure.make_tree(self.root, 3, 4, 40, SOURCES)
        # Neither a link nor a FIFO is read: opening a FIFO would wait for a writer.
        os.symlink("t00/s00/0000000.pfb", os.path.join(self.root, "link.pfb"))
        os.mkfifo(os.path.join(self.root, "t01", "fifo.pfb"))
        want = f"15 folders, 40 files, {expected_bytes(40)} bytes\n"
        for jobs in ("1", "4", "64", "256"):
            with self.subTest(jobs=jobs):
                self.assertEqual(walk("-j", jobs, self.root), (0, want))
        self.assertEqual(walk(self.root), (0, want))

    def test_lets_go_of_each_folder_once_its_entries_are_open(self):
        # 63 folders held open at once would pass the limit of 40 descriptors.
        measure.make_tree(self.root, 3, 20, 40, SOURCES)
        self.assertEqual(walk("-j", "8", self.root, descriptors=(40, 40)),
                         (0, f"63 folders, 40 files, {expected_bytes(40)} bytes\n"))

    def test_misuse_and_a_missing_folder(self):
        os.mkdir(self.root)
        usage = [[], ["-j", "0", self.root], ["-j", "257", self.root], ["-j", "x", self.root],
                 ["-j", "", self.root], ["-j", "4x", self.root], ["-k", "4", self.root],
                 ["-j", "4"], [self.root, self.root]]
        for arguments in usage:
            with self.subTest(arguments=arguments):
                self.assertEqual(walk(*arguments), (2, ""))
        self.assertEqual(walk(os.path.join(self.root, "missing")),
                         (1, "0 folders, 0 files, 0 bytes\n"))


@unittest.skipUnless(os.path.exists("/dev/fuse"), "no FUSE here")
class ThroughLatencyFs(unittest.TestCase):
    def setUp(self):
        if not LATENCY_FS:
            self.skipTest("no latency file system built")
        self.scratch = tempfile.TemporaryDirectory(prefix="bench-tools-")
        self.root = os.path.join(self.scratch.name, "tree")
        self.mountpoint = os.path.realpath(os.path.join(self.scratch.name, "mount"))
        os.mkdir(self.mountpoint)

    def tearDown(self):
        self.scratch.cleanup()

    def test_a_walk_costs_one_lookup_open_and_two_listings_a_folder(self):
        files, folders = 40, 3 * (4 + 1)
        measure.make_tree(self.root, 3, 4, files, SOURCES)
        with measure.latency_mount(LATENCY_FS, self.root, self.mountpoint, 0) as served:
            status = walk("-j", "8", self.mountpoint)
        self.assertEqual(status, (0, f"{folders} folders, {files} files,"
                                     f" {expected_bytes(files)} bytes\n"))
        # A lookup for each folder and file, an open for each and the root, two listings a
        # folder (the second finds the end), a read for each file that is not empty.
        self.assertEqual(served["lookup"], files + folders)
        self.assertEqual(served["open"], files + folders + 1)
        self.assertEqual(served["listing"], 2 * (folders + 1))
        self.assertEqual(served["read"], files - files // len(SOURCES))
        self.assertEqual(served["requests"],
                         sum(served[kind] for kind in measure.REQUEST_KINDS))

    def test_raises_its_descriptor_limit_to_the_hard_one(self):
        # 64 files waiting to be read at once need more than 12 descriptors.
        measure.make_tree(self.root, 2, 2, 64, SOURCES)
        with measure.latency_mount(LATENCY_FS, self.root, self.mountpoint, 1000):
            status = walk("-j", "64", self.mountpoint, descriptors=(12, 4096))
        self.assertEqual(status, (0, f"6 folders, 64 files, {expected_bytes(64)} bytes\n"))


if __name__ == "__main__":
    WALKER = sys.argv[1]
    LATENCY_FS = sys.argv[2] if len(sys.argv) > 2 else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
