// glenva's survey table lines: each kept as the table writes it, in glenva's order, each costing
// little more than its name and texts.
#include "glenva/table_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_failure.h"
#include "fontscan/path_rules.h"

namespace {

using glenva::LineKind;
using glenva::LineTexts;
using glenva::TableLines;

// What a kept line holds, its texts as strings.
struct ExpectedLine {
  std::string name;
  LineKind kind;
  int code;
  std::vector<std::string> texts;  // empty but for a Fields line read
};

ExpectedLine keptAs(const glenva::TableLine& line) {
  ExpectedLine kept{std::string(line.name), line.kind, line.code, {}};
  if (line.kind == LineKind::Fields && line.code == 0) {
    for (const std::string_view text : line.texts) kept.texts.emplace_back(text);
  }
  return kept;
}

bool operator==(const ExpectedLine& a, const ExpectedLine& b) {
  return a.name == b.name && a.kind == b.kind && a.code == b.code && a.texts == b.texts;
}

std::ostream& operator<<(std::ostream& out, const ExpectedLine& line) {
  out << line.name << " kind " << static_cast<int>(line.kind) << " code " << line.code;
  for (const std::string& text : line.texts) out << " [" << text << "]";
  return out;
}

void keep(TableLines& lines, const ExpectedLine& line) {
  LineTexts texts;
  for (std::size_t i = 0; i < line.texts.size(); ++i) texts[i] = line.texts[i];
  lines.keep(line.name, line.kind, texts, line.code);
}

TEST(TableLines, EachLineKeptWholeAndListedInGlenvasOrder) {
  const std::string longName = "d/" + std::string(300, 'n') + ".pfb";  // a length of two bytes
  const std::string firstOfTwo = "f/" + std::string(122, 'n') + ".pfb";  // 128, the first such
  const std::string longest(255, 'x');
  const std::vector<ExpectedLine> kept = {
      {"b.pfb", LineKind::Fields, 0, {"B Regular", "001.000", "Bold", "-12", "true"}},
      {"A.pfb", LineKind::NotAFont, 0, {}},
      {longName, LineKind::Fields, 0, {longest, "", longest, "0", "false"}},
      {"c.pfb", LineKind::NoFontInfo, 0, {}},
      {"a.pfb", LineKind::Fields, 5, {}},  // could not be read: denied
      {"e.pfb", LineKind::Fields, 0, {"", "", "", "", ""}},
      {"sub/z.pfb", LineKind::Fields, 255, {}},
      {firstOfTwo, LineKind::Fields, 0, {"F", "1", "Bold", "0", "false"}},
  };
  TableLines lines(fontscan::posixPathSyntax());
  for (const ExpectedLine& line : kept) keep(lines, line);
  ASSERT_EQ(lines.size(), kept.size());
  // In the order kept until sorted.
  for (std::size_t at = 0; at < kept.size(); ++at) EXPECT_EQ(keptAs(lines.line(at)), kept[at]);
  lines.sort();
  // By sort name; a.pfb and A.pfb alike, the one kept last first.
  const std::vector<std::size_t> order = {4, 1, 0, 3, 2, 5, 7, 6};
  for (std::size_t at = 0; at < order.size(); ++at) {
    EXPECT_EQ(keptAs(lines.line(at)), kept[order[at]]) << at;
  }
}

TEST(TableLines, ALineHoldsItsNameAndTextsAndLittleMore) {
  // Past its first blocks, a line holds the bytes of its name and texts and at most a few more
  // than its key (16 bytes) and record need: a table of a million files is not its files' size
  // many times over, and only a font's line keeps the lengths of texts.
  constexpr std::size_t kLines = 100000;
  struct Case {
    const char* what;
    LineKind kind;
    int code;
    LineTexts texts;
    double mostBytesBesideNameAndTexts;
  };
  const Case cases[] = {
      {"not a font", LineKind::NotAFont, 0, {}, 24},
      {"a font", LineKind::Fields, 0, {"Nimbus Sans Bold", "1.00", "Bold", "0", "false"}, 29},
      {"could not be read", LineKind::Fields, 5, {}, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t textBytes = 0;
    if (c.code == 0) {
      for (const std::string_view text : c.texts) textBytes += text.size();
    }
    TableLines lines(fontscan::posixPathSyntax());
    const std::size_t before = fontscan_test::allocatedBytesHeld();
    std::string name = "t00/s00/0000000.pfb";
    for (std::size_t i = 0; i < kLines; ++i) {
      name.replace(8, 7, std::to_string(1000000 + i).substr(1));
      lines.keep(name, c.kind, c.texts, c.code);
    }
    lines.sort();
    const double perLine =
        static_cast<double>(fontscan_test::allocatedBytesHeld() - before) / kLines;
    EXPECT_LE(perLine - static_cast<double>(name.size() + textBytes),
              c.mostBytesBesideNameAndTexts)
        << perLine << " bytes a line";
  }
}

}  // namespace
