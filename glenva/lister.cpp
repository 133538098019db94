#include "glenva/lister.h"

#include <algorithm>
#include <cstddef>

#include "fontscan/header_reader.h"
#include "glenva/ordered_list.h"
#include "glenva/summary_line.h"

namespace glenva {

const fontscan::ProgramTexts kGlenvaTexts = {
    "Glenva vers 1.0:",
    "Glenva displays a one line descriptive summary for each Type 1 font",
    "outline specified.  For more detail, please consult the documentation.",
    "Usage: GLENVA mask <mask ...>",
    "glenva",
    "1.0",
};

namespace {

// Moves the files that mask matches into list, each under its lower-cased name.
void listMask(OrderedFontList& list, fontscan::FoundFileQueue& queue, fontscan::FileSystem& fs,
              const std::string& mask) {
  fontscan::buildQueue(queue, fs, fontscan::withDefaultExtension(mask), false);
  if (fontscan::queueFront(queue).empty()) return;
  // All files of one mask lie in the directory of the expanded mask, so the first speaks for all.
  const fontscan::PathSyntax& paths = fs.pathSyntax();
  const std::string_view directory = keepDirectory(
      list, paths.withTrailingSeparator(paths.directoryPart(fontscan::queueFront(queue))));
  for (std::string_view fullName = fontscan::queueFront(queue); !fullName.empty();
       fullName = fontscan::queueFront(queue)) {
    insertOrdered(list, paths.fileNamePart(fullName), directory);
    fontscan::queuePop(queue);
  }
}

// The width of the file name column: the longest name listed, at least kNameWidth.
std::size_t nameColumnWidth(const OrderedFontList& list) {
  std::size_t width = kNameWidth;
  for (const FontEntry& entry : list.entries) width = std::max(width, entry.fileName.size());
  return width;
}

}  // namespace

void glenvaBody(fontscan::FileSystem& fs, fontscan::Output& out,
                const std::vector<std::string>& masks) {
  OrderedFontList list;
  {
    fontscan::FoundFileQueue queue;
    for (const std::string& mask : masks) listMask(list, queue, fs, mask);
  }
  // The table is aligned to the longest name, so nothing is written before the list is whole.
  const std::size_t nameWidth = nameColumnWidth(list);
  printHeadings(out, nameWidth);
  // One data area serves every file.
  fontscan::FontHeader header;
  for (const FontEntry& entry : list.entries) {
    printSummary(out, fs, header, entry.fileName, std::string(entry.directory) + entry.foundName,
                 nameWidth);
    // Written out per file, so that a failing write is reported by the file that meets it.
    out.flush();
  }
}

}  // namespace glenva
