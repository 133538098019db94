#include "fontscan/header_reader.h"

#include <algorithm>
#include <cstring>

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

namespace {

constexpr std::size_t kSignatureWindow = 30;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;

bool isLineEnd(unsigned char byte) { return byte == kCarriageReturn || byte == kLineFeed; }

// The first byte equal to wanted in [from, end), or end.
const unsigned char* find(const unsigned char* from, const unsigned char* end, unsigned char wanted) {
  const void* found = std::memchr(from, wanted, static_cast<std::size_t>(end - from));
  return found == nullptr ? end : static_cast<const unsigned char*>(found);
}

// The longest of the seven keys, "/isFixedPitch".
constexpr std::size_t kLongestKey = 13;

// The number of the key that is the line window's first word when "(" and space delimit
// words, as extractWord(1, window, "( ") would give it; 0 when it is none. Every key begins
// with '/' and is at most kLongestKey bytes long, so no more of the line is looked at.
int keyOfLine(std::string_view window) {
  std::size_t start = 0;
  while (start < window.size() && (window[start] == ' ' || window[start] == '(')) ++start;
  if (start == window.size() || window[start] != '/') return 0;
  const std::size_t limit = std::min(window.size(), start + kLongestKey + 1);
  std::size_t end = start;
  while (end < limit && window[end] != ' ' && window[end] != '(') ++end;
  if (end == limit && end != window.size()) return 0;  // a word longer than any key
  const std::string_view word = window.substr(start, end - start);
  for (const FontInfoKey& entry : kFontInfoKeys) {
    if (word == entry.key) return entry.number;
  }
  return 0;
}

// True when the line window's first word, space alone delimiting, is "end", as
// extractWord(1, window, " ") == "end" would tell.
bool isEndLine(std::string_view window) {
  std::size_t start = 0;
  while (start < window.size() && window[start] == ' ') ++start;
  return window.substr(start, 3) == "end" && (start + 3 == window.size() || window[start + 3] == ' ');
}

// The number of data bytes that belong to the current file, never more than the data area
// holds, whatever count says.
int dataCount(const FontHeader& header) {
  return static_cast<int>(std::min<std::size_t>(header.count, header.data.size()));
}

}  // namespace

void loadHeader(FontHeader& header, FileSystem& fs, const std::string& path,
                std::string_view shownPath) {
  header.count = 0;
  acceptHeader(header, fs.readStart(path, header.data.data(), kHeaderCapacity), shownPath);
}

void loadHeader(FontHeader& header, FileSystem& fs, const std::string& path) {
  loadHeader(header, fs, path, path);
}

void acceptHeader(FontHeader& header, const ReadResult& result, std::string_view shownPath) {
  header.position = 1;
  if (result.error != 0) {
    header.count = 0;
    throw RuntimeError(result.error, result.operation, shownPath);
  }
  header.count = static_cast<std::uint16_t>(std::min(result.count, kHeaderCapacity));
}

HeaderKind classifyHeader(const FontHeader& header) {
  // A PFB file starts with a 6-byte segment header, so the signature may stand a few bytes in.
  const std::size_t window = std::min<std::size_t>(header.count, kSignatureWindow);
  if (findPattern(header.data.data(), window, "%!PS-AdobeFont") != 0) return HeaderKind::Adobe;
  if (findPattern(header.data.data(), window, "%!FontType") != 0) return HeaderKind::FontType;
  return HeaderKind::None;
}

int findPattern(const unsigned char* data, std::size_t count, std::string_view pattern) {
  if (count < pattern.size()) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), count);
  const std::size_t found = text.find(pattern);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

bool scanFontInfo(FontHeader& header, const KeyHandler& handler) {
  const int count = dataCount(header);
  const int start = findPattern(header.data.data(), static_cast<std::size_t>(count), "/FontInfo");
  if (start == 0) return false;
  const unsigned char* const begin = header.data.data();
  const unsigned char* const end = begin + count;
  // The walk's own position: a handler may move the header's position on (readParenText does),
  // but the walk never goes back nor beyond the end of the data, whatever it is set to.
  int walk = start;
  header.position = start;
  // The next CR and the next LF at or after the walk's position, each searched again only once
  // the walk has passed it: the walk only moves forward.
  const unsigned char* nextCarriageReturn = find(begin + (start - 1), end, kCarriageReturn);
  const unsigned char* nextLineFeed = find(begin + (start - 1), end, kLineFeed);
  for (;;) {
    // Skip the rest of the line and the line ends after it; the end of the data ends a line.
    const unsigned char* const from = begin + (walk - 1);
    if (nextCarriageReturn < from) nextCarriageReturn = find(from, end, kCarriageReturn);
    if (nextLineFeed < from) nextLineFeed = find(from, end, kLineFeed);
    const unsigned char* next = std::min(nextCarriageReturn, nextLineFeed);
    while (next != end && isLineEnd(*next)) ++next;
    walk = static_cast<int>(next - begin) + 1;
    header.position = walk;
    // The data read can end inside the block; what was found so far is the block.
    if (walk > count) return true;

    // The data area stays as it is during the walk, so the window is a view into it.
    const std::string_view window(
        reinterpret_cast<const char*>(begin) + (walk - 1),
        std::min<std::size_t>(kLineWindow, static_cast<std::size_t>(count - walk + 1)));
    // "(" delimits too, so /FullName(Times) is a key line; a tab or line end does not.
    const int key = keyOfLine(window);
    if (key != 0) handler(key, window, header);
    walk = std::clamp(header.position, walk, count + 1);
    // Only a space ends the word here: "end" followed directly by a line end runs on into the
    // next line and does not close the block.
    if (isEndLine(window)) return true;
  }
}

std::string_view readParenText(FontHeader& header) {
  const int count = dataCount(header);
  const unsigned char* const begin = header.data.data();
  const unsigned char* const end = begin + count;
  const unsigned char* const from = begin + std::clamp(header.position - 1, 0, count);
  const unsigned char* const open = find(from, end, '(');
  if (open == end) {
    header.position = count + 1;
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
  header.position = static_cast<int>(at - begin) + 1;
  const unsigned char* const textEnd = depth == 0 ? close : end;
  return std::string_view(reinterpret_cast<const char*>(textStart),
                          static_cast<std::size_t>(textEnd - textStart));
}

}  // namespace fontscan
