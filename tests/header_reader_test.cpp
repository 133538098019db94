#include "fontscan/header_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using fontscan::FontHeader;
using fontscan::HeaderKind;

// Puts bytes into the data area as if a file holding them had been read.
void setData(FontHeader& header, const std::string& bytes) {
  header.count = static_cast<std::uint16_t>(bytes.size());
  header.position = 1;
  std::copy(bytes.begin(), bytes.end(), header.data.begin());
}

struct PatternCase {
  std::string data;
  std::size_t count;
  const char* pattern;
  int expected;
};

TEST(FindPattern, FirstOccurrenceWhollyWithinTheCount) {
  const PatternCase cases[] = {
      {"/FontInfo", 9, "/FontInfo", 1},
      {"xx/FontInfo", 11, "/FontInfo", 3},
      {"/Font/FontInfo/FontInfo", 23, "/FontInfo", 6},
      {"xx/FontInf", 10, "/FontInfo", 0},      // cut by the end of the data
      {"xx/FontInfo", 10, "/FontInfo", 0},     // the last byte lies beyond the count
      {"/Fon", 4, "/FontInfo", 0},             // count smaller than the pattern
      {"", 0, "/FontInfo", 0},
  };
  for (const PatternCase& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.data.data());
    EXPECT_EQ(fontscan::findPattern(bytes, c.count, c.pattern), c.expected) << c.data;
  }
}

TEST(ClassifyHeader, SignatureWithinTheFirstThirtyBytes) {
  const std::string pfbSegment("\x80\x01\x10\x27\x00\x00", 6);
  const std::pair<std::string, HeaderKind> cases[] = {
      {pfbSegment + "%!PS-AdobeFont-1.0: Test 001\r\n", HeaderKind::Adobe},
      {"%!FontType1-1.0: Test 001\n", HeaderKind::FontType},
      {std::string(16, ' ') + "%!PS-AdobeFont", HeaderKind::Adobe},  // begins at byte 17
      {std::string(17, ' ') + "%!PS-AdobeFont", HeaderKind::None},   // begins at byte 18
      {std::string(20, ' ') + "%!FontType", HeaderKind::FontType},   // begins at byte 21
      {std::string(21, ' ') + "%!FontType", HeaderKind::None},
      {"%!ps-adobefont-1.0", HeaderKind::None},                      // case-sensitive
      {"%!FontTyp", HeaderKind::None},                               // under 10 bytes
      {"", HeaderKind::None},
      {"%!FontType %!PS-AdobeFont", HeaderKind::Adobe},              // Adobe is tried first
      // A CID-keyed font's 31 bytes, at the start only.
      {"%!PS-Adobe-3.0 Resource-CIDFont\n", HeaderKind::CIDFont},
      {"%!PS-Adobe-3.0 Resource-CIDFont", HeaderKind::CIDFont},
      {"%!PS-Adobe-3.0 Resource-CIDFon", HeaderKind::None},
      {" %!PS-Adobe-3.0 Resource-CIDFont", HeaderKind::None},
      {"%!PS-Adobe-3.0 Resource-Font\n", HeaderKind::None},
  };
  for (const auto& [bytes, kind] : cases) {
    FontHeader header;
    setData(header, bytes);
    EXPECT_EQ(fontscan::classifyHeader(header), kind) << bytes;
  }
}

// A CID-keyed font's clear text ends at its font dictionaries or its binary data, whichever
// comes first; any other file's count stays.
TEST(ClearTextCount, ACidKeyedFontEndsAtFDArrayOrStartData) {
  const std::string cid = "%!PS-Adobe-3.0 Resource-CIDFont\n";
  const std::pair<std::string, std::size_t> cases[] = {
      {cid + "/FontInfo\n/FDArray 1 array\n(Binary) StartData ", cid.size() + 10},
      {cid + "/FontInfo\n(Binary) StartData /FDArray", cid.size() + 19},
      {cid + "/FontInfo\n", cid.size() + 10},
      {"%!PS-AdobeFont-1.0\n/FDArray StartData", 37},
  };
  for (const auto& [bytes, count] : cases) {
    EXPECT_EQ(fontscan::clearTextCount(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       bytes.size()),
              count)
        << bytes;
  }
}

