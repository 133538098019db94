#include "glenva/summary_line.h"

#include <algorithm>

namespace glenva {

namespace {

// Key numbers of the /FontInfo key table that feed the table's columns.
constexpr int kVersionKey = 1;
constexpr int kFullNameKey = 3;
constexpr int kWeightKey = 5;
constexpr int kItalicAngleKey = 6;
constexpr int kFixedPitchKey = 7;

constexpr std::size_t kFullNameWidth = 30;
constexpr std::size_t kVersionWidth = 7;
constexpr std::size_t kWeightWidth = 8;
constexpr std::size_t kItalicWidth = 6;
constexpr std::size_t kAttributesRuleWidth = 10;  // the separator under "Attr"

// The written exponent of a real number must lie within -63..63.
constexpr int kExponentLimit = 63;

// The heading line: the first heading, then, two columns past the name column, the others.
constexpr std::string_view kNameHeading = "Fontfile";
constexpr std::string_view kOtherHeadings = "Font name                      Version Weight   Attr";

// A positive magnitude 0.digits x 10^exponent, digits without leading or trailing zeros.
struct DecimalMagnitude {
  std::string_view digits;
  int exponent;
};

// The italic angle is read as a 6-byte real (8-bit exponent, 40-bit significand), so the
// magnitudes it can hold run from 2^-128 (about 2.9e-39) to (2^40 - 1) * 2^87 (about 1.7e38).
// The limits are the exact decimal expansions of those two numbers (python: 5**128 and
// (2**40-1)*2**87), and a magnitude is compared with them exactly: one equal to the largest
// still reads, one above it does not; one equal to the smallest is nonzero, one below it
// (but not zero) reads as zero.
constexpr DecimalMagnitude kLargestReal{"1701411834603144892267766311815217152", 39};
constexpr DecimalMagnitude kSmallestReal{
    "293873587705571876992184134305561419454666389193021880377187926569604314863681793212890625",
    -38};

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// Negative, zero or positive as a is smaller than, equal to or larger than b.
int compareMagnitudes(DecimalMagnitude a, DecimalMagnitude b) {
  if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
  // Equal exponents: with trailing zeros stripped, byte order of the digits is numeric order.
  return a.digits.compare(b.digits);
}

}  // namespace

SummaryFields defaultSummaryFields() {
  SummaryFields fields;
  fields.version.assign("??unk??");
  fields.fullName.assign("??unknown name??");
  fields.weight.assign("??weight??");
  fields.italic.assign("0");
  fields.fixed.assign("false");
  return fields;
}

std::string padTo(std::string_view text, std::size_t width) {
  std::string padded(text.substr(0, width));
  padded.resize(width, ' ');
  return padded;
}

RealReading readReal(std::string_view word) {
  std::size_t at = 0;
  const auto digitsFrom = [&word, &at]() {
    const std::size_t start = at;
    while (at < word.size() && isDigit(word[at])) ++at;
    return word.substr(start, at - start);
  };

  if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
  const std::string_view integerDigits = digitsFrom();
  bool hasPoint = false;
  std::string_view fractionDigits;
  if (at < word.size() && word[at] == '.') {
    hasPoint = true;
    ++at;
    fractionDigits = digitsFrom();
  }
  // Digits on either side of the point may be missing, even both ("." reads as zero), but a
  // number needs at least a digit or the point.
  if (integerDigits.empty() && !hasPoint) return RealReading::NotANumber;

  int writtenExponent = 0;
  if (at < word.size() && (word[at] == 'E' || word[at] == 'e')) {
    ++at;
    bool negative = false;
    if (at < word.size() && (word[at] == '+' || word[at] == '-')) negative = word[at++] == '-';
    const std::string_view exponentDigits = digitsFrom();
    if (exponentDigits.empty()) return RealReading::NotANumber;
    // Saturates just past the limit, so any run of digits counts without overflowing.
    for (const char digit : exponentDigits) {
      writtenExponent = std::min(writtenExponent * 10 + (digit - '0'), kExponentLimit + 1);
    }
    if (negative) writtenExponent = -writtenExponent;
  }
  if (at != word.size()) return RealReading::NotANumber;
  if (writtenExponent < -kExponentLimit || writtenExponent > kExponentLimit) {
    return RealReading::NotANumber;
  }

  std::string digits(integerDigits);
  digits += fractionDigits;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return RealReading::Zero;
  const std::size_t last = digits.find_last_not_of('0');
  const DecimalMagnitude magnitude{
      std::string_view(digits).substr(first, last - first + 1),
      static_cast<int>(integerDigits.size()) - static_cast<int>(first) + writtenExponent};
  if (compareMagnitudes(magnitude, kLargestReal) > 0) return RealReading::NotANumber;
  if (compareMagnitudes(magnitude, kSmallestReal) < 0) return RealReading::Zero;
  return RealReading::Nonzero;
}

void fillSummaryField(SummaryFields& fields, int key, std::string_view value) {
  switch (key) {
    case kVersionKey:
      fields.version.assign(padTo(value, kVersionWidth));
      break;
    case kFullNameKey:
      fields.fullName.assign(padTo(value, kFullNameWidth));
      break;
    case kWeightKey:
      fields.weight.assign(padTo(value, kWeightWidth));
      break;
    case kItalicAngleKey: {
      // Only a space delimits, so a word directly followed by its line end runs on into the
      // next line and does not read as a number; its first bytes are shown, line end and all.
      const std::string_view word = value;
      switch (readReal(word)) {
        case RealReading::NotANumber:
          fields.italic.assign(word.substr(0, kItalicWidth));
          break;
        case RealReading::Zero:
          fields.italic.assign("      ");
          break;
        case RealReading::Nonzero:
          fields.italic.assign("Slant ");
          break;
      }
      break;
    }
    case kFixedPitchKey: {
      // Any word but false in some letter case, the empty word included, means fixed pitch.
      fields.fixed.assign(fontscan::upperAscii(value) == "FALSE" ? "" : "Fix");
      break;
    }
    default:
      break;
  }
}

void printHeadings(fontscan::OutputChannel& out, std::size_t nameWidth) {
  out.write(padTo(kNameHeading, nameWidth + 2));
  out.writeLine(kOtherHeadings);
  // Code page 437 0xC4 is the horizontal box line.
  std::string separator(nameWidth, '\xC4');
  separator += "  ";
  separator.append(kFullNameWidth, '\xC4');
  separator += ' ';
  separator.append(kVersionWidth, '\xC4');
  separator += ' ';
  separator.append(kWeightWidth, '\xC4');
  separator += ' ';
  separator.append(kAttributesRuleWidth, '\xC4');
  out.writeLine(separator);
}

namespace {

// Writes the name field of a line: the name, then spaces up to nameWidth columns. The column
// is as wide as the longest name listed, up to its widest; a name is never cut: a longer one
// is shown whole and moves the rest of its line right.
void printNameField(fontscan::OutputChannel& out, std::string_view displayName,
                    std::size_t nameWidth) {
  out.writeName(displayName);
  const std::size_t columns = out.nameColumns(displayName);
  if (columns < nameWidth) out.write(std::string(nameWidth - columns, ' '));
}

}  // namespace

void printSummary(fontscan::OutputChannel& out, fontscan::FontHeader& header,
                  std::string_view displayName, std::size_t nameWidth) {
  printRecordSummary(out, fontscan::readRecord(header, kGlenvaReading), displayName, nameWidth);
}

void printRecordSummary(fontscan::OutputChannel& out, const fontscan::FontRecord& record,
                        std::string_view displayName, std::size_t nameWidth) {
  SummaryFields fields;
  const LineKind kind = summaryOf(record, fields);
  printSummaryLine(out, kind,
                   {fields.fullName.view(), fields.version.view(), fields.weight.view(),
                    fields.italic.view(), fields.fixed.view()},
                   displayName, nameWidth);
}

LineKind summaryOf(const fontscan::FontRecord& record, SummaryFields& fields) {
  if (record.signature == fontscan::HeaderKind::None) return LineKind::NotAFont;
  if (!record.hasFontInfo) return LineKind::NoFontInfo;
  fields = defaultSummaryFields();
  for (std::size_t i = 0; i < record.entryCount; ++i) {
    const fontscan::RecordEntry& entry = record.entries[i];
    fillSummaryField(fields, entry.key, fontscan::entryValue(record, entry));
  }
  return LineKind::Fields;
}

void printSummaryLine(fontscan::OutputChannel& out, LineKind kind, const LineTexts& texts,
                      std::string_view displayName, std::size_t nameWidth) {
  printNameField(out, displayName, nameWidth);
  switch (kind) {
    case LineKind::NotAFont:
      out.writeLine("  does not appear to be a Type 1 font outline");
      return;
    case LineKind::NoFontInfo:
      out.writeLine(" does not contain a /FontInfo header");
      return;
    case LineKind::Fields:
      break;
  }
  // The fields are written as they stand: defaults unpadded, font texts with any line-end
  // bytes they carry.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out.write(i == 0 ? "  " : " ");
    out.writeFontText(texts[i]);
  }
  out.writeLine();
}

void printUnreadable(fontscan::OutputChannel& out, std::string_view displayName,
                     std::size_t nameWidth, int code) {
  printNameField(out, displayName, nameWidth);
  out.write("  could not be read (error ");
  out.write(fontscan::ReportedCode(code).view());
  out.writeLine(")");
}

}  // namespace glenva
