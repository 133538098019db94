// JSON text being made: a record's bytes appended in place, in room that grows when they need
// more and is kept from one record to the next, so that a run's records need no memory each.
#ifndef FONTSCAN_JSON_TEXT_H
#define FONTSCAN_JSON_TEXT_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace fontscan {

class JsonText {
 public:
  // Room for this many bytes is made at the first append.
  static constexpr std::size_t kFirstRoom = 1024;

  std::string_view view() const { return std::string_view(room_.data(), size_); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char back() const { return room_[size_ - 1]; }

  // Empties the text, keeping its room.
  void clear() { size_ = 0; }

  // Cuts the text back to its first size bytes (no more than it holds).
  void resize(std::size_t size) { size_ = std::min(size, size_); }

  // The place of count more bytes at the end of the text, counted in; the caller writes them.
  char* extend(std::size_t count) {
    if (count > room_.size() - size_) grow(count);
    char* const at = room_.data() + size_;
    size_ += count;
    return at;
  }

  JsonText& operator+=(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
    return *this;
  }

  JsonText& operator+=(char byte) {
    *extend(1) = byte;
    return *this;
  }

 private:
  void grow(std::size_t count) {
    room_.resize(std::max({kFirstRoom, room_.size() * 2, size_ + count}));
  }

  std::string room_;  // its size is the room; the text is its first size_ bytes
  std::size_t size_ = 0;
};

}  // namespace fontscan

#endif  // FONTSCAN_JSON_TEXT_H
