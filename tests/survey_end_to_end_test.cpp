// End-to-end tests of the folder walk (-r), the JSON Lines records (--json), the progress line
// and the root as a folder mask: both programs run on trees made at test time, and their
// standard output, console and exit status are compared byte for byte with what is worked out
// here by hand.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "file_facts.h"
#include "fontscan/bounded_text.h"
#include "fontscan/front_end.h"
#include "fontscan/json_lines.h"
#include "program_runner.h"
#include "test_files.h"
#include "test_support.h"

namespace {

// The text with A to Z turned into a to z, as glenva lists a name on POSIX.
std::string lowerCased(std::string text) {
  for (char& byte : text) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return text;
}

namespace fs = std::filesystem;
using fontscan_test::glenvaHeadings;
using fontscan_test::ScratchDirectory;
using fontscan_test::writeFile;
using program_runner::RunRequest;
using program_runner::RunResult;
using program_runner::StdoutTarget;

const std::string kTorviskTitle = "Torvisk vers 1.0:";
const std::string kGlenvaTitle = "Glenva vers 1.0:";

// The banner and its empty line, as the console writes them when it is not a terminal.
std::string consoleStart(const std::string& title) {
  return fontscan_test::banner(title, fontscan::kNotice, fontscan_test::kCp437) + "\r\n";
}

// The text with its CR LF line ends as LF alone.
std::string withLineFeeds(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The banner and its empty line on a console that is no terminal with --json or --utf8:
// UTF-8 with LF line ends.
std::string utf8ConsoleStart(const std::string& title) {
  return withLineFeeds(fontscan_test::banner(title, fontscan::kNotice, fontscan_test::kUtf8) +
                       "\r\n");
}

// The same on a terminal, in UTF-8.
std::string terminalStart(const std::string& title) {
  return fontscan_test::banner(title, fontscan::kNotice, fontscan_test::kUtf8) + "\r\n";
}

// ---- A reader of JSON Lines records, to check that every line is valid JSON ----

// The members of one record, in order: each value a string (decoded to UTF-8), or a number,
// boolean or array of numbers as written.
using JsonMembers = std::vector<std::pair<std::string, std::string>>;

// Reads a line as one JSON object whose values are strings, numbers, booleans or arrays of
// numbers, the only values the records hold. Strict: the text must be well-formed UTF-8, with
// no control character unescaped and no lone surrogate escaped.
class JsonLineReader {
 public:
  explicit JsonLineReader(std::string_view line) : text_(line) {}

  // The members, or nothing with why() saying what is wrong.
  std::optional<JsonMembers> read() {
    JsonMembers members;
    if (!readObject(members)) return std::nullopt;
    return members;
  }

  const std::string& why() const { return why_; }

 private:
  bool fail(const std::string& what) {
    why_ = what + " at byte " + std::to_string(at_);
    return false;
  }
  unsigned char next() const {
    return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : 0;
  }
  bool take(char c) {
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  void skipSpace() {
    while (next() == ' ' || next() == '\t' || next() == '\n' || next() == '\r') ++at_;
  }
  bool isDigit() const { return next() >= '0' && next() <= '9'; }

  bool readObject(JsonMembers& members) {
    skipSpace();
    if (!take('{')) return fail("no object");
    skipSpace();
    if (!take('}')) {
      do {
        skipSpace();
        std::string key;
        std::string value;
        if (!readString(key)) return false;
        skipSpace();
        if (!take(':')) return fail("no colon");
        skipSpace();
        if (!readValue(value)) return false;
        members.emplace_back(std::move(key), std::move(value));
        skipSpace();
      } while (take(','));
      if (!take('}')) return fail("no comma or end of object");
    }
    skipSpace();
    return at_ == text_.size() || fail("text after the object");
  }

  bool readValue(std::string& value) {
    if (next() == '"') return readString(value);
    const std::size_t start = at_;
    if (take('[')) {
      do {
        skipSpace();
        if (!readNumber()) return false;
        skipSpace();
      } while (take(','));
      if (!take(']')) return fail("no comma or end of array");
    } else if (text_.substr(at_, 4) == "true") {
      at_ += 4;
    } else if (text_.substr(at_, 5) == "false") {
      at_ += 5;
    } else if (!readNumber()) {
      return false;
    }
    value = std::string(text_.substr(start, at_ - start));
    return true;
  }

  // A number in JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool readNumber() {
    take('-');
    if (!isDigit()) return fail("no value");
    if (take('0') && isDigit()) return fail("leading zero");
    while (isDigit()) ++at_;
    if (take('.')) {
      if (!isDigit()) return fail("no digit after the point");
      while (isDigit()) ++at_;
    }
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!isDigit()) return fail("no digit in the exponent");
      while (isDigit()) ++at_;
    }
    return true;
  }

  // Four hexadecimal digits, after "\u".
  bool readHex4(char32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const unsigned char c = next();
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return fail("bad \\u escape");
      code = code * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }

