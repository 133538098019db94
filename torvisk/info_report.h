// Torvisk's information block: for each file found, its name, its header signature and the
// /FontInfo entries in file order, with parenthesised texts wrapped at spaces past column 70.
#ifndef TORVISK_INFO_REPORT_H
#define TORVISK_INFO_REPORT_H

#include <string_view>

#include "fontscan/front_end.h"
#include "fontscan/header_reader.h"
#include "fontscan/output_channel.h"

namespace torvisk {

extern const fontscan::ProgramTexts kTorviskTexts;

// Writes a parenthesised value from a font followed by a line end, breaking the line after a
// space that stands in column 70 or further right and indenting the continuation by 11 spaces.
void writeWrapped(fontscan::OutputChannel& out, std::string_view value);

// How torvisk reads a file: the seven keys of the text reports, the texts of /version,
// /Notice, /FullName, /FamilyName and /Weight taken.
inline constexpr fontscan::Reading kTorviskReading{fontscan::keySet({1, 2, 3, 4, 5, 6, 7}),
                                                   fontscan::keySet({1, 2, 3, 4, 5})};

// Writes the part of a block that follows the "Font File: " line, for the data loaded in header.
void reportHeader(fontscan::OutputChannel& out, fontscan::FontHeader& header);

// Writes the part of a block that follows the "Font File: " line, for the record of a file
// read by kTorviskReading.
void reportRecord(fontscan::OutputChannel& out, const fontscan::FontRecord& record);

// How torvisk reports: the files of all masks in argument order, each one's block (its
// "Font File: " line, then reportRecord's lines, or the line of a file that could not be read).
extern const fontscan::ProgramReport kTorviskReport;

}  // namespace torvisk

#endif  // TORVISK_INFO_REPORT_H
