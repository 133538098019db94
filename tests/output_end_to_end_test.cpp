// End-to-end tests of what both programs write where: controls from fonts and names on a
// terminal, standard streams that are closed, full, broken or non-blocking, the UTF-8 form,
// the console's notes, directories that cannot be listed and a low limit of open files. The
// built programs run on files made at test time; bytes and exit status are compared.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "fontscan/front_end.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;
using fontscan_test::banner;
using fontscan_test::BoxGlyphs;
using fontscan_test::kCp437;
using fontscan_test::kGlenvaHeadings;
using fontscan_test::kPlainFont;
using fontscan_test::kUtf8;
using fontscan_test::plainBlock;
using fontscan_test::plainLine;
using fontscan_test::ScratchDirectory;
using fontscan_test::writeFile;
using program_runner::PipeReader;
using program_runner::RunRequest;
using program_runner::RunResult;
using program_runner::StderrTarget;
using program_runner::StdoutTarget;

struct Program {
  const char* path;
  const char* title;
  bool torvisk;
};

const Program kTorvisk{TORVISK_PATH, "Torvisk vers 1.0:", true};
const Program kGlenva{GLENVA_PATH, "Glenva vers 1.0:", false};
const Program kPrograms[] = {kTorvisk, kGlenva};

// The banner and its empty line, as the console writes them.
std::string consoleStart(const Program& program, const BoxGlyphs& glyphs) {
  return banner(program.title, fontscan::kNotice, glyphs) + "\r\n";
}

RunRequest requestFor(const Program& program, std::vector<std::string> arguments,
                      const std::string& workingDirectory = {}) {
  RunRequest request;
  request.program = program.path;
  request.arguments = std::move(arguments);
  request.workingDirectory = workingDirectory;
  return request;
}

// text with every occurrence of from replaced by to.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Glenva's headings as a terminal receives them: the box line in UTF-8.
std::string shownHeadings(std::size_t nameWidth) {
  return replaced(fontscan_test::glenvaHeadings(nameWidth), "\xC4", "\u2500");
}

// The code points of well-formed UTF-8 text (no overlong form, no surrogate, nothing above
// U+10FFFF); nullopt at the first byte that is not part of such a sequence.
std::optional<std::u32string> decodeStrictUtf8(std::string_view text) {
  std::u32string codes;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // The sequence's length, the bits of the lead byte that belong to the code, and the
    // smallest code of that length (a smaller one is an overlong form).
    struct Form {
      std::size_t length;
      unsigned char bits;
      char32_t smallest;
    };
    const Form form = lead < 0x80   ? Form{1, 0x7F, 0}
                      : lead < 0xC2 ? Form{0, 0, 0}
                      : lead < 0xE0 ? Form{2, 0x1F, 0x80}
                      : lead < 0xF0 ? Form{3, 0x0F, 0x800}
                      : lead < 0xF5 ? Form{4, 0x07, 0x10000}
                                    : Form{0, 0, 0};
    const std::size_t length = form.length;
    if (length == 0 || at + length > text.size()) return std::nullopt;
    char32_t code = lead & form.bits;
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < form.smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    codes += code;
    at += length;
  }
  return codes;
}

// Checks that nothing in what a terminal received can act on it: valid UTF-8, and no control
// character (C0, DEL, C1 in either form) but the CR LF pairs that end the program's lines.
void expectNothingActsOnTheTerminal(const std::string& terminal) {
  EXPECT_EQ(terminal.find('\x9B'), std::string::npos) << "a C1 CSI byte";
  const std::optional<std::u32string> codes = decodeStrictUtf8(terminal);
  ASSERT_TRUE(codes.has_value()) << "not UTF-8: " << terminal;
  for (std::size_t i = 0; i < codes->size(); ++i) {
    const char32_t code = (*codes)[i];
    const bool lineEnd = (code == U'\r' && i + 1 < codes->size() && (*codes)[i + 1] == U'\n') ||
                         (code == U'\n' && i > 0 && (*codes)[i - 1] == U'\r');
    if (lineEnd) continue;
    EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code <= 0x9F))
        << "control U+" << std::hex << static_cast<unsigned>(code) << " at character " << std::dec
        << i;
  }
}