TEST(ClassifyHeader, AnEmptyFileIsNoFontWhateverWasReadBefore) {
  fontscan_test::FakeFileSystem fs;
  fs.files["/f/font.pfa"] = "%!FontType1-1.0: Test\n";
  fs.files["/f/empty.pfa"] = "";
  FontHeader header;
  fontscan::loadHeader(header, fs, "/f/font.pfa");
  ASSERT_EQ(fontscan::classifyHeader(header), HeaderKind::FontType);
  fontscan::loadHeader(header, fs, "/f/empty.pfa");
  EXPECT_EQ(header.count, 0);
  EXPECT_EQ(fontscan::classifyHeader(header), HeaderKind::None);
}

TEST(LoadHeader, ReadsAtMostTheDataAreaAndReportsFailures) {
  fontscan_test::FakeFileSystem fs;
  fs.files["/f/big.pfb"] = std::string(20000, 'x');
  fs.unreadable["/f/locked.pfb"] = {0, fontscan::kAccessDenied, "open"};
  fs.unreadable["/f/short.pfb"] = {10, fontscan::kDiskReadError, "read"};
  FontHeader header;
  fontscan::loadHeader(header, fs, "/f/big.pfb");
  EXPECT_EQ(header.count, 16384);
  const std::pair<const char*, const char*> failures[] = {
      {"/f/locked.pfb", "Runtime error 005 at open /F/LOCKED.PFB."},
      {"/f/short.pfb", "Runtime error 100 at read /F/LOCKED.PFB."},
  };
  for (const auto& [path, report] : failures) {
    try {
      // Named in the report as the program shows it, not as it was opened.
      fontscan::loadHeader(header, fs, path, "/F/LOCKED.PFB");
      ADD_FAILURE() << "no error reported";
    } catch (const fontscan::RuntimeError& error) {
      EXPECT_STREQ(error.what(), report);
      EXPECT_EQ(header.count, 0);  // nothing of another file's data is taken for this one's
    }
  }
}

// What the walk hands over: the key number and, as the programs read it, its value.
struct Entry {
  int key;
  std::string value;
  bool operator==(const Entry& other) const { return key == other.key && value == other.value; }
};

std::ostream& operator<<(std::ostream& os, const Entry& entry) {
  return os << entry.key << ":" << testing::PrintToString(entry.value);
}

struct Walk {
  bool found;
  std::vector<Entry> entries;
};

// Walks the block reading parenthesised values as torvisk does (or leaving them unread) and
// the second word of the other keys.
Walk walk(const std::string& bytes, bool readParens = true) {
  FontHeader header;
  setData(header, bytes);
  Walk result{false, {}};
  result.found = fontscan::scanFontInfo(
      header, [&](int key, std::string_view window, FontHeader& current) {
        const bool parenKey = fontscan::kFontInfoKeys[key - 1].kind == fontscan::ValueKind::ParenText;
        if (parenKey && readParens) {
          result.entries.push_back({key, std::string(fontscan::readParenText(current))});
        } else {
          result.entries.push_back({key, std::string(fontscan::extractWord(2, window, " "))});
        }
      });
  return result;
}

const std::string kStart = "%!PS-AdobeFont-1.0: Test\r\n/FontInfo 8 dict dup begin\r\n";

TEST(ScanFontInfo, ReportsKeyLinesInFileOrderUntilEnd) {
  const Walk result = walk(kStart +
                           "/version (001.002) readonly def\r\n"
                           "/UnderlinePosition -100 def\r\n"
                           "/FullName (Test Roman) readonly def\r\n"
                           "/ItalicAngle -12 def\r\n"
                           "/FullName (Again) readonly def\r\n"
                           "end readonly def\r\n"
                           "/Weight (After) readonly def\r\n");
  EXPECT_TRUE(result.found);
  const std::vector<Entry> expected = {
      {1, "001.002"}, {3, "Test Roman"}, {6, "-12"}, {3, "Again"}};
  EXPECT_EQ(result.entries, expected);
}

