#include "fontscan/json_lines.h"

#include <array>

#include "fontscan/unicode_text.h"

namespace fontscan {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends code to a JSON string's text, escaped where JSON needs it or escapeAsUnicode says.
void appendEscaped(std::string& text, char32_t code, bool escapeAsUnicode) {
  switch (code) {
    case '"': text += "\\\""; return;
    case '\\': text += "\\\\"; return;
    case '\n': text += "\\n"; return;
    case '\r': text += "\\r"; return;
    case '\t': text += "\\t"; return;
    default: break;
  }
  if (escapeAsUnicode || code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
    text += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) text += kHexDigits[(code >> shift) & 0xF];
    return;
  }
  appendUtf8(text, code);
}

// Writes {"KEY":CODE,"at":"PLACE"} and a line feed.
void writeErrorRecord(OutputChannel& out, std::string_view key, int code,
                      std::string_view place) {
  std::string record = "{\"";
  record += key;
  record += "\":";
  record += std::to_string(code);
  record += ",\"at\":";
  record += jsonNameString(place, false);
  record += "}\n";
  out.write(record);
}

}  // namespace

std::string jsonLatin1String(std::string_view bytes) {
  std::string text = "\"";
  for (const char byte : bytes) appendEscaped(text, static_cast<unsigned char>(byte), false);
  text += '"';
  return text;
}

std::string jsonNameString(std::string_view name, bool surrogatesAllowed) {
  constexpr char32_t kReplacementCharacter = 0xFFFD;
  std::string text = "\"";
  for (std::size_t at = 0; at < name.size();) {
    const DecodedCharacter character = decodeUtf8(name, at, surrogatesAllowed);
    if (character.length == 0) {
      appendUtf8(text, kReplacementCharacter);
      ++at;
      continue;
    }
    appendEscaped(text, character.code, isNonPrintable(character.code));
    at += character.length;
  }
  text += '"';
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

namespace {

// Starts a file's record: "{" and its path member.
std::string fileRecordStart(const PathSyntax& paths, std::string_view path) {
  std::string record = "{";
  // A POSIX name need not be UTF-8; such a path is given whole, as its bytes in base64.
  if (paths.namesAreText || isValidUtf8(path)) {
    record += "\"path\":";
    record += jsonNameString(path, paths.namesAreText);
  } else {
    record += "\"pathBytes\":\"";
    record += base64(path);
    record += '"';
  }
  return record;
}

}  // namespace

void writeJsonFileRecord(OutputChannel& out, const PathSyntax& paths, std::string_view path,
                         FontHeader& header) {
  std::string record = fileRecordStart(paths, path);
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
  std::string record = fileRecordStart(paths, path);
  record += ",\"error\":\"cannot read\",\"code\":";
  record += std::to_string(code);
  record += ",\"operation\":";
  record += jsonLatin1String(operation);
  record += "}\n";
  out.write(record);
}

void writeJsonSearchError(OutputChannel& out, int code, std::string_view place) {
  writeErrorRecord(out, "searchError", code, place);
}

void writeJsonRuntimeError(OutputChannel& out, int code, std::string_view place) {
  writeErrorRecord(out, "runtimeError", code, place);
}

}  // namespace fontscan