std::size_t countOf(const std::string& text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------------------------
// Controls from a font and a file name on a terminal, and the same run redirected.

// A window title sequence, a screen clear, CR, LF, tab, DEL and a C1 CSI byte, in the two
// texts torvisk wraps and glenva cuts; the file name holds LF, CR, tab and ESC. A second name
// holds C1 CSI as a character (U+009B), a right-to-left override, a zero-width space and a
// byte of no UTF-8 sequence.
const std::string kHostileName = "a\nb\rc\td\x1b[2Je.pfb";
const std::string kInvisibleName = "\xC2\x9B[2J\u202E\u200B\xFF.pfb";
const std::string kHostileFullName = "\x1b[2J\x1b]2;PWNED\x07" "Evil\r\n\tName";
const std::string kHostileNotice = "Line\rEnd\nTab\t\x1b]2;PWNED\x07\x1b[2J\x7f\x9b";
const std::string kHostileFont = "%!PS-AdobeFont-1.0: Hostile-Evil 001.000\n"
                                 "/FontInfo 9 dict dup begin\n"
                                 "/FullName (" + kHostileFullName + ") readonly def\n"
                                 "/Notice (" + kHostileNotice + ") readonly def\n"
                                 "/Weight (Bold) readonly def\n"
                                 "end readonly def\n";

// Each control as its code page 437 glyph: ESC U+2190, BEL U+2022, CR U+266A, LF U+25D9,
// tab U+25CB, DEL U+2302; 0x9B is code page 437's cent sign.
const std::string kShownName = "a\u25D9b\u266Ac\u25CBd\u2190[2Je.pfb";
// Those characters as their bytes' code page 437 characters; 0xFF is a no-break space.
const std::string kShownInvisibleName =
    "\u252C\u00A2[2J\u0393\u00C7\u00AB\u0393\u00C7\u00EF\u00A0.pfb";
const std::string kShownFullName = "\u2190[2J\u2190]2;PWNED\u2022Evil\u266A\u25D9\u25CBName";
const std::string kShownNotice =
    "Line\u266AEnd\u25D9Tab\u25CB\u2190]2;PWNED\u2022\u2190[2J\u2302\u00A2";

// torvisk's block for the hostile font found as path, its name and values as given.
std::string hostileBlock(const std::string& path, const std::string& fullName,
                         const std::string& notice) {
  return "\r\nFont File: " + path + "\r\nFont type: Adobe\r\nFull name: " + fullName +
         "\r\nNotice   : " + notice + "\r\nWeight   : Bold\r\n\r\n";
}

// glenva's line for the hostile font listed as name (16 columns, the column's width), its full
// name as given, which is 25 bytes of the font's and padded to 30 with spaces.
std::string hostileLine(const std::string& name, const std::string& fullName) {
  return name + "  " + fullName + std::string(5, ' ') + " ??unk?? Bold     0 false\r\n";
}

TEST(TerminalOutput, ControlsFromFontsAndNamesReachATerminalOnlyAsGlyphs) {
  const ScratchDirectory scratch("output-e2e");
  const std::string dir = scratch.path();
  writeFile(dir + "/" + kHostileName, kHostileFont);
  writeFile(dir + "/plain.pfb", kPlainFont);
  writeFile(dir + "/" + kInvisibleName, kPlainFont);
  // glenva lists the names lower-cased: "[2J" becomes "[2j".
  const auto listed = [](const std::string& name) { return replaced(name, "[2J", "[2j"); };
  ASSERT_EQ(kHostileName.size(), 16u);
  ASSERT_EQ(kInvisibleName.size(), 16u);

  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.path);
    RunRequest request = requestFor(program, {dir + "/*.pfb"});
    request.stdoutTarget = StdoutTarget::Terminal;
    const RunResult shown = program_runner::runInTerminal(request);
    EXPECT_EQ(shown.exitStatus, 0);
    const std::string& terminal = shown.terminalBytes;
    expectNothingActsOnTheTerminal(terminal);
    const std::string start = consoleStart(program, kUtf8);
    if (program.torvisk) {
      EXPECT_EQ(terminal,
                start + hostileBlock(dir + "/" + kShownName, kShownFullName, kShownNotice) +
                    plainBlock(dir + "/plain.pfb") + plainBlock(dir + "/" + kShownInvisibleName));
      // Every label begins a line: nothing before it moved the cursor.
      for (const char* label : {"Font File: ", "Font type: ", "Full name: ", "Notice   : "}) {
        EXPECT_EQ(countOf(terminal, label), countOf(terminal, "\r\n"s + label)) << label;
      }
    } else {
      EXPECT_EQ(terminal, start + shownHeadings(16) +
                              hostileLine(listed(kShownName), kShownFullName) +
                              plainLine("plain.pfb", 16) +
                              plainLine(listed(kShownInvisibleName), 16));
      // One terminal line per file: three banner lines, the empty one, two headings, three rows.
      EXPECT_EQ(countOf(terminal, "\r\n"), 9u);
    }

    // Redirected, the bytes as they stand.
    const RunResult redirected = program_runner::runProgram(requestFor(program, {dir + "/*.pfb"}));
    EXPECT_EQ(redirected.exitStatus, 0);
    EXPECT_EQ(redirected.stderrBytes, consoleStart(program, kCp437));
    if (program.torvisk) {
      EXPECT_EQ(redirected.stdoutBytes,
                hostileBlock(dir + "/" + kHostileName, kHostileFullName, kHostileNotice) +
                    plainBlock(dir + "/plain.pfb") + plainBlock(dir + "/" + kInvisibleName));
    } else {
      EXPECT_EQ(redirected.stdoutBytes,
                fontscan_test::glenvaHeadings(16) +
                    hostileLine(listed(kHostileName), kHostileFullName) +
                    plainLine("plain.pfb", 16) + plainLine(listed(kInvisibleName), 16));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Standard streams that fail.

// A directory with two plain fonts, and what each program reports for it.
class TwoPlainFonts : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir() + "/a.pfb", kPlainFont);
    writeFile(dir() + "/b.pfb", kPlainFont);
  }

  const std::string& dir() const { return scratch_.path(); }

  std::string report(const Program& program) const {
    return program.torvisk ? plainBlock(dir() + "/a.pfb") + plainBlock(dir() + "/b.pfb")
                           : kGlenvaHeadings + plainLine("a.pfb") + plainLine("b.pfb");
  }

 private:
  ScratchDirectory scratch_{"output-e2e"};
};

