#include "fontscan/header_reader.h"

#include <algorithm>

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

// The data byte at a 1-based position; callers keep position within 1..count.
unsigned char byteAt(const FontHeader& header, int position) {
  return header.data[static_cast<std::size_t>(position - 1)];
}

}  // namespace

void loadHeader(FontHeader& header, FileSystem& fs, const std::string& path) {
  header.count = 0;
  header.position = 1;
  header.count =
      static_cast<std::uint16_t>(fs.readStart(path, header.data.data(), kHeaderCapacity));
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
  const int start = findPattern(header.data.data(), header.count, "/FontInfo");
  if (start == 0) return false;
  const int count = header.count;
  header.position = start;
  for (;;) {
    // Skip the rest of the line and the line ends after it; the end of the data ends a line.
    const unsigned char* const begin = header.data.data();
    const unsigned char* const end = begin + count;
    const unsigned char* const lineEnd = std::find_if(begin + (header.position - 1), end, isLineEnd);
    const unsigned char* const next =
        std::find_if(lineEnd, end, [](unsigned char byte) { return !isLineEnd(byte); });
    const int position = static_cast<int>(next - begin) + 1;
    header.position = position;
    // The data read can end inside the block; what was found so far is the block.
    if (position > count) return true;

    const LineWindow window(std::string_view(
        reinterpret_cast<const char*>(header.data.data()) + (position - 1),
        static_cast<std::size_t>(count - position + 1)));
    // "(" delimits too, so /FullName(Times) is a key line; a tab or line end does not.
    const std::string_view key = extractWord(1, window.view(), "( ");
    for (const FontInfoKey& entry : kFontInfoKeys) {
      if (key == entry.key) handler(entry.number, window.view(), header);
    }
    // Only a space ends the word here: "end" followed directly by a line end runs on into the
    // next line and does not close the block.
    if (extractWord(1, window.view(), " ") == "end") return true;
  }
}

std::string_view readParenText(FontHeader& header) {
  const int count = header.count;
  int position = std::max(header.position, 1);
  while (position <= count && byteAt(header, position) != '(') ++position;
  if (position > count) {
    header.position = count + 1;
    return {};
  }
  ++position;
  const int textStart = position;
  // No escapes: a backslash is an ordinary byte, so \( and \) count as parentheses.
  int depth = 1;
  while (position <= count) {
    const unsigned char byte = byteAt(header, position);
    if (byte == ')') --depth;
    if (byte == '(') ++depth;
    ++position;
    if (depth == 0) break;
  }
  header.position = position;
  const int textEnd = depth == 0 ? position - 1 : position;  // exclusive, closing ")" left out
  return std::string_view(reinterpret_cast<const char*>(header.data.data()) + (textStart - 1),
                          static_cast<std::size_t>(textEnd - textStart));
}

}  // namespace fontscan
