#!/usr/bin/env python3
"""Checks the JSON Lines records of torvisk and glenva on real Type 1 fonts.

Usage: compare_json.py TORVISK GLENVA DIR...

Both programs run with --json -r over the folders that exist. Every line must be a JSON object
in UTF-8 with its keys in the records' order, the last one the run's summary, whose counts
must be those of the file records; both programs must give the same records, torvisk's in the
order of its text report over the same folders and glenva's sorted by the lower-cased path
below the folder. Each file record must say what torvisk's text report says of the file: the
path, the font type or the message, and every value of the seven keys the report shows, whole
and unwrapped (a break is CR LF and 11 spaces after a space), the last one of a repeated key:
a text decoded as PostScript reads a string and compared as ISO 8859-1 bytes, ItalicAngle a
number equal to the report's where that is a number, isFixedPitch a boolean where the report
says true or false, else the report's word as a string. Without any of the folders there is
nothing to check, and the script says so and exits with 0.
"""

import base64
import json
import os
import re
import sys

from compare_corpus import run, torvisk_blocks

# Every key a file record may have, in the records' order.
RECORD_ORDER = ["type", "path", "pathBytes", "size", "modified", "fileId", "format", "forkIn",
                "signature", "macType", "macCreator", "error", "version", "Notice", "FullName",
                "FamilyName", "Weight", "ItalicAngle", "isFixedPitch", "Copyright", "FSType",
                "UnderlinePosition", "UnderlineThickness", "BlendAxisTypes", "FontName",
                "UniqueID", "FontBBox", "PaintType", "FontType", "Encoding", "CIDFontName",
                "CIDFontType", "Registry", "Ordering", "Supplement", "companions", "windowsName",
                "companionNames"]
FILE_FACTS = {"size", "modified", "fileId"}
SUMMARY_KEYS = ["type", "files", "fonts", "notFonts", "noFontInfo", "filesPassedOver",
                "foldersPassedOver", "status"]
TEXT_KEYS = {"version", "Notice", "FullName", "FamilyName", "Weight"}
NUMBER = re.compile(rb"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?|[0-9]{1,2}#[0-9A-Za-z]+")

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


def decode_string(text):
    """The bytes a PostScript string's text stands for (its escapes, its line ends as LF)."""
    out, i = bytearray(), 0
    simple = {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t", ord("b"): b"\b", ord("f"): b"\f"}
    while i < len(text):
        byte = text[i]
        if byte in (0x0D, 0x0A):
            out.append(0x0A)
            i += 2 if text[i:i + 2] == b"\r\n" else 1
            continue
        if byte != 0x5C:
            out.append(byte)
            i += 1
            continue
        if i + 1 == len(text):
            break
        nxt = text[i + 1]
        octal = re.match(rb"[0-7]{1,3}", text[i + 1:i + 4])
        if octal:
            out.append(int(octal.group(), 8) & 0xFF)
            i += 1 + len(octal.group())
        elif nxt in (0x0D, 0x0A):
            i += 3 if text[i + 1:i + 3] == b"\r\n" else 2
        else:
            out += simple.get(nxt, bytes([nxt]))
            i += 2
    return bytes(out)


def report_value(key, text):
    """What a record must hold for the value torvisk's report shows for key."""
    if key in TEXT_KEYS:
        return decode_string(text).decode("latin-1")
    if key == "isFixedPitch" and text in (b"true", b"false"):
        return text == b"true"
    if key == "ItalicAngle" and NUMBER.fullmatch(text):
        word = text.decode("ascii")
        if "#" in word:
            base, digits = word.split("#")
            return int(digits, int(base))
        return float(word)
    return text.decode("latin-1")


def same_value(ours, expected):
    """Whether a record's value is the expected one, a number equal as a number."""
    if isinstance(expected, bool) or isinstance(ours, bool):
        return ours is expected
    if isinstance(expected, (int, float)):
        return isinstance(ours, (int, float)) and float(ours) == float(expected)
    return ours == expected


def record_path(members):
    """The path a record names, as bytes."""
    key, value = members[1]
    if key == "path":
        return os.fsencode(value)
    if key == "pathBytes":
        return base64.b64decode(value, validate=True)
    return None


def record_problems(members, block):
    """How a file record differs from torvisk's text block (path, kind line, entries)."""
    path, kind, entries = block
    problems = []
    keys = [key for key, _ in members]
    if keys[:1] != ["type"] or members[0][1] != "file":
        problems.append("not a file record")
    if keys != sorted(keys, key=RECORD_ORDER.index) or len(set(keys)) != len(keys):
        problems.append(f"keys out of order: {keys}")
    if record_path(members) != path:
        problems.append(f"names {record_path(members)!r}")
    if members[1][0] == "path" and os.fsencode(members[1][1]).decode("utf-8") != members[1][1]:
        problems.append("path is not the file's UTF-8 text")
    values = dict(members)
    expected = {}
    if kind == NOT_A_FONT:
        expected["error"] = "not a font"
    else:
        with open(path, "rb") as font:
            expected["format"] = "pfb" if font.read(1) == b"\x80" else "pfa"
        expected["signature"] = kind[len(b"Font type: "):].decode("latin-1")
        if not entries:
            expected["error"] = "no FontInfo"
        for text_key, json_key in KEYS:
            if text_key in entries:
                expected[json_key] = report_value(json_key, entries[text_key][-1])
    shown = {key: values[key] for key in values
             if key in ("format", "signature", "error") or key in dict(KEYS).values()}
    if set(shown) != set(expected) or any(not same_value(shown[k], expected[k]) for k in expected):
        problems.append(f"record {shown!r}, text report {expected!r}")
    # The file's facts follow the path in every record that was read.
    keysButFacts = [key for key in keys if key not in FILE_FACTS]
    if kind == NOT_A_FONT and keysButFacts != ["type", keys[1], "error"]:
        problems.append(f"a file that is no font with more keys: {keys}")
    return problems


def summary_problems(records):
    """How the last record differs from the summary of the file records before it."""
    if not records:
        return ["no records"]
    line, members = records[-1]
    if [key for key, _ in members] != SUMMARY_KEYS or members[0][1] != "summary":
        return [f"the last record is no summary: {line!r}"]
    files = [dict(m) for _, m in records if m[0] == ("type", "file")]
    errors = [dict(m).get("error") for m in files]
    expected = {"type": "summary", "files": len(files),
                "fonts": errors.count(None), "notFonts": errors.count("not a font"),
                "noFontInfo": errors.count("no FontInfo"),
                "filesPassedOver": errors.count("cannot read"),
                "foldersPassedOver": sum(1 for _, m in records if m[0] == ("type", "searchError")),
                "status": 0}
    return [] if dict(members) == expected else [f"summary {line!r}, expected {expected!r}"]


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
    problems += ["torvisk: " + p for p in summary_problems(torvisk_records)]
    problems += ["glenva: " + p for p in summary_problems(glenva_records)]
    torvisk_records = [r for r in torvisk_records if r[1][0] == ("type", "file")]
    glenva_records = [r for r in glenva_records if r[1][0] == ("type", "file")]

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
