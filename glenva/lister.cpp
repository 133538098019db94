#include "glenva/lister.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "fontscan/header_reader.h"
#include "fontscan/json_lines.h"
#include "fontscan/read_ahead.h"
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
  // The table is aligned to the longest name, so nothing is written before the list is whole.
  std::size_t nameWidth = kNameWidth;
  const OrderedFontList list = orderFiles(queue, paths, [&](std::string_view listedName) {
    nameWidth = std::max(nameWidth, out.nameColumns(listedName));
  });
  const std::size_t total = list.order.size();
  if (!run.line.json) printHeadings(out, nameWidth);
  std::string listed;  // one buffer for every listed name
  fontscan::ReadAhead reader(run.fs, total, [&](std::size_t at, std::string& path) {
    fontscan::setOpenPath(queue, queue.records[list.order[at]], path);
  });
  // One data area serves every file.
  fontscan::FontHeader header;
  for (std::size_t at = 0; at < total; ++at) {
    const fontscan::FoundFile& file = queue.records[list.order[at]];
    // Opened under the name as found: the file system may tell letter case apart.
    const fontscan::ReadResult result = reader.read(at, header.data.data());
    fontscan::acceptHeader(header, result,
                           result.error == 0 ? std::string() : fontscan::shownPath(queue, file));
    if (run.line.json) {
      fontscan::writeJsonFileRecord(out, paths, fontscan::openPath(queue, file), header);
    } else {
      paths.listName(file.nameView(), listed);
      printSummary(out, header, listed, nameWidth);
    }
    out.endOfFile();
    run.progress.done(at + 1, total);
  }
}

}  // namespace glenva
