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

// Writes the part of a block that follows the "Font File: " line, for the data loaded in header.
void reportHeader(fontscan::OutputChannel& out, fontscan::FontHeader& header);

// Queues the files of all masks in argument order and reports each one: its block, or with
// --json its record.
void torviskBody(fontscan::Run& run);

}  // namespace torvisk

#endif  // TORVISK_INFO_REPORT_H
