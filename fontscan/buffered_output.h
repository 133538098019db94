// The buffering both platforms' output channels share: bytes gathered in a buffer of the
// channel's own and handed on in large writes.
#ifndef FONTSCAN_BUFFERED_OUTPUT_H
#define FONTSCAN_BUFFERED_OUTPUT_H

#include <array>
#include <cstddef>
#include <string_view>

#include "fontscan/platform.h"

namespace fontscan {

// An output channel with its buffer in the object, so that a static channel writes without
// allocating. A failed write throws RuntimeError with kDiskWriteError at "write NAME".
class BufferedOutput : public Output {
 public:
  // Copies the bytes into the buffer, writing it out whenever it fills.
  void write(std::string_view bytes) override;

  // Writes out what the buffer holds.
  void flush() override;

 protected:
  explicit BufferedOutput(std::string_view name) : name_(name) {}
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Writes the bytes to the channel, whole; false when it takes fewer.
  virtual bool writeOut(std::string_view bytes) = 0;

 private:
  std::string_view name_;  // a text of the program's, such as "standard output"
  std::array<char, 1 << 16> buffer_;
  std::size_t used_ = 0;
};

}  // namespace fontscan

#endif  // FONTSCAN_BUFFERED_OUTPUT_H
