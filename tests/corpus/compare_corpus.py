#!/usr/bin/env python3
"""Checks torvisk and glenva on real Type 1 fonts against two independent readers.

Usage: compare_corpus.py TORVISK GLENVA MASK...

torvisk runs over all masks; for every file it reports, the values of "Version  : ",
"Full name: ", "Family   : ", "Weight   : ", "Italic   : " (as numbers) and "Fixed sp.: " are
compared with t1rawafm's Version, FullName, FamilyName, Weight, ItalicAngle and IsFixedPitch,
and "Family   : " with fc-scan's family. Every disagreement is listed with the reason it falls
under; the run fails when a disagreement has no known reason. glenva over the same masks must
print one line per file, sorted by lower-cased file name, and no message line.
"""

import os
import re
import subprocess
import sys

LABELS = {
    b"Version  : ": "Version",
    b"Notice   : ": "Notice",
    b"Full name: ": "FullName",
    b"Family   : ": "FamilyName",
    b"Weight   : ": "Weight",
    b"Italic   : ": "ItalicAngle",
    b"Fixed sp.: ": "IsFixedPitch",
}
COMPARED = ["Version", "FullName", "FamilyName", "Weight", "ItalicAngle", "IsFixedPitch"]
INDENT = b" " * 11
GLENVA_MESSAGES = (b"does not appear to be a Type 1 font outline",
                   b"does not contain a /FontInfo header")

# Reasons a disagreement is explained; anything else fails the run.
ESCAPES = "t1rawafm decodes PostScript string escapes, which our programs print raw"
LINE_END = "value carries line ends, which t1rawafm drops"
RUN_ON = "italic word runs on into the next line (no space before the line end)"
RUN_ON_LOST = RUN_ON + "; t1rawafm, reading it as PostScript, finds no ItalicAngle"
FC_OTHER = "fc-scan reports another family name than the FamilyName entry (localized or other)"
FC_SEVERAL = "fc-scan lists several family names; ours is among them"


def run(argv):
    """Standard output of argv run without a controlling terminal; fails on a nonzero exit."""
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)
    if result.returncode != 0:
        sys.exit(f"{argv[0]} exited with {result.returncode}: {result.stderr[-500:]!r}")
    return result.stdout


def torvisk_blocks(output):
    """Maps each reported file to its entries (key -> list of values), wrapping undone."""
    blocks = []
    for block in output.split(b"\r\nFont File: ")[1:]:
        lines = block.split(b"\r\n")
        path, entries, key = lines[0], {}, None
        for line in lines[1:]:
            label = line[:11]
            if label in LABELS:
                key = LABELS[label]
                entries.setdefault(key, []).append(line[11:])
            elif key is not None and line.startswith(INDENT) and entries[key][-1].endswith(b" "):
                # A wrapped value: the break follows a space and the rest comes indented.
                entries[key][-1] += line[11:]
            elif key is not None and line:
                # A line end that belongs to the value itself.
                entries[key][-1] += b"\r\n" + line
        blocks.append((path, lines[1], entries))
    return blocks


def t1rawafm_values(path):
    values = {}
    for line in run(["t1rawafm", path]).split(b"\n"):
        key, _, value = line.partition(b" ")
        name = key.decode("latin-1")
        if name in COMPARED and name not in values:
            values[name] = value
    return values


def decode_escapes(text):
    """The bytes a PostScript string literal stands for."""
    out, i = bytearray(), 0
    simple = {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t", ord("b"): b"\b",
              ord("f"): b"\f"}
    while i < len(text):
        byte = text[i]
        if byte != 0x5C or i + 1 == len(text):
            out.append(byte)
            i += 1
            continue
        nxt = text[i + 1]
        match = re.match(rb"[0-7]{1,3}", text[i + 1:i + 4])
        if match:
            out.append(int(match.group(), 8) & 0xFF)
            i += 1 + len(match.group())
        elif nxt in (0x0D, 0x0A):
            i += 2 + (nxt == 0x0D and text[i + 2:i + 3] == b"\n")
        else:
            out += simple.get(nxt, bytes([nxt]))
            i += 2
    return bytes(out)


def as_number(text):
    try:
        return float(text.decode("latin-1"))
    except ValueError:
        return None


