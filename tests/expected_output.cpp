/*
 * Builds, byte for byte, the text that tests compare the programs' output with. The banner is put
 * together from repeated pieces, and glenvaHeadings makes both the fixed heading constant and the
 * heading of a report with a wider name column. listedPathReports goes once through
 * kListedPathCases and fills the torvisk, JSON and glenva expectations side by side; glenva's
 * lines wait in rows, since their order and column width are settled only when the last path has
 * been seen.
 */
#include "expected_output.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace fontscan_test {

// The middle line is 73 columns: side piece, space, title, space, notice, spaces up to
// column 70, side piece. The top and bottom lines hold 67 horizontals between their tees,
// so all three are as wide.
std::string banner(std::string_view title, std::string_view notice, const BoxGlyphs& glyphs) {
  // Sizes in bytes stand for columns here, so title and notice have to be text of one byte a
  // character. A title of 14 and a notice of 40 give 59, which leaves 11 spaces before the closing
  // side piece.
  const std::size_t textColumns = 3 + 1 + title.size() + 1 + notice.size();
  // Has to come before the padding below: 70 - textColumns is unsigned and would wrap to a huge
  // count.
  if (textColumns > 70) throw std::invalid_argument("banner text wider than 70 columns");
  std::string side;
  // Three glyphs and three columns, but nine bytes in UTF-8; hence the fixed 3 in textColumns and
  // not side.size().
  side.append(glyphs.vertical).append(glyphs.block).append(glyphs.vertical);
  const std::string line = repeated(glyphs.horizontal, 67);

  std::string text;
  text.append(glyphs.topLeft).append(glyphs.horizontal).append(glyphs.teeDown).append(line);
  text.append(glyphs.teeDown).append(glyphs.horizontal).append(glyphs.topRight).append("\r\n");
  text.append(side).append(" ").append(title).append(" ").append(notice);
  text.append(70 - textColumns, ' ').append(side).append("\r\n");
  text.append(glyphs.bottomLeft).append(glyphs.horizontal).append(glyphs.teeUp).append(line);
  text.append(glyphs.teeUp).append(glyphs.horizontal).append(glyphs.bottomRight).append("\r\n");
  return text;
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The separator underlines the columns: file name, full name 30, version 7, weight 8 and the
// attributes 10; the other headings start two columns after the file name column.
std::string glenvaHeadings(std::size_t nameWidth) {
  // Fontfile takes 8 columns, so a width of 12 puts 6 spaces after it and Font name begins in
  // column 15. nameWidth must be at least 6, as the subtraction is unsigned.
  return "Fontfile" + std::string(nameWidth + 2 - 8, ' ') +
         "Font name                      Version Weight   Attr\r\n" +
         std::string(nameWidth, '\xC4') + "  " + std::string(30, '\xC4') + " " +
         std::string(7, '\xC4') + " " + std::string(8, '\xC4') + " " + std::string(10, '\xC4') +
         "\r\n";
}

std::string helpOptionLines(bool withSlashQuestion) {
  // The leading std::string makes each + a string concatenation; two literals cannot be added to
  // each other.
  return std::string("  -h, --help       show this text and exit\r\n") +
         (withSlashQuestion ? "  /?               the same as --help\r\n" : "") +
         "  -V, --version    show the version and exit\r\n"
         "  -r, --recursive  search each mask's folder and every folder below it; files\r\n"
         "                   are read as the walk finds them (glenva --json: after it)\r\n"
         "  -j, --jobs=N     read and list up to N files and folders at once (1 to 256,\r\n"
         "                   default 16)\r\n"
         "      --json       write one JSON object per file (JSON Lines)\r\n"
         "      --companions\r\n"
         "                   with --json, read each .pfm and .afm beside a file for the\r\n"
         "                   names they give it\r\n"
         "      --utf8       write UTF-8 text with LF line ends, as a terminal shows it\r\n"
         "      --files-from FILE\r\n"
         "                   also report each file FILE names, one path a line, taken\r\n"
         "                   as written: no wildcards, no folder searched (- is\r\n"
         "                   standard input, read as it comes)\r\n"
         "  -0, --null       paths in the --files-from list end in NUL bytes, not lines\r\n"
         "      --exclude NAME\r\n"
         "                   leave out every file and folder named NAME (* and ?)\r\n"
         "      --max-depth N\r\n"
         "                   with -r, search N levels deep (1: the mask's folder alone)\r\n"
         "      --one-file-system\r\n"
         "                   with -r, enter no folder on another file system\r\n"
         "  -L, --follow     with -r, follow links to folders\r\n"
         "      --fonts-only report no file that is not a font\r\n"
         "      --no-banner  write no title banner and no progress line\r\n"
         "      --           end the options: every argument after it is a mask\r\n";
}

const std::string kTorviskUsage =
    "Torvisk displays the font information stored at the beginning of most\r\n"
    "Type 1 font outlines.  For more detail, please consult the documentation.\r\n"
    "\r\n"
    "Usage: TORVISK mask <mask ...>\r\n"
    "Where: mask = a valid DOS wildcard filemask (e.g. *.PFB)\r\n";

// Filled by a call at program start, so a namespace-scope object of another source file cannot
// count on it during its own initialisation.
const std::string kGlenvaHeadings = glenvaHeadings(12);

// plainBlock and plainLine spell these values out again, so a change to the name, version, weight,
// angle or pitch has to be made in both.
const std::string kPlainFont =
    "%!PS-AdobeFont-1.0: Hostile-Regular 001.000\n"
    "/FontInfo 9 dict dup begin\n"
    "/version (001.000) readonly def\n"
    "/FullName (Hostile Regular) readonly def\n"
    "/Weight (Regular) readonly def\n"
    "/ItalicAngle 0 def\n"
    "/isFixedPitch false def\n"
    "end readonly def\n"
    "/FontName /Hostile-Regular def\n";

std::string plainBlock(const std::string& path) {
  return "\r\nFont File: " + path +
         "\r\n"
         "Font type: Adobe\r\n"
         "Version  : 001.000\r\n"
         "Full name: Hostile Regular\r\n"
         "Weight   : Regular\r\n"
         "Italic   : 0\r\n"
         "Fixed sp.: false\r\n"
         "\r\n";
}

std::string plainLine(const std::string& name, std::size_t nameWidth) {
  // A name of nameWidth bytes or more gets no padding; the comparison guards the unsigned
  // subtraction.
  const std::string padding(name.size() < nameWidth ? nameWidth - name.size() : 0, ' ');
  // Hostile Regular has 15 characters, and 15 spaces fill up its column of 30. Regular and one
  // space fill the 8 columns of the weight.
  return name + padding + "  Hostile Regular" + std::string(15, ' ') + " 001.000 Regular " +
         " " + std::string(6, ' ') + " " + "\r\n";
}

// The order counts: the first code that is not zero, 5 at tree/, becomes torvisk's status.
const std::vector<ListedPathCase> kListedPathCases = {
    {"tree//qq.pfa", 0},   {"./tree///qq.pfa", 0}, {"tree/sub/..//qq.pfa", 0},
    {"tree/", 5},          {"tree//", 5},          {"./", 5},
    {"/", 5},              {"tree/dir.pfa/", 5},   {"tree/qq.pfa/", 3},
    {"tree//qq.pfa//", 3}, {"tree/nothing/", 2},
};

const std::string kListedFont =
    "%!PS-AdobeFont-1.0: Listed 001.000\n/FontInfo 1 dict dup begin\n"
    "/FullName (Q Q) readonly def\nend readonly def\n";

ListedPathReports listedPathReports(const std::function<std::string(const std::string&)>& shownPath,
                                    const std::function<std::string(const std::string&)>& factsOf) {
  ListedPathReports reports{"", 0, "", 0, ""};
  std::vector<std::tuple<std::string, std::string, int>> rows;  // path, glenva's line, code
  std::size_t width = 12;
  int passedOver = 0;
  for (const ListedPathCase& entry : kListedPathCases) {
    // Two zeros and one digit: 5 gives (error 005), so the codes in the table have to stay below
    // 10.
    const std::string unread = "(error 00" + std::to_string(entry.code) + ")\r\n";
    const bool font = entry.code == 0;
    reports.torvisk += "\r\nFont File: " + shownPath(entry.path) + "\r\n" +
                       (font ? "Font type: Adobe\r\nFull name: Q Q\r\n\r\n"
                             : "File could not be read " + unread);
    // The path goes in without escaping, which holds as long as the table has no quote, backslash
    // or control character.
    reports.json += R"({"type":"file","path":")" + entry.path + "\"" +
                    (font ? factsOf(entry.path) +
                                R"(,"format":"pfa","signature":"Adobe","FullName":"Q Q"})"
                          : R"(,"error":"cannot read","code":)" + std::to_string(entry.code) +
                                R"(,"operation":"open"})") +
                    "\n";
    // Q Q and 27 spaces fill the 30 columns of the full name. The font states neither version nor
    // weight, so glenva's marks for a missing value follow.
    rows.emplace_back(entry.path,
                      font ? "  Q Q" + std::string(27, ' ') + " ??unk?? ??weight?? 0 false\r\n"
                           : "  could not be read " + unread,
                      entry.code);
    // Ends at 19, the length of tree/sub/..//qq.pfa.
    width = std::max(width, entry.path.size());
    if (!font && reports.torviskStatus == 0) reports.torviskStatus = entry.code;
    if (!font) ++passedOver;
  }
  const int files = static_cast<int>(kListedPathCases.size());
  // With the table as it stands: 11 files, 3 fonts, 8 passed over, status 5.
  reports.json += R"({"type":"summary","files":)" + std::to_string(files) + R"(,"fonts":)" +
                  std::to_string(files - passedOver) +
                  R"(,"notFonts":0,"noFontInfo":0,"filesPassedOver":)" +
                  std::to_string(passedOver) + R"(,"foldersPassedOver":0,"status":)" +
                  std::to_string(reports.torviskStatus) + "}\n";
  // Sorted by the path as given, lower-cased (these hold no capitals).
  std::sort(rows.begin(), rows.end());
  // Made after the loop, when width is final; the padding below relies on no path being longer.
  reports.glenva = glenvaHeadings(width);
  for (const auto& [path, line, code] : rows) {
    reports.glenva += path + std::string(width - path.size(), ' ') + line;
    // Takes the first failure in sorted order, which need not be torvisk's. Here ./ sorts first
    // and gives 5 as well.
    if (reports.glenvaStatus == 0) reports.glenvaStatus = code;
  }
  return reports;
}

}  // namespace fontscan_test