TEST(ConsoleForm, WithUtf8OrJsonAConsoleThatIsNoTerminalIsUtf8WithLineFeeds) {
  // Standard error into a log, no terminal: the banner and the usage screen (no mask) in code
  // page 437 with CR LF as ever, in UTF-8 with LF under --utf8 and --json.
  for (const Program& program : kPrograms) {
    const RunResult plain = program_runner::runProgram(requestFor(program, {}));
    EXPECT_EQ(plain.exitStatus, 1);
    ASSERT_EQ(plain.stderrBytes.compare(0, consoleStart(program, kCp437).size(),
                                        consoleStart(program, kCp437)),
              0);
    for (const char* option : {"--utf8", "--json"}) {
      SCOPED_TRACE(std::string(program.path) + " " + option);
      const RunResult result = program_runner::runProgram(requestFor(program, {option}));
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.stdoutBytes, "");
      const std::string start = replaced(consoleStart(program, kUtf8), "\r\n", "\n");
      EXPECT_EQ(result.stderrBytes.compare(0, start.size(), start), 0) << result.stderrBytes;
      EXPECT_EQ(result.stderrBytes.find('\r'), std::string::npos);
      EXPECT_TRUE(decodeStrictUtf8(result.stderrBytes).has_value());
    }
  }
}

TEST_F(TwoPlainFonts, ClosedStandardOutputOnATerminalShowsOnlyTheErrorReportsCopy) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.path);
    RunRequest request = requestFor(program, {dir() + "/*.pfb"});
    request.stdoutTarget = StdoutTarget::Closed;
    const RunResult result = program_runner::runInTerminal(request);
    EXPECT_EQ(result.exitStatus, 101);
    EXPECT_EQ(result.terminalBytes,
              consoleStart(program, kUtf8) + "Runtime error 101 at write standard output.\r\n");
    EXPECT_EQ(result.stderrBytes, "");
  }
}

TEST_F(TwoPlainFonts, AConsoleThatCannotBeWrittenNeverFailsTheRun) {
  // Without a terminal the console is standard error; its failures are dropped, a closed
  // pipe there raises no SIGPIPE.
  struct Case {
    std::vector<std::string> arguments;  // "@" stands for the directory's fonts
    int status;
    bool report;
  };
  const Case cases[] = {
      {{"@"}, 0, true},
      {{}, 1, false},  // the usage screen
      {{"--bogus", "@"}, 1, false},  // the usage screen and the unknown option's line
  };
  const std::pair<StderrTarget, const char*> targets[] = {
      {StderrTarget::Closed, "closed"},
      {StderrTarget::DevFull, "/dev/full"},
      {StderrTarget::ReaderGone, "a pipe without a reader"},
  };
  for (const auto& [target, what] : targets) {
    for (const Program& program : kPrograms) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(program.path) + ", standard error " + what + ", arguments " +
                     testing::PrintToString(c.arguments));
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments) {
          arguments.push_back(argument == "@" ? dir() + "/*.pfb" : argument);
        }
        RunRequest request = requestFor(program, arguments);
        request.stderrTarget = target;
        const RunResult result = program_runner::runProgram(request);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.stdoutBytes, c.report ? report(program) : "");
      }
    }
  }
}

TEST_F(TwoPlainFonts, StandardOutputOnAPipeWithoutAReaderEndsTheRunBySigpipe) {
  for (const Program& program : kPrograms) {
    RunRequest request = requestFor(program, {dir() + "/*.pfb"});
    request.stdoutReader = PipeReader::Gone;
    const RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 128 + SIGPIPE) << program.path;
    EXPECT_EQ(result.stderrBytes, consoleStart(program, kCp437)) << program.path;
  }
}

