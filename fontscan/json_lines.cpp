#include "fontscan/json_lines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "fontscan/bounded_text.h"
#include "fontscan/byte_vectors.h"
#include "fontscan/postscript_text.h"
#include "fontscan/unicode_text.h"

namespace fontscan {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Where JSON text goes: a record being made, or a channel written to without needing memory.
void append(std::string& text, std::string_view bytes) { text += bytes; }
void append(JsonText& text, std::string_view bytes) { text += bytes; }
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

// The bytes that stand for themselves in a JSON string, read as ISO 8859-1 or as UTF-8: U+0020
// to U+007E but the quote and the backslash. A PostScript string's backslash and line ends are
// none of them.
constexpr std::array<bool, 256> kStandsForItself = [] {
  std::array<bool, 256> stands{};
  for (unsigned byte = 0x20; byte < 0x7F; ++byte) stands[byte] = byte != '"' && byte != '\\';
  return stands;
}();

bool standsForItself(char byte) { return kStandsForItself[static_cast<unsigned char>(byte)]; }

// The end of the run of bytes that stand for themselves at from in bytes.
std::size_t endOfItself(std::string_view bytes, std::size_t from) {
  return findFirstByte(
      bytes, from,
      [](SixteenBytes lanes) {
        // Bytes below U+0020 wrap round above U+007E.
        const SixteenBytes fromSpace = lanes - static_cast<unsigned char>(0x20);
        return (fromSpace > static_cast<unsigned char>(0x7E - 0x20)) | (lanes == '"') |
               (lanes == '\\');
      },
      [](char byte) { return !standsForItself(byte); });
}

// Appends bytes read as ISO 8859-1 to a JSON string's text, each byte one code point escaped
// where JSON needs it; a run of bytes that stand for themselves at once.
void appendLatin1(JsonText& text, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const std::size_t end = endOfItself(bytes, at);
    text += bytes.substr(at, end - at);
    if (end == bytes.size()) return;
    at = end;
    appendEscaped(text, static_cast<unsigned char>(bytes[at]), false);
  }
}

// Appends the JSON string (quotes included) of bytes read as ISO 8859-1.
void appendLatin1String(JsonText& text, std::string_view bytes) {
  text += '"';
  appendLatin1(text, bytes);
  text += '"';
}

// Appends the JSON string of the bytes a PostScript string's text stands for, as
// jsonLatin1String(decodePostScriptString(written)) gives it, in one pass over written: each
// run of bytes that stand for themselves in both at once, each escape and line end decoded and
// escaped in place.
void appendPostScriptString(JsonText& text, std::string_view written) {
  text += '"';
  for (std::size_t at = 0; at < written.size();) {
    const std::size_t end = endOfItself(written, at);
    text += written.substr(at, end - at);
    if (end == written.size()) break;
    if (isStringEscapeOrLineEnd(written[end])) {
      const DecodedStringByte decoded = decodeStringEscapeOrLineEnd(written, end);
      if (decoded.present) appendEscaped(text, static_cast<unsigned char>(decoded.byte), false);
      at = decoded.next;
    } else {
      appendEscaped(text, static_cast<unsigned char>(written[end]), false);
      at = end + 1;
    }
  }
  text += '"';
}

// Appends the JSON string of a name, as jsonNameString makes it.
template <typename Sink>
void appendNameString(Sink& sink, std::string_view name) {
  constexpr char32_t kReplacementCharacter = 0xFFFD;
  append(sink, "\"");
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t end = endOfItself(name, at);
    if (end != at) {
      append(sink, name.substr(at, end - at));
      at = end;
      continue;
    }
    const DecodedCharacter character = decodeUtf8(name, at, false);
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

// Appends the RFC 4648 base64 form of bytes, with padding.
template <typename Sink>
void appendBase64(Sink& sink, std::string_view bytes) {
  constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[at + 2]);
    const char digits[4] = {kAlphabet[(group >> 18) & 0x3F], kAlphabet[(group >> 12) & 0x3F],
                            left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=',
                            left > 2 ? kAlphabet[group & 0x3F] : '='};
    append(sink, std::string_view(digits, sizeof digits));
  }
}

