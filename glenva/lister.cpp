#include "glenva/lister.h"

#include <algorithm>
#include <cstddef>
#include <string>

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

void glenvaBody(fontscan::Run& run) {
  fontscan::FoundFileQueue queue;
  fontscan::queueRunMasks(run, queue);
  const fontscan::PathSyntax& paths = run.fs.pathSyntax();
  fontscan::OutputChannel& out = run.out;
  // The table is aligned to the longest name, up to the widest column, so nothing is written
  // before the list is whole.
  std::size_t nameWidth = kNameWidth;
  const OrderedFontList list = orderFiles(queue, paths, [&](std::string_view sortName) {
    nameWidth = std::max(nameWidth, std::min(out.nameColumns(sortName), kWidestNameWidth));
  });
  if (!run.line.json) printHeadings(out, nameWidth);
  std::string listed;  // one buffer for every sort name
  fontscan::FileReport report;
  report.fromHeader = [&](const fontscan::FoundFile& file, fontscan::FontHeader& header) {
    paths.sortName(file.nameView(), listed);
    printSummary(out, header, listed, nameWidth);
  };
  report.passedOver = [&](const fontscan::FoundFile& file, const fontscan::ReadResult& failure) {
    paths.sortName(file.nameView(), listed);
    printUnreadable(out, listed, nameWidth, failure.error);
  };
  // Each file opened under the name as found: the file system may tell letter case apart.
  fontscan::reportFiles(run, queue, list.order.size(),
                        [&list](std::size_t at) { return list.order[at]; }, report);
}

}  // namespace glenva
