/*
 * Packs each table line into one byte record and unpacks it again when lines are compared or
 * shown. keep() builds the record in a reused buffer, hands it to the store and holds on to a sort
 * prefix and a pointer to the stored bytes. sort() reorders those small keys and leaves the
 * records where they are, and line() returns views straight into them. Nothing in a record marks
 * where a field begins, so the writer and the readers must agree on the field order.
 */
#include "glenva/table_lines.h"

#include <algorithm>
#include <cstring>

namespace glenva {

namespace {

constexpr unsigned char kKindBits = 0x03;
constexpr unsigned char kUnreadable = 0x04;

void appendNumber(std::string& record, std::uint32_t number, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) record += static_cast<char>((number >> (8 * i)) & 0xFF);
}

// Takes the lowest byte first, as appendNumber writes it, so neither the machine's byte order nor
// the record's alignment matters.
std::uint32_t readNumber(const unsigned char*& at, std::size_t bytes) {
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < bytes; ++i) number |= static_cast<std::uint32_t>(*at++) << (8 * i);
  return number;
}

// The line's number, then its kind and unreadable bit; leaves at on what follows.
struct RecordStart {
  std::uint32_t index;
  unsigned char flags;
};

RecordStart readStart(const unsigned char*& at) {
  const std::uint32_t index = readNumber(at, 4);
  return {index, *at++};
}

// The code (an unreadable line's) and the name that follow the start; leaves at on the texts.
std::string_view readName(const unsigned char*& at, unsigned char flags, int& code) {
  // The signed 16-bit cast brings back a negative code: -1 is stored as FF FF, which readNumber
  // returns as 65535.
  code = (flags & kUnreadable) != 0 ? static_cast<std::int16_t>(readNumber(at, 2)) : 0;
  std::size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char byte = *at++;
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) break;
  }
  const std::string_view name(reinterpret_cast<const char*>(at), length);
  at += length;
  return name;
}

}  // namespace

void TableLines::keep(std::string_view name, LineKind kind, const LineTexts& texts, int code) {
  record_.clear();
  appendNumber(record_, static_cast<std::uint32_t>(keys_.size()), 4);
  const bool unreadable = code != 0;
  record_ += static_cast<char>(static_cast<unsigned char>(kind) | (unreadable ? kUnreadable : 0));
  if (unreadable) appendNumber(record_, static_cast<std::uint16_t>(code), 2);
  // Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes AC 02, which
  // readName rebuilds as 44 + (2 << 7).
  for (std::size_t length = name.size();; length >>= 7) {
    if (length < 0x80) {
      record_ += static_cast<char>(length);
      break;
    }
    record_ += static_cast<char>(0x80 | (length & 0x7F));
  }
  record_ += name;
  if (kind == LineKind::Fields && !unreadable) {
    // All five lengths precede the first text, so line() finds the texts at a fixed distance. Each
    // length has one byte, hence the limit of 255.
    for (const std::string_view text : texts) record_ += static_cast<char>(text.size());
    for (const std::string_view text : texts) record_ += text;
  }
  const std::uint64_t prefix =
      sortedName(paths_, name, static_cast<std::uint32_t>(keys_.size()), sortName_).prefix;
  // The key's place first, so that a store that cannot grow leaves the lines as they were.
  keys_.push_back({prefix, nullptr});
  try {
    keys_.back().record = reinterpret_cast<const unsigned char*>(store_.keep(record_).data());
  } catch (...) {
    // Without this, sort() and line() would follow a null record.
    keys_.pop_back();
    throw;
  }
  sorted_ = false;
}

void TableLines::sort() {
  if (sorted_) return;
  std::sort(keys_.begin(), keys_.end(), [this](const Key& a, const Key& b) {
    const unsigned char* atA = a.record;
    const unsigned char* atB = b.record;
    const RecordStart startA = readStart(atA);
    const RecordStart startB = readStart(atB);
    int code;
    return listedBefore(paths_, {a.prefix, readName(atA, startA.flags, code), startA.index},
                        {b.prefix, readName(atB, startB.flags, code), startB.index});
  });
  sorted_ = true;
}

TableLine TableLines::line(std::size_t at) const {
  const unsigned char* from = keys_[at].record;
  const RecordStart start = readStart(from);
  TableLine line{};
  line.kind = static_cast<LineKind>(start.flags & kKindBits);
  line.name = readName(from, start.flags, line.code);
  if (line.kind == LineKind::Fields && line.code == 0) {
    const unsigned char* text = from + line.texts.size();
    for (std::size_t i = 0; i < line.texts.size(); ++i) {
      line.texts[i] = std::string_view(reinterpret_cast<const char*>(text), from[i]);
      text += from[i];
    }
  }
  return line;
}

}  // namespace glenva