// Appends ,"path":PATH or, for a path that is not UTF-8, ,"pathBytes":BASE64, the path given
// whole, as its bytes.
template <typename Sink>
void appendPath(Sink& sink, std::string_view path) {
  // The usual path, whose bytes all stand for themselves, is UTF-8 and its own JSON string.
  if (endOfItself(path, 0) == path.size()) {
    append(sink, ",\"path\":\"");
    append(sink, path);
    append(sink, "\"");
  } else if (isValidUtf8(path)) {
    append(sink, ",\"path\":");
    appendNameString(sink, path);
  } else {
    append(sink, ",\"pathBytes\":\"");
    appendBase64(sink, path);
    append(sink, "\"");
  }
}

// The length of utcTimeText's text.
constexpr std::size_t kUtcTimeSize = 20;

// Writes utcTimeText(seconds) at text; false, writing nothing, outside the years it gives.
bool writeUtcTime(std::int64_t seconds, char* text) {
  // 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
  constexpr std::int64_t kFirst = -62135596800;
  constexpr std::int64_t kLast = 253402300799;
  if (seconds < kFirst || seconds > kLast) return false;
  constexpr std::int64_t kSecondsPerDay = 86400;
  const std::int64_t sinceFirst = seconds - kFirst;
  const std::int64_t secondOfDay = sinceFirst % kSecondsPerDay;
  // The civil date of a day count, by 400-year eras that begin on 1 March, the first on
  // 0000-03-01, 306 days before 0001-01-01.
  const std::int64_t days = sinceFirst / kSecondsPerDay + 306;
  const std::int64_t era = days / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  std::memcpy(text, "YYYY-MM-DDTHH:MM:SSZ", kUtcTimeSize);
  // Writes value's last count decimal digits, with leading zeros, at text[at].
  const auto digits = [text](std::size_t at, std::size_t count, std::int64_t value) {
    for (std::size_t digit = at + count; digit-- > at; value /= 10) {
      text[digit] = static_cast<char>('0' + value % 10);
    }
  };
  digits(0, 4, year);
  digits(5, 2, month);
  digits(8, 2, day);
  digits(11, 2, secondOfDay / 3600);
  digits(14, 2, secondOfDay / 60 % 60);
  digits(17, 2, secondOfDay % 60);
  return true;
}

