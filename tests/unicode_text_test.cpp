/*
 * Checks fontscan's UTF-8 and UTF-16 conversions, simple case mappings, non-printable ranges and
 * terminal widths against literal expected values. Local tables of cases are walked by one loop
 * each, so a new case is usually one more row. Where a table would be too small, one test goes
 * through all code points and another draws pseudo-random text, both checking a conversion against
 * its inverse. The two hex helpers make raw text readable in failure messages, and in the UTF-16
 * tests they also produce the strings compared. The tests share no mutable state, so they can run
 * alone or in any order.
 */
#include "fontscan/unicode_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// The bytes or units as hexadecimal numbers, for failure messages.
std::string hex(std::string_view bytes) {
  // Empty text doubles as the mark for the first byte, which gets no space before it: C3 A9 comes
  // out as "C3 A9", and an empty input as an empty string.
  std::string text;
  for (const char byte : bytes) {
    // Room for a space, two digits and the terminating zero.
    char buffer[4];
    // Where char is signed, a byte such as 0xC3 is negative and would widen to FFFFFFC3; %02X sets
    // only a minimum width, so the buffer would cut that short. Going through unsigned char first
    // keeps the value within two digits.
    std::snprintf(buffer, sizeof buffer, "%s%02X", text.empty() ? "" : " ",
                  unsigned(static_cast<unsigned char>(byte)));
    text += buffer;
  }
  return text;
}

// The overload for UTF-16, chosen by the argument's type. It writes four digits a unit, so an
// unpaired surrogate, which has no valid printed form, still shows up plainly as D800.
std::string hex(std::u16string_view units) {
  std::string text;
  for (const char16_t unit : units) {
    // Room for a space, four digits and the terminating zero. char16_t is unsigned, so no cast is
    // needed against sign extension here.
    char buffer[6];
    std::snprintf(buffer, sizeof buffer, "%s%04X", text.empty() ? "" : " ", unsigned(unit));
    text += buffer;
  }
  return text;
}

