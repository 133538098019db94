// Torvisk's information block: for each file found, its name, its header signature and the
// /FontInfo entries in file order, with parenthesised texts wrapped at spaces past column 70.
#ifndef TORVISK_INFO_REPORT_H
#define TORVISK_INFO_REPORT_H

#include <string>
#include <string_view>
#include <vector>

#include "fontscan/front_end.h"
#include "fontscan/header_reader.h"
#include "fontscan/platform.h"

namespace torvisk {

extern const fontscan::ProgramTexts kTorviskTexts;

// Writes a parenthesised value followed by a line end, breaking the line after a space that
// stands in column 70 or further right and indenting the continuation by 11 spaces.
void writeWrapped(fontscan::Output& out, std::string_view value);

// Writes the part of a block that follows the "Font File: " line, for the data loaded in header.
void reportHeader(fontscan::Output& out, fontscan::FontHeader& header);

// Writes the whole block for one file: empty line, "Font File: " line, then the header's report.
void reportFile(fontscan::FileSystem& fs, fontscan::Output& out, fontscan::FontHeader& header,
                const std::string& fullName);

// Queues the files of all masks in argument order and reports each one.
void torviskBody(fontscan::FileSystem& fs, fontscan::Output& out,
                 const std::vector<std::string>& masks);

}  // namespace torvisk

#endif  // TORVISK_INFO_REPORT_H