// The walk that hands on the further keys too, with where it went.
struct WideWalk {
  bool found;
  std::vector<Entry> entries;
  fontscan::FontInfoSpan span;
};

WideWalk wideWalk(const std::string& bytes) {
  FontHeader header;
  setData(header, bytes);
  WideWalk result{false, {}, {}};
  result.found = fontscan::scanFontInfo(
      header,
      [&](int key, std::string_view window, FontHeader& current) {
        const bool parenKey = fontscan::fontInfoKey(key).kind == fontscan::ValueKind::ParenText;
        const std::string_view value = parenKey ? fontscan::readParenText(current)
                                                : fontscan::extractWord(2, window, " ");
        result.entries.push_back({key, std::string(value)});
      },
      fontscan::FontInfoKeys::WithMore, result.span);
  return result;
}

TEST(ScanFontInfo, TheFurtherKeysOnlyWhenAskedForAndWhereTheBlockWas) {
  const std::string block = kStart +
                            "/Copyright (C) def\r\n/FSType 4 def\r\n/FullName (F) def\r\n"
                            "/FamilyName (A) def\r\n/UnderlinePosition -100 def\r\n"
                            "/UnderlineThickness 50 def\r\n/Cop (x) def\r\n/FSTypeX 1 def\r\n"
                            "/Underline 1 def\r\nend readonly def\r\n/FontName /X def\r\n";
  const WideWalk wide = wideWalk(block);
  EXPECT_TRUE(wide.found);
  const std::vector<Entry> all = {{8, "C"}, {9, "4"}, {3, "F"}, {4, "A"}, {10, "-100"}, {11, "50"}};
  EXPECT_EQ(wide.entries, all);
  EXPECT_EQ(wide.span.start, static_cast<int>(block.find("/FontInfo")) + 1);
  EXPECT_EQ(wide.span.end, static_cast<int>(block.find("end readonly")) + 1);
  EXPECT_EQ(fontscan::fontInfoKey(8).key, "/Copyright");
  EXPECT_EQ(fontscan::fontInfoKey(11).key, "/UnderlineThickness");
  EXPECT_EQ(fontscan::fontInfoKey(12).key, "/BlendAxisTypes");
  for (int number = 1; number <= 12; ++number) {
    EXPECT_EQ(fontscan::fontInfoKey(number).number, number);
  }

  const std::vector<Entry> seven = {{3, "F"}, {4, "A"}};
  EXPECT_EQ(walk(block).entries, seven);

  // The data ending inside the block; no block at all.
  const WideWalk cut = wideWalk(kStart + "/FSType 4");
  EXPECT_EQ(cut.entries, (std::vector<Entry>{{9, "4"}}));
  EXPECT_EQ(cut.span.end, static_cast<int>(kStart.size() + 10));
  const WideWalk none = wideWalk("%!FontType1\r\n/FSType 4 def\r\n");
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.span.start, 0);
}

TEST(ScanFontInfo, FalseWithoutFontInfo) {
  const Walk result = walk("%!PS-AdobeFont-1.0: Test\r\n/version (1) readonly def\r\n");
  EXPECT_FALSE(result.found);
  EXPECT_TRUE(result.entries.empty());
}

struct LineCase {
  const char* name;
  std::string block;
  std::vector<Entry> expected;
};