  static void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
      return;
    }
    const int continuations = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    const unsigned lead = continuations == 1 ? 0xC0 : continuations == 2 ? 0xE0 : 0xF0;
    out += static_cast<char>(lead | code >> (6 * continuations));
    for (int i = continuations - 1; i >= 0; --i) {
      out += static_cast<char>(0x80 | (code >> (6 * i) & 0x3F));
    }
  }

  // The length of the well-formed UTF-8 sequence at the reading position (shortest form, no
  // surrogate, at most U+10FFFF), 0 when there is none.
  std::size_t utf8SequenceLength() const {
    const unsigned char lead = next();
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at_ + length > text_.size()) return 0;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned char byte = static_cast<unsigned char>(text_[at_ + i]);
      if ((byte & 0xC0) != 0x80) return 0;
      code = code << 6 | (byte & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return 0;
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
  }

  bool readEscape(std::string& out) {
    const unsigned char escape = next();
    ++at_;
    const std::string_view simple = "\"\\/bfnrt";
    const std::string_view meaning = "\"\\/\b\f\n\r\t";
    if (const std::size_t which = simple.find(static_cast<char>(escape));
        escape != 0 && which != std::string_view::npos) {
      out += meaning[which];
      return true;
    }
    char32_t code;
    if (escape != 'u') return fail("bad escape");
    if (!readHex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone low surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
      char32_t low;
      if (!take('\\') || !take('u')) return fail("lone high surrogate");
      if (!readHex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone high surrogate");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, code);
    return true;
  }

  bool readString(std::string& out) {
    if (!take('"')) return fail("no string");
    for (;;) {
      if (at_ == text_.size()) return fail("string not closed");
      const unsigned char c = next();
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return fail("control character in a string");
      if (c == '\\') {
        ++at_;
        if (!readEscape(out)) return false;
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++at_;
      } else {
        const std::size_t length = utf8SequenceLength();
        if (length == 0) return fail("not UTF-8");
        out += text_.substr(at_, length);
        at_ += length;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string why_;
};

// The bytes of RFC 4648 base64 text with padding; nothing when it is not such text.
std::optional<std::string> decodeBase64(std::string_view text) {
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); at += 4) {
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      const std::size_t value = alphabet.find(c);
      const bool lastGroup = at + 4 == text.size();
      if (c == '=' && lastGroup && i >= 2 && (i == 3 || text[at + 3] == '=')) {
        ++padding;
      } else if (value == std::string_view::npos || padding > 0) {
        return std::nullopt;
      }
      group = group << 6 | static_cast<std::uint32_t>(value == std::string_view::npos ? 0 : value);
    }
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>(group >> 8 & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

// The lines of JSON Lines output, each without its LF; a last line without one fails the test.
std::vector<std::string> jsonLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  EXPECT_EQ(start, output.size()) << "JSON Lines output that does not end with LF";
  return lines;
}

// Checks that every line of the output is a valid record, and that a "pathBytes" member holds
// one of the paths, in base64.
void expectValidRecords(const std::string& output, const std::vector<std::string>& bytePaths) {
  for (const std::string& line : jsonLines(output)) {
    JsonLineReader reader(line);
    const std::optional<JsonMembers> members = reader.read();
    if (!members) {
      ADD_FAILURE() << "not a JSON object (" << reader.why() << "): " << line;
      continue;
    }
    for (const auto& [key, value] : *members) {
      if (key != "pathBytes") continue;
      const std::optional<std::string> path = decodeBase64(value);
      ASSERT_TRUE(path.has_value()) << "not base64: " << value;
      EXPECT_NE(std::find(bytePaths.begin(), bytePaths.end(), *path), bytePaths.end())
          << "pathBytes names " << *path;
    }
  }
}

TEST(JsonLineReader, AcceptsTheRecordsFormAndRejectsWhatIsNoJson) {
  // The checker itself: a check that passed everything would prove nothing.
  const std::pair<std::string, bool> cases[] = {
      {R"({"path":"/a\\b\"c\u00A9\uD83D\uDE00","n":-12})", true},
      {"{\"v\":\"\xC2\xA9\"}", true},
      {"{}", true},
      {R"({"v":"a")", false},
      {R"({"v":"a"} x)", false},
      {"{\"v\":\"a\tb\"}", false},       // a raw tab
      {"{\"v\":\"\xA9\"}", false},       // a Latin-1 byte, not UTF-8
      {"{\"v\":\"\xC0\xAF\"}", false},   // an overlong form
      {"{\"v\":\"\xED\xA0\x80\"}", false},  // a surrogate in UTF-8
      {R"({"v":"\uD800"})", false},
      {R"({"v":"\q"})", false},
      {R"({"v":01})", false},
      {R"({"v":-0.5e+3,"w":[1,-2.5,3E2,0],"x":true,"y":false})", true},
      {R"({"v":.5})", false},
      {R"({"v":5.})", false},
      {R"({"v":1e})", false},
      {R"({"v":[1,]})", false},
      {R"({"v":["a"]})", false},
      {R"({"v":True})", false},
      {R"({"v":"a","w"})", false},
      {R"({"v":"a" "w":1})", false},
  };
  for (const auto& [line, valid] : cases) {
    EXPECT_EQ(JsonLineReader(line).read().has_value(), valid) << line;
  }
  const std::optional<JsonMembers> members =
      JsonLineReader(R"({"a":"x\u00E9\n","b":5})").read();
  ASSERT_TRUE(members.has_value());
  EXPECT_EQ(*members, (JsonMembers{{"a", "x\xC3\xA9\n"}, {"b", "5"}}));
  EXPECT_EQ(decodeBase64("L3Q//w=="), "/t?\xFF");
  EXPECT_EQ(decodeBase64("YWJj"), "abc");
  EXPECT_EQ(decodeBase64("YWI="), "ab");
  EXPECT_FALSE(decodeBase64("YW=j").has_value());
  EXPECT_FALSE(decodeBase64("YWJ").has_value());
}

// ---- Strings as PostScript ends them, against t1rawafm ----

// The Type 1 encryption of plain after four zero bytes, with the eexec key (55665) or the
// charstring key (4330).
std::string type1Encrypted(const std::string& plain, unsigned key) {
  std::string cipher;
  unsigned r = key;
  for (const char byte : std::string(4, '\0') + plain) {
    const unsigned c = (static_cast<unsigned char>(byte) ^ (r >> 8)) & 0xFF;
    r = ((c + r) * 52845 + 22719) & 0xFFFF;
    cipher += static_cast<char>(c);
  }
  return cipher;
}

// A text font that t1rawafm reads as a Type 1 font: FullName written as given in /FontInfo,
// then an encrypted part with a private dictionary and the one glyph .notdef.
std::string encryptedTextFont(const std::string& fullName) {
  const std::string notdef = type1Encrypted("\x8B\xF8\x88\x0D\x0E", 4330);  // 0 500 hsbw endchar
  const std::string privatePart =
      "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}def\n"
      "/CharStrings 1 dict dup begin\n/.notdef " + std::to_string(notdef.size()) + " RD " +
      notdef + " def\nend\nend\n";
  std::string font = "%!PS-AdobeFont-1.0: Made 001\n11 dict begin\n/FontInfo 2 dict dup begin\n"
                     "/FullName " + fullName + " readonly def\nend readonly def\n"
                     "/FontName /Made def\ncurrentdict end\ncurrentfile eexec\n";
  const char digits[] = "0123456789abcdef";
  const std::string cipher = type1Encrypted(privatePart, 55665);
  for (std::size_t at = 0; at < cipher.size(); ++at) {
    font += digits[static_cast<unsigned char>(cipher[at]) >> 4];
    font += digits[static_cast<unsigned char>(cipher[at]) & 0xF];
    if (at % 32 == 31) font += '\n';
  }
  return font + "\n";
}

TEST(JsonStringsAgainstT1rawafm, AStringEndsWherePostScriptAndT1rawafmEndIt) {
  const std::string t1rawafm = "/usr/bin/t1rawafm";
  if (!fs::exists(t1rawafm)) GTEST_SKIP() << "no t1rawafm (lcdf-typetools)";
  struct StringCase {
    std::string written;
    std::string value;                      // FullName in the record
    std::optional<std::string> t1rawafms;  // t1rawafm's FullName, none when it writes none
  };
  const StringCase cases[] = {
      {R"((\())", "(", "("},
      {R"((\)))", ")", ")"},
      {R"((a\\))", "a\\", "a\\"},
      // t1rawafm ends this one where PostScript does, but leaves its \\ as written.
      {R"((x\\\) y))", "x\\) y", "x\\\\) y"},
      {R"((a(b)c))", "a(b)c", "a(b)c"},
      {R"((\050))", "(", "("},
      // Not closed: the rest of the data, which t1rawafm gives no FullName for.
      {"(open", "", std::nullopt},
  };
  const ScratchDirectory scratch("json-strings");
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string path = scratch.path() + "/made.pfa";
    const std::string font = encryptedTextFont(c.written);
    writeFile(path, font);

    RunRequest json;
    json.program = TORVISK_PATH;
    json.arguments = {"--json", path};
    const RunResult records = program_runner::runProgram(json);
    EXPECT_EQ(records.exitStatus, 0);
    const std::optional<JsonMembers> members =
        JsonLineReader(records.stdoutBytes.substr(0, records.stdoutBytes.find('\n'))).read();
    ASSERT_TRUE(members.has_value()) << records.stdoutBytes;
    const auto fullName =
        std::find_if(members->begin(), members->end(),
                     [](const auto& member) { return member.first == "FullName"; });
    ASSERT_NE(fullName, members->end()) << records.stdoutBytes;
    const std::string expected =
        c.t1rawafms ? c.value : font.substr(font.find("(open") + 1);  // to the end of the data
    EXPECT_EQ(fullName->second, expected);

    RunRequest check;
    check.program = t1rawafm;
    check.arguments = {path};
    const RunResult metrics = program_runner::runProgram(check);
    const std::size_t line = metrics.stdoutBytes.find("\nFullName ");
    if (c.t1rawafms) {
      ASSERT_NE(line, std::string::npos) << metrics.stdoutBytes << metrics.stderrBytes;
      const std::size_t start = line + 10;
      EXPECT_EQ(metrics.stdoutBytes.substr(start, metrics.stdoutBytes.find('\n', start) - start),
                *c.t1rawafms);
    } else {
      EXPECT_EQ(line, std::string::npos) << metrics.stdoutBytes;
    }
  }
}

// ---- The tree ----

// A text font: its first line, then a /FontInfo dictionary holding these lines.
std::string textFont(const std::string& firstLine, const std::vector<std::string>& entries,
                     const std::string& lineEnd = "\n") {
  std::string font = firstLine + lineEnd + "/FontInfo 8 dict dup begin" + lineEnd;
  for (const std::string& entry : entries) font += entry + lineEnd;
  return font + "end readonly def" + lineEnd + "/FontName /Tree def" + lineEnd;
}

// The binary form: a text segment's header (0x80, type 1, little-endian length), then text.
std::string binaryFont(const std::string& text) {
  std::string font = "\x80\x01";
  for (int shift = 0; shift < 32; shift += 8) {
    font += static_cast<char>(text.size() >> shift & 0xFF);
  }
  return font + text;
}

// One file of the tree and what each program makes of it.
struct TreeFile {
  std::string below;    // its path below the tree
  std::string report;   // torvisk's lines after "Font File: PATH"
  std::string summary;  // glenva's line after the name column
  std::string record;   // the JSON record after its path member
  std::string belowInJson = {};  // the path below the tree in a JSON string, when not as below
};

const std::string kNotAFont = "File does not appear to be a font outline file\r\n";
const std::string kNotAType1 = "  does not appear to be a Type 1 font outline\r\n";
const std::string kNoInfoSummary = " does not contain a /FontInfo header\r\n";

// The tree's files, in torvisk's order: the folder's own files in byte order, then its
// folders one by one in byte order (".hidden" < "A" < "a" < "noread"), each searched whole.
// Links are not followed: "elsewhere" names a folder outside the tree, "a/loop" the tree.
const std::vector<TreeFile> kTreeFiles = {
    {"Zeta.PFB", kNotAFont, kNotAType1, R"(,"error":"not a font"})"},
    {"a0.pfa",
     "Font type: Adobe\r\nVersion  : 001.000\r\nNotice   : Zero notice.\r\n"
     "Full name: Zero Regular\r\nFamily   : Zero\r\nWeight   : Regular\r\nItalic   : 0\r\n"
     "Fixed sp.: false\r\n\r\n",
     "  Zero Regular                   001.000 Regular         \r\n",
     R"(,"format":"pfa","signature":"Adobe","version":"001.000","Notice":"Zero notice.",)"
     R"("FullName":"Zero Regular","FamilyName":"Zero","Weight":"Regular","ItalicAngle":0,)"
     R"("isFixedPitch":false,"FontName":"Tree"})"},
    // The notice as ISO 8859-1: 0xA9 is the copyright sign, in JSON its UTF-8; the tab, ESC
    // and the escape \q stay raw in the text report, which JSON gives as PostScript reads it.
    {"top.pfa", "Font type: FontType\r\nNotice   : \xA9 2026 \"Top\" a\\q\tTab\x1B" "Esc\r\n\r\n",
     "  ??unknown name?? ??unk?? ??weight?? 0 false\r\n",
     R"(,"format":"pfa","signature":"FontType","Notice":")"
     "\xC2\xA9"
     R"( 2026 \"Top\" aq\tTab\u001BEsc","FontName":"Tree"})"},
    // A zero-width space, never shown as itself, and a quote: escaped in JSON; é as itself.
    {"z\xE2\x80\x8B\"caf\xC3\xA9.pfb", kNotAFont, kNotAType1, R"(,"error":"not a font"})",
     "z\\u200B\\\"caf\xC3\xA9.pfb"},
    {"\xFF.pfa", "Font type: FontType\r\nFile does not contain font information in header.\r\n",
     kNoInfoSummary, R"(,"format":"pfa","signature":"FontType","error":"no FontInfo"})"},
    {".hidden/secret.pfa", "Font type: Adobe\r\nFull name: Secret Sans\r\nWeight   : Light\r\n\r\n",
     "  Secret Sans                    ??unk?? Light    0 false\r\n",
     R"(,"format":"pfa","signature":"Adobe","FullName":"Secret Sans","Weight":"Light",)"
     R"("FontName":"Tree"})"},
    {"A/same.pfb",
     "Font type: Adobe\r\nFull name: Same Upper\r\nWeight   : Bold\r\nItalic   : -9\r\n\r\n",
     "  Same Upper                     ??unk?? Bold     Slant  false\r\n",
     R"(,"format":"pfb","signature":"Adobe","FullName":"Same Upper","Weight":"Bold",)"
     R"("ItalicAngle":-9,"FontName":"Tree"})"},
    {"a/Same.pfb", "Font type: Adobe\r\nFull name: Same Lower\r\nWeight   : Book\r\n\r\n",
     "  Same Lower                     ??unk?? Book     0 false\r\n",
     R"(,"format":"pfa","signature":"Adobe","FullName":"Same Lower","Weight":"Book",)"
     R"("FontName":"Tree"})"},
    // Keys out of the table's order, one twice, a notice the report wraps.
    {"a/inner/deep.pfa",
     "Font type: Adobe\r\nFull name: Deep Old\r\nWeight   : Medium\r\nVersion  : 002.000\r\n"
     "Notice   : A deep notice that is long enough to be broken by the report \r\n"
     "           after column seventy, and once more.\r\n"
     "Full name: Deep Italic\r\nItalic   : -12.5\r\nFixed sp.: true\r\n\r\n",
     "  Deep Italic                    002.000 Medium   Slant  Fix\r\n",
     R"(,"format":"pfa","signature":"Adobe","version":"002.000","Notice":"A deep notice that )"
     R"(is long enough to be broken by the report after column seventy, and once more.",)"
     R"("FullName":"Deep Italic","Weight":"Medium","ItalicAngle":-12.5,"isFixedPitch":true,)"
     R"("FontName":"Tree"})"},
};

