// The JSON Lines records: strings of font bytes and of names, base64, and the records of a
// file, a skipped directory and a run-time error.
#include "fontscan/json_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

TEST(JsonStrings, FontBytesAreIso8859OneWithTheControlsEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"Times Roman", "\"Times Roman\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t\b\x1b\x7f", "\"\\n\\r\\t\\u0008\\u001B\\u007F\""},
      {"\x00\x9f\xa0\xa9\xff"s, "\"\\u0000\\u009F\u00A0\u00A9\u00FF\""},  // 0xA9 reads (c)
  };
  for (const auto& [bytes, json] : cases) EXPECT_EQ(fontscan::jsonLatin1String(bytes), json);
}

TEST(JsonStrings, NamesAreUtf8TextWithNonPrintablesEscaped) {
  EXPECT_EQ(fontscan::jsonNameString("/f/caf\xC3\xA9\t\xE2\x80\xAE.pfb"),
            "\"/f/caf\u00E9\\t\\u202E.pfb\"");
  EXPECT_EQ(fontscan::jsonNameString("\xC2\x9B\xEF\xBB\xBF\xF0\x9F\x98\x80"),
            "\"\\u009B\\uFEFF\U0001F600\"");
  // A lone surrogate's three-byte form and a stray byte are no well-formed sequence: U+FFFD.
  EXPECT_EQ(fontscan::jsonNameString("a\xED\xA0\x80z"), "\"a\uFFFD\uFFFD\uFFFDz\"");
  EXPECT_EQ(fontscan::jsonNameString("\xFF"), "\"\uFFFD\"");
}

// The escape of a control character as the records give it: \n, \r and \t by name, every
// other one as \u00XX with upper-case digits.
std::string controlEscape(unsigned code) {
  if (code == '\n') return "\\n";
  if (code == '\r') return "\\r";
  if (code == '\t') return "\\t";
  const char digits[] = "0123456789ABCDEF";
  return std::string("\\u00") + digits[code >> 4] + digits[code & 0xF];
}

// The code points U+0000 to U+001F and U+007F to U+009F, which JSON's readers reject raw or
// which a terminal takes as controls.
std::vector<unsigned> controlCodes() {
  std::vector<unsigned> codes;
  for (unsigned code = 0; code < 0x20; ++code) codes.push_back(code);
  for (unsigned code = 0x7F; code <= 0x9F; ++code) codes.push_back(code);
  return codes;
}

TEST(JsonStrings, EveryControlOfAValueOrAPathIsEscaped) {
  for (const unsigned code : controlCodes()) {
    SCOPED_TRACE("code " + std::to_string(code));
    const std::string expected = "\"a" + controlEscape(code) + "b\"";
    // A value's byte is its ISO 8859-1 code point.
    EXPECT_EQ(fontscan::jsonLatin1String("a"s + static_cast<char>(code) + "b"), expected);
    // A path's character is read from its UTF-8, two bytes from U+0080 on.
    std::string utf8 = "a";
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
    utf8 += "b";
    EXPECT_EQ(fontscan::jsonNameString(utf8), expected);
  }
  // Their neighbours stand as themselves.
  EXPECT_EQ(fontscan::jsonLatin1String(" ~\xA0"), "\" ~\u00A0\"");
  EXPECT_EQ(fontscan::jsonNameString(" ~\xC2\xA0"), "\" ~\u00A0\"");
}

TEST(Base64, TheVectorsOfRfc4648) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE", "//4="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(fontscan::base64(bytes), text) << bytes;
  // A view cut from longer text: the bytes after it play no part.
  const std::string_view longer = "fo\xFF\xFF\xFF";
  EXPECT_EQ(fontscan::base64(longer.substr(0, 1)), "Zg==");
  EXPECT_EQ(fontscan::base64(longer.substr(0, 2)), "Zm8=");
}

// The record writeJsonFileRecord writes for a file of these bytes opened as path, with facts.
std::string record(const std::string& contents, const std::string& path = "/f/a.pfb",
                   const fontscan::FileFacts& facts = {}) {
  fontscan_test::FakeFileSystem fs;
  fs.files[path] = contents;
  fontscan::FontHeader header;
  fontscan::loadHeader(header, fs, path);
  fontscan_test::CapturedOutput out;
  fontscan::writeJsonFileRecord(out.channel, path, facts, header);
  return out.text();
}

