// End-to-end tests of Mac fonts in their wrappers: a tree laid out as an unzipped macOS archive
// and a file server keep them, surveyed by both programs; and the wrappers t1mac (Debian's
// t1utils) makes, a second maker independent of the tests' own, read as the fonts they came
// from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "mac_wrapper_maker.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

using fontscan_test::ScratchDirectory;
using fontscan_test::writeFile;
using program_runner::RunRequest;
using program_runner::RunResult;

const std::string kTypeAndCreator = "LWFNT1UT";

std::string sample(const std::string& name) {
  return fontscan_test::readFile(std::string(SAMPLES_DIR) + "/" + name);
}

RunResult run(const std::string& program, const std::vector<std::string>& arguments) {
  RunRequest request;
  request.program = program;
  request.arguments = arguments;
  return program_runner::runProgram(request);
}

// The text with every occurrence of from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// JSON records without the file's own facts (size, modified, fileId), which two files holding
// the same font do not share.
std::string withoutFacts(const std::string& records) {
  static const std::regex facts(",\"size\":[0-9]+(,\"modified\":\"[^\"]*\")?,\"fileId\":\"[^\"]*\"");
  return std::regex_replace(records, facts, "");
}

// glenva's last line past the name column: what it says of the file.
std::string afterName(const std::string& table) {
  const std::size_t lineStart = table.rfind('\n', table.size() - 2) + 1;
  const std::size_t nameEnd = table.find(' ', lineStart);
  return table.substr(table.find_first_not_of(' ', nameEnd));
}

// A record of a PFA given a wrapper's keys: its format, type and creator after its signature.
std::string wrappedRecord(std::string record, const std::string& format) {
  record = replaced(record, "\"format\":\"pfa\"", "\"format\":\"" + format + "\"");
  const std::size_t signature = record.find("\"signature\":");
  const std::size_t after = record.find('"', record.find(':', signature) + 2) + 1;
  record.insert(after, ",\"macType\":\"LWFN\",\"macCreator\":\"T1UT\"");
  return record;
}

// An unzipped macOS archive of a family: each outline font an empty data file and its
// AppleDouble file in __MACOSX/, a share's .AppleDouble/ folder, a MacBinary download, and a
// photo whose AppleDouble file holds Finder info only. Surveyed with *.* by both programs, each
// font gives the record and block of a PFA holding its clear text, under its wrapper's name.
TEST(MacWrappersEndToEnd, AnUnzippedArchiveAndAShareGiveTheirFonts) {
  const ScratchDirectory tree("mac-wrappers");
  const ScratchDirectory plain("mac-plain");
  const std::string root = tree.path();
  for (const std::string folder :
       {"/originals", "/__MACOSX", "/__MACOSX/originals", "/share", "/share/.AppleDouble"}) {
    ASSERT_EQ(mkdir((root + folder).c_str(), 0755), 0);
  }
  const auto clearText = [](const std::string& name, std::size_t piece) {
    return fontscan_test::clearTextOf(fontscan_test::postResources(sample(name), piece));
  };
  const auto fork = [](const std::string& name, std::size_t piece) {
    return fontscan_test::resourceFork(fontscan_test::postResources(sample(name), piece));
  };
  writeFile(root + "/originals/Corvane", "");
  writeFile(root + "/__MACOSX/originals/._Corvane",
            fontscan_test::appleDouble(fork("corvane-regular.pfb", 2048), kTypeAndCreator, 3000));
  writeFile(root + "/share/Marram", "");
  writeFile(root + "/share/.AppleDouble/Marram",
            fontscan_test::appleDouble(fork("marram-italic.pfa", 100), kTypeAndCreator));
  writeFile(root + "/share/quillet.bin",
            fontscan_test::macBinary(fork("quillet-book.pfa", 300), kTypeAndCreator));
  writeFile(root + "/share/photo.jpg", "\xFF\xD8\xFF\xE0 a photo");
  writeFile(root + "/share/._photo.jpg", fontscan_test::appleDouble("", "JPEGprvw"));
  // The same clear texts as PFA files: what each wrapped font is to give.
  writeFile(plain.path() + "/a.pfa", clearText("corvane-regular.pfb", 2048));
  writeFile(plain.path() + "/b.pfa", clearText("marram-italic.pfa", 100));
  writeFile(plain.path() + "/c.pfa", clearText("quillet-book.pfa", 300));
  const RunResult plainJson = run(TORVISK_PATH, {"--json", plain.path() + "/*.pfa"});
  ASSERT_EQ(plainJson.exitStatus, 0);
  std::vector<std::string> records;
  for (std::size_t at = 0; at < plainJson.stdoutBytes.size();) {
    const std::size_t end = plainJson.stdoutBytes.find('\n', at) + 1;
    records.push_back(plainJson.stdoutBytes.substr(at, end - at));
    at = end;
  }
  ASSERT_EQ(records.size(), 4u);  // three files and the summary
  const auto at = [&](const std::string& record, const std::string& path) {
    const std::size_t name = record.find(plain.path());
    return replaced(record, record.substr(name, plain.path().size() + 6), root + path);
  };
  const std::string expected =
      at(wrappedRecord(records[0], "appledouble"), "/__MACOSX/originals/._Corvane") +
      "{\"type\":\"file\",\"path\":\"" + root + "/originals/Corvane\",\"error\":\"not a font\"}\n" +
      "{\"type\":\"file\",\"path\":\"" + root + "/share/._photo.jpg\",\"format\":\"appledouble\","
      "\"macType\":\"JPEG\",\"macCreator\":\"prvw\",\"error\":\"not a font\"}\n" +
      at(wrappedRecord(records[1], "appledouble"), "/share/.AppleDouble/Marram") +
      "{\"type\":\"file\",\"path\":\"" + root + "/share/Marram\",\"error\":\"not a font\"}\n" +
      "{\"type\":\"file\",\"path\":\"" + root + "/share/photo.jpg\",\"error\":\"not a font\"}\n" +
      at(wrappedRecord(records[2], "macbinary"), "/share/quillet.bin") +
      "{\"type\":\"summary\",\"files\":7,\"fonts\":3,\"notFonts\":4,\"noFontInfo\":0,"
      "\"filesPassedOver\":0,\"foldersPassedOver\":0,\"status\":0}\n";
  const RunResult survey = run(GLENVA_PATH, {"-r", "--json", root + "/*.*"});
  EXPECT_EQ(survey.exitStatus, 0);
  EXPECT_EQ(withoutFacts(survey.stdoutBytes), withoutFacts(expected));

  // torvisk's blocks: those of the PFA files, under the wrappers' names.
  const RunResult plainBlocks = run(TORVISK_PATH, {plain.path() + "/b.pfa"});
  const RunResult blocks = run(TORVISK_PATH, {root + "/share/.AppleDouble/Marram"});
  EXPECT_EQ(blocks.exitStatus, 0);
  EXPECT_EQ(blocks.stdoutBytes,
            replaced(plainBlocks.stdoutBytes, plain.path() + "/b.pfa", root + "/share/.AppleDouble/Marram"));
}