TEST(NonBlockingOutput, AReaderSlowerThanTheProgramGetsTheWholeReport) {
  // Long names make reports of several times the pipe's 64 KiB, so the program meets a full
  // pipe again and again.
  const ScratchDirectory scratch("output-e2e");
  const std::string dir = scratch.path();
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i);
    names.push_back("font-" + std::string(number) + "-" + std::string(100, 'x') + ".pfb");
    writeFile(dir + "/" + names.back(), kPlainFont);
  }
  std::string torviskReport;
  std::string glenvaReport = fontscan_test::glenvaHeadings(names.front().size());
  for (const std::string& name : names) {
    torviskReport += plainBlock(dir + "/" + name);
    glenvaReport += plainLine(name, name.size());
  }
  for (const Program& program : kPrograms) {
    const std::string& expected = program.torvisk ? torviskReport : glenvaReport;
    ASSERT_GT(expected.size(), 4u * 65536);
    RunRequest request = requestFor(program, {dir + "/*.pfb"});
    request.stdoutReader = PipeReader::SlowNonBlocking;
    const RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 0) << program.path;
    EXPECT_EQ(result.stdoutBytes.size(), expected.size()) << program.path;
    EXPECT_TRUE(result.stdoutBytes == expected) << program.path;
  }
}

// ---------------------------------------------------------------------------------------------
// The UTF-8 form.

// The columns a terminal gives a character, for the characters of these tests: combining
// accents none, CJK ideographs two, the rest one.
std::size_t terminalColumns(char32_t code) {
  if (code >= 0x0300 && code <= 0x036F) return 0;
  if (code >= 0x4E00 && code <= 0x9FFF) return 2;
  return 1;
}

std::size_t terminalColumns(std::string_view text) {
  const std::optional<std::u32string> codes = decodeStrictUtf8(text);
  if (!codes) return static_cast<std::size_t>(-1);
  std::size_t columns = 0;
  for (const char32_t code : *codes) columns += terminalColumns(code);
  return columns;
}

// Fonts under names a terminal shows in fewer columns than bytes (an accented letter, one with
// a combining accent, wide ideographs), and one whose full name has code page 437's 0x82 (é).
class Utf8Names : public testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : names()) writeFile(dir() + "/" + name, kPlainFont);
    writeFile(dir() + "/heavy.pfb",
              "%!PS-AdobeFont-1.0: Heavy 001.000\n/FontInfo 9 dict dup begin\n"
              "/FullName (Caf\x82 Bold) readonly def\n/Weight (Heavy) readonly def\n"
              "end readonly def\n");
  }

  const std::string& dir() const { return scratch_.path(); }

  // In glenva's order: by their UTF-8 bytes.
  static std::vector<std::string> names() {
    return {"cafe\u0301.pfb", "caf\u00e9.pfb", "plain.pfb",
            "\u5b57\u4f53\u5b57\u4f53\u5b57\u4f53\u5b57\u4f53.pfb"};
  }

 private:
  ScratchDirectory scratch_{"output-e2e"};
};

TEST_F(Utf8Names, Utf8FormIsWhatATerminalShowsWithLfLineEnds) {
  struct Case {
    const Program& program;
    std::string workingDirectory;
    std::vector<std::string> masks;
  };
  const std::string fixtures = std::filesystem::canonical(FIXTURE_DIR).string();
  const Case cases[] = {
      {kTorvisk, fixtures + "/torvisk", {"*.*"}},
      {kGlenva, fixtures + "/glenva", {"fonts/*.*", "other/*.*"}},
      {kTorvisk, dir(), {"*.*"}},
      {kGlenva, dir(), {"*.*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.path) + " in " + c.workingDirectory);
    RunRequest request = requestFor(c.program, c.masks, c.workingDirectory);
    request.stdoutTarget = StdoutTarget::Terminal;
    const RunResult shown = program_runner::runInTerminal(request);
    ASSERT_EQ(shown.exitStatus, 0);
    const std::string start = consoleStart(c.program, kUtf8);
    ASSERT_EQ(shown.terminalBytes.compare(0, start.size(), start), 0);

    // --utf8 to a pipe, on a terminal whose console it leaves as it is.
    request.arguments.insert(request.arguments.begin(), "--utf8");
    request.stdoutTarget = StdoutTarget::Pipe;
    const RunResult utf8 = program_runner::runInTerminal(request);
    EXPECT_EQ(utf8.exitStatus, 0);
    EXPECT_EQ(utf8.terminalBytes, start);
    EXPECT_TRUE(decodeStrictUtf8(utf8.stdoutBytes).has_value());
    EXPECT_EQ(utf8.stdoutBytes.find('\r'), std::string::npos);
    EXPECT_EQ(utf8.stdoutBytes, replaced(shown.terminalBytes.substr(start.size()), "\r\n", "\n"));
  }
}

TEST_F(Utf8Names, GrepInAUtf8LocaleFindsARowWithACharacterBeyondAscii) {
  // A UTF-8 locale's grep takes invalid UTF-8 for binary data and prints no line of it.
  const std::string heavy = dir() + "/heavy.pfb";
  for (const Program& program : kPrograms) {
    RunRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "\"$0\" --utf8 \"$1\" | LC_ALL=C.UTF-8 /bin/grep Bold",
                         program.path, heavy};
    const RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 0) << program.path;
    EXPECT_EQ(result.stdoutBytes,
              program.torvisk ? "Full name: Caf\u00e9 Bold\n"
                              : "heavy.pfb     Caf\u00e9 Bold" + std::string(21, ' ') +
                                    " ??unk?? Heavy    0 false\n")
        << program.path;
  }
}

