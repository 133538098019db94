#include "torvisk/info_report.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "fontscan/bounded_text.h"
#include "fontscan/json_lines.h"
#include "fontscan/read_ahead.h"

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

std::string_view kindName(fontscan::HeaderKind kind) {
  return kind == fontscan::HeaderKind::Adobe ? "Adobe" : "FontType";
}

}  // namespace

void writeWrapped(OutputChannel& out, std::string_view value) {
  // The column counter is 8 bits wide and wraps past 255, so a very long line without spaces
  // in columns 70 to 254 runs on to column 326 before it can break again.
  std::uint8_t column = kValueColumn;
  std::size_t start = 0;
  while (start < value.size()) {
    // Only a space can break the line, so the bytes before the next one go out as one run.
    const std::size_t space = std::min(value.find(' ', start), value.size());
    if (space == value.size()) {
      out.writeFontText(value.substr(start));
      break;
    }
    column = static_cast<std::uint8_t>(column + (space - start) + 1);
    out.writeFontText(value.substr(start, space - start + 1));
    start = space + 1;
    if (column > kWrapColumn) {
      out.write("\r\n");
      out.write(kContinuationIndent);
      while (start < value.size() && value[start] == ' ') ++start;
      column = kValueColumn;
    }
  }
  out.writeLine();
}

void reportHeader(OutputChannel& out, FontHeader& header) {
  const fontscan::HeaderKind kind = fontscan::classifyHeader(header);
  if (kind == fontscan::HeaderKind::None) {
    out.writeLine("File does not appear to be a font outline file");
    return;
  }
  out.write("Font type: ");
  out.writeLine(kindName(kind));
  const bool found = fontscan::scanFontInfo(
      header, [&out](int key, std::string_view window, FontHeader& current) {
        const fontscan::FontInfoKey& entry = fontscan::kFontInfoKeys[key - 1];
        out.write(entry.label);
        if (entry.kind == fontscan::ValueKind::ParenText) {
          writeWrapped(out, fontscan::readParenText(current));
        } else {
          // Shown as written: the word runs up to the next space, line ends included.
          out.writeFontText(fontscan::extractWord(2, window, " "));
          out.writeLine();
        }
      });
  out.writeLine(found ? "" : "File does not contain font information in header.");
}

void torviskBody(fontscan::Run& run) {
  fontscan::FoundFileQueue queue;
  fontscan::queueRunMasks(run, queue);
  const std::size_t total = queue.records.size();
  fontscan::ReadAhead reader(run.fs, total, [&queue](std::size_t index) {
    return fontscan::openPath(queue, queue.records[index]);
  });
  OutputChannel& out = run.out;
  // One data area serves every file.
  FontHeader header;
  for (std::size_t index = 0; index < total; ++index) {
    const fontscan::FoundFile& file = queue.records[index];
    const std::string shown = fontscan::shownPath(queue, file);
    if (!run.line.json) {
      // Named before the file is read, so a run-time error report follows the name.
      out.writeLine();
      out.write("Font File: ");
      out.writeName(shown);
      out.writeLine();
    }
    fontscan::acceptHeader(header, reader.read(index, header.data.data()), shown);
    if (run.line.json) {
      fontscan::writeJsonFileRecord(out, run.fs.pathSyntax(), fontscan::openPath(queue, file),
                                    header);
    } else {
      reportHeader(out, header);
    }
    out.endOfFile();
    run.progress.done(index + 1, total);
  }
}

}  // namespace torvisk