// The wrappers t1mac makes of each sample font give the font's own records, but for their
// format, type and creator, and its own text block and line.
TEST(MacWrappersEndToEnd, TheWrappersT1macMakesReadAsTheirFonts) {
  if (std::system("t1mac --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "t1mac not installed";
  const ScratchDirectory scratch("t1mac");
  const struct {
    const char* option;
    const char* format;
  } kinds[] = {{"--appledouble", "appledouble"},
               {"--applesingle", "applesingle"},
               {"--macbinary", "macbinary"},
               {"--raw", "resourcefork"}};
  for (const char* name : {"corvane-regular.pfb", "marram-italic.pfa", "quillet-book.pfa"}) {
    const std::string font = std::string(SAMPLES_DIR) + "/" + name;
    const std::string original = run(GLENVA_PATH, {"--json", font}).stdoutBytes;
    const std::string originalLine = run(GLENVA_PATH, {font}).stdoutBytes;
    const std::string originalBlock = run(TORVISK_PATH, {font}).stdoutBytes;
    for (const auto& kind : kinds) {
      const std::string made = scratch.path() + "/" + name + "." + kind.format;
      const std::string command = std::string("t1mac ") + kind.option + " '" + font + "' '" + made + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      std::string expected = replaced(original, font, made);
      expected = replaced(expected, "\"format\":\"pfb\"", "\"format\":\"pfa\"");
      expected = std::string(kind.format) == "resourcefork"
                     ? replaced(expected, "\"format\":\"pfa\"", "\"format\":\"resourcefork\"")
                     : wrappedRecord(expected, kind.format);
      EXPECT_EQ(withoutFacts(run(GLENVA_PATH, {"--json", made}).stdoutBytes), withoutFacts(expected))
          << made;
      // glenva's line past its name column, and torvisk's block under the made file's name.
      EXPECT_EQ(afterName(run(GLENVA_PATH, {made}).stdoutBytes), afterName(originalLine)) << made;
      EXPECT_EQ(run(TORVISK_PATH, {made}).stdoutBytes, replaced(originalBlock, font, made)) << made;
    }
  }
}

}  // namespace
