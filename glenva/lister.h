// The program Glenva: gathers the files of all masks into one list ordered by file name, then
// prints the table with one summary line per file.
#ifndef GLENVA_LISTER_H
#define GLENVA_LISTER_H

#include "fontscan/front_end.h"

namespace glenva {

extern const fontscan::ProgramTexts kGlenvaTexts;

// Prints the headings, then one summary line per file of all masks, in list order; with
// --json one record per file instead, in the same order.
void glenvaBody(fontscan::Run& run);

}  // namespace glenva

#endif  // GLENVA_LISTER_H
