// The output channel over a fake write target: what reaches the target in each form, how
// short, interrupted, blocked and failed writes are carried on or reported, and the status line.
#include "fontscan/output_channel.h"

#include <gtest/gtest.h>

#include <string>

#include "fontscan/platform.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using fontscan::OutputForm;
using fontscan::TargetKind;
using fontscan::WriteFailure;
using fontscan::WriteOutcome;
using fontscan_test::CapturedOutput;

TEST(OutputChannel, RedirectedBytesAsTheyStandWrittenWhenTheBufferFillsOrAtFlush) {
  CapturedOutput file;
  file.channel.write("Font File: ");
  file.channel.writeName("/f/x\x1b[31m\r\n.pfb");
  file.channel.writeLine();
  file.channel.writeFontText("\0\xff\t\r\n"s);
  file.channel.endOfFile();  // a file or pipe waits for a full buffer
  EXPECT_EQ(file.target.writes, 0);
  EXPECT_EQ(file.text(), "Font File: /f/x\x1b[31m\r\n.pfb\r\n\0\xff\t\r\n"s);

  CapturedOutput terminal(TargetKind::Terminal);
  terminal.channel.writeLine("a");
  terminal.channel.endOfFile();  // a terminal sees each file's report at once
  EXPECT_EQ(terminal.target.bytes, "a\r\n");

  CapturedOutput large;
  const std::string block(100000, 'x');
  large.channel.write(block);
  EXPECT_EQ(large.target.writes, 1);  // the full buffer; the rest waits for the flush
  EXPECT_EQ(large.text(), block);
}

TEST(OutputChannel, AFullBufferIsWrittenUpToItsLastLineEnd) {
  // Lines of 100 bytes: the buffer fills inside the 656th; the 655 before it go out whole.
  const std::string line = std::string(98, 'r') + "\r\n";
  for (const OutputForm form : {OutputForm::AsTarget, OutputForm::Verbatim}) {
    CapturedOutput out;
    out.channel.setForm(form);
    std::string all;
    for (int i = 0; i < 700; ++i) {
      out.channel.write(line);
      all += line;
      if (out.target.writes == 0) continue;
      EXPECT_EQ(out.target.bytes, all.substr(0, 655 * line.size()));
      break;
    }
    EXPECT_EQ(out.target.writes, 1);
    EXPECT_TRUE(out.channel.atLineStart());
    out.channel.write("half");
    EXPECT_FALSE(out.channel.atLineStart());
    out.channel.flush();
    EXPECT_FALSE(out.channel.atLineStart());  // what went out ended inside a line
    out.channel.writeLine();
    EXPECT_TRUE(out.channel.atLineStart());
  }

  // A name or a font's text fills the buffer as the program's own bytes do.
  CapturedOutput names;
  names.channel.write(std::string((1 << 16) - 10, 'n') + "\n");
  names.channel.writeName("0123456789.pfb");
  EXPECT_EQ(names.target.bytes, std::string((1 << 16) - 10, 'n') + "\n");

  // A line longer than the buffer goes out as it comes, a full buffer at a time.
  CapturedOutput longLine;
  longLine.channel.write("x\n" + std::string(1 << 17, 'y'));
  EXPECT_EQ(longLine.target.writes, 2);
  EXPECT_EQ(longLine.text(), "x\n" + std::string(1 << 17, 'y'));

  // The buffer's last byte is used before anything is written.
  CapturedOutput brim;
  brim.channel.setForm(OutputForm::Utf8Text);
  brim.channel.write(std::string((1 << 16) - 1, 'a'));
  brim.channel.writeLine();
  EXPECT_EQ(brim.target.writes, 0);
  EXPECT_EQ(brim.text(), std::string((1 << 16) - 1, 'a') + "\n");

  // A shown form writes its characters whole and its lines whole too.
  CapturedOutput utf8;
  utf8.channel.setForm(OutputForm::Utf8Text);
  const std::string boxes((1 << 16) / 3, '\xC4');  // each box line three bytes in UTF-8
  utf8.channel.writeLine("a");
  utf8.channel.write(boxes);
  EXPECT_EQ(utf8.target.bytes, "a\n");
  EXPECT_TRUE(CapturedOutput().channel.atLineStart());
}

TEST(OutputChannel, ShortInterruptedAndBlockedWritesAreCarriedOnToTheLastByte) {
  CapturedOutput out;
  out.target.script = {{WriteOutcome::Written, 3}, {WriteOutcome::Interrupted},
                       {WriteOutcome::WouldBlock}, {WriteOutcome::Written, 1},
                       {WriteOutcome::Interrupted}};
  out.channel.write("0123456789");
  EXPECT_EQ(out.text(), "0123456789");
  EXPECT_EQ(out.target.waits, 1);  // it waited until the target could take bytes again

  CapturedOutput console(TargetKind::Console);
  console.target.script = {{WriteOutcome::Written, 2}, {WriteOutcome::Interrupted}};
  console.channel.write("abcde");
  console.channel.flush();
  EXPECT_EQ(console.target.units, u"abcde");
}

