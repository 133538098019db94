#include "fontscan/postscript_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "fontscan/byte_vectors.h"
#include "fontscan/json_lines.h"

namespace fontscan {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The classes of the bytes of the clear text, a bit each: white space and delimiters.
enum ByteClass : unsigned char { kWhiteSpace = 1, kDelimiter = 2 };

constexpr std::array<unsigned char, 256> kByteClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (const unsigned char c : {' ', '\t', '\n', '\r', '\f', '\0'}) classes[c] |= kWhiteSpace;
  for (const unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) {
    classes[c] |= kDelimiter;
  }
  return classes;
}();

// For the first byte of each of the clear text's key names, the second byte of the names that
// begin with it (they share it); 0 for a byte that begins none.
constexpr std::array<char, 256> kKeySecondBytes = [] {
  std::array<char, 256> second{};
  for (const std::string_view name : kClearTextKeyNames) {
    second[static_cast<unsigned char>(name[0])] = name[1];
  }
  return second;
}();

constexpr bool keysShareTheirSecondBytes() {
  for (const std::string_view name : kClearTextKeyNames) {
    if (kKeySecondBytes[static_cast<unsigned char>(name[0])] != name[1]) return false;
  }
  return true;
}
static_assert(keysShareTheirSecondBytes(), "the keys that begin alike go on alike");

// True when the two bytes at at may begin a key's name.
bool mayBeginKey(const char* at) {
  const char second = kKeySecondBytes[static_cast<unsigned char>(at[0])];
  return second != 0 && second == at[1];
}

unsigned char byteClass(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

bool isWhiteSpace(char c) { return (byteClass(c) & kWhiteSpace) != 0; }

bool isRegular(char c) { return (byteClass(c) & (kWhiteSpace | kDelimiter)) == 0; }

// The value of a digit in a radix number (0-9, then A-Z or a-z for 10-35); 36 for none.
int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  // No base that radixNumber accepts is above 36, so its digit >= base test refuses such a
  // character without a case of its own.
  return 36;
}

// The largest magnitude an integer has in a record: beyond it a JSON reader that keeps
// numbers as doubles would round it.
constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;

// The first position at or after from in text that holds no decimal digit.
std::size_t digitsEnd(std::string_view text, std::size_t from) {
  while (from < text.size() && isDigit(text[from])) ++from;
  return from;
}

// digits (decimal) without their leading zeros, "0" for none left.
std::string_view withoutLeadingZeros(std::string_view digits) {
  // Empty input gives "0" as well, which jsonNumber needs for the missing integer part of .5.
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// The decimal form of a radix number such as 16#FF; empty when token is none or too large.
std::string radixNumber(std::string_view token, std::size_t hash) {
  const std::string_view baseDigits = token.substr(0, hash);
  const std::string_view digits = token.substr(hash + 1);
  // digitsEnd stops short of hash when the base holds a sign or a letter, so -16#FF is refused.
  if (baseDigits.empty() || digitsEnd(baseDigits, 0) != hash || digits.empty()) return {};
  int base = 0;
  for (const char c : baseDigits) {
    base = base * 10 + (c - '0');
    // Checked at each digit, so that a long base cannot overflow the int.
    if (base > 36) return {};
  }
  if (base < 2) return {};
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = digitValue(c);
    if (digit >= base) return {};
    // For 16#FF value is 15, then 15 * 16 + 15 = 255. On entry value is at most 2^53 and base at
    // most 36, so the sum fits 64 bits before the limit is tested.
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > kExactLimit) return {};
  }
  return std::to_string(value);
}

