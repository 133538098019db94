// libFuzzer target: the input is taken as a font file. A stand-in file system serves its first
// bytes and the further reads a Mac wrapper calls for to readFontStart, then the header reader
// and both programs' formatting run on the data area. The bytes of the data area past the count,
// and of each further read's buffer past what it was given, are poisoned, so any look past the
// data read is reported by AddressSanitizer even though it stays inside the array.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/companion_files.h"
#include "fontscan/header_reader.h"
#include "fontscan/json_lines.h"
#include "fontscan/mac_wrappers.h"
#include "fontscan/output_channel.h"
#include "fontscan/postscript_text.h"
#include "fontscan/platform.h"
#include "glenva/summary_line.h"
#include "torvisk/info_report.h"

namespace {

// A write target that keeps what is written, in place of standard output or a terminal.
class MemoryTarget : public fontscan::WriteTarget {
 public:
  explicit MemoryTarget(fontscan::TargetKind kind) : kind_(kind) {}
  fontscan::TargetKind kind() override { return kind_; }
  bool isRegularFile() override { return false; }
  fontscan::WriteOutcome writeBytes(const char* bytes, std::size_t count) override {
    text.append(bytes, count);
    return {fontscan::WriteOutcome::Written, count};
  }
  fontscan::WriteOutcome writeUnits(const char16_t*, std::size_t count) override {
    return {fontscan::WriteOutcome::Written, count};
  }
  void waitUntilWritable() override {}
  std::string text;

