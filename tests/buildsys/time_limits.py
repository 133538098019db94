#!/usr/bin/env python3
"""Checks that every test of a build has a time limit (CTest's TIMEOUT property), so that a test
that hangs fails alone instead of holding up the whole run.

Usage: time_limits.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys


def main():
    ctest, build = sys.argv[1:3]
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                             stdout=subprocess.PIPE, check=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    unlimited = [test["name"] for test in tests
                 if not any(p["name"] == "TIMEOUT" and float(p["value"]) > 0
                            for p in test.get("properties", []))]
    for name in unlimited:
        print(f"no TIMEOUT: {name}")
    if not tests:
        print("no tests listed")
        return 1
    print(f"{len(tests) - len(unlimited)} of {len(tests)} tests have a time limit")
    return 1 if unlimited else 0


if __name__ == "__main__":
    sys.exit(main())
