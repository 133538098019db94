#!/usr/bin/env python3
"""Checks the JSON Lines records of torvisk and glenva on real Type 1 fonts.

Usage: compare_json.py TORVISK GLENVA DIR...

Both programs run with --json -r over the folders that exist. Every line must be a JSON object
in UTF-8 with its keys in the records' order; both programs must give the same records,
torvisk's in the order of its text report over the same folders and glenva's sorted by the
lower-cased path below the folder. Each record must say what torvisk's text report says of the
file: the path, the font type or the message, and every value, whole and unwrapped (a break is
CR LF and 11 spaces after a space), the last one of a repeated key, compared as ISO 8859-1
bytes. Without any of the folders there is nothing to check, and the script says so and exits
with 0.
"""

import base64
import json
import os
import sys

from compare_corpus import run, torvisk_blocks

# The text report's names of the keys (as compare_corpus reads them) and the records' names,
# in the records' order.
KEYS = [("Version", "version"), ("Notice", "Notice"), ("FullName", "FullName"),
        ("FamilyName", "FamilyName"), ("Weight", "Weight"), ("ItalicAngle", "ItalicAngle"),
        ("IsFixedPitch", "isFixedPitch")]
NOT_A_FONT = b"File does not appear to be a font outline file"
NO_FONT_INFO = b"File does not contain font information in header."


def records(output):
    """The records of JSON Lines output, each a list of (key, value) pairs; problems listed."""
    problems, parsed = [], []
    if output and not output.endswith(b"\n"):
        problems.append("JSON Lines output does not end with LF")
    for line in output.split(b"\n")[:-1]:
        try:
            members = json.loads(line.decode("utf-8"), object_pairs_hook=list)
        except (UnicodeDecodeError, ValueError) as error:
            problems.append(f"not a JSON object in UTF-8 ({error}): {line!r}")
            continue
        if not isinstance(members, list):
            problems.append(f"not a JSON object: {line!r}")
            continue
        parsed.append((line, members))
    return parsed, problems


def record_path(members):
    """The path a record names, as bytes."""
    key, value = members[0]
    if key == "path":
        return os.fsencode(value)
    if key == "pathBytes":
        return base64.b64decode(value, validate=True)
    return None


def record_problems(members, block):
    """How a record differs from torvisk's text block (path, kind line, entries) of its file."""
    path, kind, entries = block
    problems = []
    if record_path(members) != path:
        problems.append(f"names {record_path(members)!r}")
    if members[0][0] == "path" and os.fsencode(members[0][1]).decode("utf-8") != members[0][1]:
        problems.append("path is not the file's UTF-8 text")
    expected = [members[0]]
    if kind == NOT_A_FONT:
        expected.append(("error", "not a font"))
    else:
        with open(path, "rb") as font:
            expected.append(("format", "pfb" if font.read(1) == b"\x80" else "pfa"))
        expected.append(("fontType", kind[len(b"Font type: "):].decode("latin-1")))
        if not entries:
            expected.append(("error", "no FontInfo"))
        for text_key, json_key in KEYS:
            if text_key in entries:
                expected.append((json_key, entries[text_key][-1].decode("latin-1")))
    if members != expected:
        problems.append(f"record {members!r}, text report {expected!r}")
    return problems


def main():
    torvisk, glenva = sys.argv[1], sys.argv[2]
    folders = [folder for folder in sys.argv[3:] if os.path.isdir(folder)]
    if not folders:
        print("JSON Lines: skipped, none of " + " ".join(sys.argv[3:]) + " is installed")
        return 0
    text = torvisk_blocks(run([torvisk, "-r"] + folders))
    torvisk_records, problems = records(run([torvisk, "--json", "-r"] + folders))
    glenva_records, glenva_problems = records(run([glenva, "--json", "-r"] + folders))
    problems += ["glenva: " + p for p in glenva_problems]

    if len(torvisk_records) != len(text):
        problems.append(f"torvisk: {len(torvisk_records)} records for {len(text)} files")
    for (line, members), block in zip(torvisk_records, text):
        problems += [f"{block[0]!r}: {p}" for p in record_problems(members, block)]

    if sorted(line for line, _ in glenva_records) != sorted(line for line, _ in torvisk_records):
        problems.append("glenva's records are not torvisk's")

    # glenva's order: the lower-cased path below the folder of the mask, among equal ones the
    # file found last first.
    found_at = {line: i for i, (line, _) in enumerate(torvisk_records)}

    def listed(line, members):
        path = record_path(members)
        folder = next(f for f in map(os.fsencode, folders) if path.startswith(f + b"/"))
        return path[len(folder) + 1:].lower(), -found_at.get(line, 0)

    keys = [listed(line, members) for line, members in glenva_records]
    if keys != sorted(keys):
        problems.append("glenva's records are not in its order")

    values = sum(len(members) for _, members in torvisk_records)
    print(f"JSON Lines: {len(torvisk_records)} records, {values} members over "
          f"{' '.join(folders)}; problems: {len(problems)}")
    for problem in problems:
        print("  " + problem)
    return 1 if problems or not torvisk_records else 0


if __name__ == "__main__":
    sys.exit(main())