TEST(ScanFontInfo, WhichLinesAreKeyLines) {
  const LineCase cases[] = {
      {"capital V is another key", "/Version (1) def\r\n/version (2) def\r\n", {{1, "2"}}},
      {"leading spaces are skipped", "   /Weight (Bold) def\r\n", {{5, "Bold"}}},
      {"a leading tab is not", "\t/Weight (Bold) def\r\n", {}},
      {"a tab after the key is not", "/Weight\t(Bold) def\r\n", {}},
      {"a line end after the key is not", "/Weight\r\n(Bold) def\r\n", {}},
      {"an opening parenthesis ends the key", "/FullName(Times) def\r\n", {{3, "Times"}}},
      {"a leading parenthesis is skipped too", "(/ItalicAngle -12 def\r\n", {{6, "-12"}}},
      {"a key's name longer than any key is none", "/isFixedPitchX true def\r\n", {}},
      {"the longest key ends the data", "/isFixedPitch", {{7, ""}}},
      {"the text may start on a later line", "/FullName \r\n(Times) def\r\n", {{3, "Times"}}},
      {"LF alone ends lines", "/Weight (A) def\n\n/Weight (B) def\n", {{5, "A"}, {5, "B"}}},
      {"CR alone ends lines", "/Weight (A) def\r/Weight (B) def\r", {{5, "A"}, {5, "B"}}},
  };
  for (const LineCase& c : cases) {
    const bool lastLine = c.block.find('\n') == std::string::npos && c.block.find('\r') == std::string::npos;
    const Walk result = walk(kStart + c.block + (lastLine ? "" : "end readonly def\r\n"));
    EXPECT_TRUE(result.found) << c.name;
    EXPECT_EQ(result.entries, c.expected) << c.name;
  }
}

TEST(ScanFontInfo, TheFontInfoLineItselfIsNotExamined) {
  const Walk result = walk("%!FontType1\n/FontInfo /Weight (Same line) def\n/Weight (Next) def\nend def\n");
  const std::vector<Entry> expected = {{5, "Next"}};
  EXPECT_EQ(result.entries, expected);
}

TEST(ScanFontInfo, OnlyASpaceAfterEndClosesTheBlock) {
  // "end" directly followed by its line end runs on into the next line as one word.
  const Walk runsOn = walk(kStart + "end\r\n/Weight (Bold) def\r\nend def\r\n/FullName (X) def\r\n");
  const std::vector<Entry> expected = {{5, "Bold"}};
  EXPECT_EQ(runsOn.entries, expected);

  const Walk toTheEnd = walk(kStart + "/Weight (Bold) def\r\nend\r\n/FullName (X) def\r\n");
  EXPECT_TRUE(toTheEnd.found);
  const std::vector<Entry> both = {{5, "Bold"}, {3, "X"}};
  EXPECT_EQ(toTheEnd.entries, both);
}

TEST(ScanFontInfo, AWordEndFarIntoALineIsNoEndOfTheBlock) {
  // A long line that is no key line, with "end " anywhere past its start (around the 64th byte
  // above all), is one line: the key on the line after it is still found.
  for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
    for (std::size_t before = 1; before <= 140; ++before) {
      SCOPED_TRACE(std::to_string(before) + " bytes before end, line end " +
                   testing::PrintToString(std::string(lineEnd)));
      const Walk result = walk(kStart + std::string(before, 'x') + "end def" + lineEnd +
                               "/FullName (Found) def" + lineEnd + "end def" + lineEnd);
      EXPECT_TRUE(result.found);
      EXPECT_EQ(result.entries, (std::vector<Entry>{{3, "Found"}}));
    }
  }
}

TEST(ScanFontInfo, TheDataMayEndAnywhere) {
  const std::string cuts[] = {
      "%!FontType1\r\n/FontInfo",                      // the very last bytes
      "%!FontType1\r\n/FontInfo\r\n",
      "%!FontType1\r\n/FontInfo\r\n/Weight (Bo",       // inside a value
      "%!FontType1\r\n/FontInfo\r\n/Weight",           // right after a key
      "%!FontType1\r\n/FontInfo\r\n/ItalicAngle 0",    // inside the last line
  };
  for (const std::string& bytes : cuts) {
    EXPECT_TRUE(walk(bytes).found) << bytes;
  }
  EXPECT_EQ(walk(cuts[2]).entries, (std::vector<Entry>{{5, "Bo"}}));
  EXPECT_EQ(walk(cuts[4]).entries, (std::vector<Entry>{{6, "0"}}));
}

