#include "fontscan/json_lines.h"

#include <array>

#include "fontscan/unicode_text.h"

namespace fontscan {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Where JSON text goes: a record being made, or a channel written to without needing memory.
void append(std::string& text, std::string_view bytes) { text += bytes; }
void append(OutputChannel& out, std::string_view bytes) { out.write(bytes); }

// Appends code to a JSON string's text, escaped where JSON needs it or escapeAsUnicode says.
template <typename Sink>
void appendEscaped(Sink& sink, char32_t code, bool escapeAsUnicode) {
  switch (code) {
    case '"': append(sink, "\\\""); return;
    case '\\': append(sink, "\\\\"); return;
    case '\n': append(sink, "\\n"); return;
    case '\r': append(sink, "\\r"); return;
    case '\t': append(sink, "\\t"); return;
    default: break;
  }
  if (escapeAsUnicode || code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
    char escape[6] = {'\\', 'u'};
    for (int digit = 0; digit < 4; ++digit) {
      escape[2 + digit] = kHexDigits[(code >> (12 - 4 * digit)) & 0xF];
    }
    append(sink, std::string_view(escape, sizeof escape));
    return;
  }
  char bytes[4];
  append(sink, std::string_view(bytes, encodeUtf8(code, bytes)));
}

// Appends the JSON string of a name, as jsonNameString makes it.
template <typename Sink>
void appendNameString(Sink& sink, std::string_view name, bool surrogatesAllowed) {
  constexpr char32_t kReplacementCharacter = 0xFFFD;
  append(sink, "\"");
  for (std::size_t at = 0; at < name.size();) {
    const DecodedCharacter character = decodeUtf8(name, at, surrogatesAllowed);
    if (character.length == 0) {
      appendEscaped(sink, kReplacementCharacter, false);
      ++at;
      continue;
    }
    appendEscaped(sink, character.code, isNonPrintable(character.code));
    at += character.length;
  }
  append(sink, "\"");
}

// The decimal digits of a code that is not negative, made without memory.
struct DecimalCode {
  explicit DecimalCode(int code) {
    unsigned value = static_cast<unsigned>(code);
    do {
      digits[--first] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && first > 0);
  }
  std::string_view view() const { return std::string_view(digits + first, sizeof digits - first); }
  char digits[10];
  std::size_t first = sizeof digits;
};

// Writes {"KEY":CODE,"at":"PLACE"} and a line feed, straight to the channel: the record of a
// run stopped by memory running out needs no memory of its own.
void writeErrorRecord(OutputChannel& out, std::string_view key, int code,
                      std::string_view place) {
  out.write("{\"");
  out.write(key);
  out.write("\":");
  out.write(DecimalCode(code).view());
  out.write(",\"at\":");
  appendNameString(out, place, false);
  out.write("}\n");
}

// Appends "path" and the path's JSON string, or "pathBytes" and its base64 for a POSIX name
// that is not UTF-8 (such a path is given whole, as its bytes).
void appendPath(std::string& record, const PathSyntax& paths, std::string_view path) {
  if (paths.namesAreText || isValidUtf8(path)) {
    record += "\"path\":";
    appendNameString(record, path, paths.namesAreText);
  } else {
    record += "\"pathBytes\":\"";
    record += base64(path);
    record += '"';
  }
}

}  // namespace

std::string jsonLatin1String(std::string_view bytes) {
  std::string text = "\"";
  for (const char byte : bytes) appendEscaped(text, static_cast<unsigned char>(byte), false);
  text += '"';
  return text;
}

std::string jsonNameString(std::string_view name, bool surrogatesAllowed) {
  std::string text;
  appendNameString(text, name, surrogatesAllowed);
  return text;
}

std::string base64(std::string_view bytes) {
  constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[at + 2]);
    text += kAlphabet[(group >> 18) & 0x3F];
    text += kAlphabet[(group >> 12) & 0x3F];
    text += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    text += left > 2 ? kAlphabet[group & 0x3F] : '=';
  }
  return text;
}

void writeJsonFileRecord(OutputChannel& out, const PathSyntax& paths, std::string_view path,
                         FontHeader& header) {
  std::string record = "{";
  appendPath(record, paths, path);
  const HeaderKind kind = classifyHeader(header);
  if (kind == HeaderKind::None) {
    record += ",\"error\":\"not a font\"}\n";
    out.write(record);
    return;
  }
  record += header.count > 0 && header.data[0] == 0x80 ? ",\"format\":\"pfb\"" : ",\"format\":\"pfa\"";
  record += kind == HeaderKind::Adobe ? ",\"fontType\":\"Adobe\"" : ",\"fontType\":\"FontType\"";
  // The last value of each key, as the text report shows it: the parenthesised text whole, or
  // the line's second word. Views into the data area, which stays as it is until the next load.
  std::array<std::string_view, kFontInfoKeys.size()> values{};
  std::array<bool, kFontInfoKeys.size()> present{};
  const bool found =
      scanFontInfo(header, [&](int key, std::string_view window, FontHeader& current) {
        const FontInfoKey& entry = kFontInfoKeys[static_cast<std::size_t>(key - 1)];
        values[static_cast<std::size_t>(key - 1)] = entry.kind == ValueKind::ParenText
                                                        ? readParenText(current)
                                                        : extractWord(2, window, " ");
        present[static_cast<std::size_t>(key - 1)] = true;
      });
  if (!found) {
    record += ",\"error\":\"no FontInfo\"}\n";
    out.write(record);
    return;
  }
  for (std::size_t i = 0; i < kFontInfoKeys.size(); ++i) {
    if (!present[i]) continue;
    record += ",\"";
    record += kFontInfoKeys[i].key.substr(1);  // the key without its slash
    record += "\":";
    record += jsonLatin1String(values[i]);
  }
  record += "}\n";
  out.write(record);
}

void writeJsonUnreadableFile(OutputChannel& out, const PathSyntax& paths, std::string_view path,
                             int code, std::string_view operation) {
  std::string record = "{";
  appendPath(record, paths, path);
  record += ",\"error\":\"cannot read\",\"code\":";
  record += DecimalCode(code).view();
  record += ",\"operation\":\"";
  record += operation;
  record += "\"}\n";
  out.write(record);
}

void writeJsonSearchError(OutputChannel& out, int code, std::string_view place) {
  writeErrorRecord(out, "searchError", code, place);
}

void writeJsonRuntimeError(OutputChannel& out, int code, std::string_view place) {
  writeErrorRecord(out, "runtimeError", code, place);
}

}  // namespace fontscan
