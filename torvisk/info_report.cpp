#include "torvisk/info_report.h"

#include <algorithm>
#include <cstdint>

#include "fontscan/bounded_text.h"

namespace torvisk {

using fontscan::FontHeader;
using fontscan::Output;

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

void writeWrapped(Output& out, std::string_view value) {
  // The column counter is 8 bits wide and wraps past 255, so a very long line without spaces
  // in columns 70 to 254 runs on to column 326 before it can break again.
  std::uint8_t column = kValueColumn;
  std::size_t start = 0;
  while (start < value.size()) {
    // Only a space can break the line, so the bytes before the next one go out as one run.
    const std::size_t space = std::min(value.find(' ', start), value.size());
    if (space == value.size()) {
      out.write(value.substr(start));
      break;
    }
    column = static_cast<std::uint8_t>(column + (space - start) + 1);
    out.write(value.substr(start, space - start + 1));
    start = space + 1;
    if (column > kWrapColumn) {
      out.write("\r\n");
      out.write(kContinuationIndent);
      while (start < value.size() && value[start] == ' ') ++start;
      column = kValueColumn;
    }
  }
  out.writeLine("");
}

void reportHeader(Output& out, FontHeader& header) {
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
          out.writeLine(fontscan::extractWord(2, window, " "));
        }
      });
  out.writeLine(found ? "" : "File does not contain font information in header.");
}

void reportFile(fontscan::FileSystem& fs, Output& out, FontHeader& header,
                const std::string& fullName) {
  // Named before the file is opened, so a run-time error report follows the name.
  out.writeLine("");
  out.write("Font File: ");
  out.writeLine(fullName);
  fontscan::loadHeader(header, fs, fullName);
  reportHeader(out, header);
  out.flush();
}

void torviskBody(fontscan::FileSystem& fs, Output& out, const std::vector<std::string>& masks) {
  fontscan::FoundFileQueue queue;
  bool append = false;
  for (const std::string& argument : masks) {
    fontscan::buildQueue(queue, fs, fontscan::withDefaultExtension(argument), append);
    append = true;
  }
  FontHeader header;
  while (!fontscan::queueFront(queue).empty()) {
    reportFile(fs, out, header, fontscan::queueFront(queue));
    fontscan::queuePop(queue);
  }
}

}  // namespace torvisk