TEST(ScanFontInfo, UnreadNoticeLinesAreLinesOfTheirOwn) {
  const std::string block = kStart +
                            "/Notice (First line\r\n"
                            "end of the notice\r\n"
                            "/Weight (Inside) fake) readonly def\r\n"
                            "/Weight (Bold) def\r\n"
                            "end readonly def\r\n";
  // Reading the text carries the walk past the notice; leaving it unread ends the walk at the
  // notice's line that begins with the word end.
  EXPECT_EQ(walk(block, true).entries,
            (std::vector<Entry>{{2, "First line\r\nend of the notice\r\n/Weight (Inside) fake"},
                                {5, "Bold"}}));
  EXPECT_EQ(walk(block, false).entries, (std::vector<Entry>{{2, "(First"}}));
}

TEST(ScanFontInfo, StaysInTheDataAndMovesOnWhateverTheHandlerDoesToThePosition) {
  const std::string bytes = kStart +
                            "/Weight (A) def\r\n"
                            "/FullName (B) def\r\n"
                            "end readonly def\r\n";
  struct Case {
    const char* what;
    int setTo;  // where the handler puts the position
    std::vector<int> keys;
  };
  // Moved back, the walk goes on after the line it was on; moved beyond, the data have ended.
  const Case cases[] = {
      {"back to the start", 1, {5, 3}},
      {"below the data", -40000, {5, 3}},
      {"beyond the data", 60000, {5}},
  };
  for (const Case& c : cases) {
    FontHeader header;
    setData(header, bytes);
    std::vector<int> keys;
    const bool found = fontscan::scanFontInfo(header, [&](int key, std::string_view, FontHeader& h) {
      keys.push_back(key);
      h.position = c.setTo;
    });
    EXPECT_TRUE(found) << c.what;
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

// The entries of a record as "KEY=VALUE" in file order.
std::vector<std::string> entriesOf(const fontscan::FontRecord& record) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < record.entryCount; ++i) {
    const fontscan::RecordEntry& entry = record.entries[i];
    entries.push_back(std::string(fontscan::fontInfoKey(entry.key).key) + "=" +
                      std::string(fontscan::entryValue(record, entry)));
  }
  return entries;
}

