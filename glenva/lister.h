// The program Glenva: gathers the files of all masks into one list ordered by file name, then
// prints the table with one summary line per file.
#ifndef GLENVA_LISTER_H
#define GLENVA_LISTER_H

#include <string>
#include <vector>

#include "fontscan/front_end.h"
#include "fontscan/platform.h"

namespace glenva {

extern const fontscan::ProgramTexts kGlenvaTexts;

// Prints the headings, then one summary line per file of all masks, in list order.
void glenvaBody(fontscan::FileSystem& fs, fontscan::Output& out,
                const std::vector<std::string>& masks);

}  // namespace glenva

#endif  // GLENVA_LISTER_H
