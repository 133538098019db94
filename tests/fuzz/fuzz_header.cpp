// libFuzzer target: the input is taken as the first bytes of a font file. A stand-in file
// system serves them to loadHeader, then the header reader and both programs' formatting run
// on the data area. The bytes of the data area past the count are poisoned, so any look past
// the data read is reported by AddressSanitizer even though it stays inside the array.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// A file system holding one file, the fuzz input, under every name.
class InputFileSystem : public fontscan::FileSystem {
 public:
  InputFileSystem(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  const fontscan::PathSyntax& pathSyntax() override { return fontscan::posixPathSyntax(); }
  std::string currentDirectory(std::string_view) override { return "/"; }
  bool isDirectory(const std::string&) override { return false; }
  void findFiles(const std::string&, const fontscan::FoundName&) override {}
  std::size_t largestFreeBlock() override { return 1 << 20; }

  // Copies the input, cut to capacity, as one read would, and poisons the rest of data.
  std::size_t readStart(const std::string&, unsigned char* data, std::size_t capacity) override {
    const std::size_t count = size_ < capacity ? size_ : capacity;
    ASAN_UNPOISON_MEMORY_REGION(data, capacity);
    if (count != 0) std::memcpy(data, bytes_, count);
    ASAN_POISON_MEMORY_REGION(data + count, capacity - count);
    return count;
  }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
};

// One data area for all inputs, as in the programs.
fontscan::FontHeader header;

// True when text ends with CR LF, as every block and every summary line does.
bool endsWithLineEnd(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

}  // namespace

// Runs one input through the reader, torvisk's block and glenva's line; 0 always, as
// libFuzzer expects, a fault stops the run instead.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  InputFileSystem fs(bytes, size);
  fontscan::loadHeader(header, fs, "fuzzed.pfb");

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

  MemoryOutput summary;
  glenva::printSummary(summary, fs, header, "fuzzed.pfb", "fuzzed.pfb", glenva::kNameWidth);
  require(endsWithLineEnd(summary.text));
  require(summary.text.compare(0, 12, "fuzzed.pfb  ") == 0);
  return 0;
}