// A run of one of the programs and what it must give.
struct SurveyCase {
  const char* what;
  bool glenva;
  std::vector<std::string> arguments;  // "@T@" stands for the tree
  std::string output;                  // "@T@" stands for the tree
  std::string consoleRest;             // after the banner; "@T@" stands for the tree
  int status;
};

std::string withTree(std::string text, const std::string& tree) {
  const std::string placeholder = "@T@";
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + tree.size())) {
    text.replace(at, placeholder.size(), tree);
  }
  return text;
}

class SurveyTree : public testing::Test {
 protected:
  // The tree, a folder outside it, and a folder with a file nobody may read, in a scratch
  // directory that the unprivileged user can reach, with copies of both programs.
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchDirectory>("survey-e2e");
    const fs::path base = scratch_->path();
    tree_ = (base / "tree").string();
    for (const char* folder : {"tree/.hidden", "tree/A", "tree/a/inner", "tree/noread",
                               "outside", "stop"}) {
      fs::create_directories(base / folder);
    }
    const fs::path tree = tree_;
    writeFile(tree / "Zeta.PFB", "This is not a font.\n");
    writeFile(tree / "a0.pfa",
              textFont("%!PS-AdobeFont-1.0: Zero-Regular 001.000",
                       {"/version (001.000) readonly def", "/Notice (Zero notice.) readonly def",
                        "/FullName (Zero Regular) readonly def", "/FamilyName (Zero) readonly def",
                        "/Weight (Regular) readonly def", "/ItalicAngle 0 def",
                        "/isFixedPitch false def"}));
    writeFile(tree / "top.pfa",
              textFont("%!FontType1-1.0: Top-Notice 001.000",
                       {"/Notice (\xA9 2026 \"Top\" a\\q\tTab\x1B" "Esc) readonly def"}));
    writeFile(tree / "z\xE2\x80\x8B\"caf\xC3\xA9.pfb", "Not a font either.\n");
    writeFile(tree / "\xFF.pfa", "%!FontType1-1.0: No-Info 001.000\n% nothing more\n");
    writeFile(tree / ".hidden/secret.pfa",
              textFont("%!PS-AdobeFont-1.0: Secret-Sans 001.000",
                       {"/FullName (Secret Sans) readonly def", "/Weight (Light) readonly def"}));
    // Binary form with CR line ends.
    writeFile(tree / "A/same.pfb",
              binaryFont(textFont("%!PS-AdobeFont-1.0: Same-Upper 001.000",
                                  {"/FullName (Same Upper) readonly def",
                                   "/Weight (Bold) readonly def", "/ItalicAngle -9 def"},
                                  "\r")));
    writeFile(tree / "a/Same.pfb",
              textFont("%!PS-AdobeFont-1.0: Same-Lower 001.000",
                       {"/FullName (Same Lower) readonly def", "/Weight (Book) readonly def"}));
    writeFile(tree / "a/inner/deep.pfa",
              textFont("%!PS-AdobeFont-1.0: Deep-Italic 002.000",
                       {"/FullName (Deep Old) readonly def", "/Weight (Medium) readonly def",
                        "/version (002.000) readonly def",
                        "/Notice (A deep notice that is long enough to be broken by the report "
                        "after column seventy, and once more.) readonly def",
                        "/FullName (Deep Italic) readonly def", "/ItalicAngle -12.5 def",
                        "/isFixedPitch true def"}));
    writeFile(tree / "noread/locked.pfa", "%!FontType1-1.0: Locked 001.000\n");
    writeFile(base / "outside/out.pfa",
              textFont("%!PS-AdobeFont-1.0: Outside 001.000",
                       {"/FullName (Outside) readonly def"}));
    fs::create_directory_symlink("..", tree / "a/loop");
    fs::create_directory_symlink("../outside", tree / "elsewhere");