// Appends the decimal digits of value.
void appendDecimal(JsonText& text, std::uint64_t value) {
  char digits[20];
  std::size_t first = sizeof digits;
  do {
    digits[--first] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  text += std::string_view(digits + first, sizeof digits - first);
}

// Appends ,"size":SIZE,"modified":TIME,"fileId":ID for facts that are known, "modified" only
// for a time in the years 0001 to 9999.
void appendFileFacts(JsonText& record, const FileFacts& facts) {
  if (!facts.known) return;
  record += ",\"size\":";
  appendDecimal(record, facts.size);
  constexpr std::string_view kModified = ",\"modified\":\"";
  const std::size_t beforeModified = record.size();
  char* const modified = record.extend(kModified.size() + kUtcTimeSize + 1);
  if (writeUtcTime(facts.modified, modified + kModified.size())) {
    std::memcpy(modified, kModified.data(), kModified.size());
    modified[kModified.size() + kUtcTimeSize] = '"';
  } else {
    record.resize(beforeModified);
  }
  record += ",\"fileId\":\"";
  record += fileIdText(facts);
  record += '"';
}

// Appends ,"companions":[NAME,...], ,"windowsName":NAME and ,"companionNames":[{"file":NAME,
// "name":NAME},...] where companions gives them, the last for the names that are not fontName.
void appendCompanions(JsonText& record, const CompanionReport& companions,
                      const std::optional<std::string_view>& fontName) {
  if (companions.names.empty()) return;
  record += ",\"companions\":[";
  for (const std::string_view name : companions.names) {
    if (record.back() != '[') record += ',';
    appendNameString(record, name);
  }
  record += ']';
  if (!companions.windowsName.empty()) {
    record += ",\"windowsName\":";
    record += jsonWindows1252String(companions.windowsName);
  }
  bool listed = false;
  for (const CompanionName& other : companions.postScriptNames) {
    if (fontName && *fontName == other.name) continue;
    record += listed ? ",{\"file\":" : ",\"companionNames\":[{\"file\":";
    listed = true;
    appendNameString(record, other.file);
    record += ",\"name\":";
    record += jsonWindows1252String(other.name);
    record += '}';
  }
  if (listed) record += ']';
}

// Appends ,"code":CODE,"operation":"OPERATION", the operation a word of the program's own.
template <typename Sink>
void appendPlace(Sink& sink, int code, std::string_view operation) {
  append(sink, ",\"code\":");
  append(sink, DecimalCode(code).view());
  append(sink, ",\"operation\":\"");
  append(sink, operation);
  append(sink, "\"");
}

// ,"KEY": for each /FontInfo key, by key number - 1 (the key without its slash), then for each
// key of the clear text outside /FontInfo, made once.
const std::array<std::string, kKeyCount + kClearTextKeyNames.size()>& keyLabels() {
  static const auto labels = [] {
    std::array<std::string, kKeyCount + kClearTextKeyNames.size()> made;
    for (int number = 1; number <= kKeyCount; ++number) {
      made[static_cast<std::size_t>(number - 1)] =
          ",\"" + std::string(fontInfoKey(number).key.substr(1)) + "\":";
    }
    for (std::size_t i = 0; i < kClearTextKeyNames.size(); ++i) {
      made[kKeyCount + i] = ",\"" + std::string(kClearTextKeyNames[i]) + "\":";
    }
    return made;
  }();
  return labels;
}

// Appends ,"NAME":COUNT.
void appendCount(JsonText& record, std::string_view name, std::size_t count) {
  record += ",\"";
  record += name;
  record += "\":";
  record += std::to_string(count);
}

// Appends the JSON value of a word the font writes for a key: a number for the numeric keys and
// a boolean for isFixedPitch where the word is one and is whole, else the word as a string.
void appendWordValue(JsonText& record, std::string_view key, std::string_view word,
                     bool mayBeCut) {
  // A number or boolean cut short would read as another one: such a word stays a string.
  if (!mayBeCut) {
    if (key == "/isFixedPitch") {
      if (word == "true" || word == "false") {
        record += word;
        return;
      }
    } else if (appendJsonNumber(record, word)) {
      return;
    }
  }
  appendLatin1String(record, word);
}

// Appends ,"KEY":VALUE for each /FontInfo key of the record, in the key tables' order, with
// its last value.
void appendFontInfoValues(JsonText& record, const FontRecord& font) {
  // The last entry of each key, by key number - 1.
  std::array<const RecordEntry*, kFontInfoKeys.size() + kMoreFontInfoKeys.size()> last{};
  for (std::size_t i = 0; i < font.entryCount; ++i) last[font.entries[i].key - 1U] = &font.entries[i];
  for (std::size_t i = 0; i < last.size(); ++i) {
    if (last[i] == nullptr) continue;
    const FontInfoKey& entry = fontInfoKey(static_cast<int>(i) + 1);
    const std::string_view value = entryValue(font, *last[i]);
    record += keyLabels()[i];
    switch (entry.kind) {
      case ValueKind::ParenText:
        appendPostScriptString(record, value);
        break;
      case ValueKind::NameArray: {
        const std::string array = jsonNameArray(value);
        if (array.empty()) {
          appendLatin1String(record, value);
        } else {
          record += array;
        }
        break;
      }
      case ValueKind::Word:
        appendWordValue(record, entry.key, value, last[i]->mayBeCut);
        break;
    }
  }
}

// Appends ,"KEY":VALUE for each key of the clear text outside /FontInfo; the keys of a
// CID-keyed font for one only.
void appendClearTextValues(JsonText& record, const ClearTextValues& found, bool cidKeyed) {
  const std::size_t keys = cidKeyed ? found.values.size() : kFirstCidKey;
  for (std::size_t i = 0; i < keys; ++i) {
    if (!found.values[i]) continue;
    const std::string_view value = *found.values[i];
    record += keyLabels()[kKeyCount + i];
    switch (static_cast<ClearTextKey>(i)) {
      case ClearTextKey::FontName:
      case ClearTextKey::Encoding:
      case ClearTextKey::CIDFontName:
        appendLatin1String(record, value);
        break;
      case ClearTextKey::Registry:
      case ClearTextKey::Ordering:
        appendPostScriptString(record, value);
        break;
      case ClearTextKey::FontBBox:
        if (!appendJsonFontBBoxArray(record, value)) appendLatin1String(record, value);
        break;
      default:
        if (!appendJsonNumber(record, value)) appendLatin1String(record, value);
        break;
    }
  }
}

// The name of a file's format in its record.
std::string_view fileFormatName(FileFormat format) {
  switch (format) {
    case FileFormat::Pfb: return "pfb";
    case FileFormat::AppleDouble: return "appledouble";
    case FileFormat::AppleSingle: return "applesingle";
    case FileFormat::MacBinary: return "macbinary";
    case FileFormat::ResourceFork: return "resourcefork";
    case FileFormat::Pfa: break;
  }
  return "pfa";
}

// Appends ,"macType":TYPE,"macCreator":CREATOR, four bytes each read as font text, where the
// wrapper gives a type and creator that are not all zero.
void appendTypeAndCreator(JsonText& record, const FileContainer& container) {
  const std::string_view both(reinterpret_cast<const char*>(container.typeAndCreator.data()),
                              container.typeAndCreator.size());
  if (both.find_first_not_of('\0') == std::string_view::npos) return;
  record += ",\"macType\":";
  appendLatin1String(record, both.substr(0, 4));
  record += ",\"macCreator\":";
  appendLatin1String(record, both.substr(4));
}

}  // namespace

