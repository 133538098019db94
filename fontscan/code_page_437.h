// Code page 437, the character set of everything the programs write, as a terminal or console
// shows it.
#ifndef FONTSCAN_CODE_PAGE_437_H
#define FONTSCAN_CODE_PAGE_437_H

#include <optional>

namespace fontscan {

// The Unicode character shown for a code page 437 byte on a terminal: printable ASCII, tab,
// line feed and carriage return as themselves; every other byte below 0x20, and 0x7F, as its
// code page 437 glyph (0x00 as a space), so that no byte from a font or a file name acts as a
// terminal control; 0x80 to 0xFF as their code page 437 characters.
char32_t displayedCharacter(unsigned char byte);

// The Unicode character shown for a byte from outside the program (a font's text, a name that
// is no text) on a terminal: as displayedCharacter, but every byte below 0x20, tab, line feed
// and carriage return included, as its glyph, so that such a byte can neither move the cursor
// nor break a line.
char32_t glyphOf(unsigned char byte);

// The code page 437 byte that shows code as itself: 0x20-0x7E for those characters, 0x80-0xFF
// for the characters of that half of the table; nullopt for every other code point (controls
// and their glyphs included, so that no name can put a control byte into a report).
std::optional<unsigned char> codePage437ByteOf(char32_t code);

}  // namespace fontscan

#endif  // FONTSCAN_CODE_PAGE_437_H
