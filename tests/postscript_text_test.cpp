// Reading the clear text as PostScript does: string escapes, numbers in JSON's grammar, the
// font dictionary's keys and the FontBBox array.
#include "fontscan/postscript_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// A copy of text in memory of exactly its size, so that a read past its end is a fault that
// AddressSanitizer reports (a std::string has its terminating zero after the end).
std::vector<char> exactly(std::string_view text) { return {text.begin(), text.end()}; }

std::string_view viewOf(const std::vector<char>& bytes) { return {bytes.data(), bytes.size()}; }

TEST(PostScriptStrings, EscapesAndLineEndsAsPostScriptReadsThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\\n\\r\\t\\b\\f\\\\\\(\\)", "\n\r\t\b\f\\()"},
      {"\\050c\\051 \\251", "(c) \xA9"},
      {"\\0\\12\\1234", "\0\n\x53" "4"s},      // one to three digits, a fourth is a byte
      {"\\777\\400", "\xFF\x00"s},               // the low 8 bits of a larger value
      {"\\8\\q\\ ", "8q "},                      // any other byte: the backslash dropped
      {"a\\\nb\\\r\nc\\\rd", "abcd"},            // a backslash before a line end drops both
      {"a\nb\r\nc\rd", "a\nb\nc\nd"},            // a bare line end reads as one line feed
      {"end\\", "end"},                          // a backslash at the end stands for nothing
      {"end\\\r", "end"}, {"end\r", "end\n"}, {"end\\0", "end\0"s}, {"(", "("},
      {"", ""},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(fontscan::decodePostScriptString(viewOf(exactly(text))), bytes) << text;
  }
}

TEST(PostScriptStrings, AStringEndsWherePostScriptEndsIt) {
  // The text between the outer parentheses of the string that opens at the first '('.
  const std::pair<std::string, std::string> cases[] = {
      {"(\\() readonly def", "\\("},
      {"(\\)) readonly def", "\\)"},
      {"(a\\\\) def", "a\\\\"},
      {"(x\\\\\\) y) def", "x\\\\\\) y"},
      {"(a(b)c) def", "a(b)c"},
      {"(a(\\)b)c) def", "a(\\)b)c"},
      {"((a) def", "(a) def"},
      {"(\\050) def", "\\050"},
      {"/FullName(Times)readonly", "Times"},
      {"x (a) (b)", "a"},
      {"() def", ""},
      {"(open ( def\n)", "open ( def\n)"},  // not closed: the rest of the text
      {"(a\\", "a\\"},
      {"(", ""},
      {"no string", ""},
      {"", ""},
  };
  for (const auto& [text, inside] : cases) {
    EXPECT_EQ(fontscan::postScriptStringText(viewOf(exactly(text))), inside) << text;
  }
}

TEST(PostScriptNumbers, KeepTheFontsDigitsInJsonsGrammar) {
  const std::pair<const char*, const char*> cases[] = {
      {"-12", "-12"}, {"+5", "5"}, {"007", "7"}, {"0", "0"}, {"-0", "-0"},
      {"-12.5", "-12.5"}, {"0.0", "0.0"}, {".5", "0.5"}, {"-.5", "-0.5"}, {"5.", "5.0"},
      {"007.50", "7.50"}, {"1e3", "1e3"}, {"-1.2E-1", "-1.2E-1"}, {"+.5e+2", "0.5e+2"},
      {"8#777", "511"}, {"16#FF", "255"}, {"36#zz", "1295"}, {"2#1010", "10"},
      {"16#Aa", "170"}, {"36#Z", "35"}, {"016#F", "15"},
      {"9007199254740992", "9007199254740992"}, {"-9007199254740992", "-9007199254740992"},
      {"16#20000000000000", "9007199254740992"},
      // No number, or an integer a JSON reader would not keep exact.
      {"9007199254740993", ""}, {"-90071992547409930", ""}, {"16#20000000000001", ""},
      {"1.2.3", ""}, {"False", ""}, {"-", ""}, {"+", ""}, {".", ""}, {"", ""}, {"1e", ""},
      {"1e+", ""}, {"e5", ""}, {"1x", ""}, {"16#", ""}, {"#F", ""}, {"1#0", ""},
      {"37#1", ""}, {"8#8", ""}, {"-8#7", ""}, {"100#1", ""}, {"1#1", ""}, {"0x10", ""},
      {"16#G", ""}, {"16#@", ""}, {"36#[", ""},
      // A '#' after a sign or a point makes no radix number; an integer's zeros all go but one.
      {"-16#FF", ""}, {"+16#F", ""}, {"1.5#2", ""}, {"1e2#3", ""}, {"00", "0"}, {"-007", "-7"},
  };
  for (const auto& [token, json] : cases) {
    EXPECT_EQ(fontscan::jsonNumber(viewOf(exactly(token))), json) << token;
  }
}

