#!/usr/bin/env python3
"""Writes fontscan/unicode_tables.cpp from the Unicode Character Database.

The tables are the simple case mappings (UnicodeData.txt fields 12 and 13, never
SpecialCasing.txt) and the terminal columns (general categories Mn and Me, East Asian Width W
and F), as sorted ranges for a binary search. Regenerate the committed file, byte for byte,
with Debian's package unicode-data installed:

    python3 fontscan/unicode_tables.py /usr/share/unicode

The argument is the directory holding UnicodeData.txt and EastAsianWidth.txt; the output goes
next to this script.
"""

import os
import re
import sys

ENTRIES_PER_LINE = 3


def read_unicode_data(path):
    """Yields (first, last, fields) for every entry, a <..., First>/<..., Last> pair as one."""
    first = None
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.rstrip("\n").split(";")
            code = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                first = code
            elif fields[1].endswith(", Last>"):
                yield first, code, fields
            else:
                yield code, code, fields


def read_east_asian_width(path):
    """Returns the version the file names in its first line and its (first, last, value)s."""
    entries = []
    with open(path, encoding="utf-8") as data:
        version = re.match(r"# EastAsianWidth-(\d+\.\d+\.\d+)\.txt", data.readline()).group(1)
        for line in data:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            codes, value = line.split(";")
            first, _, last = codes.partition("..")
            entries.append((int(first, 16), int(last or first, 16), value.strip()))
    return version, entries


def case_mapping(unicode_data, field):
    """The code points of a mapping field that map to another, as {code: mapped}."""
    mapping = {}
    for first, last, fields in unicode_data:
        if fields[field]:
            assert first == last, "a range of code points with a case mapping"
            mapping[first] = int(fields[field], 16)
    return mapping


def case_ranges(mapping):
    """(first, last, delta, stride) runs covering exactly the mapped code points: each code
    first, first + stride, ..., last maps to itself plus delta, with no other mapped code
    point inside the run (stride 2 covers the alternating upper/lower pairs)."""
    codes = sorted(mapping)
    ranges = []
    i = 0
    while i < len(codes):
        first = codes[i]
        delta = mapping[first] - first
        stride = 1
        if i + 1 < len(codes) and mapping[codes[i + 1]] - codes[i + 1] == delta:
            stride = codes[i + 1] - first
            if stride > 2:
                stride = 1
        last = first
        while (i + 1 < len(codes) and codes[i + 1] == last + stride
               and mapping[codes[i + 1]] - codes[i + 1] == delta):
            i += 1
            last = codes[i]
        ranges.append((first, last, delta, stride))
        i += 1
    return ranges


def column_ranges(unicode_data, east_asian_width):
    """(first, last, columns) runs of the code points a terminal gives 0 or 2 columns; a
    combining mark takes none even where its East Asian Width is W (U+302A, U+3099)."""
    columns = {}
    for first, last, value in east_asian_width:
        if value in ("W", "F"):
            for code in range(first, last + 1):
                columns[code] = 2
    for first, last, fields in unicode_data:
        if fields[2] in ("Mn", "Me"):
            for code in range(first, last + 1):
                columns[code] = 0
    ranges = []
    for code in sorted(columns):
        if ranges and ranges[-1][1] == code - 1 and ranges[-1][2] == columns[code]:
            ranges[-1] = (ranges[-1][0], code, columns[code])
        else:
            ranges.append((code, code, columns[code]))
    return ranges


def table_lines(entries):
    """The entries, already formatted, ENTRIES_PER_LINE to an indented line."""
    return ["    " + " ".join(entries[i:i + ENTRIES_PER_LINE])
            for i in range(0, len(entries), ENTRIES_PER_LINE)]


def case_table(name, ranges):
    entries = ["{0x%04X, 0x%04X, %d, %d}," % r for r in ranges]
    return ["const CaseRange %s[] = {" % name] + table_lines(entries) + [
        "};",
        "const std::size_t %sCount = sizeof %s / sizeof %s[0];" % (name, name, name),
        "",
    ]


def column_table(ranges):
    entries = ["{0x%04X, 0x%04X, %d}," % r for r in ranges]
    return ["const ColumnRange kColumnRanges[] = {"] + table_lines(entries) + [
        "};",
        "const std::size_t kColumnRangesCount = sizeof kColumnRanges / sizeof kColumnRanges[0];",
        "",
    ]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: unicode_tables.py UCD_DIRECTORY")
    directory = sys.argv[1]
    unicode_data = list(read_unicode_data(os.path.join(directory, "UnicodeData.txt")))
    version, east_asian_width = read_east_asian_width(
        os.path.join(directory, "EastAsianWidth.txt"))

    lines = [
        "// Generated by fontscan/unicode_tables.py from the Unicode Character Database %s"
        % version,
        "// (UnicodeData.txt, EastAsianWidth.txt); do not edit, run the script again.",
        '#include "fontscan/unicode_tables.h"',
        "",
        "namespace fontscan {",
        "",
        "// Simple upper-case mappings (UnicodeData.txt field 12).",
    ]
    lines += case_table("kUpperCaseRanges", case_ranges(case_mapping(unicode_data, 12)))
    lines += ["// Simple lower-case mappings (UnicodeData.txt field 13)."]
    lines += case_table("kLowerCaseRanges", case_ranges(case_mapping(unicode_data, 13)))
    lines += ["// Combining marks (0 columns) and East Asian Wide and Fullwidth characters (2)."]
    lines += column_table(column_ranges(unicode_data, east_asian_width))
    lines += ["}  // namespace fontscan"]

    output = os.path.join(os.path.dirname(os.path.abspath(__file__)), "unicode_tables.cpp")
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