TEST_F(Utf8Names, GlenvaColumnsLineUpInTerminalColumns) {
  // The name column is as wide as the widest name in terminal columns (the ideographs' 20),
  // not in bytes (their 28).
  RunRequest request = requestFor(kGlenva, {"--utf8"});
  for (const std::string& name : names()) request.arguments.push_back(dir() + "/" + name);
  const RunResult result = program_runner::runProgram(request);
  ASSERT_EQ(result.exitStatus, 0);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < result.stdoutBytes.size();) {
    const std::size_t end = result.stdoutBytes.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(result.stdoutBytes.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 2 + names().size());
  EXPECT_EQ(lines[0].find("Font name"), 22u);
  EXPECT_EQ(lines[1].substr(0, 3 * 20 + 2), fontscan_test::repeated("\u2500", 20) + "  ");
  for (std::size_t i = 0; i < names().size(); ++i) {
    const std::string& line = lines[2 + i];
    const std::size_t fullName = line.find("Hostile Regular");
    ASSERT_NE(fullName, std::string::npos) << line;
    EXPECT_EQ(line.compare(0, names()[i].size(), names()[i]), 0) << line;
    EXPECT_EQ(terminalColumns(line.substr(0, fullName)), 22u) << line;
  }
}

// ---------------------------------------------------------------------------------------------
// The console's notes and the copy of an error report.

TEST_F(TwoPlainFonts, MasksMatchingNothingAreNamedOnATerminalOnly) {
  struct Case {
    std::vector<std::string> arguments;
    std::string notes;
  };
  const Case cases[] = {
      {{"none*.xyz", "a.pfb", "nosuch/*.pfb", "caf\u00e9*.xyz", "esc\x1b[2J.xyz", "b.pfb"},
       "no file matches none*.xyz\r\n"
       "no file matches nosuch/*.pfb\r\n"
       "no file matches caf\u00e9*.xyz\r\n"
       "no file matches esc\u2190[2J.xyz\r\n"},
      // With -r, a mask is named when nothing in its whole tree matches.
      {{"-r", "a.pfb", "*.xyz", "b.pfb"}, "no file matches *.xyz\r\n"},
  };
  for (const Program& program : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.path) + " " + testing::PrintToString(c.arguments));
      const RunRequest request = requestFor(program, c.arguments, dir());
      const RunResult onTerminal = program_runner::runInTerminal(request);
      EXPECT_EQ(onTerminal.exitStatus, 0);
      EXPECT_EQ(onTerminal.terminalBytes, consoleStart(program, kUtf8) + c.notes);
      EXPECT_EQ(onTerminal.stdoutBytes, report(program));
      const RunResult withoutTerminal = program_runner::runProgram(request);
      EXPECT_EQ(withoutTerminal.exitStatus, 0);
      EXPECT_EQ(withoutTerminal.stderrBytes, consoleStart(program, kCp437));
      EXPECT_EQ(withoutTerminal.stdoutBytes, report(program));
    }
  }
}

TEST_F(TwoPlainFonts, OnATerminalANoteOfAMaskThatMatchedNothingStandsAtItsPlace) {
  // torvisk reports while it searches: a mask that matched nothing is told where its report
  // would stand, also when the report goes to the same terminal. glenva searches every mask
  // before its table, so the person at the terminal reads its notes first.
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.path);
    RunRequest request = requestFor(program, {"none*.xyz", "*.pfb", "nosuch/*.pfb"}, dir());
    request.stdoutTarget = StdoutTarget::Terminal;
    const RunResult result = program_runner::runInTerminal(request);
    EXPECT_EQ(result.exitStatus, 0);
    const std::string first = consoleStart(program, kUtf8) + "no file matches none*.xyz\r\n";
    const std::string last = "no file matches nosuch/*.pfb\r\n";
    // torvisk's report of plain fonts is ASCII, the same on a terminal.
    if (program.torvisk) {
      EXPECT_EQ(result.terminalBytes, first + report(program) + last);
      continue;
    }
    ASSERT_GT(result.terminalBytes.size(), first.size() + last.size()) << "no report";
    EXPECT_EQ(result.terminalBytes.substr(0, first.size() + last.size()), first + last);
  }
}