TEST(PostScriptNumbers, ANumberADoubleReadsAsInfinityIsNoneOneThatUnderflowsIs) {
  const std::string zeros(400, '0');
  const std::string nines(300, '9');
  const std::pair<std::string, std::string> cases[] = {
      {"1e999999", ""}, {"-1e400", ""}, {"+1E309", ""}, {"1000e306", ""},
      {"1.7976931348623159e308", ""},  // rounds up beyond the largest double
      {"1" + zeros + ".0", ""}, {"1e" + nines, ""}, {"0.001e" + nines, ""},
      {"1.7976931348623157e308", "1.7976931348623157e308"},  // the largest double
      {"1e308", "1e308"}, {"-1e-400", "-1e-400"}, {"1e-999999", "1e-999999"},
      {"1e-" + nines, "1e-" + nines}, {"0.0" + zeros + "1", "0.0" + zeros + "1"},
      {"1" + zeros + "e-395", "1" + zeros + "e-395"},  // 1e5
      {"1" + zeros + zeros + "e-490", ""},              // 1e310
      {"1" + zeros + "e-800", "1" + zeros + "e-800"},  // an underflow with many digits
      {"0e999999", "0e999999"}, {"0." + zeros + "e999999", "0." + zeros + "e999999"},
  };
  for (const auto& [token, json] : cases) {
    EXPECT_EQ(fontscan::jsonNumber(viewOf(exactly(token))), json) << token;
  }
}

TEST(PostScriptNumbers, AFontBBoxIsAnArrayOfFourNumbersInBracesOrBrackets) {
  const std::pair<const char*, const char*> cases[] = {
      {"{-168 -281 1000 924 }", "[-168,-281,1000,924]"},
      {"[0 0 1000.5 .5]", "[0,0,1000.5,0.5]"},
      {"{0\t0\n1 1}", "[0,0,1,1]"},
      {"{0 0 1000}", ""}, {"{0 0 1 1 1}", ""}, {"{0 0 a 1}", ""}, {"{0 0 1 1]", ""},
      {"0", ""}, {"{", ""}, {"", ""},
  };
  for (const auto& [written, json] : cases) {
    EXPECT_EQ(fontscan::jsonFontBBoxArray(written), json) << written;
  }
}

// The values scanClearText finds in text, as "KEY=VALUE" lines in the keys' order.
std::string found(std::string_view text, bool* endedAtEexec = nullptr) {
  const std::vector<char> bytes = exactly(text);
  fontscan::ClearTextValues values;
  const bool toTheEnd = fontscan::scanClearText(viewOf(bytes), values);
  if (endedAtEexec != nullptr) *endedAtEexec = !toTheEnd;
  std::string lines;
  for (std::size_t i = 0; i < values.values.size(); ++i) {
    if (!values.values[i]) continue;
    lines += std::string(fontscan::kClearTextKeyNames[i]) + "=";
    lines += std::string(*values.values[i]) + "\n";
  }
  return lines;
}

TEST(ClearText, DefinitionsCountLookUpsStringsAndCommentsDoNot) {
  const std::pair<std::string, std::string> cases[] = {
      {"/FontName /Times-Roman def", "FontName=Times-Roman\n"},
      {"/FontName/Times-Roman readonly def", "FontName=Times-Roman\n"},
      {"/FontName (Times) def", ""},                   // a string is no name
      {"/FontName /Times", ""},                        // no def
      {"/UniqueID get 5 eq /UniqueID known", ""},      // looked up, not defined
      {"/UniqueID 5 def /UniqueID 6 noaccess def", "UniqueID=6\n"},  // the last one counts
      {"%/UniqueID 5 def\n(/UniqueID 5 def) (\\) /PaintType 1 def)", ""},
      {"/PaintType x executeonly def", "PaintType=x\n"},
      {"/FontType 1 readonly readonly def", ""},
      {"/FontBBox{0 0 1 1}readonly def", "FontBBox={0 0 1 1}\n"},
      {"/FontBBox [0 0 1 1] def", "FontBBox=[0 0 1 1]\n"},
      {"/FontBBox 0 def", "FontBBox=0\n"},
      {"/FontBBox {0 0 1 1", ""},
      {"/Encoding StandardEncoding def", "Encoding=StandardEncoding\n"},
      {"/Encoding ISOLatin1Encoding def", "Encoding=ISOLatin1Encoding\n"},
      {"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for", "Encoding=custom\n"},
      {"/Encoding get", ""},
      {"/FontNameX /A def /Font /B def", ""},
      {"(a) /FontType 1 def (b) /PaintType 2 def", "PaintType=2\nFontType=1\n"},
      {"(%)/FontType 1 def", "FontType=1\n"},  // after the string, no comment begins
      {"/FontType", ""}, {"/FontName", ""}, {"/FontName /", ""}, {"/FontBBox", ""},
      {"/Encoding", ""}, {"/FontType 1", ""}, {"/FontType 1 readonly", ""}, {"/", ""},
      {"(", ""}, {"(\\", ""}, {"%", ""}, {"currentfile", ""},
  };
  for (const auto& [text, values] : cases) EXPECT_EQ(found(text), values) << text;
}