    // A run that stops at a file it may not open, whose name is not UTF-8.
    writeFile(base / "stop/a_ok.pfa",
              textFont("%!PS-AdobeFont-1.0: Ok 001.000", {"/FullName (Ok) readonly def"}));
    writeFile(base / "stop/b_\xFF.pfa", "%!FontType1-1.0: Locked 001.000\n");
    writeFile(base / "stop/c_after.pfa", "%!FontType1-1.0: After 001.000\n");
    fs::permissions(base / "stop/b_\xFF.pfa", fs::perms::none);
    fs::permissions(tree / "noread", fs::perms::none);

    torvisk_ = fontscan_test::copyProgram(TORVISK_PATH, base.string());
    glenva_ = fontscan_test::copyProgram(GLENVA_PATH, base.string());
  }

  static void TearDownTestSuite() {
    // Without the owner's permission the folder's file could not be removed by a non-root run.
    fs::permissions(fs::path(tree_) / "noread", fs::perms::owner_all);
    scratch_.reset();
  }

  // Runs a program as nobody (when the tests run as root), so that the unreadable folder is
  // unreadable.
  static RunResult runAsNobody(bool glenva, const std::vector<std::string>& arguments) {
    RunRequest request;
    request.program = glenva ? glenva_ : torvisk_;
    request.arguments = arguments;
    request.unprivileged = true;
    return program_runner::runProgram(request);
  }

  static std::string stopDirectory() { return scratch_->path() + "/stop"; }

  // torvisk's report of the tree's files, in this order.
  static std::string torviskReport(const std::vector<std::size_t>& order) {
    std::string text;
    for (const std::size_t i : order) {
      text += "\r\nFont File: " + tree_ + "/" + kTreeFiles[i].below + "\r\n" + kTreeFiles[i].report;
    }
    return text;
  }

  // glenva's table of the tree's files in this order, their names below the mask's folder
  // (prefix cut off) lower-cased.
  static std::string glenvaTable(const std::vector<std::size_t>& order,
                                 const std::string& prefix = "") {
    std::vector<std::string> names;
    std::size_t width = 12;
    for (const std::size_t i : order) {
      const std::string name = lowerCased(kTreeFiles[i].below.substr(prefix.size()));
      width = std::max(width, name.size());
      names.push_back(name);
    }
    std::string text = glenvaHeadings(width);
    for (std::size_t n = 0; n < order.size(); ++n) {
      text += names[n] + std::string(width - names[n].size(), ' ') + kTreeFiles[order[n]].summary;
    }
    return text;
  }

  // The JSON records of the tree's files in this order.
  static std::string jsonRecords(const std::vector<std::size_t>& order) {
    std::string text;
    for (const std::size_t i : order) {
      const TreeFile& file = kTreeFiles[i];
      const std::string path = tree_ + "/" + file.below;
      const bool isText = path.find('\xFF') == std::string::npos;
      text += isText ? "{\"type\":\"file\",\"path\":\"" + tree_ + "/" +
                           (file.belowInJson.empty() ? file.below : file.belowInJson) + "\""
                     : "{\"type\":\"file\",\"pathBytes\":\"" + fontscan::base64(path) + "\"";
      text += fontscan_test::fileFactsMembers(path) + kTreeFiles[i].record + "\n";
    }
    return text;
  }

  static std::unique_ptr<ScratchDirectory> scratch_;
  static std::string tree_;
  static std::string torvisk_;
  static std::string glenva_;
};

std::unique_ptr<ScratchDirectory> SurveyTree::scratch_;
std::string SurveyTree::tree_;
std::string SurveyTree::torvisk_;
std::string SurveyTree::glenva_;