TEST(OutputChannel, AFailedWriteStopsStandardOutputAndIsDroppedOnTheConsole) {
  const WriteOutcome failures[] = {{WriteOutcome::Failed}, {WriteOutcome::Written, 0}};
  for (const WriteOutcome& failure : failures) {
    CapturedOutput out;
    out.target.script = {{WriteOutcome::Written, 2}, failure};
    out.channel.write("report");
    try {
      out.channel.flush();
      ADD_FAILURE() << "a failed write went unreported";
    } catch (const fontscan::RuntimeError& error) {
      EXPECT_EQ(error.code, fontscan::kDiskWriteError);
      EXPECT_STREQ(error.what(), "Runtime error 101 at write test output.");
    }
    EXPECT_EQ(out.target.bytes, "re");  // what was written before the failure stays

    CapturedOutput console(TargetKind::File, WriteFailure::IsDropped);
    console.target.script = {failure};
    console.channel.writeLine("banner");
    console.channel.flush();  // no exception
    const int writes = console.target.writes;
    console.channel.writeLine("more");
    console.channel.showStatus("1 files");
    console.channel.flush();
    EXPECT_EQ(console.target.writes, writes) << "the console was written again after a failure";
  }
}

// What each origin of bytes shows as, on a terminal (UTF-8).
TEST(OutputChannel, OnATerminalNothingFromOutsideActsAsAControl) {
  struct Case {
    const char* name;
    void (fontscan::OutputChannel::*write)(std::string_view);
    std::string bytes;
    std::string shown;
  };
  using Channel = fontscan::OutputChannel;
  const Case cases[] = {
      {"layout: boxes, its own line ends and tab", &Channel::write, "\xDA\xC4\xB3 a\tb\r\n",
       "\u250C\u2500\u2502 a\tb\r\n"},
      {"font: every control a glyph, CR, LF and tab included", &Channel::writeFontText,
       "a\tb\rc\nd\x1b[2J\x7f\x07"s + '\0' + "\x9b\xff",
       "a\u25CBb\u266Ac\u25D9d\u2190[2J\u2302\u2022 \u00A2\u00A0"},
      {"name: printable UTF-8 as its characters", &Channel::writeName, "caf\xC3\xA9 \xE6\x97\xA5.pfb",
       "caf\u00E9 \u65E5.pfb"},
      {"name: controls as glyphs", &Channel::writeName, "x\x1b]0;\x07\r\n\t",
       "x\u2190]0;\u2022\u266A\u25D9\u25CB"},
      {"name: U+009B (CSI) and U+202E (right-to-left override) as their bytes",
       &Channel::writeName, "a\xC2\x9B" "b\xE2\x80\xAE", "a\u252C\u00A2b\u0393\u00C7\u00AB"},
      {"name: bytes of no sequence as code page 437", &Channel::writeName, "\xFF\xC3(",
       "\u00A0\u251C("},
  };
  for (const Case& c : cases) {
    CapturedOutput terminal(TargetKind::Terminal);
    (terminal.channel.*c.write)(c.bytes);
    EXPECT_EQ(terminal.text(), c.shown) << c.name;

    // The same through the UTF-8 form wherever it goes, its line ends LF only.
    CapturedOutput utf8;
    utf8.channel.setForm(OutputForm::Utf8Text);
    (utf8.channel.*c.write)(c.bytes);
    std::string withoutLayoutCR = c.shown;
    if (c.write == &Channel::write) withoutLayoutCR.erase(withoutLayoutCR.find('\r'), 1);
    EXPECT_EQ(utf8.text(), withoutLayoutCR) << c.name;
  }
}

TEST(OutputChannel, TheWindowsConsoleTakesUtf16OfCodePage437) {
  CapturedOutput console(TargetKind::Console);
  console.channel.write("\xB3\xC4\r\n");
  console.channel.writeFontText("\x84\x0d");
  console.channel.writeName("\xC3\xA4\xF0\x9F\x98\x80");  // a, umlaut, then U+1F600
  console.channel.flush();
  EXPECT_EQ(console.target.units, u"\u2502\u2500\r\n\u00E4\u266A\u00E4\U0001F600");

  // Verbatim UTF-8 (JSON) cut by a full buffer inside a character still arrives whole.
  CapturedOutput json(TargetKind::Console);
  json.channel.setForm(OutputForm::Verbatim);
  const std::string text = std::string((1 << 16) - 1, 'a') + "\xC3\xA9z";
  json.channel.write(text);
  json.channel.flush();
  EXPECT_EQ(json.target.units, std::u16string((1 << 16) - 1, u'a') + u"\u00E9z");
}