TEST(UtcTime, TheCalendarDateOfSecondsSince1970WithinTheYearsOneTo9999) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1289397807, "2010-11-10T14:03:27Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},   // a leap day of a year divisible by 400
      {4107542400, "2100-03-01T00:00:00Z"},  // 2100 is no leap year
      {-62135596800, "0001-01-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {-62135596801, ""},
      {253402300800, ""},
      {INT64_MIN, ""},
      {INT64_MAX, ""},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(fontscan::utcTimeText(seconds), text) << seconds;
  }
}

TEST(JsonFileRecord, TheFileFactsFollowThePathInFontsAndFilesThatAreNone) {
  fontscan::FileFacts facts;
  facts.known = true;
  facts.size = 152605;
  facts.modified = 1289397807;
  facts.volume = 2049;
  facts.file = 1234567;
  const std::string id = fontscan::fileIdText(facts);
  EXPECT_EQ(record("%!FontType1-1.0: X\n/FontInfo\nend def\n", "/f/a.pfb", facts),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"size\":152605,"
            "\"modified\":\"2010-11-10T14:03:27Z\",\"fileId\":\"" + id +
                "\",\"format\":\"pfa\",\"signature\":\"FontType\"}\n");
  // The least and the greatest size.
  facts.size = 0;
  EXPECT_EQ(record("GIF89a", "/f/a.pfb", facts),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"size\":0,"
            "\"modified\":\"2010-11-10T14:03:27Z\",\"fileId\":\"" + id +
                "\",\"error\":\"not a font\"}\n");
  facts.size = UINT64_MAX;
  EXPECT_EQ(record("GIF89a", "/f/a.pfb", facts),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"size\":18446744073709551615,"
            "\"modified\":\"2010-11-10T14:03:27Z\",\"fileId\":\"" + id +
                "\",\"error\":\"not a font\"}\n");
  facts.size = 152605;
  // A time outside the years the form can write leaves "modified" out.
  facts.modified = 253402300800;
  EXPECT_EQ(record("GIF89a", "/f/a.pfb", facts),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"size\":152605,\"fileId\":\"" + id +
                "\",\"error\":\"not a font\"}\n");
}

// The other Type 1 kinds: a CID-keyed font gives its own keys after the clear text's, none of
// its font dictionaries' nor of the binary data after; a multiple-master font its axes; a
// font resource that is not CID-keyed stays no font.
TEST(JsonFileRecord, CidKeyedAndMultipleMasterFonts) {
  const std::string kinds = std::string(FIXTURE_DIR) + "/kinds/";
  EXPECT_EQ(record(fontscan_test::readFile(kinds + "cidfont.ps")),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"signature\":\"CIDFont\","
            "\"version\":\"1.002\",\"Notice\":\"Made by the fontscan project for its tests.\","
            "\"FullName\":\"Kesari Mincho Light\",\"FamilyName\":\"Kesari Mincho\","
            "\"Weight\":\"Light\",\"ItalicAngle\":0,\"FontBBox\":[-170,-331,1024,903],"
            "\"CIDFontName\":\"Kesari-Mincho-Light\",\"CIDFontType\":0,\"Registry\":\"Adobe\","
            "\"Ordering\":\"Japan1\",\"Supplement\":6}\n");
  EXPECT_EQ(record(fontscan_test::readFile(kinds + "multimaster.pfa")),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"signature\":\"Adobe\","
            "\"version\":\"001.000\",\"FullName\":\"Tessel MM\",\"FamilyName\":\"Tessel\","
            "\"Weight\":\"All\",\"ItalicAngle\":0,\"isFixedPitch\":false,"
            "\"UnderlinePosition\":-100,\"UnderlineThickness\":50,"
            "\"BlendAxisTypes\":[\"Weight\",\"Width\"],\"FontName\":\"Tessel-MM\",\"FontType\":1,"
            "\"Encoding\":\"StandardEncoding\"}\n");
  // A registry that is no string is none, whatever string follows.
  EXPECT_EQ(record("%!PS-Adobe-3.0 Resource-CIDFont\n/Registry Adobe def\n/Ordering (J) def\n"),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"signature\":\"CIDFont\","
            "\"error\":\"no FontInfo\",\"Ordering\":\"J\"}\n");
  EXPECT_EQ(record(fontscan_test::readFile(kinds + "resource-font.ps")),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"error\":\"not a font\"}\n");
  // The CID-keyed font's keys come of a CID-keyed font only; an axes line that holds no array of
  // names gives its word, which runs on over a line end as words do.
  const std::string font = "%!FontType1-1.0: T\n/CIDFontName /X def\n/Registry (Adobe) def\n"
                           "/FontInfo 2 dict dup begin\n/BlendAxisTypes [/Weight 3] def\nend\n";
  EXPECT_EQ(record(font), "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\","
                          "\"signature\":\"FontType\",\"BlendAxisTypes\":\"[/Weight 3]\"}\n");
  EXPECT_EQ(record("%!FontType1-1.0: T\n/FontInfo 2 dict dup begin\n/BlendAxisTypes [/A\n/B] def\nend\n"),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\","
            "\"signature\":\"FontType\",\"BlendAxisTypes\":[\"A\",\"B\"]}\n");
}

