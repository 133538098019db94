// The JSON Lines records: strings of font bytes and of names, base64, and the records of a
// file, a skipped directory and a run-time error.
#include "fontscan/json_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  EXPECT_EQ(fontscan::jsonNameString("/f/caf\xC3\xA9\t\xE2\x80\xAE.pfb", false),
            "\"/f/caf\u00E9\\t\\u202E.pfb\"");
  EXPECT_EQ(fontscan::jsonNameString("\xC2\x9B\xEF\xBB\xBF\xF0\x9F\x98\x80", false),
            "\"\\u009B\\uFEFF\U0001F600\"");
  // A lone surrogate, in a name that is text: its escape; a stray byte: U+FFFD.
  EXPECT_EQ(fontscan::jsonNameString("a\xED\xA0\x80z", true), "\"a\\uD800z\"");
  EXPECT_EQ(fontscan::jsonNameString("a\xED\xA0\x80z", false), "\"a\uFFFD\uFFFD\uFFFDz\"");
  EXPECT_EQ(fontscan::jsonNameString("\xFF", false), "\"\uFFFD\"");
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
    EXPECT_EQ(fontscan::jsonNameString(utf8, false), expected);
    EXPECT_EQ(fontscan::jsonNameString(utf8, true), expected);
  }
  // Their neighbours stand as themselves.
  EXPECT_EQ(fontscan::jsonLatin1String(" ~\xA0"), "\" ~\u00A0\"");
  EXPECT_EQ(fontscan::jsonNameString(" ~\xC2\xA0", false), "\" ~\u00A0\"");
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

// The record writeJsonFileRecord writes for a file of these bytes opened as path.
std::string record(const std::string& contents, const std::string& path = "/f/a.pfb",
                   const fontscan::PathSyntax& paths = fontscan::posixPathSyntax()) {
  fontscan_test::FakeFileSystem fs;
  fs.files[path] = contents;
  fontscan::FontHeader header;
  fontscan::loadHeader(header, fs, path);
  fontscan_test::CapturedOutput out;
  fontscan::writeJsonFileRecord(out.channel, paths, path, header);
  return out.text();
}

TEST(JsonFileRecord, KeysInTheTablesOrderEachWithItsLastValueWhole) {
  const std::string font =
      "%!PS-AdobeFont-1.0: Test 001\n/FontInfo 9 dict dup begin\n"
      "/isFixedPitch false def\n/FullName (First) readonly def\n"
      "/Notice (Copyright \xA9 the \"fontscan\" project, a notice long enough to be wrapped "
      "in the text report, with a line\nend) readonly def\n"
      "/ItalicAngle -12.5 def\n/FullName (Test (Bold) Roman) readonly def\n/version (1.00) def\n"
      "end readonly def\n";
  EXPECT_EQ(record(font),
            "{\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"fontType\":\"Adobe\","
            "\"version\":\"1.00\",\"Notice\":\"Copyright \u00A9 the \\\"fontscan\\\" project, a "
            "notice long enough to be wrapped in the text report, with a line\\nend\","
            "\"FullName\":\"Test (Bold) Roman\",\"ItalicAngle\":\"-12.5\","
            "\"isFixedPitch\":\"false\"}\n");
  EXPECT_EQ(record("\x80\x01\x10\0\0\0%!FontType1-1.0: X\n/FontInfo\nend def\n"s),
            "{\"path\":\"/f/a.pfb\",\"format\":\"pfb\",\"fontType\":\"FontType\"}\n");
}

TEST(JsonFileRecord, FilesThatAreNoFontOrHaveNoInformation) {
  EXPECT_EQ(record("plain text"), "{\"path\":\"/f/a.pfb\",\"error\":\"not a font\"}\n");
  EXPECT_EQ(record("%!FontType1-1.0: X\n/FontName /X def\n"),
            "{\"path\":\"/f/a.pfb\",\"format\":\"pfa\",\"fontType\":\"FontType\","
            "\"error\":\"no FontInfo\"}\n");
}

TEST(JsonFileRecord, APathThatIsNoTextIsGivenAsItsBytes) {
  EXPECT_EQ(record("x", "/f/\xFF.pfb"), "{\"pathBytes\":\"L2Yv/y5wZmI=\",\"error\":\"not a font\"}\n");
  // A name that is UTF-8 in a folder whose name is not: the path as a whole is no text.
  EXPECT_EQ(record("x", "/\xFF/caf\xC3\xA9.pfb"),
            "{\"pathBytes\":\"L/8vY2Fmw6kucGZi\",\"error\":\"not a font\"}\n");
  // Where names are text (Windows), the path is always given, a lone surrogate escaped.
  EXPECT_EQ(record("x", "C:\\F\\\xED\xA0\x80.pfb", fontscan::windowsPathSyntax()),
            "{\"path\":\"C:\\\\F\\\\\\uD800.pfb\",\"error\":\"not a font\"}\n");
}

TEST(JsonErrorRecords, SearchAndRunTimeErrors) {
  fontscan_test::CapturedOutput out;
  fontscan::writeJsonSearchError(out.channel, 5, "search /srv/noread/");
  fontscan::writeJsonRuntimeError(out.channel, 2, "open /srv/\xFF.pfb");
  EXPECT_EQ(out.text(),
            "{\"searchError\":5,\"at\":\"search /srv/noread/\"}\n"
            "{\"runtimeError\":2,\"at\":\"open /srv/\uFFFD.pfb\"}\n");
}

}  // namespace
