#include "fontscan/header_reader.h"

#include <algorithm>
#include <cstring>

#include "fontscan/byte_vectors.h"
#include "fontscan/mac_wrappers.h"

namespace fontscan {

const std::array<FontInfoKey, 7> kFontInfoKeys = {{
    {1, "/version", "Version  : ", ValueKind::ParenText},
    {2, "/Notice", "Notice   : ", ValueKind::ParenText},
    {3, "/FullName", "Full name: ", ValueKind::ParenText},
    {4, "/FamilyName", "Family   : ", ValueKind::ParenText},
    {5, "/Weight", "Weight   : ", ValueKind::ParenText},
    {6, "/ItalicAngle", "Italic   : ", ValueKind::Word},
    {7, "/isFixedPitch", "Fixed sp.: ", ValueKind::Word},
}};

const std::array<FontInfoKey, 5> kMoreFontInfoKeys = {{
    {8, "/Copyright", "", ValueKind::ParenText},
    {9, "/FSType", "", ValueKind::Word},
    {10, "/UnderlinePosition", "", ValueKind::Word},
    {11, "/UnderlineThickness", "", ValueKind::Word},
    {12, "/BlendAxisTypes", "", ValueKind::NameArray},
}};

namespace {

constexpr std::size_t kSignatureWindow = 30;
constexpr std::string_view kCidSignature = "%!PS-Adobe-3.0 Resource-CIDFont";
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;

bool isLineEnd(unsigned char byte) { return byte == kCarriageReturn || byte == kLineFeed; }

// The first byte equal to wanted in [from, end), or end.
const unsigned char* find(const unsigned char* from, const unsigned char* end, unsigned char wanted) {
  const void* found = std::memchr(from, wanted, static_cast<std::size_t>(end - from));
  return found == nullptr ? end : static_cast<const unsigned char*>(found);
}

// The number of the key that is the line window's first word when "(" and space delimit
// words, as extractWord(1, window, "( ") would give it; 0 when it is none, or one that keys
// does not hold. Every key begins with '/' and its next bytes tell it from all but one other,
// so a line is compared with at most two keys and its word is never looked for.
inline int keyOfLine(std::string_view window, KeySet keys) {
  std::size_t start = 0;
  while (start < window.size() && (window[start] == ' ' || window[start] == '(')) ++start;
  if (window.size() - start < 3 || window[start] != '/') return 0;
  const auto isKey = [&](const FontInfoKey& entry) {
    const std::size_t after = start + entry.key.size();
    return window.compare(start, entry.key.size(), entry.key) == 0 &&
           (after == window.size() || window[after] == ' ' || window[after] == '(');
  };
  int candidates[2] = {0, 0};
  switch (window[start + 1]) {
    case 'v': candidates[0] = 1; break;  // /version
    case 'N': candidates[0] = 2; break;  // /Notice
    case 'F':  // /FullName, /FamilyName, /FSType
      candidates[0] = 3;
      candidates[1] = window[start + 2] == 'S' ? 9 : 4;
      break;
    case 'W': candidates[0] = 5; break;  // /Weight
    case 'I': candidates[0] = 6; break;  // /ItalicAngle
    case 'i': candidates[0] = 7; break;  // /isFixedPitch
    case 'C': candidates[0] = 8; break;  // /Copyright
    case 'B': candidates[0] = 12; break;  // /BlendAxisTypes
    case 'U':  // /UnderlinePosition, /UnderlineThickness
      candidates[0] = 10;
      candidates[1] = 11;
      break;
    default: return 0;
  }
  for (const int number : candidates) {
    if (keys.has(number) && isKey(fontInfoKey(number))) return number;
  }
  return 0;
}

// True when the line window's first word, space alone delimiting, is "end", as
// extractWord(1, window, " ") == "end" would tell.
inline bool isEndLine(std::string_view window) {
  std::size_t start = 0;
  while (start < window.size() && window[start] == ' ') ++start;
  return window.substr(start, 3) == "end" && (start + 3 == window.size() || window[start + 3] == ' ');
}

// The first CR or LF in [from, end), or end.
const unsigned char* lineEnd(const unsigned char* from, const unsigned char* end) {
  return from + findLineEnd(std::string_view(reinterpret_cast<const char*>(from),
                                             static_cast<std::size_t>(end - from)),
                            0);
}

// findPattern(data, count, "/FontInfo"), looked for by its 'I': the clear text before the
// dictionary is full of '/', where a search by the first byte would stop again and again.
int findFontInfo(const unsigned char* data, std::size_t count) {
  constexpr std::string_view kFontInfo = "/FontInfo";
  constexpr std::size_t kBefore = 5;  // bytes before the 'I'
  if (count < kFontInfo.size()) return 0;
  const unsigned char* const end = data + count;
  for (const unsigned char* at = data + kBefore; at + (kFontInfo.size() - kBefore) <= end; ++at) {
    at = find(at, end, 'I');
    if (at == end || at + (kFontInfo.size() - kBefore) > end) return 0;
    if (std::memcmp(at - kBefore, kFontInfo.data(), kFontInfo.size()) == 0) {
      return static_cast<int>(at - kBefore - data) + 1;
    }
  }
  return 0;
}

// The number of data bytes that belong to the current file, never more than the data area
// holds, whatever count says.
int dataCount(const FontHeader& header) {
  return static_cast<int>(std::min<std::size_t>(header.count, header.data.size()));
}

}  // namespace

const FontInfoKey& fontInfoKey(int number) {
  const std::size_t index = static_cast<std::size_t>(number - 1);
  return index < kFontInfoKeys.size() ? kFontInfoKeys[index]
                                      : kMoreFontInfoKeys[index - kFontInfoKeys.size()];
}

void loadHeader(FontHeader& header, FileSystem& fs, const std::string& path,
                std::string_view shownPath) {
  header.count = 0;
  WrapperScratch scratch;
  acceptHeader(header, readFontStart(fs, path, header.data.data(), scratch), shownPath, path);
}

void loadHeader(FontHeader& header, FileSystem& fs, const std::string& path) {
  loadHeader(header, fs, path, path);
}

void acceptHeader(FontHeader& header, const FontRead& read, std::string_view shownPath,
                  std::string_view path) {
  const ReadResult& result = read.result;
  header.position = 1;
  header.container = read.container;
  if (result.error != 0) {
    header.count = 0;
    throw RuntimeError(result.error, result.operation, shownPath, path);
  }
  header.count = static_cast<std::uint16_t>(std::min(result.count, kHeaderCapacity));
}

std::string_view headerKindName(HeaderKind kind) {
  switch (kind) {
    case HeaderKind::Adobe: return "Adobe";
    case HeaderKind::FontType: return "FontType";
    case HeaderKind::CIDFont: return "CIDFont";
    case HeaderKind::None: break;
  }
  return {};
}

HeaderKind classifyHeader(const FontHeader& header) {
  return classifySignature(header.data.data(), dataCount(header));
}

HeaderKind classifySignature(const unsigned char* data, std::size_t count) {
  // A PFB file starts with a 6-byte segment header, so the signature may stand a few bytes in.
  const std::size_t window = std::min<std::size_t>(count, kSignatureWindow);
  if (findPattern(data, window, "%!PS-AdobeFont") != 0) return HeaderKind::Adobe;
  if (findPattern(data, window, "%!FontType") != 0) return HeaderKind::FontType;
  if (count >= kCidSignature.size() && std::memcmp(data, kCidSignature.data(), kCidSignature.size()) == 0) {
    return HeaderKind::CIDFont;
  }
  return HeaderKind::None;
}

std::size_t clearTextCount(const unsigned char* data, std::size_t count) {
  if (classifySignature(data, count) != HeaderKind::CIDFont) return count;
  for (const std::string_view end : {std::string_view("/FDArray"), std::string_view("StartData")}) {
    const int found = findPattern(data, count, end);
    if (found != 0) count = static_cast<std::size_t>(found - 1);
  }
  return count;
}

int findPattern(const unsigned char* data, std::size_t count, std::string_view pattern) {
  if (count < pattern.size()) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), count);
  const std::size_t found = text.find(pattern);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

