#include "torvisk/info_report.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "fontscan/bounded_text.h"

namespace torvisk {

using fontscan::FontHeader;
using fontscan::OutputChannel;

const fontscan::ProgramTexts kTorviskTexts = {
    "Torvisk vers 1.0:",
    "Torvisk displays the font information stored at the beginning of most",
    "Type 1 font outlines.  For more detail, please consult the documentation.",
    "Usage: TORVISK mask <mask ...>",
    "torvisk",
    "1.0",
};

namespace {

constexpr int kWrapColumn = 70;
constexpr std::uint8_t kValueColumn = 12;
constexpr std::string_view kContinuationIndent = "           ";  // 11 spaces

}  // namespace

void writeWrapped(OutputChannel& out, std::string_view value) {
  // The column after the value's byte at offset d from the start of its line is
  // (kValueColumn + d + 1) mod 256: the counter is 8 bits wide and wraps past 255, so a long
  // line without spaces in columns 70 to 254 runs on to column 326 before it can break again.
  // The line breaks after the first space whose column is above kWrapColumn; the search jumps
  // straight to the first offset where that can be.
  constexpr std::size_t kFirstBreak = kWrapColumn + 1 - (kValueColumn + 1);  // offset 58
  const auto columnAfter = [](std::size_t offset) {
    return static_cast<std::uint8_t>(kValueColumn + offset + 1);
  };
  std::size_t lineStart = 0;  // the part of the value not yet written starts its line
  std::size_t from = lineStart + kFirstBreak;
  for (;;) {
    const std::size_t space = from < value.size() ? value.find(' ', from) : std::string_view::npos;
    if (space == std::string_view::npos) break;
    const std::uint8_t column = columnAfter(space - lineStart);
    if (column <= kWrapColumn) {
      // The counter has wrapped: the next column above 70 lies further on.
      from = space + (kWrapColumn + 1 - column);
      continue;
    }
    out.writeFontText(value.substr(lineStart, space + 1 - lineStart));
    out.write("\r\n");
    out.write(kContinuationIndent);
    lineStart = space + 1;
    while (lineStart < value.size() && value[lineStart] == ' ') ++lineStart;
    from = lineStart + kFirstBreak;
  }
  out.writeFontText(value.substr(lineStart));
  out.writeLine();
}

void reportHeader(OutputChannel& out, FontHeader& header) {
  reportRecord(out, fontscan::readRecord(header, kTorviskReading));
}

void reportRecord(OutputChannel& out, const fontscan::FontRecord& record) {
  if (record.signature == fontscan::HeaderKind::None) {
    out.writeLine("File does not appear to be a font outline file");
    return;
  }
  out.write("Font type: ");
  out.writeLine(fontscan::headerKindName(record.signature));
  for (std::size_t i = 0; i < record.entryCount; ++i) {
    const fontscan::RecordEntry& entry = record.entries[i];
    const fontscan::FontInfoKey& key = fontscan::fontInfoKey(entry.key);
    out.write(key.label);
    if (key.kind == fontscan::ValueKind::ParenText) {
      writeWrapped(out, fontscan::entryValue(record, entry));
    } else {
      // Shown as written: the word runs up to the next space, line ends included.
      out.writeFontText(fontscan::entryValue(record, entry));
      out.writeLine();
    }
  }
  out.writeLine(record.hasFontInfo ? "" : "File does not contain font information in header.");
}

namespace {

class TorviskPrinter final : public fontscan::ReportPrinter {
 public:
  using ReportPrinter::ReportPrinter;

  const fontscan::Reading& reading() const override { return kTorviskReading; }

  void aboutToRead(const fontscan::ReportedFile& file) override {
    out_.writeLine();
    out_.write("Font File: ");
    out_.writeName(fontscan::shownPath(file.fs, file.queue, file.file));
    out_.writeLine();
  }

  void read(const fontscan::ReportedFile&, const fontscan::FontRecord& record,
            const fontscan::FileFacts&) override {
    reportRecord(out_, record);
  }

  void passedOver(const fontscan::ReportedFile&, const fontscan::ReadResult& failure) override {
    out_.write("File could not be read (error ");
    out_.write(fontscan::ReportedCode(failure.error).view());
    out_.writeLine(")");
  }
};

}  // namespace

const fontscan::ProgramReport kTorviskReport = {
    [](OutputChannel& out, const fontscan::PathSyntax&) -> std::unique_ptr<fontscan::ReportPrinter> {
      return std::make_unique<TorviskPrinter>(out);
    },
    {},
};

}  // namespace torvisk