def field_reason(key, ours, theirs):
    """None when the values agree, else the reason they differ (None reason: unexplained)."""
    if key == "ItalicAngle":
        if as_number(ours) is not None and as_number(ours) == as_number(theirs):
            return None
        word = re.split(rb"[\r\n]", ours)[0]
        if word != ours and as_number(word) == as_number(theirs):
            return RUN_ON
        return "unexplained"
    if ours == theirs:
        return None
    if decode_escapes(ours) == theirs:
        return ESCAPES
    if re.sub(rb"[\r\n]", b"", decode_escapes(ours)) == theirs:
        return LINE_END
    return "unexplained"


def missing_reason(key, ours, theirs):
    """The reason a value only one side has, given as None."""
    if key == "ItalicAngle" and theirs is None and re.search(rb"[\r\n]", ours):
        return RUN_ON_LOST
    return "unexplained: missing"


def family_reason(ours, theirs, dictionary_family):
    """Like field_reason for fc-scan's family. fc-scan may name a font otherwise than its
    FamilyName entry; that is explained only where t1rawafm confirms our reading of the entry."""
    if ours == theirs:
        return None
    if dictionary_family is None or field_reason("FamilyName", ours, dictionary_family) not in (
            None, ESCAPES, LINE_END):
        return "unexplained"
    if ours in theirs.split(b","):
        return FC_SEVERAL
    return FC_OTHER


def check_glenva(glenva, masks, paths):
    """Problems with glenva's table for the files torvisk found."""
    lines = run([glenva] + masks).split(b"\r\n")
    problems = []
    if lines[-1] != b"":
        problems.append("glenva output does not end with a line end")
    rows = lines[2:-1]
    if len(rows) != len(paths):
        problems.append(f"glenva printed {len(rows)} lines for {len(paths)} files")
    names = [row.split(b"  ", 1)[0].rstrip(b" ") for row in rows]
    if names != sorted(names):
        problems.append("glenva lines are not sorted by file name")
    expected = sorted(os.fsencode(os.path.basename(p)).lower() for p in paths)
    if sorted(names) != expected:
        problems.append("glenva's file names differ from the files found")
    problems += [f"glenva message line: {row!r}" for row in rows
                 if any(m in row for m in GLENVA_MESSAGES)]
    return problems


def main():
    torvisk, glenva, masks = sys.argv[1], sys.argv[2], sys.argv[3:]
    blocks = torvisk_blocks(run([torvisk] + masks))
    if not blocks:
        sys.exit("torvisk found no fonts for " + " ".join(masks))

    compared = agreed = 0
    disagreements = []
    for path, kind, entries in blocks:
        name = path.decode("latin-1")
        if not entries:
            disagreements.append((name, "torvisk", kind, b"", "unexplained: no entries"))
            continue
        theirs = t1rawafm_values(name)
        for key in COMPARED:
            ours_values = entries.get(key, [])
            ours = ours_values[-1] if ours_values else None
            other = theirs.get(key)
            compared += 1
            if ours is None or other is None:
                if ours is None and other is None:
                    agreed += 1
                else:
                    disagreements.append((name, key, ours, other,
                                          missing_reason(key, ours, other)))
                continue
            reason = field_reason(key, ours, other)
            if reason is None:
                agreed += 1
            else:
                disagreements.append((name, key, ours, other, reason))
        family = (entries.get("FamilyName") or [b""])[-1]
        fc_family = run(["fc-scan", "--format", "%{family}", name])
        compared += 1
        reason = family_reason(family, fc_family, theirs.get("FamilyName"))
        if reason is None:
            agreed += 1
        else:
            disagreements.append((name, "fc-scan family", family, fc_family, reason))

    glenva_problems = check_glenva(glenva, masks, [b[0].decode("latin-1") for b in blocks])

    unexplained = [d for d in disagreements if d[4].startswith("unexplained")]
    print(f"fonts: {len(blocks)}; values compared: {compared}; agreeing: {agreed} "
          f"({100.0 * agreed / compared:.1f}%); explained differences: "
          f"{len(disagreements) - len(unexplained)}; unexplained: {len(unexplained)}")
    reasons = {}
    for d in disagreements:
        reasons[d[4]] = reasons.get(d[4], 0) + 1
    for reason, count in sorted(reasons.items()):
        print(f"  {count:4}  {reason}")
    for name, key, ours, other, reason in disagreements:
        print(f"{name}: {key}: ours {ours!r}, theirs {other!r}: {reason}")
    print(f"glenva: {len(blocks)} files, " +
          ("table as expected" if not glenva_problems else "; ".join(glenva_problems)))
    sys.exit(1 if unexplained or glenva_problems else 0)


if __name__ == "__main__":
    main()