TEST(Utf8Decode, LengthsOverlongFormsLimitsCutSequencesAndSurrogates) {
  // A length of 0 stands for a refused sequence; any other length is the number of bytes the first
  // character takes up.
  struct Case {
    std::string bytes;
    bool surrogatesAllowed;
    char32_t code;  // checked only when length is not 0
    std::size_t length;
  };
  // The s suffix on "\x00" keeps the zero byte, which a plain literal would lose when converted to
  // std::string. A literal is split before a letter such as A because a hexadecimal escape takes
  // in every hex digit that follows: "\xC3A" would be one oversized escape, not C3 and then the
  // letter.
  const Case cases[] = {
      // The first and last code point of every length; only the first sequence is read.
      {"\x00"s, false, 0x00, 1},
      {"\x7F", false, 0x7F, 1},
      {"\xC2\x80", false, 0x80, 2},
      {"\xDF\xBF", false, 0x7FF, 2},
      {"\xE0\xA0\x80", false, 0x800, 3},
      {"\xEF\xBF\xBF", false, 0xFFFF, 3},
      {"\xF0\x90\x80\x80", false, 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", false, 0x10FFFF, 4},
      {"\xC3\xA9\xC3\xA9", false, 0xE9, 2},
      {"\xE2\x82\xAC" "A", false, 0x20AC, 3},
      // Overlong forms.
      {"\xC0\x80", false, 0, 0},
      {"\xC0\xAF", false, 0, 0},
      {"\xC1\xBF", false, 0, 0},
      {"\xE0\x80\x80", false, 0, 0},
      {"\xE0\x9F\xBF", false, 0, 0},
      {"\xF0\x80\x80\x80", false, 0, 0},
      {"\xF0\x8F\xBF\xBF", false, 0, 0},
      // Above U+10FFFF, and bytes that start nothing.
      {"\xF4\x90\x80\x80", false, 0, 0},
      {"\xF5\x80\x80\x80", false, 0, 0},
      {"\xF8\x88\x80\x80\x80", false, 0, 0},
      {"\xFE", false, 0, 0},
      {"\xFF", false, 0, 0},
      // Cut short by the end of the text or by a byte that continues nothing.
      {"\xC3", false, 0, 0},
      {"\xE2\x82", false, 0, 0},
      {"\xF0\x9F\x98", false, 0, 0},
      {"\xC3" "A", false, 0, 0},
      {"\xE2\x28\xA1", false, 0, 0},
      {"\xE2\x82\x28", false, 0, 0},
      {"\xF0\x9F\x98" "A", false, 0, 0},
      {"\xF0\x9F\xC3\xA9", false, 0, 0},
      // Stray continuation bytes.
      {"\x80", false, 0, 0},
      {"\xBF\xBF", false, 0, 0},
      // Surrogates, and their neighbours that are always well-formed.
      {"\xED\x9F\xBF", false, 0xD7FF, 3},
      {"\xED\xA0\x80", false, 0, 0},
      {"\xED\xBF\xBF", false, 0, 0},
      {"\xEE\x80\x80", false, 0xE000, 3},
      {"\xED\xA0\x80", true, 0xD800, 3},
      {"\xED\xAF\xBF", true, 0xDBFF, 3},
      {"\xED\xB0\x80", true, 0xDC00, 3},
      {"\xED\xBF\xBF", true, 0xDFFF, 3},
      // Permission for surrogates lets nothing else through.
      {"\xE0\x9F\xBF", true, 0, 0},
      {"\xF4\x90\x80\x80", true, 0, 0},
      {"\xED\xA0", true, 0, 0},
  };
  for (const Case& c : cases) {
    const fontscan::DecodedCharacter decoded =
        fontscan::decodeUtf8(c.bytes, 0, c.surrogatesAllowed);
    EXPECT_EQ(decoded.length, c.length) << hex(c.bytes) << " surrogates " << c.surrogatesAllowed;
    // For a refused sequence only the length is part of what is checked; whatever code comes with
    // it is left open.
    if (c.length != 0) {
      EXPECT_EQ(decoded.code, c.code) << hex(c.bytes);
    }
  }
}

TEST(Utf8Decode, ReadsAtAnOffsetAndNeverPastTheEnd) {
  // Offsets: the letter a at 0, the two-byte e acute at 1 and 2, the four-byte U+1F600 at 3 to 6,
  // seven bytes in all.
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(fontscan::decodeUtf8(text, 1, false).code, 0xE9u);
  EXPECT_EQ(fontscan::decodeUtf8(text, 3, false).code, 0x1F600u);
  EXPECT_EQ(fontscan::decodeUtf8(text, 2, false).length, 0u);  // a continuation byte
  // The four bytes cut to three by the view, with the fourth still in memory behind it.
  EXPECT_EQ(fontscan::decodeUtf8(std::string_view(text).substr(0, 6), 3, false).length, 0u);
  // An offset equal to the size is accepted as input and gives length 0, the same answer as a
  // malformed sequence.
  EXPECT_EQ(fontscan::decodeUtf8(text, text.size(), false).length, 0u);
}

TEST(Utf8Decode, EveryCodePointEncodesAndDecodesBack) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    std::string bytes;
    fontscan::appendUtf8(bytes, code);
    // The shortest form for the value, worked out apart from the encoder: 0x7F takes one byte,
    // 0x80 two, 0x20AC three and 0x10000 four.
    const std::size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    // ASSERT rather than EXPECT in this loop: the first wrong code point ends the test instead of
    // letting over a million iterations each add a message.
    ASSERT_EQ(bytes.size(), length) << std::hex << code;
    // The encoder writes a surrogate in three bytes like its neighbours; the decoder gives it back
    // only when surrogates are allowed. The strict call therefore expects 0 for D800 to DFFF and
    // the lenient call expects 3.
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const fontscan::DecodedCharacter strict = fontscan::decodeUtf8(bytes, 0, false);
    ASSERT_EQ(strict.length, surrogate ? 0 : length) << std::hex << code;
    const fontscan::DecodedCharacter lenient = fontscan::decodeUtf8(bytes, 0, true);
    ASSERT_EQ(lenient.length, length) << std::hex << code;
    ASSERT_EQ(lenient.code, code);
  }
}

