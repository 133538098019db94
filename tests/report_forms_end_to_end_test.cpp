// End-to-end tests of the three forms of a report reading one font: torvisk's block, glenva's
// line and the JSON record each take the text of other keys, so a multi-line text of a key one
// form takes hides key lines that another form's walk reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "expected_output.h"
#include "file_facts.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

const std::string kKinds = std::string(FIXTURE_DIR) + "/kinds";

// The font's /Notice hides a /Weight line, its /Copyright a /FullName and a /version line,
// its /FamilyName an /isFixedPitch line, each after the key's own line.
const std::string kFont = kKinds + "/hidden-keys.pfa";

program_runner::RunResult run(const char* program, std::vector<std::string> arguments) {
  program_runner::RunRequest request;
  request.program = program;
  arguments.insert(arguments.begin(), "--no-banner");
  request.arguments = std::move(arguments);
  request.workingDirectory = kKinds;
  return program_runner::runProgram(request);
}

TEST(ReportForms, EachFormTakesTheTextsOfItsOwnKeysAndReadsTheKeyLinesTheyHideFromTheOthers) {
  // torvisk takes the texts of /Notice and /FamilyName, so their hidden lines are part of the
  // values; /Copyright is no key of its, so its walk reads the lines that text holds.
  const std::string block =
      "\r\nFont File: " + kFont +
      "\r\nFont type: Adobe\r\nVersion  : 001.000\r\nFull name: Hidden Keys Regular\r\n"
      "Weight   : Regular\r\nItalic   : 0\r\nFixed sp.: false\r\n"
      "Notice   : Made by the fontscan project for its tests:\n/Weight (Bold) \r\n"
      "           readonly def\nthe notice ends here\r\n"
      "Full name: Hidden in the copyright\r\nVersion  : 9.9\r\n"
      "Family   : Hidden Keys\n/isFixedPitch true def\n\r\n\r\n";
  // glenva takes no text of /Notice, /FamilyName or /Copyright: every hidden line is read, and
  // the last value of each key is shown.
  const std::string line = fontscan_test::glenvaHeadings(15) +
                           "hidden-keys.pfa  Hidden in the copyright        9.9     Bold    "
                           "        Fix\r\n";
  // JSON takes the texts of /Notice, /FamilyName and /Copyright: no hidden line is read.
  const std::string record =
      "{\"type\":\"file\",\"path\":\"" + kFont + "\"" + fontscan_test::fileFactsMembers(kFont) +
      ",\"format\":\"pfa\",\"signature\":\"Adobe\",\"version\":\"001.000\","
      "\"Notice\":\"Made by the fontscan project for its tests:\\n/Weight (Bold) readonly "
      "def\\nthe notice ends here\",\"FullName\":\"Hidden Keys Regular\","
      "\"FamilyName\":\"Hidden Keys\\n/isFixedPitch true def\\n\",\"Weight\":\"Regular\","
      "\"ItalicAngle\":0,\"isFixedPitch\":false,\"Copyright\":\"Copyright line one\\n/FullName "
      "(Hidden in the copyright) readonly def\\n/version (9.9) readonly def\\nline two\","
      "\"FontName\":\"HiddenKeys-Regular\",\"PaintType\":0}\n"
      "{\"type\":\"summary\",\"files\":1,\"fonts\":1,\"notFonts\":0,\"noFontInfo\":0,"
      "\"filesPassedOver\":0,\"foldersPassedOver\":0,\"status\":0}\n";
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {TORVISK_PATH, {"hidden-keys.pfa"}, block},
      {GLENVA_PATH, {"hidden-keys.pfa"}, line},
      {TORVISK_PATH, {"--json", "hidden-keys.pfa"}, record},
      {GLENVA_PATH, {"--json", "hidden-keys.pfa"}, record},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + c.program);
    const program_runner::RunResult result = run(c.program, c.arguments);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, c.output);
  }
}