TEST(JsonFileRecord, KeysInTheTablesOrderEachWithItsLastValueDecoded) {
  const std::string font =
      "%!PS-AdobeFont-1.0: Test 001\n/FontInfo 9 dict dup begin\n"
      "/isFixedPitch false def\n/FullName (First) readonly def\n"
      "/Notice (Copyright \xA9 the \"fontscan\" project \\050c\\051, a notice long enough to be "
      "wrapped in the text report, with a line\r\nend) readonly def\n"
      "/ItalicAngle -12.5 def\n/FullName (Test (Bold) Roman) readonly def\n/version (1.00) def\n"
      "/UnderlineThickness 50 def\n/FSType 8#14 def\n/UnderlinePosition -.5 def\n"
      "/Copyright (\\(c\\) 2026) def\nend readonly def\n";
  EXPECT_EQ(record(font),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"signature\":\"Adobe\","
            "\"version\":\"1.00\",\"Notice\":\"Copyright \u00A9 the \\\"fontscan\\\" project (c), "
            "a "
            "notice long enough to be wrapped in the text report, with a line\\nend\","
            "\"FullName\":\"Test (Bold) Roman\",\"ItalicAngle\":-12.5,"
            "\"isFixedPitch\":false,\"Copyright\":\"(c) 2026\",\"FSType\":12,"
            "\"UnderlinePosition\":-0.5,\"UnderlineThickness\":50}\n");
  EXPECT_EQ(record("\x80\x01\x10\0\0\0%!FontType1-1.0: X\n/FontInfo\nend def\n"s),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfb\","
            "\"signature\":\"FontType\"}\n");
}

TEST(JsonFileRecord, WordsThatAreNoNumberOrBooleanStayAsWritten) {
  const std::string font =
      "%!PS-AdobeFont-1.0: Test 001\n/FontInfo 9 dict dup begin\n"
      "/ItalicAngle 1.2.3 def\n/isFixedPitch False def\n/FSType - def\n"
      "/UnderlinePosition 99999999999999999 def\nend readonly def\n";
  EXPECT_EQ(record(font),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"signature\":\"Adobe\","
            "\"ItalicAngle\":\"1.2.3\",\"isFixedPitch\":\"False\",\"FSType\":\"-\","
            "\"UnderlinePosition\":\"99999999999999999\"}\n");
}

// The members of the record of a font whose /FontInfo dictionary holds these lines, after
// its signature.
std::string fontInfoMembers(const std::string& lines) {
  const std::string start =
      "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"signature\":\"Adobe\"";
  const std::string written =
      record("%!PS-AdobeFont-1.0: Test 001\n/FontInfo 9 dict dup begin\n" + lines +
             "end readonly def\n");
  if (written.compare(0, start.size(), start) != 0) return "not a font's record: " + written;
  return written.substr(start.size());
}

