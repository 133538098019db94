#include "fontscan/bounded_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace fontscan {

namespace {

// Membership of each of the 256 byte values, so that a scan tests a byte with one look-up.
class ByteSet {
 public:
  explicit ByteSet(std::string_view bytes) {
    for (const char byte : bytes) member_[static_cast<unsigned char>(byte)] = true;
  }
  bool contains(char byte) const { return member_[static_cast<unsigned char>(byte)]; }

 private:
  bool member_[256] = {};
};

// A set of at most four bytes, tested by comparison: the word helpers' delimiters are one or
// two bytes, and a table of 256 would cost more to fill than the scan of a line.
class SmallSet {
 public:
  static constexpr std::size_t kCapacity = 4;
  explicit SmallSet(std::string_view bytes) : size_(bytes.size()) {
    for (std::size_t i = 0; i < size_; ++i) bytes_[i] = bytes[i];
  }
  bool contains(char byte) const {
    for (std::size_t i = 0; i < size_; ++i) {
      if (bytes_[i] == byte) return true;
    }
    return false;
  }

 private:
  char bytes_[kCapacity] = {};
  std::size_t size_;
};

// A set of one byte, the word helpers' commonest (a space), tested by one comparison.
class OneByteSet {
 public:
  explicit OneByteSet(std::string_view bytes) : byte_(bytes[0]) {}
  bool contains(char byte) const { return byte == byte_; }

 private:
  char byte_;
};

// use(set) for the set of bytes, of the kind that tests its bytes at least cost.
template <typename Use>
auto withSet(std::string_view bytes, const Use& use) {
  if (bytes.size() == 1) return use(OneByteSet(bytes));
  if (bytes.size() <= SmallSet::kCapacity) return use(SmallSet(bytes));
  return use(ByteSet(bytes));
}

// scanChars over a set of any kind.
template <typename Set>
std::int16_t scan(std::string_view text, const Set& members, std::int16_t start, int flags) {
  flags &= 7;
  if ((flags & 3) == 3) return -1;
  const bool stopOutsideSet = (flags & 2) != 0;
  const bool backwards = (flags & 4) != 0;
  // Positions are signed 16-bit numbers, so bytes past position 32767 are never scanned.
  const int length = static_cast<int>(
      std::min<std::size_t>(text.size(), std::numeric_limits<std::int16_t>::max()));
  const char* const bytes = text.data();
  if (!backwards) {
    for (int position = std::max<int>(start, 1); position <= length; ++position) {
      if (members.contains(bytes[position - 1]) != stopOutsideSet) {
        return static_cast<std::int16_t>(position);
      }
    }
    return 0;
  }
  for (int position = std::min<int>(start, length); position >= 1; --position) {
    if (members.contains(bytes[position - 1]) != stopOutsideSet) {
      return static_cast<std::int16_t>(position);
    }
  }
  return 0;
}

template <typename Set>
int wordPositionWith(int n, std::string_view text, const Set& delimiters) {
  if (n < 1 || text.size() < static_cast<std::size_t>(n)) return 0;
  int position = scan(text, delimiters, 1, 2);
  for (int word = 1; word < n && position != 0; ++word) {
    const std::int16_t delimiter = scan(text, delimiters, static_cast<std::int16_t>(position), 1);
    position = delimiter != 0 ? scan(text, delimiters, delimiter, 2) : 0;
  }
  return position;
}

template <typename Set>
std::string_view extractWordWith(int n, std::string_view text, const Set& members) {
  const int position = wordPositionWith(n, text, members);
  if (position == 0) return {};
  int end = scan(text, members, static_cast<std::int16_t>(position), 1);
  if (end == 0) end = static_cast<int>(text.size()) + 1;
  return text.substr(static_cast<std::size_t>(position - 1),
                     static_cast<std::size_t>(end - position));
}

}  // namespace

std::int16_t scanChars(std::string_view text, std::string_view set, std::int16_t start,
                       int flags) {
  return withSet(set, [&](const auto& members) { return scan(text, members, start, flags); });
}

int wordPosition(int n, std::string_view text, std::string_view delimiters) {
  return withSet(delimiters,
                 [&](const auto& members) { return wordPositionWith(n, text, members); });
}

std::string_view extractWord(int n, std::string_view text, std::string_view delimiters) {
  return withSet(delimiters,
                 [&](const auto& members) { return extractWordWith(n, text, members); });
}

std::string upperAscii(std::string_view text) {
  std::string result(text);
  for (char& byte : result) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return result;
}

}  // namespace fontscan
