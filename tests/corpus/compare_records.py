#!/usr/bin/python3
"""Checks the JSON Lines records of torvisk and glenva on real Type 1 fonts against two
independent readers, and that other programs read them.

Usage: compare_records.py TORVISK GLENVA DIR...   (run with Debian's /usr/bin/python3, which
sees python3-fonttools and python3-pandas)

Both programs run with --json -r over the folders that exist. Every line of both must parse
with Python's strict json (no NaN or Infinity, no key twice), with jq, and as a whole with
pandas.read_json(lines=True, dtype=False), one row per line. For every font record the numbers
and names (FontName, ItalicAngle, isFixedPitch, UnderlinePosition, UnderlineThickness,
UniqueID, FontBBox, PaintType, FontType) must equal what fontTools.t1Lib reads from the same
file (read again with the clear text's bytes above 0x7F as '?' where fontTools, reading it as
ASCII, fails on them), and the decoded strings (FullName, FamilyName, Weight, Notice, version)
what t1rawafm writes. Every disagreement is listed with the reason it falls under; the run fails when one
has no known reason. Without any of the folders there is nothing to check, and the script says
so and exits with 0.
"""

import base64
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pandas
from fontTools import t1Lib

# Reasons a disagreement is explained; anything else fails the run.
LINE_FEEDS = "the value holds line feeds, which t1rawafm drops"
RAW_ESCAPES = ("t1rawafm leaves an octal escape after another as written (\\051\\012) and drops "
               "the line feeds it decodes")
RUN_ON = ("the font writes no space between the word and the next line, so the text reports' "
          "word runs on and the record keeps it as written; fontTools reads the number")
NOT_DEFINED_BY_DEF = ("fontTools takes the key's value from a clear text that does not define "
                      "it with def")

# The record's keys that fontTools reads, each with where fontTools keeps it.
FONT_TOOLS_KEYS = [("FontName", None), ("ItalicAngle", "FontInfo"), ("isFixedPitch", "FontInfo"),
                   ("UnderlinePosition", "FontInfo"), ("UnderlineThickness", "FontInfo"),
                   ("UniqueID", None), ("FontBBox", None), ("PaintType", None),
                   ("FontType", None)]
# The record's decoded strings and t1rawafm's names for them.
T1RAWAFM_KEYS = [("FullName", "FullName"), ("FamilyName", "FamilyName"), ("Weight", "Weight"),
                 ("Notice", "Notice"), ("version", "Version")]


def run(argv, stdin=None):
    """Standard output of argv run without a controlling terminal; fails on a nonzero exit."""
    result = subprocess.run(argv, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=None if stdin is not None else subprocess.DEVNULL,
                            start_new_session=True)
    if result.returncode != 0:
        sys.exit(f"{argv[0]} exited with {result.returncode}: {result.stderr[-500:]!r}")
    return result.stdout


def strict_pairs(pairs):
    keys = [key for key, _ in pairs]
    if len(set(keys)) != len(keys):
        raise ValueError(f"a key twice in {keys}")
    return dict(pairs)


def no_constant(name):
    raise ValueError(f"{name} is no JSON number")


def parse_problems(output, who):
    """The records of output, and how Python's json, jq and pandas fail to read them."""
    problems, records = [], []
    for line in output.split(b"\n")[:-1]:
        try:
            records.append(json.loads(line.decode("utf-8"), object_pairs_hook=strict_pairs,
                                      parse_constant=no_constant))
        except (UnicodeDecodeError, ValueError) as error:
            problems.append(f"{who}: json cannot read {line!r}: {error}")
    jq_lines = run(["jq", "-c", "."], stdin=output).split(b"\n")[:-1]
    if len(jq_lines) != len(records):
        problems.append(f"{who}: jq read {len(jq_lines)} records of {len(records)}")
    table = pandas.read_json(io.StringIO(output.decode("utf-8")), lines=True, dtype=False)
    if len(table) != len(records):
        problems.append(f"{who}: pandas read {len(table)} rows of {len(records)}")
    return records, problems


def record_path(record):
    if "path" in record:
        return record["path"]
    return os.fsdecode(base64.b64decode(record["pathBytes"]))


def font_tools_values(path, scratch):
    """The font dictionary fontTools reads, or the exception it fails with. fontTools reads the
    clear text as ASCII; a font whose clear text holds a byte above 0x7F (a copyright sign in a
    comment) is read again from a copy with each such byte before "currentfile eexec" a '?',
    which changes no number or name and no length."""
    try:
        font = t1Lib.T1Font(path)
        font.parse()
        return font.font
    except UnicodeDecodeError:
        pass
    except Exception as error:  # noqa: BLE001 - the other reader's failure, whatever it is
        return error
    with open(path, "rb") as original:
        data = original.read()
    clear_end = data.find(b"currentfile eexec")
    clear_end = len(data) if clear_end < 0 else clear_end
    start = 6 if data[:1] == b"\x80" else 0  # past a PFB segment header, whose bytes stay
    clear = bytes(b if b < 0x80 else 0x3F for b in data[start:clear_end])
    copy = os.path.join(scratch, os.path.basename(path))
    with open(copy, "wb") as replaced:
        replaced.write(data[:start] + clear + data[clear_end:])
    try:
        font = t1Lib.T1Font(copy)
        font.parse()
        return font.font
    except Exception as error:  # noqa: BLE001
        return error


