#include "fontscan/code_page_437.h"

#include <gtest/gtest.h>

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
    const bool control = shown < 0x20 || (shown >= 0x7F && shown < 0xA0);
    EXPECT_TRUE(!control || shown == U'\t' || shown == U'\n' || shown == U'\r') << byte;
  }
}

}  // namespace