// The power of ten of the first digit that is not zero in the number integer.fraction times
// ten to the power exponent (its digits, a sign before them allowed), held to within
// kFarPower, which lies far beyond a double's range either way; 0 when every digit is zero.
constexpr long long kFarPower = 1'000'000'000;
long long leadingPowerOfTen(std::string_view integer, std::string_view fraction,
                            std::string_view exponent) {
  long long power = 0;
  const std::size_t integerLead = integer.find_first_not_of('0');
  if (integerLead != std::string_view::npos) {
    power = static_cast<long long>(integer.size() - integerLead) - 1;
  } else {
    const std::size_t fractionLead = fraction.find_first_not_of('0');
    if (fractionLead == std::string_view::npos) return 0;
    power = -static_cast<long long>(fractionLead) - 1;
  }
  const bool negative = !exponent.empty() && exponent[0] == '-';
  long long magnitude = 0;
  for (const char c : exponent) {
    if (isDigit(c)) magnitude = std::min(magnitude * 10 + (c - '0'), kFarPower);
  }
  return power + (negative ? -magnitude : magnitude);
}

// True when a reader of doubles takes number (JSON's grammar; its integer and fraction digits
// and exponent given apart) for plus or minus infinity: beyond the largest double once
// rounded. One out of a double's range the other way, which reads as zero, is none; the two
// lie more than 600 powers of ten apart, so the power of the first digit tells them apart.
bool overflowsDouble(std::string_view number, std::string_view integer,
                     std::string_view fraction, std::string_view exponent) {
  double value = 0;
  const std::from_chars_result read =
      std::from_chars(number.data(), number.data() + number.size(), value);
  return read.ec == std::errc::result_out_of_range &&
         leadingPowerOfTen(integer, fraction, exponent) > 0;
}

// The position of the ')' that closes the PostScript string opening at text[open], nesting
// and escapes counted; npos when text ends first.
std::size_t closingParenthesis(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  for (std::size_t at = open; at < text.size(); ++at) {
    at = findFirstByte(
        text, at,
        [](SixteenBytes bytes) { return (bytes == '\\') | (bytes == '(') | (bytes == ')'); },
        [](char c) { return c == '\\' || c == '(' || c == ')'; });
    if (at == text.size()) break;
    const char c = text[at];
    if (c == '\\') {
      ++at;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return at;
    }
  }
  return std::string_view::npos;
}

constexpr std::string_view kCurrentfile = "currentfile";

constexpr std::uint64_t kHighBits = 0x8080808080808080U;

// The places among the sixteen bytes at at that the reading of the clear text may have to look
// at, outside strings, comments and values: a '%' (a comment), a '(' (a string), a '/' before
// a capital letter (every key's name begins with one), "cu" (which may begin "currentfile"),
// as laneWords gives them. The seventeenth byte, at at[16], must be there.
void placesOfSixteen(const char* at, std::uint64_t (&words)[2]) {
  const SixteenBytes bytes = sixteenBytesAt(at);
  const SixteenBytes next = sixteenBytesAt(at + 1);
  // 0x40 to 0x5F: the capital letters, and a few bytes that mustLookAt tells from them.
  const SixteenBytes mayBeCapital = (next & static_cast<unsigned char>(0xE0)) == 0x40;
  laneWords((bytes == '%') | (bytes == '(') | ((bytes == '/') & mayBeCapital) |
                ((bytes == 'c') & (next == 'u')),
            words);
}

// Reads the clear text token by token, passing over the bytes between the places it must look
// at sixteen at a time: only a string, a comment, a name that may be a key and a word
// "currentfile" change what it finds.
class ClearTextReader {
 public:
  explicit ClearTextReader(std::string_view text) : text_(text) {}

  bool scan(ClearTextValues& found) {
    for (;;) {
      toNextPlace();
      if (at_ >= text_.size()) return true;
      switch (text_[at_]) {
        case '(': skipString(); break;
        case '%': skipComment(); break;
        case '/': readName(found); break;
        default: {  // the word "currentfile"
          at_ += kCurrentfile.size();
          const std::size_t after = at_;
          skipSpace();
          if (regular() == "eexec") return false;
          at_ = after;
          break;
        }
      }
    }
  }

