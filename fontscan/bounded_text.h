// Bounded text and the word helpers that the font header reader and both programs use on
// a line of a font. Positions are 1-based and 0 means "not found", as in the rest of fontscan.
#ifndef FONTSCAN_BOUNDED_TEXT_H
#define FONTSCAN_BOUNDED_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fontscan {

// Text of at most N bytes stored with its length; a longer text is cut to its first N bytes
// without notice.
template <std::size_t N>
class BoundedString {
  static_assert(N <= 255, "a bounded text holds at most 255 bytes");

 public:
  constexpr BoundedString() = default;
  constexpr BoundedString(std::string_view text) { assign(text); }  // NOLINT: implicit on purpose

  // Usable at compile time, so that fixed texts such as the banner templates need no
  // initialisation at start-up.
  constexpr void assign(std::string_view text) {
    length_ = text.size() < N ? text.size() : N;
    for (std::size_t i = 0; i < length_; ++i) bytes_[i] = text[i];
  }
  constexpr std::string_view view() const { return std::string_view(bytes_, length_); }
  constexpr std::size_t size() const { return length_; }

 private:
  std::size_t length_ = 0;
  char bytes_[N] = {};
};

// Scan flags: bit 1 and bit 2 together are invalid; bit 2 stops at a byte outside the set
// (otherwise at a byte inside it); bit 4 scans backwards. Only the low three bits count.
// Returns the 1-based position where the scan stopped, 0 when it ran off the text, -1 for
// the invalid flag combination.
std::int16_t scanChars(std::string_view text, std::string_view set, std::int16_t start,
                       int flags);

// Position of the n-th word of text, words being runs of bytes outside delimiters; 0 when
// there is none.
int wordPosition(int n, std::string_view text, std::string_view delimiters);

// The n-th word of text (a view into text); empty when there is none.
std::string_view extractWord(int n, std::string_view text, std::string_view delimiters);

// The text with a to z turned into A to Z; every other byte unchanged.
std::string upperAscii(std::string_view text);

}  // namespace fontscan

#endif  // FONTSCAN_BOUNDED_TEXT_H
