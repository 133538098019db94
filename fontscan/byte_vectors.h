// Looking through bytes sixteen at a time, with GCC's and Clang's vector operations: every
// target they build for has them, in its own instructions where it has any.
#ifndef FONTSCAN_BYTE_VECTORS_H
#define FONTSCAN_BYTE_VECTORS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fontscan {

// Sixteen bytes as one vector; a test of it (bytes == '(') gives a lane of all ones for each
// byte that passes, zero for the others.
using SixteenBytes = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kVectorBytes = sizeof(SixteenBytes);

// The sixteen bytes at at.
inline SixteenBytes sixteenBytesAt(const char* at) {
  SixteenBytes bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// The lanes of a test as two words of eight lanes, the first lane of each in its lowest byte
// whatever the machine's order; each of a word's bytes all ones or zero. Zero for both when no
// lane passed.
template <typename Lanes>
void laneWords(const Lanes& lanes, std::uint64_t (&words)[2]) {
  static_assert(sizeof words == sizeof lanes, "two words of a vector");
  std::memcpy(words, &lanes, sizeof words);
  if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
    for (std::uint64_t& word : words) word = __builtin_bswap64(word);
  }
}

// The index of the lowest lane a word of laneWords holds, 0 to 7.
inline std::size_t firstLane(std::uint64_t word) {
  return static_cast<std::size_t>(__builtin_ctzll(word)) / 8;
}

// The first position at or after from in text whose byte passes: vectorTest(SixteenBytes) for
// sixteen bytes at a time, byteTest(char) for the last few; text.size() when none does. The
// two tests must pass the same bytes.
template <typename VectorTest, typename ByteTest>
std::size_t findFirstByte(std::string_view text, std::size_t from, const VectorTest& vectorTest,
                          const ByteTest& byteTest) {
  for (; from + kVectorBytes <= text.size(); from += kVectorBytes) {
    std::uint64_t words[2];
    laneWords(vectorTest(sixteenBytesAt(text.data() + from)), words);
    if (words[0] != 0) return from + firstLane(words[0]);
    if (words[1] != 0) return from + 8 + firstLane(words[1]);
  }
  while (from < text.size() && !byteTest(text[from])) ++from;
  return from;
}

// The first position at or after from in text that holds a line end, CR or LF, both looked for
// at once; text.size() when there is none.
inline std::size_t findLineEnd(std::string_view text, std::size_t from) {
  return findFirstByte(
      text, from, [](SixteenBytes bytes) { return (bytes == '\r') | (bytes == '\n'); },
      [](char byte) { return byte == '\r' || byte == '\n'; });
}

}  // namespace fontscan

#endif  // FONTSCAN_BYTE_VECTORS_H