TEST(ConsoleCopy, ARuntimeErrorInAReportFileIsShownOnTheTerminalToo) {
  const ScratchDirectory scratch("output-e2e");
  const std::string dir = scratch.path();
  writeFile(dir + "/a.pfb", kPlainFont);
  writeFile(dir + "/locked.pfb", kPlainFont);
  ASSERT_EQ(chmod((dir + "/locked.pfb").c_str(), 0), 0);
  ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
  const ScratchDirectory programs("output-e2e-bin");
  struct Case {
    std::string mask;
    std::string torviskBefore;  // what each program reports before the error
    std::string glenvaBefore;
    std::string error;
    int status;
  };
  const Case cases[] = {
      {"loop/*.pfb", "", "", "Runtime error 003 at search " + dir + "/loop/.\r\n", 3},
      {"*.pfb", plainBlock(dir + "/a.pfb") + "\r\nFont File: " + dir + "/locked.pfb\r\n",
       kGlenvaHeadings + plainLine("a.pfb"),
       "Runtime error 005 at open " + dir + "/locked.pfb.\r\n", 5},
  };
  for (const Program& program : kPrograms) {
    const std::string copy = fontscan_test::copyProgram(program.path, programs.path());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.path) + " " + c.mask);
      const std::string& before = program.torvisk ? c.torviskBefore : c.glenvaBefore;
      RunRequest request = requestFor(program, {c.mask}, dir);
      request.program = copy;
      request.unprivileged = true;
      request.stdoutTarget = StdoutTarget::File;
      request.stdoutFile = programs.path() + "/report";
      const RunResult toFile = program_runner::runInTerminal(request);
      EXPECT_EQ(toFile.exitStatus, c.status);
      EXPECT_EQ(toFile.stdoutBytes, before + c.error);
      EXPECT_EQ(toFile.terminalBytes, consoleStart(program, kUtf8) + c.error);
      // A report on the terminal itself is not repeated there.
      request.stdoutTarget = StdoutTarget::Terminal;
      const RunResult onTerminal = program_runner::runInTerminal(request);
      EXPECT_EQ(onTerminal.exitStatus, c.status);
      EXPECT_EQ(onTerminal.terminalBytes,
                consoleStart(program, kUtf8) + replaced(before, "\xC4", "\u2500") + c.error);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Directories that cannot be listed.

TEST(ListingFailures, ADirectoryThatCannotBeListedIsARuntimeErrorAtSearch) {
  const ScratchDirectory scratch("output-e2e");
  const std::string dir = scratch.path();
  writeFile(dir + "/plain.pfb", kPlainFont);
  // Entered but not listed by anyone but its owner.
  const std::string noread = dir + "/noread";
  ASSERT_EQ(mkdir(noread.c_str(), 0711), 0);
  ASSERT_EQ(chmod(noread.c_str(), 0711), 0);
  writeFile(noread + "/there.pfb", kPlainFont);
  ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
  const ScratchDirectory programs("output-e2e-bin");

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string torviskOutput;
    std::string glenvaOutput;
    std::string consoleRest = {};  // after the banner and its empty line
  };
  const std::string denied = "Runtime error 005 at search " + noread + "/.\r\n";
  const std::string loop = "Runtime error 003 at search " + dir + "/loop/.\r\n";
  const Case cases[] = {
      {{"noread/*.*"}, 5, denied, denied},
      // Not there as written: only a listing could find it under another letter case.
      {{"noread/missing.pfb"}, 5, denied, denied},
      {{"noread"}, 5, denied, denied},  // a folder named is searched whole
      // Every mask is searched before any file is read.
      {{"plain.pfb", "noread/*.pfb"}, 5, denied, denied},
      {{"noread/there.pfb"}, 0, plainBlock(noread + "/there.pfb"),
       kGlenvaHeadings + plainLine("there.pfb")},
      {{"loop/*.*"}, 3, loop, loop},
      // Below the mask's own folder, one that cannot be listed is passed over and named; the
      // link loop is no folder to enter.
      {{"-r", "*.pfb"}, 5, plainBlock(dir + "/plain.pfb"), kGlenvaHeadings + plainLine("plain.pfb"),
       "cannot search " + noread + "/ (error 005)\r\n"},
  };
  for (const Program& program : kPrograms) {
    const std::string copy = fontscan_test::copyProgram(program.path, programs.path());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.path) + " " + testing::PrintToString(c.arguments));
      RunRequest request = requestFor(program, c.arguments, dir);
      request.program = copy;
      request.unprivileged = true;
      const RunResult result = program_runner::runProgram(request);
      EXPECT_EQ(result.exitStatus, c.status);
      EXPECT_EQ(result.stdoutBytes, program.torvisk ? c.torviskOutput : c.glenvaOutput);
      EXPECT_EQ(result.stderrBytes, consoleStart(program, kCp437) + c.consoleRest);
    }
  }
}

