/*
 * Converts text between UTF-8, code points and UTF-16, and answers questions about single code
 * points from sorted range tables. decodeUtf8 does the decoding for both isValidUtf8 and
 * utf16FromUtf8, which step through the text by the length it returns. Lone surrogates are let
 * through as three-byte forms in both UTF-16 conversions, so UTF-16 that is not well formed
 * survives a round trip, while isValidUtf8 refuses them. Case mapping and column widths share one
 * binary search, rangeAtOrAfter.
 */
#include "fontscan/unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "fontscan/unicode_tables.h"

namespace fontscan {

namespace {

// Length 0 marks the failure, since code 0 is also a valid NUL. A caller must test it before
// advancing, or its loop would never end.
constexpr DecodedCharacter kMalformed = {0, 0};

bool isHighSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDBFF; }
bool isLowSurrogate(char32_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

// The range whose last code point is the first at or after code, or end.
template <typename Range>
const Range* rangeAtOrAfter(const Range* ranges, std::size_t count, char32_t code) {
  // The binary search relies on ranges sorted by code point without overlap. The range found may
  // still begin after code, so callers compare first themselves.
  return std::lower_bound(ranges, ranges + count, code,
                          [](const Range& range, char32_t value) { return range.last < value; });
}

// A range of stride 2 maps every other code point: with first 0x100 and delta 1, 0x102 becomes
// 0x103, while 0x103 lies 3 from first and comes back unchanged.
char32_t mapCase(const CaseRange* ranges, std::size_t count, char32_t code) {
  const CaseRange* range = rangeAtOrAfter(ranges, count, code);
  if (range == ranges + count || code < range->first ||
      (code - range->first) % static_cast<char32_t>(range->stride) != 0) {
    return code;
  }
  // Added as signed numbers, because delta may be negative.
  return static_cast<char32_t>(static_cast<std::int32_t>(code) + range->delta);
}

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Controls, invisible formatting and direction marks, surrogates: a name holding one could
// hide what it is or act on the terminal.
constexpr CodeRange kNonPrintableRanges[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x206F}, {0xD800, 0xDFFF}, {0xFEFF, 0xFEFF},
};

}  // namespace

DecodedCharacter decodeUtf8(std::string_view text, std::size_t at, bool surrogatesAllowed) {
  if (at >= text.size()) return kMalformed;
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  // The second byte's range is narrower after some leads: that rules out overlong forms
  // (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead < 0xC2) {
    return kMalformed;  // a continuation byte, or the lead of an overlong two-byte form
  } else if (lead < 0xE0) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead < 0xF0) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED && !surrogatesAllowed) secondHigh = 0x9F;
  } else if (lead < 0xF5) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return kMalformed;
  }
  // Subtracting cannot wrap, as at is known to be inside text; a sequence cut off by the end is
  // malformed.
  if (text.size() - at < length) return kMalformed;
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if (second < secondLow || second > secondHigh) return kMalformed;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char byte = static_cast<unsigned char>(text[at + k]);
    if ((byte & 0xC0) != 0x80) return kMalformed;
    // Each further byte adds six bits: E2 82 AC goes through 0x2 and 0x82 to 0x20AC.
    code = (code << 6) | (byte & 0x3F);
  }
  return {code, length};
}

// out needs room for four bytes. A code above U+10FFFF is written as U+FFFD, but a surrogate is
// encoded as it stands, which utf8FromUtf16 relies on.
std::size_t encodeUtf8(char32_t code, char* out) {
  if (code > 0x10FFFF) code = 0xFFFD;
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

void appendUtf8(std::string& text, char32_t code) {
  char bytes[4];
  text.append(bytes, encodeUtf8(code, bytes));
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const DecodedCharacter decoded = decodeUtf8(text, at, false);
    if (decoded.length == 0) return false;
    at += decoded.length;
  }
  return true;
}

std::optional<std::u16string> utf16FromUtf8(std::string_view text) {
  std::u16string units;
  // Enough for any input: up to three bytes give one unit, and four bytes give two.
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const DecodedCharacter decoded = decodeUtf8(text, at, true);
    if (decoded.length == 0) return std::nullopt;
    // A unit left as a high surrogate came from a lone one: a pair must have been four bytes.
    if (isLowSurrogate(decoded.code) && !units.empty() && isHighSurrogate(units.back())) {
      return std::nullopt;
    }
    if (decoded.code >= 0x10000) {
      // U+1F600 has offset 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
      // give DE00.
      const char32_t offset = decoded.code - 0x10000;
      units += static_cast<char16_t>(0xD800 + (offset >> 10));
      units += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    } else {
      units += static_cast<char16_t>(decoded.code);
    }
    at += decoded.length;
  }
  return units;
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    // A surrogate without its partner skips this and is encoded alone, in three bytes.
    if (isHighSurrogate(code) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(bytes, code);
  }
  return bytes;
}

char32_t simpleUpperCase(char32_t code) {
  return mapCase(kUpperCaseRanges, kUpperCaseRangesCount, code);
}

char32_t simpleLowerCase(char32_t code) {
  return mapCase(kLowerCaseRanges, kLowerCaseRangesCount, code);
}

bool isNonPrintable(char32_t code) {
  return std::any_of(std::begin(kNonPrintableRanges), std::end(kNonPrintableRanges),
                     [code](const CodeRange& range) {
                       return code >= range.first && code <= range.last;
                     });
}

int terminalColumns(char32_t code) {
  const ColumnRange* range = rangeAtOrAfter(kColumnRanges, kColumnRangesCount, code);
  // Code points outside the table take one column.
  if (range == kColumnRanges + kColumnRangesCount || code < range->first) return 1;
  return range->columns;
}

}  // namespace fontscan