TEST(JsonFileRecord, AStringEndsWherePostScriptEndsItTheWalkWhereTheTextReportsDo) {
  const std::pair<std::string, std::string> cases[] = {
      // The text reports' reading runs on to the end of the data: no key is found after it.
      {R"((\())", R"j(,"FullName":"("})j" "\n"},
      {R"((\)))", R"j(,"FullName":")","Weight":"Book"})j" "\n"},
      {R"((a\\))", R"j(,"FullName":"a\\","Weight":"Book"})j" "\n"},
      {R"((x\\\) y))", R"j(,"FullName":"x\\) y","Weight":"Book"})j" "\n"},
      {R"((a(b)c))", R"j(,"FullName":"a(b)c","Weight":"Book"})j" "\n"},
      {R"((\050))", R"j(,"FullName":"(","Weight":"Book"})j" "\n"},
      // Not closed: the string runs to the end of the data.
      {"(open", R"j(,"FullName":"open readonly def\n/Weight (Book) readonly def\n)j"
                R"j(end readonly def\n"})j" "\n"},
  };
  for (const auto& [written, members] : cases) {
    EXPECT_EQ(fontInfoMembers("/FullName " + written +
                              " readonly def\n/Weight (Book) readonly def\n"),
              members)
        << written;
  }
}

TEST(JsonFileRecord, ANumberADoubleCannotHoldOrTheLineWindowMayHaveCutIsAString) {
  // The key and its space take 13 bytes of the 255-byte window, leaving 242 for the word.
  const std::string filling = "0." + std::string(239, '0') + "1";
  const std::string shorter = "0." + std::string(238, '0') + "1";
  const std::string longer = "0." + std::string(300, '0') + "1";
  const std::pair<std::string, std::string> cases[] = {
      {"/ItalicAngle 1e999999 def\n", R"(,"ItalicAngle":"1e999999"})" "\n"},
      {"/ItalicAngle -1e400 def\n", R"(,"ItalicAngle":"-1e400"})" "\n"},
      {"/ItalicAngle 1e-999999 def\n", R"(,"ItalicAngle":1e-999999})" "\n"},
      {"/ItalicAngle " + filling + " def\n", R"(,"ItalicAngle":")" + filling + "\"}\n"},
      {"/ItalicAngle " + longer + " def\n",
       R"(,"ItalicAngle":")" + longer.substr(0, 242) + "\"}\n"},
      {"/ItalicAngle " + shorter + " def\n", R"(,"ItalicAngle":)" + shorter + "}\n"},
      {"/isFixedPitch" + std::string(238, ' ') + "true def\n", R"(,"isFixedPitch":"true"})" "\n"},
      {"/isFixedPitch" + std::string(237, ' ') + "true def\n", R"(,"isFixedPitch":true})" "\n"},
  };
  for (const auto& [lines, members] : cases) EXPECT_EQ(fontInfoMembers(lines), members) << lines;

  // A word at the end of the data: whole where the file ended there, possibly cut where the
  // read stopped at its limit.
  const std::string font = "%!PS-AdobeFont-1.0: Test 001\n/FontInfo 9 dict dup begin\n";
  EXPECT_EQ(record(font + "/ItalicAngle 12"),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\","
            "\"signature\":\"Adobe\",\"ItalicAngle\":12}\n");
  const std::string padding(fontscan::kHeaderCapacity - font.size() - 16, ' ');
  EXPECT_EQ(record(font + padding + "\n/ItalicAngle 123"),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\","
            "\"signature\":\"Adobe\",\"ItalicAngle\":\"12\"}\n");

  // A FontBBox holding a number a double reads as infinity is the text as written.
  EXPECT_EQ(record("%!FontType1-1.0: X\n/FontBBox [1e999 2 3 4] def\n"),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\","
            "\"signature\":\"FontType\",\"error\":\"no FontInfo\","
            "\"FontBBox\":\"[1e999 2 3 4]\"}\n");
  EXPECT_EQ(record("%!FontType1-1.0: X\n/FontBBox {0 -1e-999 3 4} def\n/UniqueID 1e400 def\n"),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\","
            "\"signature\":\"FontType\",\"error\":\"no FontInfo\",\"UniqueID\":\"1e400\","
            "\"FontBBox\":[0,-1e-999,3,4]}\n");
}