namespace {

constexpr KeySet kSevenKeys = keySet({1, 2, 3, 4, 5, 6, 7});
constexpr KeySet kAllKeys = keySet({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});

// The walk of /FontInfo in the count bytes at begin: finds "/FontInfo" and calls
// onKey(key, window, lineStart) for every following line whose first word is a key of keys,
// up to a line whose first word is "end" or the end of the data; onKey returns the 1-based
// position the walk goes on from (it may move the walk past a text it takes). False when
// "/FontInfo" is absent.
template <typename OnKey>
bool walkFontInfo(const unsigned char* begin, int count, KeySet keys, FontInfoSpan& span,
                  OnKey&& onKey) {
  const int start = findFontInfo(begin, static_cast<std::size_t>(count));
  span = {start, 0};
  if (start == 0) return false;
  const unsigned char* const end = begin + count;
  // The walk's own position: onKey may move it on, but the walk never goes back nor beyond
  // the end of the data, whatever it is set to.
  int walk = start;
  for (;;) {
    // Skip the rest of the line and the line ends after it; the end of the data ends a line.
    const unsigned char* next = lineEnd(begin + (walk - 1), end);
    while (next != end && isLineEnd(*next)) ++next;
    walk = static_cast<int>(next - begin) + 1;
    // The data read can end inside the block; what was found so far is the block.
    if (walk > count) {
      span.end = count + 1;
      return true;
    }

    // The data area stays as it is during the walk, so the window is a view into it.
    const std::string_view window(
        reinterpret_cast<const char*>(begin) + (walk - 1),
        std::min<std::size_t>(kLineWindow, static_cast<std::size_t>(count - walk + 1)));
    // "(" delimits too, so /FullName(Times) is a key line; a tab or line end does not.
    const int key = keyOfLine(window, keys);
    const int lineStart = walk;
    if (key != 0) walk = std::clamp(onKey(key, window, lineStart), walk, count + 1);
    // Only a space ends the word here: "end" followed directly by a line end runs on into the
    // next line and does not close the block.
    if (isEndLine(window)) {
      span.end = lineStart;
      return true;
    }
  }
}

// The text between the next parenthesis pair at or after the 1-based position in the count
// bytes at begin, as readParenText finds it, moving the position past it.
std::string_view parenTextAt(const unsigned char* begin, int count, int& position) {
  const unsigned char* const end = begin + count;
  const unsigned char* const from = begin + std::clamp(position - 1, 0, count);
  const unsigned char* const open = find(from, end, '(');
  if (open == end) {
    position = count + 1;
    return {};
  }
  // No escapes: a backslash is an ordinary byte, so \( and \) count as parentheses.
  const unsigned char* const textStart = open + 1;
  const unsigned char* at = textStart;
  const unsigned char* close = find(at, end, ')');
  int depth = 1;
  for (;;) {
    const unsigned char* const inner = find(at, close, '(');
    if (inner != close) {
      ++depth;
      at = inner + 1;
      continue;
    }
    if (close == end) {  // the data ends inside the text: what was gathered is the text
      at = end;
      break;
    }
    at = close + 1;
    if (--depth == 0) break;
    close = find(at, end, ')');
  }
  position = static_cast<int>(at - begin) + 1;
  const unsigned char* const textEnd = depth == 0 ? close : end;
  return std::string_view(reinterpret_cast<const char*>(textStart),
                          static_cast<std::size_t>(textEnd - textStart));
}

// True when word, a view into the line window, runs on to the window's end where more bytes
// may have followed it: the window holds all it can, or the data ends at the read limit.
bool mayBeCut(std::string_view word, std::string_view window, std::size_t count) {
  return !word.empty() && word.data() + word.size() == window.data() + window.size() &&
         (window.size() == kLineWindow || count >= kHeaderCapacity);
}

// The keys of the clear text outside the /FontInfo block, found in one pass: before the block,
// then after its end line, up to "currentfile eexec".
void readClearText(std::string_view data, const FontInfoSpan& span, ClearTextValues& found) {
  if (span.start == 0) {
    scanClearText(data, found);
    return;
  }
  const std::size_t blockStart = static_cast<std::size_t>(span.start - 1);
  const std::size_t blockEnd = std::min(static_cast<std::size_t>(span.end - 1), data.size());
  if (scanClearText(data.substr(0, blockStart), found)) scanClearText(data.substr(blockEnd), found);
}

}  // namespace

