// The program Glenva: gathers the files of all masks into one list ordered by file name, then
// prints the table with one summary line per file.
#ifndef GLENVA_LISTER_H
#define GLENVA_LISTER_H

#include "fontscan/front_end.h"

namespace glenva {

extern const fontscan::ProgramTexts kGlenvaTexts;

// How glenva reports: the files of all masks in list order (orderFiles), its table the
// headings, then one summary line per file.
extern const fontscan::ProgramReport kGlenvaReport;

}  // namespace glenva

#endif  // GLENVA_LISTER_H