TEST(JsonFileRecord, TheFontDictionaryOutsideFontInfoUpToEexec) {
  // The clear text before the dictionary (a test that looks keys up, a comment, a string)
  // and after its end; nothing after "currentfile eexec" counts.
  const std::string head =
      "%!PS-AdobeFont-1.0: Test-Roman 001\n%/FontName /Commented def\n"
      "FontDirectory/Test-Roman known{/Test-Roman findfont dup/UniqueID known{dup\n"
      "/UniqueID get 5020902 eq exch/FontType get 1 eq and}{pop false}ifelse\n"
      "{save true}{false}ifelse}{false}ifelse\n11 dict begin\n/FontType 1 def\n"
      "/FontName /Test-Roman def\n/FontBBox {-168 -281 1000 924 }readonly def\n"
      "/PaintType 0 def\n(/PaintType 2 def)pop\n";
  const std::string tail =
      "/Encoding StandardEncoding def\n/UniqueID 5020902 def\ncurrentdict end\n"
      "currentfile eexec\n/FontType 3 def\n";
  EXPECT_EQ(record(head + "/FontInfo 2 dict dup begin\n/FullName (Test) def\n"
                   "/FontName /Inside def\nend readonly def\n" + tail),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"signature\":\"Adobe\","
            "\"FullName\":\"Test\",\"FontName\":\"Test-Roman\",\"UniqueID\":5020902,"
            "\"FontBBox\":[-168,-281,1000,924],\"PaintType\":0,\"FontType\":1,"
            "\"Encoding\":\"StandardEncoding\"}\n");
  // Without /FontInfo the whole clear text is read; a box of other than four numbers and an
  // encoding built in place.
  EXPECT_EQ(record("%!FontType1-1.0: X\n/FontName /X def\n/FontBBox [0 0 1000] def\n"
                   "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                   "/UniqueID 16#FF def\n"),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\","
            "\"signature\":\"FontType\","
            "\"error\":\"no FontInfo\",\"FontName\":\"X\",\"UniqueID\":255,"
            "\"FontBBox\":\"[0 0 1000]\",\"Encoding\":\"custom\"}\n");
}

// The JSON string of bytes read as ISO 8859-1, escaped one byte at a time: the plain form
// that the records' runs must give.
std::string plainLatin1String(std::string_view bytes) {
  std::string text = "\"";
  for (const char byte : bytes) {
    const unsigned code = static_cast<unsigned char>(byte);
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += byte;
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      text += controlEscape(code);
    } else if (code >= 0xA0) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += byte;
    }
  }
  return text + "\"";
}

TEST(JsonStrings, RunsGiveWhatOneByteAtATimeGivesWhereverTheEscapesFall) {
  // A byte that is not itself in JSON, or that stands for others in a PostScript string, at
  // every place of a text longer than sixteen bytes, and at its ends.
  const std::string escapes[] = {"\"", "\\\\", "\\(", "\\n", "\\101", "\\\n", "\r\n", "\r", "\n",
                                 "\x7F", "\x1F", "\0"s, "\xA0", "\xFF", "\x9F", "(a)", "\\q"};
  for (const std::string& escape : escapes) {
    for (std::size_t at = 0; at <= 40; ++at) {
      const std::string text = std::string(at, 'a') + escape + std::string(40 - at, 'z');
      const std::string bytes = fontscan::decodePostScriptString(text);
      EXPECT_EQ(fontscan::jsonLatin1String(bytes), plainLatin1String(bytes)) << text;
      // A record's string is decoded and escaped in one pass.
      EXPECT_EQ(fontInfoMembers("/Weight (" + text + ") readonly def\n"),
                ",\"Weight\":" + plainLatin1String(bytes) + "}\n")
          << text;
    }
  }
}

