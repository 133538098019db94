/*
 * Checks both directions of the code page 437 mapping: displayedCharacter from a byte to the
 * character shown for it, and codePage437ByteOf from a character back to its byte. Tables of
 * chosen pairs cover the edge cases, and loops over whole ranges check the general rules. The way
 * back is narrower, since the glyphs shown for control bytes lead to no byte.
 */
#include "fontscan/code_page_437.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(DisplayedCharacter, ControlBytesAsGlyphsLineEndsAndTabAsThemselves) {
  struct Case {
    unsigned char byte;
    char32_t shown;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x08, U'\u25D8'},
      {0x09, U'\t'},     {0x0A, U'\n'},     {0x0D, U'\r'},     {0x0C, U'\u2640'},
      {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {'A', U'A'},
      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'},
      {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fontscan::displayedCharacter(c.byte), c.shown) << int(c.byte);
  }
  // No byte reaches a terminal as a control other than tab, line feed and carriage return.
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t shown = fontscan::displayedCharacter(static_cast<unsigned char>(byte));
    // U+007F-U+009F count as controls too. Byte 0x9B passes because it shows as U+00A2, and 0xFF
    // because U+00A0 lies just past the range.
    const bool control = shown < 0x20 || (shown >= 0x7F && shown < 0xA0);
    EXPECT_TRUE(!control || shown == U'\t' || shown == U'\n' || shown == U'\r') << byte;
  }
}

TEST(CodePage437ByteOf, PrintableAsciiAndTheHighHalfOnly) {
  struct Case {
    char32_t code;
    std::optional<unsigned char> byte;
  };
  const Case cases[] = {
      {0x0000, std::nullopt},   {U'\t', std::nullopt},    {U'\n', std::nullopt},
      {0x001F, std::nullopt},   {U' ', 0x20},             {U'A', 0x41},
      {U'~', 0x7E},             {0x007F, std::nullopt},   {0x0080, std::nullopt},
      {0x009B, std::nullopt},   {0x00C7, 0x80},           {0x00E9, 0x82},
      {0x00A2, 0x9B},           {0x2219, 0xF9},           {0x25A0, 0xFE},
      {0x00A0, 0xFF},           {0x00C0, std::nullopt},   {0x20AC, std::nullopt},
      // The glyphs displayedCharacter() shows for control bytes stand for no byte.
      {0x263A, std::nullopt},   {0x2022, std::nullopt},   {0x00A7, std::nullopt},
      {0x00B6, std::nullopt},   {0x25BC, std::nullopt},   {0x2302, std::nullopt},
      // Beyond 16 bits, though the low 16 bits name a character of the table.
      {0x100C7, std::nullopt},  {0x125A0, std::nullopt},  {0xFFFFFFFF, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fontscan::codePage437ByteOf(c.code), c.byte) << std::hex << c.code;
  }
}

TEST(CodePage437ByteOf, ReversesDisplayedCharacterAndNeverGivesAControlByte) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    // 0x7F shows as U+2302, which codePage437ByteOf maps to no byte, so the round trip cannot hold
    // for it.
    if (byte == 0x7F) continue;
    const unsigned char expected = static_cast<unsigned char>(byte);
    EXPECT_EQ(fontscan::codePage437ByteOf(fontscan::displayedCharacter(expected)), expected)
        << byte;
  }
  // The other way round, over every code point, surrogates included: a character that yields a
  // byte must be the one shown for it, so no two characters can share a byte.
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    const std::optional<unsigned char> byte = fontscan::codePage437ByteOf(code);
    if (!byte) continue;
    // ASSERT ends the test at the first failure; EXPECT could report one for each of over a
    // million code points.
    ASSERT_TRUE(*byte >= 0x20 && *byte != 0x7F) << std::hex << code;
    ASSERT_EQ(fontscan::displayedCharacter(*byte), code) << std::hex << code;
  }
}

}  // namespace