TEST(ClearText, EndsAtCurrentfileEexec) {
  bool endedAtEexec = false;
  EXPECT_EQ(found("/FontType 1 def currentfile eexec /PaintType 0 def", &endedAtEexec),
            "FontType=1\n");
  EXPECT_TRUE(endedAtEexec);
  EXPECT_EQ(found("/FontType 1 def currentfile /PaintType 0 def", &endedAtEexec),
            "PaintType=0\nFontType=1\n");
  EXPECT_FALSE(endedAtEexec);
  EXPECT_EQ(found("currentfile\r\neexec\r\x80\x02/FontType 1 def"s, &endedAtEexec), "");
  EXPECT_TRUE(endedAtEexec);
}

}  // namespace

// The plain reading of the clear text that scanClearText must agree with: byte by byte, each
// token read whole, every name compared with the keys.
class PlainClearTextReading {
 public:
  explicit PlainClearTextReading(std::string_view text) : text_(text) {}

  // What scanClearText(text, found) returns.
  bool read(fontscan::ClearTextValues& found) {
    for (;;) {
      skipSpace();
      if (at_ >= text_.size()) return true;
      const char c = text_[at_];
      if (c == '(') {
        skipString();
      } else if (c == '/') {
        ++at_;
        const std::string_view name = regular();
        for (std::size_t key = 0; key < fontscan::kClearTextKeyNames.size(); ++key) {
          if (name == fontscan::kClearTextKeyNames[key]) readValue(key, found);
        }
      } else if (!isRegular(c)) {
        ++at_;
      } else if (regular() == "currentfile") {
        const std::size_t after = at_;
        skipSpace();
        if (regular() == "eexec") return false;
        at_ = after;
      }
    }
  }