TEST(JsonFileRecord, TheClearTextAtTheEdgesOfTheDataAndOfTheBlock) {
  const std::string start = "%!FontType1-1.0: X\n";
  const std::string members =
      "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"signature\":\"FontType\"";
  // A file that ends where the read stops: a definition whole in its last bytes counts, one
  // cut at the limit does not.
  const auto filled = [&start](const std::string& last, const std::string& after) {
    return start + std::string(fontscan::kHeaderCapacity - start.size() - last.size(), ' ') +
           last + after;
  };
  const std::pair<std::string, std::string> cases[] = {
      {filled("/UniqueID 123 def", ""), members + ",\"error\":\"no FontInfo\",\"UniqueID\":123}\n"},
      {filled("/UniqueID 123 de", "f\n"), members + ",\"error\":\"no FontInfo\"}\n"},
      {filled("/FontName /Ab", " def\n"), members + ",\"error\":\"no FontInfo\"}\n"},
      {filled("/PaintType 2 def /Fo", "ntType 1 def\n"),
       members + ",\"error\":\"no FontInfo\",\"PaintType\":2}\n"},
      {filled("/FontInfo", ""), members + "}\n"},
      // Without /FontInfo all of the clear text is read; with it, before and after the block
      // but not inside it.
      {start + "/FontType 1 def\n/PaintType 0 def\ncurrentfile eexec\n/UniqueID 1 def\n",
       members + ",\"error\":\"no FontInfo\",\"PaintType\":0,\"FontType\":1}\n"},
      {start + "/FontType 1 def\n/FontInfo 2 dict dup begin\n/UniqueID 7 def\n"
               "/FontName /Inside def\nend readonly def\n/UniqueID 8 def\n",
       members + ",\"UniqueID\":8,\"FontType\":1}\n"},
      // Bytes above 0x7F and NUL in the clear text.
      {start + "\xC0\xE3/FontName /\xE9t\xE9 def\0/FontType\0" "1\0def\n"s,
       members + ",\"error\":\"no FontInfo\",\"FontName\":\"\u00E9t\u00E9\",\"FontType\":1}\n"},
  };
  for (const auto& [font, json] : cases) {
    EXPECT_EQ(record(font), json) << font.substr(0, 40) << "..." << font.substr(font.size() - 30);
  }
}

TEST(JsonFileRecord, FilesThatAreNoFontOrHaveNoInformation) {
  EXPECT_EQ(record("plain text"),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"error\":\"not a font\"}\n");
  EXPECT_EQ(record("%!FontType1-1.0: X\n/FontName (X) def\n"),
            "{\"type\":\"file\",\"path\":\"/f/a.pfb\",\"format\":\"pfa\","
            "\"signature\":\"FontType\","
            "\"error\":\"no FontInfo\"}\n");
}

TEST(JsonFileRecord, APathIsItsJsonNameStringWhereverTheBytesThatNeedEscapesFall) {
  // Each byte that does not stand for itself, at every place of a path longer than sixteen
  // bytes: the record gives the path as jsonNameString does.
  const std::string special[] = {"\"", "\\", "\x7F", "\x1F", "\n", "\xC3\xA9", "\xE2\x80\xAE"};
  const std::string plain = "/usr/share/fonts/type1/a-font_file~1.pfb";
  for (const std::string& bytes : special) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      const std::string path = plain.substr(0, at) + bytes + plain.substr(at);
      EXPECT_EQ(record("x", path), "{\"type\":\"file\",\"path\":" + fontscan::jsonNameString(path) +
                                       ",\"error\":\"not a font\"}\n")
          << at;
    }
  }
  EXPECT_EQ(record("x", plain),
            "{\"type\":\"file\",\"path\":\"" + plain + "\",\"error\":\"not a font\"}\n");
}

TEST(JsonFileRecord, APathThatIsNoTextIsGivenAsItsBytes) {
  EXPECT_EQ(record("x", "/f/\xFF.pfb"),
            "{\"type\":\"file\",\"pathBytes\":\"L2Yv/y5wZmI=\",\"error\":\"not a font\"}\n");
  // A name that is UTF-8 in a folder whose name is not: the path as a whole is no text.
  EXPECT_EQ(record("x", "/\xFF/caf\xC3\xA9.pfb"),
            "{\"type\":\"file\",\"pathBytes\":\"L/8vY2Fmw6kucGZi\",\"error\":\"not a font\"}\n");
  // A Windows name holding an unpaired surrogate, in its three-byte form: its bytes too.
  EXPECT_EQ(record("x", "C:\\F\\\xED\xA0\x80.pfb"),
            "{\"type\":\"file\",\"pathBytes\":\"QzpcRlztoIAucGZi\",\"error\":\"not a font\"}\n");
  // A pair of surrogates is a character, in its four-byte form: text.
  EXPECT_EQ(record("x", "C:\\F\\\xF0\x9F\x98\x80.pfb"),
            "{\"type\":\"file\",\"path\":\"C:\\\\F\\\\\U0001F600.pfb\",\"error\":\"not a font\"}\n");
}