TEST(ListingFailures, NotesOnTheSameFileAsTheRecordsFallBetweenTwoLines) {
  // > log 2>&1: 300 locked folders of long names, whose records fill more than the 64 KiB
  // buffer while the walk writes each one's note.
  const ScratchDirectory scratch("output-e2e");
  const std::string dir = scratch.path();
  constexpr int kFolders = 300;
  for (int i = 0; i < kFolders; ++i) {
    const std::string folder = dir + "/" + std::to_string(1000 + i) + std::string(200, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0), 0);
  }
  const ScratchDirectory programs("output-e2e-bin");
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.path);
    RunRequest request = requestFor(program, {"-r", "--json", dir}, dir);
    request.program = fontscan_test::copyProgram(program.path, programs.path());
    request.unprivileged = true;
    request.stdoutTarget = StdoutTarget::File;
    request.stdoutFile = programs.path() + "/log";
    request.stderrTarget = StderrTarget::Stdout;
    const RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 5);
    const std::string& log = result.stdoutBytes;
    // With --json the console, no terminal, is UTF-8 with LF line ends too.
    const std::string start = replaced(consoleStart(program, kUtf8), "\r\n", "\n");
    ASSERT_EQ(log.rfind(start, 0), 0u);
    int records = 0;
    int notes = 0;
    bool summary = false;
    for (std::size_t at = start.size(); at < log.size();) {
      const std::size_t end = log.find('\n', at);
      ASSERT_NE(end, std::string::npos) << log.substr(at);
      const std::string line = log.substr(at, end - at);
      at = end + 1;
      ASSERT_FALSE(summary) << "a line after the summary: " << line;
      if (line.rfind("cannot search " + dir + "/1", 0) == 0 &&
          line.substr(line.size() - 12) == " (error 005)") {
        ++notes;
      } else if (line.rfind(R"({"type":"summary",)", 0) == 0) {
        summary = true;
      } else {
        ASSERT_EQ(line.rfind(R"({"type":"searchError","code":5,"operation":"search","path":")" +
                                 dir + "/1",
                             0),
                  0u)
            << line;
        ASSERT_EQ(line.substr(line.size() - 3), "/\"}") << line;
        ++records;
      }
    }
    EXPECT_EQ(records, kFolders);
    EXPECT_EQ(notes, kFolders);
    EXPECT_TRUE(summary);
  }
}

TEST(ListingFailures, NoDescriptorLeftForTheListingIsTooManyOpenFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' checks need descriptors of their own "
                  "(UndefinedBehaviorSanitizer probes memory through a pipe)";
#endif
  // Four descriptors: the terminal, the pipes of standard output and error, and the console's
  // /dev/tty; none is left to open the directory with.
  const ScratchDirectory scratch("output-e2e");
  writeFile(scratch.path() + "/plain.pfb", kPlainFont);
  const std::string error = "Runtime error 004 at search " + scratch.path() + "/.\r\n";
  for (const Program& program : kPrograms) {
    RunRequest request = requestFor(program, {scratch.path() + "/*.pfb"});
    request.openFileLimit = 4;
    const RunResult result = program_runner::runInTerminal(request);
    EXPECT_EQ(result.exitStatus, 4) << program.path;
    EXPECT_EQ(result.stdoutBytes, error) << program.path;
    EXPECT_EQ(result.terminalBytes, consoleStart(program, kUtf8) + error) << program.path;
  }
}

// ---------------------------------------------------------------------------------------------
// Every descriptor closed.

TEST(OpenFiles, ManyFilesAndFoldersUnderALimitOfSixteenOpenFiles) {
  const ScratchDirectory scratch("output-e2e");
  const std::string flat = scratch.path() + "/flat";
  ASSERT_EQ(mkdir(flat.c_str(), 0755), 0);
  std::string torviskFlat;
  std::string glenvaFlat = kGlenvaHeadings;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.pfb", i);
    writeFile(flat + "/" + name, kPlainFont);
    torviskFlat += plainBlock(flat + "/" + name);
    glenvaFlat += plainLine(name);
  }
  // 40 folders: d0 to d4, each holding e0 to e6, a font in each.
  const std::string tree = scratch.path() + "/tree";
  ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
  std::string torviskTree;
  std::string glenvaTree = kGlenvaHeadings;
  for (int d = 0; d < 5; ++d) {
    const std::string top = "d" + std::to_string(d);
    ASSERT_EQ(mkdir((tree + "/" + top).c_str(), 0755), 0);
    writeFile(tree + "/" + top + "/f.pfb", kPlainFont);
    torviskTree += plainBlock(tree + "/" + top + "/f.pfb");
    for (int e = 0; e < 7; ++e) {
      const std::string below = top + "/e" + std::to_string(e);
      ASSERT_EQ(mkdir((tree + "/" + below).c_str(), 0755), 0);
      writeFile(tree + "/" + below + "/f.pfb", kPlainFont);
      torviskTree += plainBlock(tree + "/" + below + "/f.pfb");
      glenvaTree += plainLine(below + "/f.pfb");
    }
    glenvaTree += plainLine(top + "/f.pfb");  // "e" sorts before "f"
  }
  struct Case {
    const Program& program;
    std::vector<std::string> arguments;
    const std::string& expected;
  };
  const Case cases[] = {
      {kTorvisk, {flat + "/*.pfb"}, torviskFlat},
      {kGlenva, {flat + "/*.pfb"}, glenvaFlat},
      {kTorvisk, {"-r", tree + "/*.pfb"}, torviskTree},
      {kGlenva, {"-r", tree + "/*.pfb"}, glenvaTree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.path) + " " + testing::PrintToString(c.arguments));
    RunRequest request = requestFor(c.program, c.arguments);
    request.openFileLimit = 16;
    const RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.stdoutBytes == c.expected) << result.stdoutBytes.substr(0, 2000);
  }
}

