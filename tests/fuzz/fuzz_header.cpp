// libFuzzer target: the input is taken as the first bytes of a font file. It fills the shared
// data area the way loadHeader does, then runs the header reader and both programs'
// formatting on it. The bytes of the data area past the count are poisoned, so any look past
// the data read is reported by AddressSanitizer even though it stays inside the array.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fontscan/header_reader.h"
#include "fontscan/platform.h"
#include "glenva/summary_line.h"
#include "torvisk/info_report.h"

namespace {

// An output channel that keeps what is written, in place of standard output.
class MemoryOutput : public fontscan::Output {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  void flush() override {}
  std::string text;
};

// Stops the run when a property every output must have does not hold.
void require(bool holds) {
  if (!holds) __builtin_trap();
}

fontscan::FontHeader header;

// Loads bytes into the data area as one read of a file that starts with them would.
void fillHeader(const std::uint8_t* bytes, std::size_t size) {
  const std::size_t count = size < fontscan::kHeaderCapacity ? size : fontscan::kHeaderCapacity;
  ASAN_UNPOISON_MEMORY_REGION(header.data.data(), fontscan::kHeaderCapacity);
  if (count != 0) std::memcpy(header.data.data(), bytes, count);
  ASAN_POISON_MEMORY_REGION(header.data.data() + count, fontscan::kHeaderCapacity - count);
  header.count = static_cast<std::uint16_t>(count);
  header.position = 1;
}

bool endsWithLineEnd(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fillHeader(bytes, size);

  // The reader on its own, taking the parenthesised text of every key, the word keys too.
  if (fontscan::classifyHeader(header) != fontscan::HeaderKind::None) {
    fontscan::scanFontInfo(header, [](int key, std::string_view window,
                                      fontscan::FontHeader& current) {
      require(key >= 1 && key <= 7);
      const int before = current.position;
      fontscan::readParenText(current);
      require(current.position >= before && current.position <= current.count + 1);
      fontscan::extractWord(2, window, " ");
    });
  }

  header.position = 1;
  MemoryOutput report;
  torvisk::reportHeader(report, header);
  require(endsWithLineEnd(report.text));

  header.position = 1;
  MemoryOutput summary;
  glenva::writeSummary(summary, header, "fuzzed.pfb");
  require(endsWithLineEnd(summary.text));
  require(summary.text.compare(0, 12, "fuzzed.pfb  ") == 0);
  return 0;
}