bool scanFontInfo(FontHeader& header, const KeyHandler& handler) {
  FontInfoSpan span;
  return scanFontInfo(header, handler, FontInfoKeys::Seven, span);
}

bool scanFontInfo(FontHeader& header, const KeyHandler& handler, FontInfoKeys keys,
                  FontInfoSpan& span) {
  const int count = dataCount(header);
  const bool found = walkFontInfo(
      header.data.data(), count, keys == FontInfoKeys::WithMore ? kAllKeys : kSevenKeys, span,
      [&](int key, std::string_view window, int lineStart) {
        header.position = lineStart;
        handler(key, window, header);
        return header.position;
      });
  if (found) header.position = span.end;
  return found;
}

FontRecord readRecord(const FontHeader& header, const Reading& reading) {
  FontRecord record;
  const int count = dataCount(header);
  const unsigned char* const begin = header.data.data();
  record.data = std::string_view(reinterpret_cast<const char*>(begin),
                                 static_cast<std::size_t>(count));
  record.container = header.container;
  record.signature = classifySignature(begin, static_cast<std::size_t>(count));
  if (record.signature == HeaderKind::None) return record;
  const auto offsetOf = [&record](std::string_view view) {
    return static_cast<std::uint16_t>(view.data() - record.data.data());
  };
  FontInfoSpan span;
  record.hasFontInfo = walkFontInfo(
      begin, count, reading.recognised, span,
      [&](int key, std::string_view window, int lineStart) {
        int position = lineStart;
        std::string_view value;
        bool cut = false;
        const FontInfoKey& entry = fontInfoKey(key);
        if (reading.textTaken.has(key)) {
          const std::string_view text = parenTextAt(begin, count, position);
          // Without a backslash both readings end the text at the same parenthesis.
          value = reading.textEnd == TextEnd::AsPostScript &&
                          text.find('\\') != std::string_view::npos
                      ? postScriptStringText(record.data.substr(static_cast<std::size_t>(lineStart - 1)))
                      : text;
        } else if (entry.kind == ValueKind::Word) {
          value = extractWord(2, window, " ");
          cut = mayBeCut(value, window, header.count);
        } else if (entry.kind == ValueKind::NameArray) {
          value = nameArrayText(window);
        }
        if (record.entryCount < record.entries.size()) {
          record.entries[record.entryCount++] = {
              static_cast<std::uint8_t>(key), cut, static_cast<std::uint16_t>(lineStart - 1),
              value.empty() ? std::uint16_t{0} : offsetOf(value),
              static_cast<std::uint16_t>(value.size())};
        }
        return position;
      });
  if (reading.clearText) readClearText(record.data, span, record.clearText);
  return record;
}

RecordKind recordKind(const FontRecord& record) {
  if (record.signature == HeaderKind::None) return RecordKind::NotAFont;
  return record.hasFontInfo ? RecordKind::Font : RecordKind::NoFontInfo;
}

std::string_view nameArrayText(std::string_view window) {
  const std::string_view line = window.substr(0, window.find_first_of("\r\n"));
  const std::size_t open = line.find('[');
  const std::size_t close = open == std::string_view::npos ? open : line.find(']', open);
  if (close == std::string_view::npos) return extractWord(2, window, " ");
  return line.substr(open, close + 1 - open);
}

std::string_view readParenText(FontHeader& header) {
  return parenTextAt(header.data.data(), dataCount(header), header.position);
}

}  // namespace fontscan