std::string jsonLatin1String(std::string_view bytes) {
  JsonText text;
  appendLatin1String(text, bytes);
  return std::string(text.view());
}

std::string jsonWindows1252String(std::string_view bytes) {
  // The characters of 0x80 to 0x9F; the five bytes without one stand for the controls of their
  // value, as Windows reads them.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string text = "\"";
  for (const char byte : bytes) {
    const unsigned char value = static_cast<unsigned char>(byte);
    appendEscaped(text, value >= 0x80 && value <= 0x9F ? kHigh[value - 0x80] : value, false);
  }
  text += '"';
  return text;
}

std::string jsonNameString(std::string_view name) {
  std::string text;
  appendNameString(text, name);
  return text;
}

std::string utcTimeText(std::int64_t seconds) {
  char text[kUtcTimeSize];
  return writeUtcTime(seconds, text) ? std::string(text, sizeof text) : std::string();
}

std::string base64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  appendBase64(text, bytes);
  return text;
}

FileRecordKind writeJsonFileRecord(OutputChannel& out, std::string_view path,
                                   const FileFacts& facts, FontHeader& header,
                                   const CompanionReport& companions) {
  return writeJsonFileRecord(out, path, facts, readRecord(header, kJsonReading), companions);
}

FileRecordKind writeJsonFileRecord(OutputChannel& out, std::string_view path,
                                   const FileFacts& facts, const FontRecord& font,
                                   const CompanionReport& companions) {
  JsonText room;
  return writeJsonFileRecord(out, path, facts, font, companions, room);
}