// Indexes into kTreeFiles.
enum : std::size_t { kZeta, kA0, kTop, kEscaped, kNotUtf8, kSecret, kUpperSame, kLowerSame, kDeep };
const std::vector<std::size_t> kTorviskOrder = {kZeta,   kA0,        kTop,       kEscaped, kNotUtf8,
                                                kSecret, kUpperSame, kLowerSame, kDeep};
// Lower-cased names in byte order; of the two "a/same.pfb" the one found last first.
const std::vector<std::size_t> kGlenvaOrder = {kSecret, kDeep, kLowerSame, kUpperSame, kA0,
                                               kTop,    kZeta, kEscaped,   kNotUtf8};

const std::string kSkipped = "cannot search @T@/noread/ (error 005)\r\n";

TEST_F(SurveyTree, EveryFolderIsSearchedAndAnUnreadableOneSkipped) {
  const SurveyCase cases[] = {
      {"torvisk over the tree", false, {"-r", "@T@"}, torviskReport(kTorviskOrder), kSkipped, 5},
      {"glenva over the tree", true, {"@T@", "--recursive"}, glenvaTable(kGlenvaOrder), kSkipped,
       5},
      {"a literal name, matched in every folder ignoring case", false, {"-r", "@T@/SAME.PFB"},
       torviskReport({kUpperSame, kLowerSame}), kSkipped, 5},
      {"a mask without a dot gets .pfb in every folder", true, {"-r", "@T@/*"},
       glenvaTable({kLowerSame, kUpperSame, kZeta, kEscaped}), kSkipped, 5},
      {"a mask naming a folder: searched whole, its link to the tree not followed", true,
       {"-r", "@T@/a"}, glenvaTable({kDeep, kLowerSame}, "a/"), "", 0},
      {"a link in the mask's own path is followed", false, {"-r", "@T@/elsewhere/"},
       "\r\nFont File: @T@/elsewhere/out.pfa\r\nFont type: Adobe\r\nFull name: Outside\r\n\r\n",
       "", 0},
      {"the mask's own folder cannot be listed: passed over as those below it", false,
       {"-r", "@T@/noread", "@T@/a/inner"},
       "\r\nFont File: @T@/a/inner/deep.pfa\r\n" + kTreeFiles[kDeep].report, kSkipped, 5},
      // The folder on its way may not be searched: what the name is cannot be told, and it is
      // passed over as a folder that cannot be searched, never matched in that folder.
      {"a literal name there cannot be looked at", true, {"-r", "@T@/noread/locked.pfa"},
       glenvaTable({}), "cannot search @T@/noread/locked.pfa/ (error 005)\r\n", 5},
      {"a mask's own folder that does not exist is path not found", true,
       {"-r", "@T@/missing/*.pfb", "@T@/noread"}, glenvaTable({}),
       "cannot search @T@/missing/ (error 003)\r\n" + kSkipped, 3},
  };
  for (const SurveyCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(withTree(argument, tree_));
    const RunResult result = runAsNobody(c.glenva, arguments);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.stdoutBytes, withTree(c.output, tree_));
    EXPECT_EQ(result.stderrBytes, consoleStart(c.glenva ? kGlenvaTitle : kTorviskTitle) +
                                      withTree(c.consoleRest, tree_));
  }
}

TEST_F(SurveyTree, JsonRecordsAreTheSameFromBothProgramsInEachOnesOrder) {
  const std::string skipped =
      withTree(R"({"type":"searchError","code":5,"operation":"search","path":"@T@/noread/"})",
               tree_) +
      "\n";
  const std::string summary =
      R"({"type":"summary","files":9,"fonts":6,"notFonts":2,"noFontInfo":1,)"
      R"("filesPassedOver":0,"foldersPassedOver":1,"status":5})"
      "\n";
  struct JsonCase {
    bool glenva;
    std::vector<std::string> arguments;
    std::string output;
  };
  const JsonCase cases[] = {
      // torvisk tells the folder passed over at its place in the walk: noread, the last
      // folder, after every file; glenva gathers every file first.
      {false, {"--json", "-r", tree_}, jsonRecords(kTorviskOrder) + skipped + summary},
      {true, {"-r", "--json", tree_}, skipped + jsonRecords(kGlenvaOrder) + summary},
      // --utf8 changes nothing in JSON Lines.
      {false, {"--utf8", "--json", "-r", tree_}, jsonRecords(kTorviskOrder) + skipped + summary},
  };
  const std::vector<std::string> bytePaths = {tree_ + "/\xFF.pfa"};
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult result = runAsNobody(c.glenva, c.arguments);
    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_EQ(result.stdoutBytes, c.output);
    // The console, no terminal here, in UTF-8 with LF line ends as standard output is.
    EXPECT_EQ(result.stderrBytes, utf8ConsoleStart(c.glenva ? kGlenvaTitle : kTorviskTitle) +
                                      withLineFeeds(withTree(kSkipped, tree_)));
    expectValidRecords(result.stdoutBytes, bytePaths);
  }
}

TEST_F(SurveyTree, AJsonRunStoppedByAnErrorEndsWithItsRecord) {
  const std::string stop = stopDirectory();
  const std::string okRecord =
      "{\"type\":\"file\",\"path\":\"" + stop + "/a_ok.pfa\"" +
      fontscan_test::fileFactsMembers(stop + "/a_ok.pfa") +
      R"(,"format":"pfa","signature":"Adobe","FullName":"Ok","FontName":"Tree"})" "\n";
  // The name's 0xFF byte is no UTF-8: the path in base64, exactly.
  const std::string openError =
      R"({"type":"runtimeError","code":5,"operation":"open","pathBytes":")" +
      fontscan::base64(stop + "/b_\xFF.pfa") + "\"}\n";
  const std::string searchError =
      R"({"type":"runtimeError","code":5,"operation":"search","path":")" + tree_ +
      "/noread/\"}\n";
  struct ErrorCase {
    bool glenva;
    std::vector<std::string> arguments;
    std::string output;
  };
  const ErrorCase cases[] = {
      {false, {"--json", stop + "/*.pfa"}, okRecord + openError},
      {true, {"--json", stop + "/*.pfa"}, okRecord + openError},
      {true, {"--json", tree_ + "/noread/*.pfa"}, searchError},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult result = runAsNobody(c.glenva, c.arguments);
    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_EQ(result.stdoutBytes, c.output);
    EXPECT_EQ(result.stderrBytes, utf8ConsoleStart(c.glenva ? kGlenvaTitle : kTorviskTitle));
    expectValidRecords(result.stdoutBytes, {stop + "/b_\xFF.pfa"});
  }
}

