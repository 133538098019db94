// The font header reader: loads the first bytes of a Type 1 font file, recognises its header
// signature and walks the clear-text /FontInfo dictionary line by line.
#ifndef FONTSCAN_HEADER_READER_H
#define FONTSCAN_HEADER_READER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fontscan/bounded_text.h"
#include "fontscan/file_system.h"
#include "fontscan/postscript_text.h"

namespace fontscan {

// Only this many bytes of a font file are ever read.
constexpr std::size_t kHeaderCapacity = 16384;

// The form a file's bytes came in, as its read found it: a PFA or PFB file (or any other
// file), or one of the Mac wrappers whose clear text the read took out of a resource fork.
enum class FileFormat : std::uint8_t { Pfa, Pfb, AppleDouble, AppleSingle, MacBinary, ResourceFork };

// What the read of a file knows of the container its bytes came in.
struct FileContainer {
  FileFormat format = FileFormat::Pfa;
  bool forkInStream = false;  // a resource fork read from the stream beside an empty file
  std::array<unsigned char, 8> typeAndCreator{};  // the wrapper's Finder info; zeros when none
};

// True for a Mac wrapper's format.
inline bool isMacWrapper(FileFormat format) {
  return format != FileFormat::Pfa && format != FileFormat::Pfb;
}

// What the read of a file gave, and the container its bytes came in.
struct FontRead {
  ReadResult result;
  FileContainer container;
};

// One data area reused for every file. Only bytes 1 to count belong to the current file: its
// first bytes, or the clear text a wrapper holds.
struct FontHeader {
  std::array<unsigned char, kHeaderCapacity> data{};
  std::uint16_t count = 0;
  int position = 1;  // 1-based start of the line being looked at
  FileContainer container;
};

enum class HeaderKind { None = 0, Adobe = 1, FontType = 2, CIDFont = 3 };

// The name of a signature, as torvisk's "Font type:" line and JSON's "signature" give it.
std::string_view headerKindName(HeaderKind kind);

// How a program shows a key's value: the text between parentheses, the line's second word, or
// the names of an array ([/Weight /Width]).
enum class ValueKind { ParenText, Word, NameArray };

// One of the seven /FontInfo keys recognised, numbered 1 to 7 in table order.
struct FontInfoKey {
  int number;
  std::string_view key;    // as written in the font, case-sensitive
  std::string_view label;  // torvisk's label, 11 characters
  ValueKind kind;
};

extern const std::array<FontInfoKey, 7> kFontInfoKeys;

// The dictionary's further keys that the JSON records give, numbered 8 to 12 in table order
// (no label: the text reports do not show them).
extern const std::array<FontInfoKey, 5> kMoreFontInfoKeys;

// The key numbered number, 1 to 12, of either table.
const FontInfoKey& fontInfoKey(int number);

// The keys a walk of /FontInfo hands to its handler.
enum class FontInfoKeys { Seven, WithMore };

// Where a walk of /FontInfo went, 1-based: the position of "/FontInfo" (0 when absent) and the
// start of the line that ended the block (count + 1 when the data ended first).
struct FontInfoSpan {
  int start = 0;
  int end = 0;
};

// The line window handed to a key handler: the data from the start of the line on, at most
// this many bytes. Line ends inside it are ordinary bytes.
constexpr std::size_t kLineWindow = 255;

// Called for each line of the block whose first word is a key.
using KeyHandler = std::function<void(int key, std::string_view window, FontHeader& header)>;

// Reads the first bytes of the file at path into header (count set, position 1), the clear
// text of a Mac wrapper in their place (readFontStart); throws RuntimeError, naming the file by
// shownPath, when it cannot be opened, read or closed.
void loadHeader(FontHeader& header, FileSystem& fs, const std::string& path,
                std::string_view shownPath);

// loadHeader for a file shown under the path it is opened by.
void loadHeader(FontHeader& header, FileSystem& fs, const std::string& path);

// Takes the result of reading the file opened as path and shown as shownPath into header's
// data area: sets the count, the container and position 1, or throws RuntimeError for a read
// that failed.
void acceptHeader(FontHeader& header, const FontRead& read, std::string_view shownPath,
                  std::string_view path);

// The signature found in the first 30 bytes of the data, or the 31 bytes of a CID-keyed font's
// at its start.
HeaderKind classifyHeader(const FontHeader& header);

// classifyHeader for the first count bytes at data.
HeaderKind classifySignature(const unsigned char* data, std::size_t count);

// The count of the first bytes a font's reports look at: a CID-keyed font's clear text ends
// where its font dictionaries (/FDArray) or its binary data (StartData) begin, the keys inside
// and after them no part of the font's own; any other file's count as it is.
std::size_t clearTextCount(const unsigned char* data, std::size_t count);

// 1-based position of the first occurrence of pattern wholly within data[1..count]; 0 if none.
int findPattern(const unsigned char* data, std::size_t count, std::string_view pattern);

// Finds "/FontInfo" and calls handler for every following line that begins with a key, up to
// a line whose first word is "end" or the end of the data; false when "/FontInfo" is absent.
bool scanFontInfo(FontHeader& header, const KeyHandler& handler);

// scanFontInfo for the keys asked for, setting span to where the walk went.
bool scanFontInfo(FontHeader& header, const KeyHandler& handler, FontInfoKeys keys,
                  FontInfoSpan& span);

// The text between the next parenthesis pair at or after the position, nesting counted,
// moving the position past it; what was gathered when the data ends first. The text is a view
// into the data area, valid until the next loadHeader.
std::string_view readParenText(FontHeader& header);

// The number of keys of both tables, the highest key number.
constexpr int kKeyCount = static_cast<int>(std::tuple_size<decltype(kFontInfoKeys)>::value +
                                           std::tuple_size<decltype(kMoreFontInfoKeys)>::value);

// A set of the key numbers 1 to kKeyCount.
struct KeySet {
  std::uint16_t bits = 0;
  constexpr bool has(int number) const {
    return number >= 1 && number <= kKeyCount && ((bits >> number) & 1U) != 0;
  }
};

// The set of the key numbers given.
constexpr KeySet keySet(std::initializer_list<int> numbers) {
  KeySet set;
  for (const int number : numbers) set.bits = static_cast<std::uint16_t>(set.bits | (1U << number));
  return set;
}

// Where a reading ends a text it takes: as the text reports read it (a backslash an ordinary
// byte, so \( and \) count as parentheses), or where PostScript ends the string (a backslash
// escapes the next byte); the walk goes on where the text reports' reading ends, either way.
enum class TextEnd { AsTheTextReports, AsPostScript };

// How a report reads a file's clear text: the /FontInfo keys whose lines it recognises, the
// keys among them whose parenthesised text it takes (the walk moving on past the text, so that
// the key lines a text holds are no key lines), where a text ends, and whether it also reads
// the font dictionary's keys outside /FontInfo.
struct Reading {
  KeySet recognised;
  KeySet textTaken;
  TextEnd textEnd = TextEnd::AsTheTextReports;
  bool clearText = false;
};

// What a file is, by its record.
enum class RecordKind { NotAFont, NoFontInfo, Font };

// A key line of /FontInfo that a reading recognises: its key's number, where its line starts
// (0-based, in the data area), and its value as written (0-based start and size in the data
// area): the text taken, a word key's second word of the line (space alone delimiting), a name
// array key's array (nameArrayText); empty for a text not taken. mayBeCut says that a word may
// have been cut short by the line window or the end of the bytes read.
struct RecordEntry {
  std::uint8_t key;
  bool mayBeCut;
  std::uint16_t lineStart;
  std::uint16_t valueStart;
  std::uint16_t valueSize;
};

// The most key lines a walk can meet: each holds a key of at least 7 bytes, the space or
// parenthesis after it and a line end.
constexpr std::size_t kMostRecordEntries = kHeaderCapacity / 9 + 1;

// A file's record, as readRecord gives it: its signature and container, whether /FontInfo was
// found, its key lines in file order, and with a reading that asks for it the clear text's
// keys outside /FontInfo. Views into the data area (valid until the next load) and a fixed
// table of entries: a record needs no memory of its own.
struct FontRecord {
  HeaderKind signature = HeaderKind::None;
  FileContainer container;
  bool hasFontInfo = false;
  std::string_view data;  // the bytes of the current file in the data area
  std::size_t entryCount = 0;
  std::array<RecordEntry, kMostRecordEntries> entries;
  ClearTextValues clearText;
};

// Reads the file whose bytes header holds by reading: its signature, and for a font one walk
// of /FontInfo (scanFontInfo's) handing each line whose key the reading recognises to the
// record's entries, and, when the reading asks, the keys outside the block (scanClearText).
FontRecord readRecord(const FontHeader& header, const Reading& reading);

// What the record says the file is.
RecordKind recordKind(const FontRecord& record);

// The value of an entry of record, a view into its data.
inline std::string_view entryValue(const FontRecord& record, const RecordEntry& entry) {
  return record.data.substr(entry.valueStart, entry.valueSize);
}

// The array of names a line window's key defines, from its '[' to the first ']' after it on the
// same line; the line's second word (which runs on over line ends, as a word does) where the
// line holds no such array.
std::string_view nameArrayText(std::string_view window);

}  // namespace fontscan

#endif  // FONTSCAN_HEADER_READER_H