 private:
  fontscan::TargetKind kind_;
};

// A channel on a memory target; what it wrote, flushed.
struct MemoryOutput {
  explicit MemoryOutput(fontscan::TargetKind kind = fontscan::TargetKind::File)
      : target(kind), channel(target, "memory", fontscan::WriteFailure::Stops, false) {}
  const std::string& text() {
    channel.flush();
    return target.text;
  }
  MemoryTarget target;
  fontscan::OutputChannel channel;
};

// Stops the run when a property every output must have does not hold.
void require(bool holds) {
  if (!holds) __builtin_trap();
}

// The fuzz input as an open file: positioned reads of it, each read's buffer poisoned past the
// bytes it was given, so that a look past them is reported.
class InputFile : public fontscan::OpenFile {
 public:
  InputFile(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  fontscan::ReadResult readAt(std::uint64_t offset, unsigned char* data,
                              std::size_t capacity) override {
    require(++reads_ <= 2 && capacity <= fontscan::kHeaderCapacity);
    const std::size_t count =
        offset >= size_ ? 0 : std::min<std::size_t>(capacity, size_ - static_cast<std::size_t>(offset));
    ASAN_UNPOISON_MEMORY_REGION(data, capacity);
    if (count != 0) std::memcpy(data, bytes_ + offset, count);
    ASAN_POISON_MEMORY_REGION(data + count, capacity - count);
    return {count, 0, {}};
  }
  std::uint64_t size() override { return size_; }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  int reads_ = 0;
};

// A file system holding one file, the fuzz input, under every name.
class InputFileSystem : public fontscan::FileSystem {
 public:
  InputFileSystem(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  const fontscan::PathSyntax& pathSyntax() override { return fontscan::posixPathSyntax(); }
  std::string currentDirectory(std::string_view) override { return "/"; }
  fontscan::PathLook pathKind(const std::string&) override { return {}; }
  std::string regularFileName(const std::string&) override { return {}; }
  fontscan::ListingOutcome listDirectory(const fontscan::ListedDirectory&,
                                         const fontscan::DirectoryCheck&,
                                         const fontscan::EntryFilter&,
                                         const fontscan::EntryVisitor&) override {
    return {fontscan::ListingOutcome::Missing};
  }
  int readPathList(const std::string&, const fontscan::ListBlockVisitor&) override {
    return fontscan::kFileNotFound;
  }

  // Copies the input, cut to capacity, as one read would, and serves the further reads.
  fontscan::ReadResult readStart(const std::string&, unsigned char* data, std::size_t capacity,
                                 const fontscan::FurtherReads& further) override {
    const std::size_t count = size_ < capacity ? size_ : capacity;
    ASAN_UNPOISON_MEMORY_REGION(data, capacity);
    if (count != 0) std::memcpy(data, bytes_, count);
    const fontscan::ReadResult first{count, 0, {}};
    if (!further) return first;
    InputFile file(bytes_, size_);
    return further(first, file);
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
  // The read as the programs make it, a wrapper's clear text taking the first bytes' place; the
  // data area is poisoned past what the read gives.
  static fontscan::WrapperScratch scratch;
  ASAN_UNPOISON_MEMORY_REGION(scratch.bytes(), fontscan::WrapperScratch::kSize);
  const fontscan::FontRead read = fontscan::readFontStart(fs, "fuzzed.pfb", header.data.data(), scratch);
  require(read.result.error == 0 && read.result.count <= fontscan::kHeaderCapacity);
  fontscan::acceptHeader(header, read, {}, {});
  ASAN_POISON_MEMORY_REGION(header.data.data() + header.count, header.data.size() - header.count);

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

  // The walk with the further keys stays in the data and ends its block within it.
  if (fontscan::classifyHeader(header) != fontscan::HeaderKind::None) {
    fontscan::FontInfoSpan span;
    const bool found = fontscan::scanFontInfo(
        header,
        [](int key, std::string_view, fontscan::FontHeader& current) {
          require(key >= 1 && key <= 12);
          if (fontscan::fontInfoKey(key).kind == fontscan::ValueKind::ParenText) {
            fontscan::decodePostScriptString(fontscan::readParenText(current));
          }
        },
        fontscan::FontInfoKeys::WithMore, span);
    require(found == (span.start != 0));
    require(!found || (span.start <= span.end && span.end <= header.count + 1));
  }

  // The clear text read as PostScript: every value found lies within the bytes scanned.
  const std::string_view clear(reinterpret_cast<const char*>(header.data.data()), header.count);
  fontscan::ClearTextValues values;
  fontscan::scanClearText(clear, values);
  for (const auto& value : values.values) {
    if (!value || *value == "custom") continue;  // the one value that is no part of the text
    require(value->data() >= clear.data() &&
            value->data() + value->size() <= clear.data() + clear.size());
    fontscan::jsonNumber(*value);
    fontscan::jsonFontBBoxArray(*value);
  }

  // The same bytes as a companion's: every name a PFM or an AFM gives lies within them, a PFM's
  // at most 255 bytes long.
  const fontscan::PfmNames pfm = fontscan::readPfmNames(clear);
  require(pfm.windowsName.size() <= 255 && pfm.postScriptName.size() <= 255);
  for (const std::string_view name :
       {pfm.windowsName, pfm.postScriptName, fontscan::readAfmFontName(clear)}) {
    require(name.empty() || (name.data() >= clear.data() &&
                             name.data() + name.size() <= clear.data() + clear.size()));
    fontscan::jsonWindows1252String(name);
  }

  header.position = 1;
  MemoryOutput report;
  torvisk::reportHeader(report.channel, header);
  require(endsWithLineEnd(report.text()));

  // On a terminal nothing of the font's reaches it as a control byte.
  header.position = 1;
  MemoryOutput shown(fontscan::TargetKind::Terminal);
  torvisk::reportHeader(shown.channel, header);
  for (const char byte : shown.text()) {
    const unsigned char value = static_cast<unsigned char>(byte);
    require(value >= 0x20 || value == '\r' || value == '\n');
    require(value != 0x7F);
  }

  header.position = 1;
  MemoryOutput summary;
  glenva::printSummary(summary.channel, header, "fuzzed.pfb", glenva::kNameWidth);
  require(endsWithLineEnd(summary.text()));
  require(summary.text().compare(0, 12, "fuzzed.pfb  ") == 0);

  header.position = 1;
  MemoryOutput record;
  fontscan::writeJsonFileRecord(record.channel, "fuzzed.pfb", {}, header);
  const std::string& json = record.text();
  require(!json.empty() && json.back() == '\n' && json.find('\n') == json.size() - 1);
  require(json.compare(0, 15, "{\"type\":\"file\",") == 0);
  for (const char byte : json) require(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n');
  return 0;
}
