// JSON text being made: a record's bytes appended in place, in room that grows when they need
// more and is kept from one record to the next, so that a run's records need no memory each.
#ifndef FONTSCAN_JSON_TEXT_H
#define FONTSCAN_JSON_TEXT_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace fontscan {

class JsonText {
 public:
  // Room for this many bytes is made at the first append.
  static constexpr std::size_t kFirstRoom = 1024;

  JsonText() = default;
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  std::string_view view() const { return std::string_view(room_.get(), size()); }
  std::size_t size() const { return static_cast<std::size_t>(end_ - room_.get()); }
  bool empty() const { return end_ == room_.get(); }
  char back() const { return end_[-1]; }

  // Empties the text, keeping its room.
  void clear() { end_ = room_.get(); }

  // Cuts the text back to its first size bytes (no more than it holds).
  void resize(std::size_t size) { end_ = room_.get() + std::min(size, this->size()); }

  // The place of count more bytes at the end of the text, counted in; the caller writes them.
  char* extend(std::size_t count) {
    if (count > static_cast<std::size_t>(limit_ - end_)) grow(count);
    char* const at = end_;
    end_ += count;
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
    const std::size_t size = this->size();
    const std::size_t room = std::max({kFirstRoom, 2 * static_cast<std::size_t>(limit_ - room_.get()), size + count});
    std::unique_ptr<char[]> more(new char[room]);
    if (size != 0) std::memcpy(more.get(), room_.get(), size);
    room_ = std::move(more);
    end_ = room_.get() + size;
    limit_ = room_.get() + room;
  }

  std::unique_ptr<char[]> room_;
  char* end_ = nullptr;    // the end of the text
  char* limit_ = nullptr;  // the end of the room
};

}  // namespace fontscan

#endif  // FONTSCAN_JSON_TEXT_H