TEST_F(SurveyTree, ASurveyReportsAFileItCannotReadAndGoesOn) {
  // The file that stops a run without -r, in its place in each report; the status its code.
  const std::string stop = stopDirectory();
  const std::string locked = "b_\xFF.pfa";
  const std::string torvisk =
      "\r\nFont File: " + stop + "/a_ok.pfa\r\nFont type: Adobe\r\nFull name: Ok\r\n\r\n"
      "\r\nFont File: " + stop + "/" + locked + "\r\nFile could not be read (error 005)\r\n"
      "\r\nFont File: " + stop + "/c_after.pfa\r\nFont type: FontType\r\n"
      "File does not contain font information in header.\r\n";
  const std::string glenva =
      glenvaHeadings(12) +
      "a_ok.pfa      Ok                             ??unk?? ??weight?? 0 false\r\n" +
      locked + "       could not be read (error 005)\r\n" +
      "c_after.pfa " + kNoInfoSummary;
  const std::string json =
      R"({"type":"file","path":")" + stop + "/a_ok.pfa\"" +
      fontscan_test::fileFactsMembers(stop + "/a_ok.pfa") +
      R"(,"format":"pfa","signature":"Adobe","FullName":"Ok","FontName":"Tree"})"
      "\n" R"({"type":"file","pathBytes":")" + fontscan::base64(stop + "/" + locked) +
      R"(","error":"cannot read","code":5,"operation":"open"})" "\n"
      R"({"type":"file","path":")" + stop + "/c_after.pfa\"" +
      fontscan_test::fileFactsMembers(stop + "/c_after.pfa") +
      R"(,"format":"pfa","signature":"FontType","error":"no FontInfo"})" "\n"
      R"({"type":"summary","files":3,"fonts":1,"notFonts":0,"noFontInfo":1,"filesPassedOver":1,)"
      R"("foldersPassedOver":0,"status":5})" "\n";
  const SurveyCase cases[] = {
      {"torvisk", false, {"-r", stop + "/*.pfa"}, torvisk, "", 5},
      {"glenva", true, {"-r", stop + "/*.pfa"}, glenva, "", 5},
      {"torvisk, JSON", false, {"--json", "-r", stop + "/*.pfa"}, json, "", 5},
      {"glenva, JSON", true, {"-r", "--json", stop + "/*.pfa"}, json, "", 5},
      // A folder is met before any file is read: its code comes first.
      {"glenva, a locked folder first", true, {"-r", stop + "/*.pfa", "@T@/noread"}, glenva,
       kSkipped, 5},
  };
  for (const SurveyCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(withTree(argument, tree_));
    const RunResult result = runAsNobody(c.glenva, arguments);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.stdoutBytes, c.output);
    const std::string& title = c.glenva ? kGlenvaTitle : kTorviskTitle;
    const bool records = c.output.front() == '{';
    EXPECT_EQ(result.stderrBytes, (records ? utf8ConsoleStart(title) : consoleStart(title)) +
                                      withTree(c.consoleRest, tree_));
    if (records) expectValidRecords(result.stdoutBytes, {stop + "/" + locked});
  }
}

TEST_F(SurveyTree, ATerminalIsToldOfSkippedFoldersMasksMatchingNothingAndTheError) {
  struct TerminalCase {
    std::vector<std::string> arguments;
    std::string output;
    std::string terminalRest;  // after the banner
  };
  // Each mask walks the tree afresh, so each meets the unreadable folder.
  const std::string skipped = withTree(kSkipped, tree_);
  const TerminalCase cases[] = {
      {{"-r", tree_, tree_ + "/*.xyz"}, torviskReport(kTorviskOrder),
       skipped + skipped + "no file matches " + tree_ + "/*.xyz\r\n"},
      {{"-r", tree_ + "/noread"}, "", skipped + "no file matches " + tree_ + "/noread\r\n"},
      {{tree_ + "/noread/*.pfa"}, "Runtime error 005 at search " + tree_ + "/noread/.\r\n",
       "Runtime error 005 at search " + tree_ + "/noread/.\r\n"},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    RunRequest request;
    request.program = torvisk_;
    request.arguments = c.arguments;
    request.unprivileged = true;
    const RunResult result = program_runner::runInTerminal(request);
    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_EQ(result.stdoutBytes, c.output);
    EXPECT_EQ(result.terminalBytes, terminalStart(kTorviskTitle) + c.terminalRest);
    EXPECT_EQ(result.stderrBytes, "");
  }
}

// ---- File systems mounted inside the walk ----

TEST(SurveyMounts, AFolderMountedBelowItselfAndProcAreNotEntered) {
  // In a mount namespace of its own, the tree is mounted again on its folder "again" (the same
  // device and inode as the tree: a loop no link shows), and proc on its folder "proc".
  if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare";
  const ScratchDirectory scratch("survey-mounts");
  const std::string tree = scratch.path();
  fs::create_directory(tree + "/again");
  fs::create_directory(tree + "/proc");
  writeFile(tree + "/f.pfa", "%!FontType1-1.0: Mounted 001.000\n");
  const std::string mounts =
      "mount --bind \"$1\" \"$1/again\" && mount -t proc proc \"$1/proc\"";
  RunRequest probe;
  probe.program = "/usr/bin/unshare";
  probe.arguments = {"-m", "/bin/sh", "-c", mounts, "sh", tree};
  if (program_runner::runProgram(probe).exitStatus != 0) {
    GTEST_SKIP() << "no mount namespace to mount in (needs root)";
  }
  RunRequest request = probe;
  request.arguments = {"-m", "/bin/sh", "-c", mounts + " && exec \"$0\" -r \"$1\"", TORVISK_PATH,
                       tree};
  const RunResult result = program_runner::runProgram(request);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes,
            "\r\nFont File: " + tree + "/f.pfa\r\nFont type: FontType\r\n"
            "File does not contain font information in header.\r\n");
  // The loop is noted; proc is passed over silently.
  EXPECT_EQ(result.stderrBytes,
            consoleStart(kTorviskTitle) + "cannot search " + tree + "/again/ (loop)\r\n");
}

TEST(SurveyMounts, EachFileSystemIsEnteredByItsDeviceAndInodeNotByTheInodeAlone) {
  // Each case mounts file systems under the folder "tree" in a mount namespace of its own,
  // writes its fonts there, and walks the tree.
  if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare";
  struct MountCase {
    const char* what;
    std::string mounts;  // shell commands, the scratch folder in $1
    std::vector<std::string> found;  // below the tree, in report order
  };
  const std::string font = "printf '%%!FontType1-1.0: Mounted 001.000\\n' > ";
  const MountCase cases[] = {
      {"sysfs is not entered", "mkdir \"$1/tree/sys\" && mount -t sysfs sysfs \"$1/tree/sys\" && " +
           font + "\"$1/tree/f.pfa\"",
       {"f.pfa"}},
      // Every tmpfs root is inode 1: a tmpfs inside a tmpfs has the inode of the folder above.
      {"a file system whose root has the inode of a folder above is entered",
       "mount -t tmpfs outer \"$1/tree\" && mkdir \"$1/tree/in\" && "
       "mount -t tmpfs inner \"$1/tree/in\" && " + font + "\"$1/tree/f.pfa\" && " + font +
           "\"$1/tree/in/g.pfa\"",
       {"f.pfa", "in/g.pfa"}},
      {"a bind mount of a sibling folder is entered",
       "mkdir \"$1/tree/a\" \"$1/tree/b\" && " + font + "\"$1/tree/a/f.pfa\" && "
       "mount --bind \"$1/tree/a\" \"$1/tree/b\"",
       {"a/f.pfa", "b/f.pfa"}},
  };
  for (const MountCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory scratch("survey-mounts");
    const std::string tree = scratch.path() + "/tree";
    fs::create_directory(tree);
    RunRequest request;
    request.program = "/usr/bin/unshare";
    request.arguments = {"-m", "/bin/sh", "-c", c.mounts, "sh", scratch.path()};
    if (program_runner::runProgram(request).exitStatus != 0) {
      GTEST_SKIP() << "no mount namespace to mount in (needs root)";
    }
    fs::remove_all(tree);  // what the probe wrote beside its mounts
    fs::create_directory(tree);
    request.arguments = {"-m", "/bin/sh", "-c", c.mounts + " && exec \"$0\" -r \"$1/tree\"",
                         TORVISK_PATH, scratch.path()};
    const RunResult result = program_runner::runProgram(request);
    std::string expected;
    for (const std::string& below : c.found) {
      expected += "\r\nFont File: " + tree + "/" + below +
                  "\r\nFont type: FontType\r\nFile does not contain font information in header.\r\n";
    }
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, expected);
    EXPECT_EQ(result.stderrBytes, consoleStart(kTorviskTitle));
  }
}