 private:
  // Moves the position to the next place the reading must look at: a '(' or a '%', a '/'
  // whose next bytes may begin a key, the word "currentfile"; to the end of the text when there is
  // none. Sixteen bytes at a time, the last few one by one.
  void toNextPlace() {
    for (; at_ + kVectorBytes < text_.size(); at_ += kVectorBytes) {
      std::uint64_t words[2];
      placesOfSixteen(text_.data() + at_, words);
      if ((words[0] | words[1]) == 0) continue;
      for (std::size_t half = 0; half < 2; ++half) {
        // One bit a lane, so that each lane is taken once.
        for (std::uint64_t bits = words[half] & kHighBits; bits != 0; bits &= bits - 1) {
          const std::size_t at = at_ + half * 8 + firstLane(bits);
          if (mustLookAt(at)) {
            at_ = at;
            return;
          }
        }
      }
    }
    while (at_ < text_.size() && !mustLookAt(at_)) ++at_;
  }

  // True when the byte at at is a place the reading must look at.
  bool mustLookAt(std::size_t at) const {
    switch (text_[at]) {
      case '(':
      case '%':
        return true;
      case '/':
        return at + 2 < text_.size() && mayBeginKey(text_.data() + at + 1);
      case 'c':
        return isWord(at, kCurrentfile);
      default:
        return false;
    }
  }

  // True when the regular bytes at at are the word word, a word of its own: the first bytes,
  // or ones after a byte that is not regular (a '/' before them makes them a name), with no
  // regular byte after them.
  bool isWord(std::size_t at, std::string_view word) const {
    const std::size_t end = at + word.size();
    return (at == 0 || (!isRegular(text_[at - 1]) && text_[at - 1] != '/')) &&
           text_.compare(at, word.size(), word) == 0 &&
           (end >= text_.size() || !isRegular(text_[end]));
  }

  // Reads the name at the position (its '/'), and the value of a key.
  void readName(ClearTextValues& found) {
    ++at_;
    const std::string_view name = regular();
    for (std::size_t key = 0; key < kClearTextKeyNames.size(); ++key) {
      if (name == kClearTextKeyNames[key]) {
        readValue(static_cast<ClearTextKey>(key), found);
        return;
      }
    }
  }

  // Passes over the comment at the position, up to its line end.
  void skipComment() { at_ = findLineEnd(text_, at_); }