def t1rawafm_values(path):
    values = {}
    for line in run(["t1rawafm", path]).split(b"\n"):
        key, _, value = line.partition(b" ")
        name = key.decode("latin-1")
        if name not in values:
            values[name] = value
    return values


def font_tools_reason(key, ours, theirs, path):
    """None when the record's value is fontTools', else the reason they differ."""
    if key == "isFixedPitch" and isinstance(ours, bool):
        return None if ours == bool(theirs) else "unexplained"
    if key == "FontBBox" and isinstance(ours, list):
        return None if [float(n) for n in ours] == [float(n) for n in theirs] else "unexplained"
    if isinstance(ours, bool) or isinstance(theirs, bool):
        return None if ours == theirs else "unexplained"
    if isinstance(ours, (int, float)) and isinstance(theirs, (int, float)):
        return None if float(ours) == float(theirs) else "unexplained"
    if isinstance(ours, str) and isinstance(theirs, str):
        return None if ours == theirs else "unexplained"
    if isinstance(ours, str) and isinstance(theirs, (int, float)):
        # A word the report ran on into the next line: its first line is the number.
        first = ours.replace("\r", "\n").split("\n")[0]
        try:
            if first != ours and float(first) == float(theirs):
                return RUN_ON
        except ValueError:
            pass
    return "unexplained"


def t1rawafm_reason(ours, theirs):
    mine = ours.encode("latin-1")
    if mine == theirs:
        return None
    if mine.replace(b"\n", b"") == theirs:
        return LINE_FEEDS
    decoded = re.sub(rb"\\([0-7]{1,3})", lambda m: bytes([int(m.group(1), 8) & 0xFF]), theirs)
    if decoded != theirs and mine.replace(b"\n", b"") == decoded.replace(b"\n", b""):
        return RAW_ESCAPES
    return "unexplained"


def main():
    torvisk, glenva = sys.argv[1], sys.argv[2]
    folders = [folder for folder in sys.argv[3:] if os.path.isdir(folder)]
    if not folders:
        print("records: skipped, none of " + " ".join(sys.argv[3:]) + " is installed")
        return 0
    torvisk_records, problems = parse_problems(run([torvisk, "--json", "-r"] + folders), "torvisk")
    glenva_records, glenva_problems = parse_problems(run([glenva, "--json", "-r"] + folders),
                                                     "glenva")
    problems += glenva_problems

    compared = agreed = 0
    disagreements = []
    scratch = tempfile.mkdtemp()
    fonts = [r for r in torvisk_records if r.get("type") == "file" and "signature" in r]
    for record in fonts:
        path = record_path(record)
        theirs = font_tools_values(path, scratch)
        if isinstance(theirs, Exception):
            disagreements.append((path, "fontTools", None, repr(theirs),
                                  "unexplained: fontTools fails"))
        else:
            for key, where in FONT_TOOLS_KEYS:
                scope = theirs.get(where, {}) if where else theirs
                ours, other = record.get(key), scope.get(key)
                compared += 1
                if ours is None and other is None:
                    agreed += 1
                    continue
                if ours is None or other is None:
                    reason = "unexplained: only one has it"
                else:
                    reason = font_tools_reason(key, ours, other, path)
                if reason is None:
                    agreed += 1
                else:
                    disagreements.append((path, key, ours, other, reason))
        raw = t1rawafm_values(path)
        for key, raw_key in T1RAWAFM_KEYS:
            ours, other = record.get(key), raw.get(raw_key)
            compared += 1
            if ours is None and other is None:
                agreed += 1
                continue
            reason = ("unexplained: only one has it" if ours is None or other is None
                      else t1rawafm_reason(ours, other))
            if reason is None:
                agreed += 1
            else:
                disagreements.append((path, key, ours, other, reason))

    shutil.rmtree(scratch)
    unexplained = [d for d in disagreements if d[4].startswith("unexplained")]
    print(f"records: {len(torvisk_records)} from torvisk, {len(glenva_records)} from glenva, "
          f"read by json, jq and pandas; fonts: {len(fonts)}; values compared with fontTools "
          f"and t1rawafm: {compared}; agreeing: {agreed}; explained differences: "
          f"{len(disagreements) - len(unexplained)}; unexplained: {len(unexplained)}; "
          f"problems: {len(problems)}")
    reasons = {}
    for d in disagreements:
        reasons[d[4]] = reasons.get(d[4], 0) + 1
    for reason, count in sorted(reasons.items()):
        print(f"  {count:4}  {reason}")
    for path, key, ours, other, reason in disagreements:
        print(f"{path}: {key}: ours {ours!r}, theirs {other!r}: {reason}")
    for problem in problems:
        print("  " + problem)
    return 1 if unexplained or problems or not fonts else 0


if __name__ == "__main__":
    sys.exit(main())