FileRecordKind writeJsonFileRecord(OutputChannel& out, std::string_view path,
                                   const FileFacts& facts, const FontRecord& font,
                                   const CompanionReport& companions, JsonText& room) {
  JsonText& record = room;
  record.clear();
  record += "{\"type\":\"file\"";
  appendPath(record, path);
  appendFileFacts(record, facts);
  const HeaderKind kind = font.signature;
  const FileContainer& container = font.container;
  const bool wrapped = isMacWrapper(container.format);
  if (kind == HeaderKind::None && !wrapped) {
    record += ",\"error\":\"not a font\"";
    appendCompanions(record, companions, std::nullopt);
    record += "}\n";
    out.write(record.view());
    return FileRecordKind::NotAFont;
  }
  record += ",\"format\":\"";
  record += fileFormatName(container.format);
  record += '"';
  if (container.forkInStream) record += ",\"forkIn\":\"stream\"";
  if (kind != HeaderKind::None) {
    record += ",\"signature\":\"";
    record += headerKindName(kind);
    record += '"';
  }
  appendTypeAndCreator(record, container);
  if (kind == HeaderKind::None) {
    record += ",\"error\":\"not a font\"";
    appendCompanions(record, companions, std::nullopt);
    record += "}\n";
    out.write(record.view());
    return FileRecordKind::NotAFont;
  }
  if (!font.hasFontInfo) record += ",\"error\":\"no FontInfo\"";
  appendFontInfoValues(record, font);
  appendClearTextValues(record, font.clearText, kind == HeaderKind::CIDFont);
  appendCompanions(record, companions,
                   font.clearText.values[static_cast<std::size_t>(ClearTextKey::FontName)]);
  record += "}\n";
  out.write(record.view());
  return font.hasFontInfo ? FileRecordKind::Font : FileRecordKind::NoFontInfo;
}

void writeJsonUnreadFileRecord(OutputChannel& out, std::string_view path, int code,
                               std::string_view operation, const CompanionReport& companions) {
  JsonText record;
  record += "{\"type\":\"file\"";
  appendPath(record, path);
  record += ",\"error\":\"cannot read\"";
  appendPlace(record, code, operation);
  appendCompanions(record, companions, std::nullopt);
  record += "}\n";
  out.write(record.view());
}

void writeJsonSearchError(OutputChannel& out, int code, std::string_view directory) {
  JsonText record;
  record += "{\"type\":\"searchError\"";
  appendPlace(record, code, "search");
  appendPath(record, directory);
  record += "}\n";
  out.write(record.view());
}

void writeJsonRuntimeError(OutputChannel& out, int code, std::string_view operation,
                           std::string_view path) {
  // Straight to the channel: the record of a run stopped by memory running out needs no memory
  // of its own.
  out.write("{\"type\":\"runtimeError\"");
  appendPlace(out, code, operation);
  if (!path.empty()) appendPath(out, path);
  out.write("}\n");
}

void countFileRecord(RecordCounts& counts, FileRecordKind kind) {
  ++counts.files;
  switch (kind) {
    case FileRecordKind::Font: ++counts.fonts; break;
    case FileRecordKind::NotAFont: ++counts.notFonts; break;
    case FileRecordKind::NoFontInfo: ++counts.noFontInfo; break;
    case FileRecordKind::PassedOver: ++counts.filesPassedOver; break;
  }
}

void writeJsonSummary(OutputChannel& out, const RecordCounts& counts, int status) {
  JsonText record;
  record += "{\"type\":\"summary\"";
  appendCount(record, "files", counts.files);
  appendCount(record, "fonts", counts.fonts);
  appendCount(record, "notFonts", counts.notFonts);
  appendCount(record, "noFontInfo", counts.noFontInfo);
  appendCount(record, "filesPassedOver", counts.filesPassedOver);
  appendCount(record, "foldersPassedOver", counts.foldersPassedOver);
  record += ",\"status\":";
  record += std::to_string(status);
  record += "}\n";
  out.write(record.view());
}

}  // namespace fontscan
