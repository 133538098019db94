// A Type 1 font's clear text read as PostScript reads it: the bytes its strings stand for, its
// numbers in JSON's grammar, and the font dictionary's keys outside /FontInfo.
#ifndef FONTSCAN_POSTSCRIPT_TEXT_H
#define FONTSCAN_POSTSCRIPT_TEXT_H

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fontscan/json_text.h"

namespace fontscan {

// The bytes a PostScript string stands for, given its text between the outer parentheses:
// \n \r \t \b \f \\ \( \) as their bytes, \ddd in octal (one to three digits, the value's low
// 8 bits), a backslash before a line end dropped with it, a backslash before any other byte
// (or at the very end) dropped, and a line end without one (CR, LF or CR LF) read as LF.
std::string decodePostScriptString(std::string_view text);

// True for the bytes of a PostScript string's text that stand for other bytes: a backslash and
// the line ends; every other byte stands for itself.
inline bool isStringEscapeOrLineEnd(char c) { return c == '\\' || c == '\r' || c == '\n'; }

// The byte an escape or a line end stands for, as decodePostScriptString reads it (present
// false where it stands for none), and the position after it.
struct DecodedStringByte {
  char byte;
  bool present;
  std::size_t next;
};

// Reads the escape or line end at text[at] (isStringEscapeOrLineEnd).
DecodedStringByte decodeStringEscapeOrLineEnd(std::string_view text, std::size_t at);

// The text between the outer parentheses of the PostScript string that opens at the first '('
// in text: parentheses nest and a backslash escapes the byte after it, so \( and \) are no
// parentheses; the rest of text when the string is not closed. Empty when text holds no '('.
std::string_view postScriptStringText(std::string_view text);

// The JSON number a PostScript number stands for, keeping its digits: the sign '+' and leading
// zeros dropped, a missing digit before or after the point written as 0, an exponent kept as
// written, a radix number (16#FF) in decimal. Empty when token is no PostScript number, or is
// an integer or radix number beyond 2^53 in magnitude, which a JSON reader may not keep exact,
// or too large in magnitude for a double (a reader of doubles takes it for infinity); one too
// small for a double, which reads as zero, stays a number.
std::string jsonNumber(std::string_view token);

// Appends jsonNumber(token) to text; false, text as it was, where it is empty.
bool appendJsonNumber(JsonText& text, std::string_view token);

// The keys of the font dictionary read outside /FontInfo, in the records' order; the last five
// those of a CID-keyed font (its name and type, and its /CIDSystemInfo dictionary's keys).
enum class ClearTextKey {
  FontName, UniqueID, FontBBox, PaintType, FontType, Encoding,
  CIDFontName, CIDFontType, Registry, Ordering, Supplement
};
inline constexpr std::array<std::string_view, 11> kClearTextKeyNames = {
    "FontName", "UniqueID", "FontBBox", "PaintType", "FontType", "Encoding",
    "CIDFontName", "CIDFontType", "Registry", "Ordering", "Supplement"};

// The first of the CID-keyed font's keys.
inline constexpr std::size_t kFirstCidKey = static_cast<std::size_t>(ClearTextKey::CIDFontName);

// The value of each key the clear text defines, the last definition of each, as written: the
// name after "/FontName /" (or "/CIDFontName /"); for Registry and Ordering the text between the
// string's parentheses; the word after the key for the numbers; for FontBBox the text from its
// '{' or '[' to the matching close, or its word; for Encoding the name of the encoding the font
// names ("StandardEncoding"), or "custom" for one it builds. Views into the bytes scanned.
struct ClearTextValues {
  std::array<std::optional<std::string_view>, kClearTextKeyNames.size()> values;
};

// Reads the definitions of the clear text keys in text (strings and comments passed over),
// a key counting where "def" follows its value (after "readonly", "noaccess" or
// "executeonly", if any), or for Encoding where a number follows it (256 array ...); later
// definitions replace earlier ones. Stops at "currentfile eexec" and returns false there;
// true when text ends first.
bool scanClearText(std::string_view text, ClearTextValues& found);

// The JSON array of a FontBBox value as written ("[-168,-281,1000,924]") where it is four
// numbers in {} or []; empty otherwise.
std::string jsonFontBBoxArray(std::string_view written);

// Appends jsonFontBBoxArray(written) to text; false, text as it was, where it is empty.
bool appendJsonFontBBoxArray(JsonText& text, std::string_view written);

// The JSON array of strings of an array of names as written ("[/Weight /Width]" gives
// ["Weight","Width"]), each name's bytes read as ISO 8859-1; empty where written is no such
// array.
std::string jsonNameArray(std::string_view written);

}  // namespace fontscan

#endif  // FONTSCAN_POSTSCRIPT_TEXT_H