TEST(OutputChannel, ACharacterBeyondTheBasicPlaneArrivesWholeAtEveryBufferEdge) {
  // The console takes UTF-16 in batches of at most 1 024 units: a surrogate pair that meets a
  // batch's end goes whole into the next.
  for (std::size_t letters = 1020; letters < 1030; ++letters) {
    SCOPED_TRACE(std::to_string(letters) + " letters before the emoji");
    CapturedOutput console(TargetKind::Console);
    console.channel.writeName(std::string(letters, 'a') + "\xF0\x9F\x98\x80");
    console.channel.flush();
    EXPECT_EQ(console.target.units, std::u16string(letters, u'a') + u"\U0001F600");
  }
  // A four-byte UTF-8 character that a full 64 KiB byte buffer cuts, at any of its bytes,
  // waits for its last bytes and arrives as one pair.
  for (std::size_t letters = (1 << 16) - 4; letters <= (1 << 16); ++letters) {
    SCOPED_TRACE(std::to_string(letters) + " letters before the emoji");
    CapturedOutput json(TargetKind::Console);
    json.channel.setForm(OutputForm::Verbatim);
    json.channel.write(std::string(letters, 'a') + "\xF0\x9F\x98\x80z");
    json.channel.flush();
    EXPECT_EQ(json.target.units, std::u16string(letters, u'a') + u"\U0001F600z");
  }
}

TEST(OutputChannel, NamesInCodePage437WhereNamesAreUnicode) {
  CapturedOutput windows(TargetKind::File, WriteFailure::Stops, true);
  windows.channel.writeName("Schrift-\xC3\xA4\xE2\x82\xAC\xCE\xA9\xED\xA0\x80.pfb");
  windows.channel.writeFontText("\xC3\xA4");  // a font's bytes are code page 437 already
  EXPECT_EQ(windows.text(), "Schrift-\x84?\xEA?.pfb\xC3\xA4");
  EXPECT_EQ(windows.channel.nameColumns("Schrift-\xC3\xA4\xE2\x82\xAC.pfb"), 14u);
}

TEST(OutputChannel, NameColumnsAreTheColumnsTheFormShows) {
  struct Case {
    std::string name;
    std::size_t bytesForm;
    std::size_t shownForm;
  };
  const Case cases[] = {
      {"plain.pfb", 9, 9},
      {"\xE6\x97\xA5\xE6\x9C\xAC.pfb", 10, 8},  // two wide characters
      {"e\xCC\x81.pfb", 7, 5},                    // a combining accent takes no column
      {"a\xC2\x9B", 3, 3},                        // a non-printable: each byte a glyph
      {"\xFF\xFE", 2, 2},
  };
  for (const Case& c : cases) {
    CapturedOutput file;
    EXPECT_EQ(file.channel.nameColumns(c.name), c.bytesForm) << c.name;
    CapturedOutput terminal(TargetKind::Terminal);
    EXPECT_EQ(terminal.channel.nameColumns(c.name), c.shownForm) << c.name;
    CapturedOutput utf8;
    utf8.channel.setForm(OutputForm::Utf8Text);
    EXPECT_EQ(utf8.channel.nameColumns(c.name), c.shownForm) << c.name;
  }
}

TEST(OutputChannel, VerbatimBytesEvenOnATerminal) {
  CapturedOutput terminal(TargetKind::Terminal);
  terminal.channel.setForm(OutputForm::Verbatim);
  terminal.channel.write("{\"path\":\"\xC3\xA9\"}\n");
  terminal.channel.writeName("\xFF");
  EXPECT_EQ(terminal.text(), "{\"path\":\"\xC3\xA9\"}\n\xFF");
}

TEST(OutputChannel, TheStatusLineIsErasedBeforeAnyOtherLine) {
  CapturedOutput console(TargetKind::Terminal);
  console.channel.showStatus("120 files");
  EXPECT_EQ(console.target.bytes, "\r120 files");  // shown at once
  console.channel.showStatus("3 of 120 files");
  console.channel.showStatus("9 files");  // spaces over what is left of the longer one
  console.channel.writeLine("no file matches x");
  console.channel.clearStatus();  // nothing left to erase
  EXPECT_EQ(console.text(), "\r120 files\r3 of 120 files\r9 files       \r" +
                                std::string(14, ' ') + "\rno file matches x\r\n");

  CapturedOutput ended(TargetKind::Terminal);
  ended.channel.showStatus("5 files");
  ended.channel.clearStatus();
  EXPECT_EQ(ended.target.bytes, "\r5 files\r       \r");

  // On a target that takes bytes as they stand, too, a line never follows the status unerased.
  CapturedOutput redirected(TargetKind::File);
  redirected.channel.showStatus("5 files");
  redirected.channel.writeLine("x");
  redirected.channel.writeFontText("y");
  EXPECT_EQ(redirected.text(), "\r5 files\r       \rx\r\ny");
}

}  // namespace