// The order of the reports and where a file's failed read stands in them: torvisk in byte
// order, glenva (its table and its records) in the order of its names lower-cased, a folder's
// search error before every file record, torvisk's "Font File:" line before a failed read's
// report; run as a user who may not read what is locked.
TEST(ReportForms, TheOrderOfTheReportsAndWhereAFailedReadStands) {
  const fontscan_test::ScratchDirectory scratch("report-forms-e2e");
  const std::string dir = scratch.path();
  fontscan_test::writeFile(dir + "/B.pfa", fontscan_test::kPlainFont);
  fontscan_test::writeFile(dir + "/a.pfa", "not a font");
  fontscan_test::writeFile(dir + "/c.pfa", fontscan_test::kPlainFont);
  ASSERT_EQ(chmod((dir + "/c.pfa").c_str(), 0), 0);
  ASSERT_EQ(mkdir((dir + "/noread").c_str(), 0), 0);
  const std::string torvisk = fontscan_test::copyProgram(TORVISK_PATH, dir);
  const std::string glenva = fontscan_test::copyProgram(GLENVA_PATH, dir);
  const std::string notAFont = "File does not appear to be a font outline file\r\n";
  const std::string searchError =
      "{\"type\":\"searchError\",\"code\":5,\"operation\":\"search\",\"path\":\"" + dir +
      "/noread/\"}\n";
  const auto record = [&dir](const std::string& name, const std::string& rest) {
    const std::string path = dir + "/" + name;
    return "{\"type\":\"file\",\"path\":\"" + path + "\"" +
           (rest.find("cannot read") == std::string::npos ? fontscan_test::fileFactsMembers(path)
                                                          : "") +
           rest + "}\n";
  };
  const std::string font = record(
      "B.pfa", R"(,"format":"pfa","signature":"Adobe","version":"001.000",)"
               R"("FullName":"Hostile Regular","Weight":"Regular","ItalicAngle":0,)"
               R"("isFixedPitch":false,"FontName":"Hostile-Regular")");
  const std::string other = record("a.pfa", R"(,"error":"not a font")");
  const std::string locked =
      record("c.pfa", R"(,"error":"cannot read","code":5,"operation":"open")");
  const std::string summary =
      R"({"type":"summary","files":3,"fonts":1,"notFonts":1,"noFontInfo":0,)"
      R"("filesPassedOver":1,"foldersPassedOver":1,"status":5})" "\n";
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::string output;
    int status;
  } cases[] = {
      {torvisk, {"-r", dir + "/*.pfa"},
       fontscan_test::plainBlock(dir + "/B.pfa") + "\r\nFont File: " + dir + "/a.pfa\r\n" +
           notAFont + "\r\nFont File: " + dir +
           "/c.pfa\r\nFile could not be read (error 005)\r\n",
       5},
      {torvisk, {dir + "/*.pfa"},
       fontscan_test::plainBlock(dir + "/B.pfa") + "\r\nFont File: " + dir + "/a.pfa\r\n" +
           notAFont + "\r\nFont File: " + dir + "/c.pfa\r\nRuntime error 005 at open " + dir +
           "/c.pfa.\r\n",
       5},
      {glenva, {"-r", dir + "/*.pfa"},
       fontscan_test::kGlenvaHeadings +
           "a.pfa         does not appear to be a Type 1 font outline\r\n" +
           fontscan_test::plainLine("b.pfa") + "c.pfa         could not be read (error 005)\r\n",
       5},
      // torvisk tells a folder passed over at its place in the walk, after the files of the
      // folder above it; glenva gathers every file first.
      {torvisk, {"--json", "-r", dir + "/*.pfa"}, font + other + locked + searchError + summary, 5},
      {glenva, {"--json", "-r", dir + "/*.pfa"}, searchError + other + font + locked + summary, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + c.program);
    program_runner::RunRequest request;
    request.program = c.program;
    request.arguments = c.arguments;
    request.arguments.insert(request.arguments.begin(), "--no-banner");
    request.unprivileged = true;
    const program_runner::RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.stdoutBytes, c.output);
  }
}

}  // namespace