 private:
  static bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
  }
  static bool isRegular(char c) {
    return !isWhiteSpace(c) && std::string_view("()<>[]{}/%").find(c) == std::string_view::npos;
  }

  void skipSpace() {
    while (at_ < text_.size()) {
      if (isWhiteSpace(text_[at_])) {
        ++at_;
      } else if (text_[at_] == '%') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
      } else {
        return;
      }
    }
  }

  std::string_view regular() {
    const std::size_t start = at_;
    while (at_ < text_.size() && isRegular(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

  // Past the string at the position; false when the text ends inside it.
  bool skipString() {
    int depth = 0;
    for (; at_ < text_.size(); ++at_) {
      if (text_[at_] == '\\') {
        ++at_;
      } else if (text_[at_] == '(') {
        ++depth;
      } else if (text_[at_] == ')' && --depth == 0) {
        ++at_;
        return true;
      }
    }
    at_ = text_.size();
    return false;
  }

  bool defFollows() {
    skipSpace();
    std::string_view word = regular();
    if (word == "readonly" || word == "noaccess" || word == "executeonly") {
      skipSpace();
      word = regular();
    }
    return word == "def";
  }

  void readValue(std::size_t key, fontscan::ClearTextValues& found) {
    const std::string_view name = fontscan::kClearTextKeyNames[key];
    skipSpace();
    const std::size_t start = at_;
    const char first = at_ < text_.size() ? text_[at_] : ' ';
    std::string_view value;
    if (name == "FontName" || name == "CIDFontName") {
      if (first != '/') return;
      ++at_;
      value = regular();
    } else if (name == "Registry" || name == "Ordering") {
      if (first != '(' || !skipString()) return;
      value = text_.substr(start + 1, at_ - start - 2);
      if (defFollows()) found.values[key] = value;
      return;
    } else if (name == "FontBBox" && (first == '{' || first == '[')) {
      const std::size_t close = text_.find(first == '{' ? '}' : ']', at_);
      if (close == std::string_view::npos) return;
      at_ = close + 1;
      value = text_.substr(start, at_ - start);
    } else {
      value = regular();
      if (name == "Encoding" && !value.empty() && !fontscan::jsonNumber(value).empty()) {
        found.values[key] = std::string_view("custom");
        return;
      }
    }
    if (!value.empty() && defFollows()) found.values[key] = value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// What a reading found, as "KEY=VALUE" lines and how it ended.
std::string outcome(const fontscan::ClearTextValues& values, bool toTheEnd) {
  std::string lines = toTheEnd ? "to the end\n" : "at eexec\n";
  for (std::size_t i = 0; i < values.values.size(); ++i) {
    if (values.values[i]) {
      lines += std::string(fontscan::kClearTextKeyNames[i]) + "=";
      lines += std::string(*values.values[i]) + "\n";
    }
  }
  return lines;
}

TEST(ClearText, TheReadingThatPassesOverBytesFindsWhatThePlainReadingFinds) {
  // Each text is read at every offset behind fillers, so that each place the reading must look
  // at falls in every lane of sixteen bytes and on both sides of where they meet, and with the
  // text's end just after it.
  const std::string cases[] = {
      "/FontName /Times-Roman def /UniqueID 5 def /FontType 1 def currentfile eexec "
      "/FontType 3 def",
      // Strings with escapes and nested parentheses hide what they hold.
      "(a \\) /FontType 2 def (b) c) /FontType 1 def",
      "(x (y) /PaintType 3 def \\\\) /PaintType 1 def (currentfile eexec) /PaintType 2 def",
      "/Registry (Ad\\(o)be) def /Ordering ((Japan)) readonly def /Supplement 6 def",
      // Comments, to a CR, an LF or the end.
      "% /FontType 2 def\r/FontType 1 def %/UniqueID 3 def\n/UniqueID 4 def % currentfile eexec",
      "currentfile % a comment\n eexec /FontType 2 def",
      // Names and words that are not what they look like.
      "/currentfile eexec /FontType 1 def",
      "accurrentfile eexec /cu /FontType 2 def x/currentfile eexec /FontTypes 3 def",
      "currentfileeexec /FontType 1 def currentfile eexecx /PaintType 1 def currentfile\teexec",
      "/Eacute /Ccedilla /Fo /Un /F /FontBBox{0 0 1 1}readonly def /Encoding 256 array",
      "//FontName /A def /FontName//B def /FontName/C def",
      // A '/' before the bytes 0x40 to 0x5F that are no capital letters begins no key.
      "/@FontType 2 def /[ /\\FontType 3 def /] /^ /_FontType 4 def /`a /FontType 1 def",
      // Comments longer than sixteen bytes, ended by CR LF, by CR alone and by LF alone.
      "% a comment longer than sixteen bytes\r\n/FontType 4 def %another one longer than "
      "sixteen\r/UniqueID 7 def %and a third of them, as long\n/PaintType 2 def",
      // Bytes above 0x7F, some the stops' bytes with the high bit set, and NUL as white space.
      "\xC0/FontName /\xE9t\xE9 def \xA5/UniqueID 2 def \xAF\xA8\xE3urrentfile eexec "
      "/PaintType 1 def",
      "\xFF" "currentfile eexec /FontType 1 def",
      "\0/FontType 1\0def\0currentfile\0eexec /PaintType 1 def"s,
      // The text ends inside a key, a value, a string or a comment.
      "/FontName /Times-Roman de", "/FontNa", "/UniqueID 5 def /Font", "/FontBBox {0 0 1",
      "/Registry (Adobe", "currentfile", "currentfile ee", "%", "(", "/",
      "/Encoding StandardEncoding def /Encoding 0 1 255", "cu",
  };
  const std::string fillers[] = {" ", "x", "%\n", "/a "};
  for (const std::string& text : cases) {
    for (const std::string& filler : fillers) {
      std::string prefix;
      for (int offset = 0; offset <= 40; ++offset) {
        const std::vector<char> bytes = exactly(prefix + text);
        fontscan::ClearTextValues fast;
        fontscan::ClearTextValues plain;
        const bool fastEnd = fontscan::scanClearText(viewOf(bytes), fast);
        const bool plainEnd = PlainClearTextReading(viewOf(bytes)).read(plain);
        ASSERT_EQ(outcome(fast, fastEnd), outcome(plain, plainEnd))
            << "text [" << text << "] after " << offset << " fillers [" << filler << "]";
        prefix += filler;
      }
    }
  }
}