// ---- The progress line ----

// Checks what a terminal received after the banner while standard output went to a file:
// status lines "\rN files" (while searching) and "\rN of TOTAL files" (while reading), each
// padded over the last, then the erase: CR, spaces over the longest, CR. Returns how many
// status lines were drawn.
std::size_t expectProgressLines(const std::string& shown, std::size_t total) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < shown.size();) {
    const std::size_t next = shown.find('\r', at + 1);
    pieces.push_back(shown.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next == std::string::npos ? shown.size() : next;
  }
  EXPECT_GE(pieces.size(), 3u) << "no status line drawn and erased: " << shown;
  if (pieces.size() < 3) return 0;
  EXPECT_EQ(pieces.back(), "\r") << "the erase does not end with CR";
  const std::regex gatheredLine("\r(?:[0-9]+ folders listed, )?([0-9]+) files(?: found| reported)? *");
  const std::regex readingLine("\r([0-9]+) of ([0-9]+) files *");
  std::size_t longest = 0;
  bool reading = false;
  std::size_t lastCount = 0;
  for (std::size_t i = 0; i + 2 < pieces.size(); ++i) {
    const std::string& line = pieces[i];
    std::smatch match;
    if (std::regex_match(line, match, readingLine)) {
      EXPECT_EQ(std::stoul(match[2]), total) << line;
      if (!reading) lastCount = 0;
      reading = true;
    } else if (!std::regex_match(line, match, gatheredLine)) {
      ADD_FAILURE() << "not a status line: " << testing::PrintToString(line);
      continue;
    } else {
      EXPECT_FALSE(reading) << "searching after reading: " << line;
    }
    const std::size_t count = std::stoul(match[1]);
    EXPECT_GE(count, lastCount) << "a count going back: " << line;
    lastCount = count;
    // Spaces cover what is left of a longer line before it, and no more.
    const std::size_t text = line.find_last_not_of(' ') + 1;
    EXPECT_EQ(line.size(), std::max(text, longest)) << testing::PrintToString(line);
    longest = std::max(longest, line.size());
  }
  EXPECT_EQ(pieces[pieces.size() - 2], "\r" + std::string(longest - 1, ' '))
      << "the erase does not cover the longest status line";
  return pieces.size() - 2;
}

TEST(SurveyProgress, ShownOnATerminalWhileAFileTakesTheReport) {
  // Small empty files, cheap to make; each mask walks the folder afresh, so the mask is
  // repeated until a run takes long enough for the progress to show (half a second).
  const ScratchDirectory scratch("survey-progress");
  const std::string tree = scratch.path() + "/tree";
  constexpr int kFolders = 20;
  constexpr int kFilesPerFolder = 100;
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string directory = tree + "/d" + std::to_string(100 + folder);
    fs::create_directories(directory);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      writeFile(directory + "/f" + std::to_string(1000 + file) + ".pfa", "");
    }
  }
  RunRequest request;
  request.program = GLENVA_PATH;
  request.stdoutTarget = StdoutTarget::File;
  request.stdoutFile = scratch.path() + "/report";
  // Each run as long as the last would take a second, until one takes 0.8 seconds.
  std::size_t repeats = 16;
  RunResult plain;
  using Clock = std::chrono::steady_clock;
  for (;;) {
    request.arguments = {"-r"};
    request.arguments.insert(request.arguments.end(), repeats, tree);
    const Clock::time_point start = Clock::now();
    plain = program_runner::runProgram(request);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (took >= 0.8 || repeats >= 4096) break;
    repeats = std::min<std::size_t>(
        4096, std::max(repeats * 2, static_cast<std::size_t>(static_cast<double>(repeats) / took)));
  }
  const std::size_t total = repeats * kFolders * kFilesPerFolder;
  ASSERT_EQ(plain.exitStatus, 0);
  // Without a terminal there is no progress.
  EXPECT_EQ(plain.stderrBytes, consoleStart(kGlenvaTitle));

  const Clock::time_point start = Clock::now();
  const RunResult shown = program_runner::runInTerminal(request);
  const std::chrono::duration<double> took = Clock::now() - start;
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_TRUE(shown.stdoutBytes == plain.stdoutBytes) << "the report differs with a terminal";
  const std::string banner = terminalStart(kGlenvaTitle);
  ASSERT_EQ(shown.terminalBytes.substr(0, banner.size()), banner);
  const std::size_t drawn = expectProgressLines(shown.terminalBytes.substr(banner.size()), total);
  // At most ten a second.
  EXPECT_LE(static_cast<double>(drawn), took.count() * 10 + 1);

  // A pipe is no file: no progress.
  request.stdoutTarget = StdoutTarget::Pipe;
  const RunResult piped = program_runner::runInTerminal(request);
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_TRUE(piped.stdoutBytes == plain.stdoutBytes) << "the report differs in a pipe";
  EXPECT_EQ(piped.terminalBytes, banner);

  // --no-banner: neither the banner nor any progress line.
  request.stdoutTarget = StdoutTarget::File;
  request.arguments.insert(request.arguments.begin(), "--no-banner");
  const RunResult quiet = program_runner::runInTerminal(request);
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_TRUE(quiet.stdoutBytes == plain.stdoutBytes) << "the report differs without a banner";
  EXPECT_EQ(quiet.terminalBytes, "");
}

// ---- The root as a folder mask ----