// A folder tree made through descriptors, so that it may go past the system's path limit, and
// removed the same way at the end.
class DeepTree {
 public:
  explicit DeepTree(const std::string& top) : top_(top) {
    folders_.push_back(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  ~DeepTree() {
    for (std::size_t i = folders_.size() - 1; i > 0; --i) {
      unlinkat(folders_[i], "f.pfb", 0);
      close(folders_[i]);
      unlinkat(folders_[i - 1], names_[i - 1].c_str(), AT_REMOVEDIR);
    }
    unlinkat(folders_.front(), "f.pfb", 0);
    close(folders_.front());
  }
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  // Makes a folder name in the deepest one and goes into it.
  void descend(const std::string& name) {
    ASSERT_EQ(mkdirat(folders_.back(), name.c_str(), 0755), 0);
    folders_.push_back(openat(folders_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(folders_.back(), 0);
    names_.push_back(name);
  }

  // Writes kPlainFont as f.pfb into the deepest folder.
  void writeFont() {
    const int fd = openat(folders_.back(), "f.pfb", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, kPlainFont.data(), kPlainFont.size()),
              static_cast<ssize_t>(kPlainFont.size()));
    close(fd);
  }

 private:
  std::string top_;
  std::vector<int> folders_;
  std::vector<std::string> names_;
};

TEST(DeepTrees, FiftyFoldersDeepUnderALimitOfEightOpenFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' checks need descriptors of their own "
                  "(UndefinedBehaviorSanitizer probes memory through a pipe)";
#endif
  const ScratchDirectory scratch("output-e2e");
  std::string torvisk;
  std::vector<std::string> names;
  {
    DeepTree tree(scratch.path());
    std::string below;
    for (int depth = 0; depth <= 50; ++depth) {
      if (depth > 0) {
        tree.descend("d");
        below += "d/";
      }
      tree.writeFont();
      torvisk += plainBlock(scratch.path() + "/" + below + "f.pfb");
      names.push_back(below + "f.pfb");
    }
    // The name column as wide as the longest name; deepest first, "d/" sorting before "f.pfb".
    const std::size_t width = names.back().size();
    std::string glenva = fontscan_test::glenvaHeadings(width);
    for (auto name = names.rbegin(); name != names.rend(); ++name) glenva += plainLine(*name, width);
    for (const Program& program : kPrograms) {
      RunRequest request = requestFor(program, {"-r", scratch.path() + "/*.pfb"});
      request.openFileLimit = 8;
      const RunResult result = program_runner::runProgram(request);
      EXPECT_EQ(result.exitStatus, 0) << program.path;
      EXPECT_TRUE(result.stdoutBytes == (program.torvisk ? torvisk : glenva))
          << program.path << "\n" << result.stdoutBytes.substr(0, 3000);
    }
  }
}

TEST(DeepTrees, AFontWhoseFullPathIsSixThousandBytesIsFoundAndReported) {
  const ScratchDirectory scratch("output-e2e");
  DeepTree tree(scratch.path());
  std::string below;
  while (scratch.path().size() + below.size() + 6 < 6000) {
    const std::string name(std::min<std::size_t>(200, 6000 - scratch.path().size() - below.size() - 7), 'p');
    tree.descend(name);
    below += name + "/";
  }
  tree.writeFont();
  const std::string path = scratch.path() + "/" + below + "f.pfb";
  ASSERT_EQ(path.size(), 6000u);
  for (const Program& program : kPrograms) {
    const RunResult result =
        program_runner::runProgram(requestFor(program, {"-r", scratch.path() + "/*.pfb"}));
    EXPECT_EQ(result.exitStatus, 0) << program.path;
    const std::string expected =
        program.torvisk ? plainBlock(path)
                        : fontscan_test::glenvaHeadings(fontscan_test::kWidestGlenvaNameColumn) +
                              plainLine(below + "f.pfb", fontscan_test::kWidestGlenvaNameColumn);
    EXPECT_TRUE(result.stdoutBytes == expected)
        << program.path << "\n" << result.stdoutBytes.substr(0, 300);
  }
}

}  // namespace
