// Unicode text: strict UTF-8 decoding, the UTF-16 conversions of names, simple case mappings,
// the characters never shown as themselves and the columns a terminal gives a character. Names
// are UTF-8 inside fontscan; UTF-16 is the form the Windows API takes.
#ifndef FONTSCAN_UNICODE_TEXT_H
#define FONTSCAN_UNICODE_TEXT_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fontscan {

// One sequence read from a UTF-8 text.
struct DecodedCharacter {
  char32_t code;       // the code point (meaningless when length is 0)
  std::size_t length;  // bytes of the sequence, 1 to 4; 0 when the bytes there are no
                       // well-formed sequence
};

// Reads the sequence that starts at text[at] (at < text.size()). Well-formed: the shortest
// form of a code point up to U+10FFFF, all its continuation bytes present; a surrogate
// (U+D800-U+DFFF) in its three-byte form counts as well-formed only when surrogatesAllowed.
DecodedCharacter decodeUtf8(std::string_view text, std::size_t at, bool surrogatesAllowed);

// Appends the UTF-8 form of code (a surrogate in its three-byte form; U+FFFD for a value above
// U+10FFFF, which has none).
void appendUtf8(std::string& text, char32_t code);

// Writes the UTF-8 form of code, as appendUtf8 appends it, into out (room for four bytes) and
// returns its length.
std::size_t encodeUtf8(char32_t code, char* out);

// True when the whole text is well-formed UTF-8 (no surrogates).
bool isValidUtf8(std::string_view text);

// The UTF-16 form of a name held as UTF-8, where an unpaired surrogate stands in its
// three-byte form (as utf8FromUtf16 writes it); nullopt when the text holds anything else that
// is not well-formed: an overlong form (E0 80 80, C0 AF), a code point above U+10FFFF
// (F4 90 80 80), a stray or cut-short sequence, or a high surrogate's three-byte form directly
// followed by a low one's (a pair must be written in its four-byte form, so that each name has
// exactly one UTF-8 spelling).
std::optional<std::u16string> utf16FromUtf8(std::string_view text);

// The UTF-8 form of a UTF-16 name: pairs joined into four-byte forms, every unpaired
// surrogate in its three-byte form; utf16FromUtf8 gives the same units back for any input.
std::string utf8FromUtf16(std::u16string_view text);

// The simple (one code point to one, the same in every locale) upper- and lower-case mappings
// of the Unicode Character Database; the code point itself when it has none.
char32_t simpleUpperCase(char32_t code);
char32_t simpleLowerCase(char32_t code);

// True for the code points never shown as themselves in a file name: U+0000-U+001F,
// U+007F-U+009F (U+009B is a terminal's CSI), U+200B-U+200F, U+2028-U+202E (bidirectional
// overrides), U+2060-U+206F, U+FEFF, and the surrogates U+D800-U+DFFF.
bool isNonPrintable(char32_t code);

// The columns a terminal gives a printable character: 2 for East Asian Wide (W) and
// Fullwidth (F) characters, 0 for combining marks (general categories Mn and Me), 1 otherwise.
// A combining mark of width W (U+302A, U+3099) takes 0: it joins the character before it.
int terminalColumns(char32_t code);

}  // namespace fontscan

#endif  // FONTSCAN_UNICODE_TEXT_H