TEST(JsonFileRecord, AFileThatCouldNotBeReadNamesTheCodeAndOperation) {
  fontscan_test::CapturedOutput out;
  fontscan::writeJsonUnreadFileRecord(out.channel, "dir/a\n.pfb", 5, "open");
  fontscan::writeJsonUnreadFileRecord(out.channel, "/f/\xFF.pfb", 100, "read");
  EXPECT_EQ(out.text(),
            "{\"type\":\"file\",\"path\":\"dir/a\\n.pfb\",\"error\":\"cannot read\",\"code\":5,"
            "\"operation\":\"open\"}\n"
            "{\"type\":\"file\",\"pathBytes\":\"L2Yv/y5wZmI=\",\"error\":\"cannot read\",\"code\":100,"
            "\"operation\":\"read\"}\n");
}

TEST(JsonErrorRecords, SearchRunTimeAndUnreadFileErrorsNameTheirPathsExactly) {
  fontscan_test::CapturedOutput out;
  fontscan::writeJsonSearchError(out.channel, 5, "/srv/noread/");
  // Folders whose names differ in bytes that are not UTF-8 give different records.
  fontscan::writeJsonSearchError(out.channel, 5, "/srv/bad\xFF/");
  fontscan::writeJsonSearchError(out.channel, 5, "/srv/bad\xFE/");
  fontscan::writeJsonRuntimeError(out.channel, 2, "open", "/srv/\xFF.pfb");
  fontscan::writeJsonRuntimeError(out.channel, 203, "allocate memory", "");
  fontscan::writeJsonUnreadFileRecord(out.channel, "/srv/a.pfb", 5, "open");
  // Windows names holding an unpaired surrogate, high and low.
  fontscan::writeJsonSearchError(out.channel, 5, "C:\\F\\x\xED\xA0\x80y\\");
  fontscan::writeJsonRuntimeError(out.channel, 5, "open", "C:\\x\xED\xB0\x80y.pfa");
  EXPECT_EQ(out.text(),
            R"({"type":"searchError","code":5,"operation":"search","path":"/srv/noread/"})" "\n"
            R"({"type":"searchError","code":5,"operation":"search","pathBytes":"L3Nydi9iYWT/Lw=="})"
            "\n"
            R"({"type":"searchError","code":5,"operation":"search","pathBytes":"L3Nydi9iYWT+Lw=="})"
            "\n"
            R"({"type":"runtimeError","code":2,"operation":"open","pathBytes":"L3Nydi//LnBmYg=="})"
            "\n"
            R"({"type":"runtimeError","code":203,"operation":"allocate memory"})" "\n"
            R"({"type":"file","path":"/srv/a.pfb","error":"cannot read","code":5,)"
            R"("operation":"open"})" "\n"
            R"({"type":"searchError","code":5,"operation":"search","pathBytes":"QzpcRlx47aCAeVw="})"
            "\n"
            R"({"type":"runtimeError","code":5,"operation":"open","pathBytes":"QzpceO2wgHkucGZh"})"
            "\n");
}

TEST(JsonSummary, CountsEachKindOfRecordAndTheStatus) {
  fontscan::RecordCounts counts;
  for (const auto kind : {fontscan::FileRecordKind::Font, fontscan::FileRecordKind::Font,
                          fontscan::FileRecordKind::NotAFont, fontscan::FileRecordKind::NoFontInfo,
                          fontscan::FileRecordKind::PassedOver}) {
    fontscan::countFileRecord(counts, kind);
  }
  counts.foldersPassedOver = 1;
  fontscan_test::CapturedOutput out;
  fontscan::writeJsonSummary(out.channel, counts, 5);
  EXPECT_EQ(out.text(),
            "{\"type\":\"summary\",\"files\":5,\"fonts\":2,\"notFonts\":1,\"noFontInfo\":1,"
            "\"filesPassedOver\":1,\"foldersPassedOver\":1,\"status\":5}\n");
}

}  // namespace
