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
  std::size_t lineStart = 0;  // the part of the value not yet written
  std::size_t at = 0;
  for (;;) {
    // Only a space can break the line, so the column moves on a word at a time.
    const std::size_t space = value.find(' ', at);
    if (space == std::string_view::npos) break;
    column = static_cast<std::uint8_t>(column + (space - at) + 1);
    at = space + 1;
    if (column > kWrapColumn) {
      out.writeFontText(value.substr(lineStart, at - lineStart));
      out.write("\r\n");
      out.write(kContinuationIndent);
      while (at < value.size() && value[at] == ' ') ++at;
      lineStart = at;
      column = kValueColumn;
    }
  }
  out.writeFontText(value.substr(lineStart));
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
  fontscan::ReadAhead reader(run.fs, total, [&queue](std::size_t index, std::string& path) {
    fontscan::setOpenPath(queue, queue.records[index], path);
  });
  OutputChannel& out = run.out;
  // One data area serves every file.
  FontHeader header;
  for (std::size_t index = 0; index < total; ++index) {
    const fontscan::FoundFile& file = queue.records[index];
    if (!run.line.json) {
      // Named before the file is read, so a run-time error report follows the name.
      out.writeLine();
      out.write("Font File: ");
      out.writeName(queue.directories[file.directory].shown);
      out.writeName(file.nameView());
      out.writeLine();
    }
    const fontscan::ReadResult result = reader.read(index, header.data.data());
    fontscan::acceptHeader(header, result,
                           result.error == 0 ? std::string() : fontscan::shownPath(queue, file));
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
