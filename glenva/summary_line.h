// Glenva's table: the two heading lines, and the one line that summarises a font file (or the
// message line for a file that is not a font, carries no /FontInfo block or could not be read).
#ifndef GLENVA_SUMMARY_LINE_H
#define GLENVA_SUMMARY_LINE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fontscan/bounded_text.h"
#include "fontscan/header_reader.h"
#include "fontscan/output_channel.h"

namespace glenva {

using SummaryText = fontscan::BoundedString<255>;

// The five texts gathered for one file; each column holds its default until a key line of the
// /FontInfo block fills it.
struct SummaryFields {
  SummaryText version;
  SummaryText fullName;
  SummaryText weight;
  SummaryText italic;
  SummaryText fixed;
};

// How the italic angle's word reads as a real number.
enum class RealReading { NotANumber, Zero, Nonzero };

// The fields as they stand once "/FontInfo" has been found and before any key line is seen.
SummaryFields defaultSummaryFields();

// The first width bytes of text, followed by spaces up to exactly width bytes.
std::string padTo(std::string_view text, std::size_t width);

// Reads the whole word as a real number of the range the italic column accepts.
RealReading readReal(std::string_view word);

// How glenva reads a file: the keys of its columns, the texts of /version, /FullName and
// /Weight taken; the lines of /Notice and /FamilyName pass through its walk untouched.
inline constexpr fontscan::Reading kGlenvaReading{fontscan::keySet({1, 3, 5, 6, 7}),
                                                  fontscan::keySet({1, 3, 5})};

// Fills the field that a key's value, as its record holds it, feeds; other keys leave all as
// is.
void fillSummaryField(SummaryFields& fields, int key, std::string_view value);

// The narrowest the file name column gets: the width of an 8.3 name.
constexpr std::size_t kNameWidth = 12;

// The widest the file name column gets, so that one deep path widens its own line only: a
// longer name is shown whole and pushes the rest of its line right.
constexpr std::size_t kWidestNameWidth = 120;

// Writes the heading line and the separator line for a file name column nameWidth wide.
void printHeadings(fontscan::OutputChannel& out, std::size_t nameWidth);

// Writes the summary or message line for the file whose data header holds, its name padded to
// nameWidth columns.
void printSummary(fontscan::OutputChannel& out, fontscan::FontHeader& header,
                  std::string_view displayName, std::size_t nameWidth);

// printSummary for the record of a file read by kGlenvaReading.
void printRecordSummary(fontscan::OutputChannel& out, const fontscan::FontRecord& record,
                        std::string_view displayName, std::size_t nameWidth);

// What a file's line shows: a font's five fields, or the message of a file that is no font or
// holds no /FontInfo block.
enum class LineKind : std::uint8_t { Fields, NotAFont, NoFontInfo };

// The line of the record of a file read by kGlenvaReading: its kind, fields set for Fields.
LineKind summaryOf(const fontscan::FontRecord& record, SummaryFields& fields);

// The five texts of a Fields line, in the order it shows them: full name, version, weight,
// italic, fixed.
using LineTexts = std::array<std::string_view, 5>;

// Writes the line of a file: its name padded to nameWidth columns, then the message of its
// kind or its five texts.
void printSummaryLine(fontscan::OutputChannel& out, LineKind kind, const LineTexts& texts,
                      std::string_view displayName, std::size_t nameWidth);

// Writes the message line for a file that could not be read, with the code of its failure:
// its name padded to nameWidth columns, then "could not be read (error NNN)".
void printUnreadable(fontscan::OutputChannel& out, std::string_view displayName,
                     std::size_t nameWidth, int code);

}  // namespace glenva

#endif  // GLENVA_SUMMARY_LINE_H
