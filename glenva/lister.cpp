#include "glenva/lister.h"

#include "fontscan/header_reader.h"
#include "glenva/ordered_list.h"
#include "glenva/summary_line.h"

namespace glenva {

const fontscan::ProgramTexts kGlenvaTexts = {
    "Glenva vers 1.0:",
    "Glenva displays a one line descriptive summary for each Type 1 font",
    "outline specified.  For more detail, please consult the documentation.",
    "Usage: GLENVA mask <mask ...>",
};

namespace {

// Moves the files that mask matches into list, each under its lower-cased name.
void listMask(OrderedFontList& list, fontscan::FoundFileQueue& queue, fontscan::FileSystem& fs,
              const std::string& mask) {
  fontscan::buildQueue(queue, fs, fontscan::withDefaultExtension(mask), false);
  if (fontscan::queueFront(queue).empty()) return;
  // All files of one mask lie in the directory of the expanded mask, so the first speaks for all.
  const std::string_view directory = keepDirectory(
      list, withTrailingBackslash(directoryPart(fontscan::queueFront(queue))));
  for (std::string_view fullName = fontscan::queueFront(queue); !fullName.empty();
       fullName = fontscan::queueFront(queue)) {
    insertOrdered(list, fileNamePart(fullName), directory);
    fontscan::queuePop(queue);
  }
}

}  // namespace

void glenvaBody(fontscan::FileSystem& fs, fontscan::Output& out,
                const std::vector<std::string>& masks) {
  printHeadings(out);
  OrderedFontList list;
  {
    fontscan::FoundFileQueue queue;
    for (const std::string& mask : masks) listMask(list, queue, fs, mask);
  }
  // One data area serves every file.
  fontscan::FontHeader header;
  for (const FontEntry& entry : list.entries) {
    printSummary(out, fs, header, entry.fileName, std::string(entry.directory) + entry.foundName);
    // Written out per file, so that a failing write is reported by the file that meets it.
    out.flush();
  }
}

}  // namespace glenva