// The /Notice hides a /Weight line from the readings that take its text; the /Copyright's
// text ends at "\)" as the text reports read it, so the walk meets the /FullName line it holds
// as PostScript reads it, whichever reading.
TEST(ReadRecord, EachReadingTakesItsOwnTextsAndReadsTheKeyLinesTheOthersHold) {
  FontHeader header;
  setData(header,
          "%!FontType1\n/FontInfo\n/version (1.0) def\n/Notice (n\n/Weight (Bold) def\n)\n"
          "/Copyright (c \\) \n/FullName (Hidden) def\n)\n/ItalicAngle -9 def\n"
          "/BlendAxisTypes [/Weight] def\nend def\n/FontName /F def\ncurrentfile eexec\n");
  const fontscan::Reading textReports{fontscan::keySet({1, 2, 3, 4, 5, 6, 7}),
                                      fontscan::keySet({1, 2, 3, 4, 5})};
  const fontscan::Reading withoutNotice{fontscan::keySet({1, 3, 5, 6, 7}),
                                        fontscan::keySet({1, 3, 5})};
  const fontscan::Reading everyKey{
      fontscan::keySet({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
      fontscan::keySet({1, 2, 3, 4, 5, 8}), fontscan::TextEnd::AsPostScript, true};
  const struct {
    const char* what;
    fontscan::Reading reading;
    std::vector<std::string> entries;
    bool clearText;
  } cases[] = {
      {"the text reports'", textReports,
       {"/version=1.0", "/Notice=n\n/Weight (Bold) def\n", "/FullName=Hidden", "/ItalicAngle=-9"},
       false},
      {"without /Notice", withoutNotice,
       {"/version=1.0", "/Weight=Bold", "/FullName=Hidden", "/ItalicAngle=-9"}, false},
      {"every key, PostScript's strings", everyKey,
       {"/version=1.0", "/Notice=n\n/Weight (Bold) def\n",
        "/Copyright=c \\) \n/FullName (Hidden) def\n", "/FullName=Hidden", "/ItalicAngle=-9",
        "/BlendAxisTypes=[/Weight]"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fontscan::FontRecord record = fontscan::readRecord(header, c.reading);
    EXPECT_EQ(record.signature, HeaderKind::FontType);
    EXPECT_EQ(fontscan::recordKind(record), fontscan::RecordKind::Font);
    EXPECT_EQ(entriesOf(record), c.entries);
    // Only a reading that asks for them reads the keys outside /FontInfo.
    EXPECT_EQ(record.clearText.values[0].has_value(), c.clearText);
  }
  EXPECT_EQ(header.position, 1);  // the header is read, not moved

  // The clear text before /FontInfo ends where the block begins, a definition right up to it
  // included; after the block it begins at the end line.
  setData(header, "%!FontType1\n/PaintType 0 def/FontInfo\n/version (1) def\nend def\n"
                  "/FontType 1 def\n");
  const fontscan::FontRecord record = fontscan::readRecord(header, everyKey);
  EXPECT_EQ(record.clearText.values[3], std::optional<std::string_view>("0"));
  EXPECT_EQ(record.clearText.values[4], std::optional<std::string_view>("1"));
}

TEST(ReadRecord, WhatTheFileIsAndAsManyKeyLinesAsTheDataCanHold) {
  FontHeader header;
  setData(header, "not a font\n/FontInfo\n/version (1) def\n");
  const fontscan::Reading versions{fontscan::keySet({1, 9}), fontscan::keySet({1})};
  EXPECT_EQ(fontscan::recordKind(fontscan::readRecord(header, versions)),
            fontscan::RecordKind::NotAFont);
  setData(header, "%!FontType1\n/version (1) def\n");
  EXPECT_EQ(fontscan::recordKind(fontscan::readRecord(header, versions)),
            fontscan::RecordKind::NoFontInfo);
  // The whole data area of the shortest key lines: every one is an entry.
  std::string lines = "%!FontType1\n/FontInfo\n";
  while (lines.size() + 9 <= fontscan::kHeaderCapacity) lines += "/FSType \n";
  setData(header, lines);
  const fontscan::FontRecord record = fontscan::readRecord(header, versions);
  EXPECT_EQ(record.entryCount, (fontscan::kHeaderCapacity - 22) / 9);
  EXPECT_LE(record.entryCount, fontscan::kMostRecordEntries);
}

TEST(ReadParenText, NestingNoEscapesAndTheEndOfTheData) {
  struct Case {
    std::string data;
    int start;
    std::string text;
    int positionAfter;
  };
  const Case cases[] = {
      {"/x (a(b)c) def", 1, "a(b)c", 11},
      {"/x (a\\)b) def", 1, "a\\", 8},        // a backslash escapes nothing
      {"/x () def", 1, "", 6},
      {"/x (unclosed", 1, "unclosed", 13},     // what was gathered up to the end of the data
      {"/x (open (inner)", 1, "open (inner)", 17},
      {"/x no text", 1, "", 11},
      {"(a) (b)", 4, "b", 8},                  // from the position on
  };
  for (const Case& c : cases) {
    FontHeader header;
    setData(header, c.data);
    header.position = c.start;
    EXPECT_EQ(fontscan::readParenText(header), c.text) << c.data;
    EXPECT_EQ(header.position, c.positionAfter) << c.data;
  }
}

TEST(ReadParenText, StopsAtTheCountNotAtTheAreaEnd) {
  FontHeader header;
  setData(header, "(left over from a longer file)");
  setData(header, "(short");
  EXPECT_EQ(fontscan::readParenText(header), "short");
}

}  // namespace