  // Passes over white space and comments.
  void skipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (isWhiteSpace(c)) {
        ++at_;
      } else if (c == '%') {
        skipComment();
      } else {
        return;
      }
    }
  }

  // The run of regular bytes at the position, moving past it.
  std::string_view regular() {
    // The run is empty at a delimiter, at white space or at the end; callers take that as no word.
    const std::size_t start = at_;
    while (at_ < text_.size() && isRegular(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

  // Passes over the string that opens at the position, nesting and escapes counted; false when
  // the text ends inside it.
  bool skipString() {
    const std::size_t close = closingParenthesis(text_, at_);
    at_ = close == std::string_view::npos ? text_.size() : close + 1;
    return close != std::string_view::npos;
  }

  // True when "def" comes next, after one of the words that may stand before it.
  bool defFollows() {
    skipSpace();
    std::string_view word = regular();
    if (word == "readonly" || word == "noaccess" || word == "executeonly") {
      skipSpace();
      word = regular();
    }
    return word == "def";
  }

  // Reads the value of key after its name and keeps it where it is a definition.
  void readValue(ClearTextKey key, ClearTextValues& found) {
    skipSpace();
    const std::size_t start = at_;
    std::string_view value;
    switch (key) {
      case ClearTextKey::FontName:
      case ClearTextKey::CIDFontName:
        if (at_ >= text_.size() || text_[at_] != '/') return;
        ++at_;
        value = regular();
        break;
      case ClearTextKey::Registry:
      case ClearTextKey::Ordering:
        if (at_ >= text_.size() || text_[at_] != '(') return;
        // A string the text ends inside is no definition.
        if (!skipString()) return;
        value = text_.substr(start + 1, at_ - start - 2);
        if (!defFollows()) return;
        found.values[static_cast<std::size_t>(key)] = value;
        return;
      case ClearTextKey::FontBBox:
        if (at_ < text_.size() && (text_[at_] == '{' || text_[at_] == '[')) {
          const std::size_t close = text_.find(text_[at_] == '{' ? '}' : ']', at_);
          if (close == std::string_view::npos) return;
          at_ = close + 1;
          value = text_.substr(start, at_ - start);
        } else {
          value = regular();
        }
        break;
      case ClearTextKey::Encoding:
        value = regular();
        // An encoding built in place begins with its size: 256 array.
        if (!value.empty() && !jsonNumber(value).empty()) {
          found.values[static_cast<std::size_t>(key)] = std::string_view("custom");
          return;
        }
        break;
      default:
        value = regular();
        break;
    }
    if (value.empty() || !defFollows()) return;
    found.values[static_cast<std::size_t>(key)] = value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Appends the decimal form of the radix number token, whose first '#' stands at hash; false,
// text as it was, where it is none or too large.
bool appendRadixNumber(JsonText& text, std::string_view token, std::size_t hash) {
  const std::string number = radixNumber(token, hash);
  text += number;
  return !number.empty();
}

// Appends the JSON number of token, a PostScript real number (its sign minus, its integer digits
// and their end given) where it is one; false, text as it was, otherwise.
bool appendRealNumber(JsonText& text, std::string_view token, std::string_view minus,
                      std::string_view integer, std::size_t integerEnd) {
  const bool point = token[integerEnd] == '.';
  const std::size_t fractionStart = integerEnd + (point ? 1 : 0);
  const std::size_t fractionEnd = digitsEnd(token, fractionStart);
  const std::string_view fraction = token.substr(fractionStart, fractionEnd - fractionStart);
  if (integer.empty() && fraction.empty()) return false;
  std::string_view exponent;
  if (fractionEnd < token.size()) {
    if (token[fractionEnd] != 'e' && token[fractionEnd] != 'E') return false;
    exponent = token.substr(fractionEnd + 1);
    const std::size_t sign = exponent.empty() || (exponent[0] != '+' && exponent[0] != '-') ? 0 : 1;
    if (exponent.size() == sign || digitsEnd(exponent, sign) != exponent.size()) return false;
  }
  const std::size_t start = text.size();
  text += minus;
  text += withoutLeadingZeros(integer);
  if (point) {
    text += '.';
    text += fraction.empty() ? std::string_view("0") : fraction;
  }
  text += token.substr(fractionEnd);
  if (overflowsDouble(text.view().substr(start), integer, fraction, exponent)) {
    text.resize(start);
    return false;
  }
  return true;
}

}  // namespace

DecodedStringByte decodeStringEscapeOrLineEnd(std::string_view text, std::size_t at) {
  const char c = text[at++];
  if (c != '\\') {  // a line end
    if (c == '\r' && at < text.size() && text[at] == '\n') ++at;
    return {'\n', true, at};
  }
  if (at == text.size()) return {0, false, at};
  const char escaped = text[at++];
  switch (escaped) {
    case 'n': return {'\n', true, at};
    case 'r': return {'\r', true, at};
    case 't': return {'\t', true, at};
    case 'b': return {'\b', true, at};
    case 'f': return {'\f', true, at};
    case '\r':
      if (at < text.size() && text[at] == '\n') ++at;
      return {0, false, at};
    case '\n': return {0, false, at};
    default: break;
  }
  if (isOctalDigit(escaped)) {
    unsigned value = static_cast<unsigned>(escaped - '0');
    for (int digits = 1; digits < 3 && at < text.size() && isOctalDigit(text[at]); ++digits) {
      value = value * 8 + static_cast<unsigned>(text[at++] - '0');
    }
    return {static_cast<char>(value & 0xFF), true, at};
  }
  return {escaped, true, at};  // \\, \(, \) and a backslash before any other byte
}

std::string decodePostScriptString(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && !isStringEscapeOrLineEnd(text[end])) ++end;
    bytes.append(text.data() + at, end - at);
    if (end == text.size()) break;
    const DecodedStringByte decoded = decodeStringEscapeOrLineEnd(text, end);
    if (decoded.present) bytes += decoded.byte;
    at = decoded.next;
  }
  return bytes;
}

std::string_view postScriptStringText(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return {};
  const std::size_t close = closingParenthesis(text, open);
  return text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                               : close - open - 1);
}