TEST(SurveyFolderMasks, TheRootIsSearchedWhole) {
  // The regular files of / (links followed), in byte order; possibly none.
  std::vector<std::string> names;
  DIR* const root = opendir("/");
  ASSERT_NE(root, nullptr);
  while (const dirent* entry = readdir(root)) {
    const std::string name = entry->d_name;
    struct stat status;
    if (stat(("/" + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (access(("/" + name).c_str(), R_OK) != 0) {
      closedir(root);
      GTEST_SKIP() << "/" << name << " cannot be read here";
    }
    names.push_back(name);
  }
  closedir(root);
  std::sort(names.begin(), names.end());

  RunRequest request;
  request.program = TORVISK_PATH;
  request.arguments = {"/"};
  const RunResult torvisk = program_runner::runProgram(request);
  EXPECT_EQ(torvisk.exitStatus, 0);
  std::vector<std::string> reported;
  const std::string label = "\r\nFont File: /";
  for (std::size_t at = torvisk.stdoutBytes.find(label); at != std::string::npos;
       at = torvisk.stdoutBytes.find(label, at + 1)) {
    const std::size_t start = at + label.size();
    const std::size_t end = torvisk.stdoutBytes.find('\r', start);
    reported.push_back(torvisk.stdoutBytes.substr(start, end - start));
  }
  EXPECT_EQ(reported, names);

  std::vector<std::string> listed;
  std::size_t width = 12;
  for (const std::string& name : names) {
    width = std::max(width, name.size());
    listed.push_back(lowerCased(name));
  }
  std::sort(listed.begin(), listed.end());
  request.program = GLENVA_PATH;
  const RunResult glenva = program_runner::runProgram(request);
  EXPECT_EQ(glenva.exitStatus, 0);
  const std::string headings = glenvaHeadings(width);
  ASSERT_EQ(glenva.stdoutBytes.substr(0, headings.size()), headings);
  std::vector<std::string> column;
  for (std::size_t at = headings.size(); at < glenva.stdoutBytes.size();) {
    const std::size_t end = glenva.stdoutBytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string name = glenva.stdoutBytes.substr(at, std::min(width, end - at));
    name.erase(name.find_last_not_of(' ') + 1);
    column.push_back(name);
    at = end + 2;
  }
  EXPECT_EQ(column, listed);
}

}  // namespace

namespace {

// The "fileId" of each file record of a JSON run, by path, its size, time and id checked
// against stat(2) of that path.
std::map<std::string, std::string> checkedFileIds(const std::string& records) {
  std::map<std::string, std::string> ids;
  for (std::size_t at = 0; at < records.size();) {
    const std::size_t end = records.find('\n', at);
    const std::string line = records.substr(at, end - at);
    at = end + 1;
    const std::string start = R"({"type":"file","path":")";
    if (line.compare(0, start.size(), start) != 0) continue;
    const std::size_t pathEnd = line.find('"', start.size());
    const std::string path = line.substr(start.size(), pathEnd - start.size());
    const std::string facts = fontscan_test::fileFactsMembers(path);
    EXPECT_EQ(line.substr(pathEnd + 1, facts.size()), facts) << line;
    const std::size_t id = facts.find(R"("fileId":")") + 10;
    ids[path] = facts.substr(id, facts.size() - id - 1);
  }
  return ids;
}

}  // namespace

TEST(FileFacts, SizeTimeAndIdentityAreTheFilesOwnThroughEveryName) {
  const ScratchDirectory scratch("fontscan-facts");
  const std::string dir = scratch.path();
  const std::string font = "%!PS-AdobeFont-1.0: Facts 001\n/FontInfo 2 dict dup begin\n"
                           "/FullName (Facts) readonly def\nend readonly def\n";
  writeFile(dir + "/a.pfa", font);
  writeFile(dir + "/b_copy.pfa", font);
  ASSERT_EQ(link((dir + "/a.pfa").c_str(), (dir + "/c_hard.pfa").c_str()), 0);
  ASSERT_EQ(symlink("a.pfa", (dir + "/d_link.pfa").c_str()), 0);
  // A time the calendar must get right: 2010-11-10T14:03:27.9Z, rounded down.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1289397807, 900000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/b_copy.pfa").c_str(), times, 0), 0);

  RunRequest request;
  request.program = TORVISK_PATH;
  request.arguments = {"--json", dir + "/*.pfa"};
  const RunResult first = program_runner::runProgram(request);
  ASSERT_EQ(first.exitStatus, 0) << first.stderrBytes;
  EXPECT_NE(first.stdoutBytes.find(R"("modified":"2010-11-10T14:03:27Z")"), std::string::npos);
  const std::map<std::string, std::string> ids = checkedFileIds(first.stdoutBytes);
  ASSERT_EQ(ids.size(), 4u) << first.stdoutBytes;
  // A hard link and a symbolic link name the file itself; a copy is a file of its own.
  EXPECT_EQ(ids.at(dir + "/c_hard.pfa"), ids.at(dir + "/a.pfa"));
  EXPECT_EQ(ids.at(dir + "/d_link.pfa"), ids.at(dir + "/a.pfa"));
  EXPECT_NE(ids.at(dir + "/b_copy.pfa"), ids.at(dir + "/a.pfa"));

  // Changed between two runs: its new size and time, through all its names; glenva's records
  // say the same.
  const std::string longer = font + "% a comment that makes it longer\n";
  writeFile(dir + "/a.pfa", longer);
  const struct timespec later[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/a.pfa").c_str(), later, 0), 0);
  request.program = GLENVA_PATH;
  const RunResult second = program_runner::runProgram(request);
  ASSERT_EQ(second.exitStatus, 0) << second.stderrBytes;
  EXPECT_EQ(checkedFileIds(second.stdoutBytes), ids);
  EXPECT_EQ(std::count(second.stdoutBytes.begin(), second.stdoutBytes.end(), '\n'), 5);
  EXPECT_NE(second.stdoutBytes.find(R"("size":)" + std::to_string(longer.size())),
            std::string::npos);
}

TEST(Companions, TheMetricFilesBesideAFontAreNamedAndReadFromItsOwnFolder) {
  using namespace std::string_literals;
  const ScratchDirectory scratch("fontscan-companions");
  const std::string dir = scratch.path();
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  const std::string font = dir + "/sub/TIR.PFB";
  writeFile(font, "%!PS-AdobeFont-1.0: Times-Roman 001\n/FontName /Times-Roman def\n");
  writeFile(dir + "/sub/tir.pfm",
            fontscan_test::pfm(0x100, 30, 147, 153, "Times\0Times-Bold\0"s));
  writeFile(dir + "/sub/TIR.AFM", "StartFontMetrics 4.1\nFontName Times-Roman\n");
  writeFile(dir + "/TIR.inf", "beside the folder, not the font");  // one folder up: not its
  RunRequest request;
  request.program = TORVISK_PATH;
  request.arguments = {"--json", "--companions", "-r", dir + "/*.pfb"};
  const RunResult result = program_runner::runProgram(request);
  EXPECT_EQ(result.exitStatus, 0) << result.stderrBytes;
  EXPECT_EQ(result.stdoutBytes,
            R"({"type":"file","path":")" + font + "\"" + fontscan_test::fileFactsMembers(font) +
                R"(,"format":"pfa","signature":"Adobe","error":"no FontInfo",)"
                R"("FontName":"Times-Roman","companions":["TIR.AFM","tir.pfm"],)"
                R"("windowsName":"Times","companionNames":[{"file":"tir.pfm","name":"Times-Bold"}]})"
                "\n"
                R"({"type":"summary","files":1,"fonts":0,"notFonts":0,"noFontInfo":1,)"
                R"("filesPassedOver":0,"foldersPassedOver":0,"status":0})" "\n");
}
