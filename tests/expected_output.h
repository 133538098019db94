// Texts both programs print that several tests expect: the title banner, in code page 437
// bytes or in UTF-8, glenva's two heading lines, and what both show for a plain font.
#ifndef FONTSCAN_TESTS_EXPECTED_OUTPUT_H
#define FONTSCAN_TESTS_EXPECTED_OUTPUT_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fontscan_test {

// The banner's drawing characters in one encoding.
struct BoxGlyphs {
  std::string_view topLeft, topRight, bottomLeft, bottomRight, horizontal, teeDown, teeUp,
      vertical, block;
};

// Code page 437 bytes, as the console channel writes them when it is not a terminal.
inline constexpr BoxGlyphs kCp437{"\xDA", "\xBF", "\xC0", "\xD9", "\xC4",
                                  "\xC2", "\xC1", "\xB3", "\xFE"};

// The same characters in UTF-8, as a terminal receives them.
inline constexpr BoxGlyphs kUtf8{"\u250C", "\u2510", "\u2514", "\u2518", "\u2500",
                                 "\u252C", "\u2534", "\u2502", "\u25A0"};

// The banner's three lines, each ending in CR LF, for a title and notice that fit in 65
// columns together (throws std::invalid_argument otherwise).
std::string banner(std::string_view title, std::string_view notice, const BoxGlyphs& glyphs);

// count copies of piece, one after the other.
std::string repeated(std::string_view piece, std::size_t count);

// Glenva's heading line and the separator line under it for a file name column nameWidth
// wide, each ending in CR LF.
std::string glenvaHeadings(std::size_t nameWidth);

// The lines of --help that list the options, each ending in CR LF; withSlashQuestion adds the
// line of Windows's own "/?".
std::string helpOptionLines(bool withSlashQuestion);

// torvisk's usage screen, as the console writes it when it is not a terminal.
extern const std::string kTorviskUsage;

// The headings for names of up to 12 bytes.
extern const std::string kGlenvaHeadings;

// The widest glenva's name column gets; a longer name pushes the rest of its own line right.
inline constexpr std::size_t kWidestGlenvaNameColumn = 120;

// A small text font with every value the programs show, none of them unusual.
extern const std::string kPlainFont;

// torvisk's block for kPlainFont found as path.
std::string plainBlock(const std::string& path);

// glenva's line for kPlainFont listed as name, in a name column nameWidth wide; a longer name
// is shown whole. The italic column is six spaces for an angle of zero, the fixed column empty.
std::string plainLine(const std::string& name, std::size_t nameWidth = 12);

// A --files-from list's path that the system opens as it opens any path, the same on both
// systems: an empty name between separators is no name, a trailing separator asks for a folder.
// Relative to a folder holding the folders tree/sub and tree/dir.pfa and the font tree/qq.pfa
// (kListedFont), or absolute ("/").
struct ListedPathCase {
  std::string path;
  int code;  // the code it is passed over with; 0 for the font
};
extern const std::vector<ListedPathCase> kListedPathCases;

// The font tree/qq.pfa of kListedPathCases: a text font whose /FontInfo holds its full name,
// Q Q, alone.
extern const std::string kListedFont;

// What the programs write for a list of kListedPathCases' paths in that order, torvisk showing
// each as shownPath gives it and each record of the font holding factsOf its path after the
// path (its size, time and identity); with the status of each run.
struct ListedPathReports {
  std::string torvisk;
  int torviskStatus;
  std::string glenva;
  int glenvaStatus;
  std::string json;  // torvisk's JSON Lines, the summary included
};
ListedPathReports listedPathReports(const std::function<std::string(const std::string&)>& shownPath,
                                    const std::function<std::string(const std::string&)>& factsOf);

}  // namespace fontscan_test

#endif  // FONTSCAN_TESTS_EXPECTED_OUTPUT_H