std::string jsonNumber(std::string_view token) {
  JsonText number;
  appendJsonNumber(number, token);
  return std::string(number.view());
}

bool appendJsonNumber(JsonText& text, std::string_view token) {
  const bool signed_ = !token.empty() && (token[0] == '+' || token[0] == '-');
  const std::string_view minus = signed_ && token[0] == '-' ? "-" : "";
  const std::size_t integerStart = signed_ ? 1 : 0;
  const std::size_t integerEnd = digitsEnd(token, integerStart);
  const std::string_view integer = token.substr(integerStart, integerEnd - integerStart);
  // An integer, the most usual number, is read here and at once; a '#' never stands before
  // integerEnd.
  if (integerEnd == token.size()) {
    if (integer.empty()) return false;
    const std::string_view digits = withoutLeadingZeros(integer);
    constexpr std::string_view kLimitDigits = "9007199254740992";  // 2^53
    if (digits.size() > kLimitDigits.size() ||
        (digits.size() == kLimitDigits.size() && digits > kLimitDigits)) {
      return false;
    }
    text += minus;
    text += digits;
    return true;
  }
  const std::size_t hash = token.find('#', integerEnd);
  if (hash != std::string_view::npos) return appendRadixNumber(text, token, hash);
  return appendRealNumber(text, token, minus, integer, integerEnd);
}

// found is not cleared first: a key that text does not define keeps the value it came with.
bool scanClearText(std::string_view text, ClearTextValues& found) {
  return ClearTextReader(text).scan(found);
}

std::string jsonFontBBoxArray(std::string_view written) {
  JsonText array;
  appendJsonFontBBoxArray(array, written);
  return std::string(array.view());
}

bool appendJsonFontBBoxArray(JsonText& text, std::string_view written) {
  if (written.size() < 2) return false;
  const char open = written.front();
  if (!((open == '{' && written.back() == '}') || (open == '[' && written.back() == ']'))) {
    return false;
  }
  const std::string_view inside = written.substr(1, written.size() - 2);
  const std::size_t start = text.size();
  text += '[';
  int numbers = 0;
  for (std::size_t at = 0; at < inside.size();) {
    if (isWhiteSpace(inside[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < inside.size() && !isWhiteSpace(inside[end])) ++end;
    if (++numbers > 1) text += ',';
    if (!appendJsonNumber(text, inside.substr(at, end - at))) {
      text.resize(start);
      return false;
    }
    at = end;
  }
  if (numbers != 4) {
    text.resize(start);
    return false;
  }
  text += ']';
  return true;
}

std::string jsonNameArray(std::string_view written) {
  if (written.size() < 2 || written.front() != '[' || written.back() != ']') return {};
  const std::string_view inside = written.substr(1, written.size() - 2);
  std::string array = "[";
  for (std::size_t at = 0; at < inside.size();) {
    if (isWhiteSpace(inside[at])) {
      ++at;
      continue;
    }
    if (inside[at] != '/') return {};
    std::size_t end = at + 1;
    while (end < inside.size() && isRegular(inside[end])) ++end;
    if (end < inside.size() && !isWhiteSpace(inside[end]) && inside[end] != '/') return {};
    if (array.size() > 1) array += ',';
    array += jsonLatin1String(inside.substr(at + 1, end - at - 1));
    at = end;
  }
  return array += ']';
}

}  // namespace fontscan