TEST(Utf8Encode, ValueAboveTheLastCodePointBecomesTheReplacementCharacter) {
  // The first value past the limit and the largest one 32 bits hold. The text starts with a letter
  // to show that the replacement, EF BF BD, is appended and what was there stays.
  for (const char32_t code : {char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string bytes = "a";
    fontscan::appendUtf8(bytes, code);
    EXPECT_EQ(bytes, "a\xEF\xBF\xBD") << std::hex << code;
  }
}

TEST(Utf8Validation, WholeTextsWithAndWithoutFaults) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // Validation is strict about surrogates: ED A0 80 makes a text invalid here, though
  // utf16FromUtf8 accepts the same bytes. Several faults come after well-formed characters, so a
  // check of the first sequence alone would not pass.
  const Case cases[] = {
      {"", true},
      {"Times-Roman.pfb", true},
      {"a\x00z"s, true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"ab\xC3", false},
      {"a\x80z", false},
      {"abc\xED\xA0\x80", false},
      {"\xF0\x9F\x98\x80\xF4\x90\x80\x80", false},
      {"\xC0\xAF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fontscan::isValidUtf8(c.bytes), c.valid) << hex(c.bytes);
}

TEST(Utf16FromUtf8, NamesInsideAndOutsideTheBmpAndUnpairedSurrogates) {
  struct Case {
    std::string utf8;
    std::optional<std::u16string> utf16;
  };
  // A null expectation means the whole text is refused, even when it starts well. A worked pair:
  // F0 9F 98 80 is U+1F600; less 0x10000 that leaves 0xF600, whose upper ten bits 0x3D give D83D
  // and lower ten bits 0x200 give DE00. Two three-byte surrogates are accepted unless a high one
  // stands directly before a low one, which is why DC00 D800 passes.
  const Case cases[] = {
      {"", u""},
      {"Courier", u"Courier"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC\xEF\xBF\xBF", u"\u20AC\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"x\xF0\x9F\x98\x80y", u"x\U0001F600y"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xF0\x90\x90\x80", u"\U00010400"},
      // Unpaired surrogates in their three-byte form.
      {"\xED\xA0\x80", std::u16string{0xD800}},
      {"\xED\xBF\xBF", std::u16string{0xDFFF}},
      {"a\xED\xAF\xBF", std::u16string{'a', 0xDBFF}},
      {"\xED\xB0\x80\xED\xA0\x80", std::u16string{0xDC00, 0xD800}},
      {"\xED\xA0\x80" "a\xED\xB0\x80", std::u16string{0xD800, 'a', 0xDC00}},
      {"\xED\xA0\x80\xED\xA0\x80", std::u16string{0xD800, 0xD800}},
      {"\xED\xA0\x80\xF0\x9F\x98\x80", std::u16string{0xD800, 0xD83D, 0xDE00}},
      // A pair spelt as two three-byte forms: the same units as the four-byte form.
      {"\xED\xA0\xBD\xED\xB8\x80", std::nullopt},
      {"a\xED\xAF\xBF\xED\xB0\x80", std::nullopt},
      // Overlong forms, above U+10FFFF, stray and cut-short sequences.
      {"\xE0\x80\x80", std::nullopt},
      {"\xC0\xAF", std::nullopt},
      {"\xF0\x82\x82\xAC", std::nullopt},
      {"\xF4\x90\x80\x80", std::nullopt},
      {"a\x80", std::nullopt},
      {"\xFF" "abc", std::nullopt},
      {"abc\xE2\x82", std::nullopt},
      {"\xF0\x9F\x98" "a", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::u16string> utf16 = fontscan::utf16FromUtf8(c.utf8);
    // Must stop the test on a mismatch: the comparison below reads both optionals after testing
    // only one of them.
    ASSERT_EQ(utf16.has_value(), c.utf16.has_value()) << hex(c.utf8);
    if (utf16) {
      EXPECT_EQ(hex(*utf16), hex(*c.utf16)) << hex(c.utf8);
    }
  }
}

TEST(Utf8FromUtf16, PairsJoinedUnpairedSurrogatesKeptAndBackToTheSameUnits) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  // The zero unit is built by count because a string made from a plain literal would end at it. In
  // D83D D83D DE00 the first unit is followed by no low surrogate and stands alone in three bytes,
  // while the second joins DE00 into four.
  const Case cases[] = {
      {u"", ""},
      {u"Helvetica", "Helvetica"},
      {std::u16string(1, u'\0'), "\x00"s},
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {u"\U0001F600.pfb", "\xF0\x9F\x98\x80.pfb"},
      {std::u16string{0xD800}, "\xED\xA0\x80"},
      {std::u16string{0xDFFF, 'a'}, "\xED\xBF\xBF" "a"},
      {std::u16string{0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xED\xA0\xBD\xF0\x9F\x98\x80"},
      {std::u16string{0xD83D, 0xDE00, 0xDE00}, "\xF0\x9F\x98\x80\xED\xB8\x80"},
  };
  for (const Case& c : cases) {
    const std::string utf8 = fontscan::utf8FromUtf16(c.utf16);
    EXPECT_EQ(hex(utf8), hex(c.utf8)) << hex(c.utf16);
    // The way back has to succeed for unpaired surrogates too, so that a name in ill-formed UTF-16
    // survives the trip unchanged.
    const std::optional<std::u16string> back = fontscan::utf16FromUtf8(utf8);
    ASSERT_TRUE(back.has_value()) << hex(c.utf16);
    EXPECT_EQ(hex(*back), hex(c.utf16));
  }
}

// Pseudo-random names, heavy in surrogates: UTF-16 to UTF-8 and back gives the same units, and
// any bytes that convert to UTF-16 are the one spelling of those units.
TEST(Utf16RoundTrip, PseudoRandomUnitsAndBytes) {
  // A fixed seed makes a failure repeatable with the same standard library; the distribution's
  // results may differ between libraries.
  std::mt19937 random(20240611);
  // Both bounds are included. The generator is captured by reference, so each draw moves the one
  // sequence on.
  const auto pick = [&random](std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
  };
  for (int round = 0; round < 2000; ++round) {
    std::u16string units;
    for (std::uint32_t n = pick(0, 12); n > 0; --n) {
      // The five ranges together cover every 16-bit unit. Two of the five are surrogates, so a
      // high one is followed directly by a low one about once in 25 neighbouring places, which
      // brings in real pairs as well as unpaired halves.
      switch (pick(0, 4)) {
        case 0: units += static_cast<char16_t>(pick(0x00, 0x7F)); break;
        case 1: units += static_cast<char16_t>(pick(0x80, 0xD7FF)); break;
        case 2: units += static_cast<char16_t>(pick(0xE000, 0xFFFF)); break;
        case 3: units += static_cast<char16_t>(pick(0xD800, 0xDBFF)); break;
        default: units += static_cast<char16_t>(pick(0xDC00, 0xDFFF)); break;
      }
    }
    const std::string utf8 = fontscan::utf8FromUtf16(units);
    const std::optional<std::u16string> back = fontscan::utf16FromUtf8(utf8);
    ASSERT_TRUE(back.has_value()) << hex(units);
    ASSERT_EQ(hex(*back), hex(units));
  }

  // Pieces that are whole sequences, surrogate forms, overlong forms or fragments.
  const std::string pieces[] = {
      "a",   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\xBD", "\xED\xB8\x80",
      "\x80", "\xBF",     "\xC3",         "\xE2\x82",         "\xC0\xAF",     "\xF4\x90\x80\x80",
  };
  int accepted = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    // The upper bound is the last index of the twelve pieces and has to change with the list.
    // Fragments may join into something valid: C3 followed by 80 is U+00C0.
    for (std::uint32_t n = pick(0, 6); n > 0; --n) bytes += pieces[pick(0, 11)];
    const std::optional<std::u16string> units = fontscan::utf16FromUtf8(bytes);
    // A refusal is a proper outcome for these bytes; only accepted texts are held to the round
    // trip.
    if (!units) continue;
    ++accepted;
    // Catches a second spelling let through: were C0 AF accepted as a slash, it would come back as
    // 2F.
    ASSERT_EQ(hex(fontscan::utf8FromUtf16(*units)), hex(bytes));
  }
  // Without this, a converter that refused everything would pass the loop above.
  EXPECT_GT(accepted, 100);
}

TEST(UnicodeCaseMapping, SimpleMappingsOnly) {
  struct Case {
    char32_t code;
    char32_t upper;
    char32_t lower;
  };
  // The two directions need not undo each other: 1E9E lowers to 00DF, which stays as it is when
  // raised. Values above 10FFFF are expected back unchanged in both directions.
  const Case cases[] = {
      {U'a', U'A', U'a'},
      {U'Z', U'Z', U'z'},
      {U'1', U'1', U'1'},
      {U'i', U'I', U'i'},
      {0x00E9, 0x00C9, 0x00E9},     // e acute
      {0x00C9, 0x00C9, 0x00E9},
      {0x00FF, 0x0178, 0x00FF},     // y diaeresis: its capital lies outside Latin-1
      {0x0178, 0x0178, 0x00FF},
      {0x00B5, 0x039C, 0x00B5},     // micro sign
      {0x00DF, 0x00DF, 0x00DF},     // sharp s: no one-character capital
      {0x1E9E, 0x1E9E, 0x00DF},     // capital sharp s
      {0x0130, 0x0130, 0x0069},     // capital I with dot: plain i
      {0x0131, 0x0049, 0x0131},     // dotless i
      {0x0100, 0x0100, 0x0101},     // alternating capital and small letters
      {0x0101, 0x0100, 0x0101},
      {0x012F, 0x012E, 0x012F},
      {0x01C5, 0x01C4, 0x01C6},     // title-case Dz with caron
      {0x03A3, 0x03A3, 0x03C3},     // capital sigma: the non-final small sigma
      {0x03C2, 0x03A3, 0x03C2},     // final sigma
      {0x03C3, 0x03A3, 0x03C3},
      {0x0416, 0x0416, 0x0436},     // Cyrillic Zhe
      {0x0436, 0x0416, 0x0436},
      {0x0401, 0x0401, 0x0451},     // Cyrillic Io
      {0x1F80, 0x1F88, 0x1F80},     // alpha with psili and ypogegrammeni
      {0x1F88, 0x1F88, 0x1F80},
      {0x10400, 0x10400, 0x10428},  // Deseret long I
      {0x10428, 0x10400, 0x10428},
      {0x1E943, 0x1E921, 0x1E943},  // Adlam, the last small letter with a mapping
      {0x4E00, 0x4E00, 0x4E00},
      {0x110000, 0x110000, 0x110000},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fontscan::simpleUpperCase(c.code), c.upper) << std::hex << c.code;
    EXPECT_EQ(fontscan::simpleLowerCase(c.code), c.lower) << std::hex << c.code;
  }
}

TEST(UnicodeNonPrintable, EachRangeAndItsNeighbours) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  // Both ends belong to the range. No two ranges may touch, since the loop expects the code on
  // either side to be printable; a range that adjoins another has to be merged with it. For 2060
  // to 206F the loop checks 205F, 2060, 206F and 2070.
  const Range ranges[] = {
      {0x0000, 0x001F}, {0x007F, 0x009F}, {0x200B, 0x200F}, {0x2028, 0x202E},
      {0x2060, 0x206F}, {0xD800, 0xDFFF}, {0xFEFF, 0xFEFF},
  };
  for (const Range& range : ranges) {
    // Code 0 has no neighbour below: the subtraction would wrap round to 0xFFFFFFFF.
    if (range.first > 0) {
      EXPECT_FALSE(fontscan::isNonPrintable(range.first - 1)) << range.first;
    }
    EXPECT_TRUE(fontscan::isNonPrintable(range.first)) << range.first;
    EXPECT_TRUE(fontscan::isNonPrintable(range.last)) << range.last;
    EXPECT_FALSE(fontscan::isNonPrintable(range.last + 1)) << range.last;
  }
  EXPECT_TRUE(fontscan::isNonPrintable(0x009B));  // CSI
  EXPECT_TRUE(fontscan::isNonPrintable(0x202E));  // right-to-left override
  for (const char32_t printable : {U'A', U'~', U'\u00A0', U'\u00E9', U'\uFFFD', U'\U0010FFFF'}) {
    EXPECT_FALSE(fontscan::isNonPrintable(printable)) << printable;
  }
}

TEST(UnicodeTerminalColumns, WideFullwidthCombiningAndPlain) {
  struct Case {
    char32_t code;
    int columns;
  };
  // Widths are 0, 1 or 2 columns. A combining mark counts 0 even where its East Asian width is W,
  // so that rule has to win over the wide one. Pairs such as 036F and 0370 pin the edge of a
  // range, and 110000, which is no code point, still counts 1.
  const Case cases[] = {
      {U'A', 1},      {0x00E9, 1},   {0x0416, 1},    {0x03A3, 1},   // plain letters
      {0x4E00, 2},    {0x9FFF, 2},   {0xAC00, 2},    {0x3042, 2},   // CJK, Hangul, kana
      {0x20000, 2},   {0x3FFFD, 2},                                 // planes 2 and 3
      {0x3000, 2},    {0xFF01, 2},   {0xFF21, 2},    {0xFFE6, 2},   // fullwidth forms
      {0xFF61, 1},    {0xFFE8, 1},                                  // halfwidth forms
      {0x1F600, 2},   {0x1F300, 2},  {0x231A, 2},                   // emoji of width W
      {0x0300, 0},    {0x0301, 0},   {0x036F, 0},    {0x0370, 1},   // combining accents
      {0x20DD, 0},    {0x0488, 0},                                  // enclosing marks
      {0x3099, 0},    {0x302A, 0},                                  // combining, yet W
      {0xE0100, 0},                                                 // variation selector
      {0xE000, 1},    {0x10FFFF, 1}, {0x110000, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fontscan::terminalColumns(c.code), c.columns) << std::hex << c.code;
  }
}

}  // namespace
