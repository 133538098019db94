// JSON Lines for other programs (--json): one object per file, one per search error and
// run-time error, and a summary, each on a line of its own, UTF-8 with LF line ends.
#ifndef FONTSCAN_JSON_LINES_H
#define FONTSCAN_JSON_LINES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/header_reader.h"
#include "fontscan/json_text.h"
#include "fontscan/output_channel.h"
#include "fontscan/file_system.h"

namespace fontscan {

// The JSON string (quotes included) of bytes read as ISO 8859-1, each byte one code point:
// \" \\ \n \r \t, every other code point below U+0020 and U+007F-U+009F as \u00XX.
std::string jsonLatin1String(std::string_view bytes);

// The JSON string of a name read as UTF-8: the escapes of jsonLatin1String, and every
// character that is never shown as itself in a name (controls, bidirectional overrides...) as
// \uXXXX; any byte that is no part of a well-formed sequence (a surrogate's three-byte form
// included) as U+FFFD.
std::string jsonNameString(std::string_view name);

// The RFC 4648 base64 form of bytes, with padding.
std::string base64(std::string_view bytes);

// A time in seconds since 1970-01-01 UTC as "YYYY-MM-DDTHH:MM:SSZ" (the proleptic Gregorian
// calendar); empty text outside the years 0001 to 9999.
std::string utcTimeText(std::int64_t seconds);

// The JSON string of bytes read as Windows-1252 (the five bytes it leaves unassigned as the
// controls of their value), escaped as jsonLatin1String escapes.
std::string jsonWindows1252String(std::string_view bytes);

// A PostScript name that a companion of a font gives, and the companion's name.
struct CompanionName {
  std::string_view file;
  std::string name;  // bytes, read as Windows-1252
};

// What a file record says of the metric files beside the file: their names ("companions"),
// and what those read with --companions give: the PFM's menu name ("windowsName", bytes read
// as Windows-1252) and the PostScript names of the PFMs and AFMs ("companionNames", of which
// a record gives those that differ from the font's FontName).
struct CompanionReport {
  std::vector<std::string_view> names;
  std::string windowsName;
  std::vector<CompanionName> postScriptNames;
};

// What a file's record says of it.
enum class FileRecordKind { Font, NotAFont, NoFontInfo, PassedOver };

// In every record that names a path, the path is "path" where it is UTF-8, else "pathBytes",
// the base64 of its bytes: a POSIX name need not be UTF-8, and a Windows name may hold an
// unpaired surrogate (in its three-byte form, as the library holds names), which JSON's
// readers do not all take.

// Writes the record of the file opened as path whose first bytes header holds: "type":"file",
// "path" (or "pathBytes"), where facts are known "size", "modified" (utcTimeText, where it
// gives one) and "fileId" (fileIdText), "format" ("pfb" when the first byte is 0x80, else
// "pfa") and "signature" ("Adobe" or "FontType") for a font,
// "error" ("not a font", "no FontInfo") for a file without either, then each /FontInfo key the
// font has, in the key tables' order, with its last value: a string decoded as PostScript
// reads it, a number or boolean where the font writes one; then the font dictionary's keys of
// the clear text outside /FontInfo; then what companions says, each key where it has any.
// Returns what the record says of the file.
FileRecordKind writeJsonFileRecord(OutputChannel& out, std::string_view path,
                                   const FileFacts& facts, FontHeader& header,
                                   const CompanionReport& companions = {});

// How a JSON record reads a file: every key of both tables, the texts of /version, /Notice,
// /FullName, /FamilyName, /Weight and /Copyright taken and ended where PostScript ends them,
// and the keys of the clear text outside /FontInfo.
inline constexpr Reading kJsonReading{keySet({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                                      keySet({1, 2, 3, 4, 5, 8}), TextEnd::AsPostScript, true};

// writeJsonFileRecord for the record of the file, read by kJsonReading.
FileRecordKind writeJsonFileRecord(OutputChannel& out, std::string_view path,
                                   const FileFacts& facts, const FontRecord& font,
                                   const CompanionReport& companions = {});

// writeJsonFileRecord making the record in room, which a run keeps from one record to the next.
FileRecordKind writeJsonFileRecord(OutputChannel& out, std::string_view path,
                                   const FileFacts& facts, const FontRecord& font,
                                   const CompanionReport& companions, JsonText& room);

// Writes the record of a file passed over because it could not be read (FileRecordKind
// PassedOver):
// {"type":"file","path":PATH,"error":"cannot read","code":CODE,"operation":OPERATION}, then
// what companions says, as for a file read.
void writeJsonUnreadFileRecord(OutputChannel& out, std::string_view path, int code,
                               std::string_view operation,
                               const CompanionReport& companions = {});

// Writes {"type":"searchError","code":CODE,"operation":"search","path":DIRECTORY} for a
// directory a walk passed over, the directory as it was asked for.
void writeJsonSearchError(OutputChannel& out, int code, std::string_view directory);

// Writes {"type":"runtimeError","code":CODE,"operation":OPERATION,"path":PATH}, the record that
// ends a run stopped by an error, without needing memory; without "path" when path is empty.
void writeJsonRuntimeError(OutputChannel& out, int code, std::string_view operation,
                           std::string_view path);

// The records of a run so far. Every file record counts once among files and once among
// fonts, notFonts, noFontInfo or filesPassedOver.
struct RecordCounts {
  std::size_t files = 0;
  std::size_t fonts = 0;       // fonts with their /FontInfo dictionary
  std::size_t notFonts = 0;
  std::size_t noFontInfo = 0;
  std::size_t filesPassedOver = 0;
  std::size_t foldersPassedOver = 0;
};

// Counts a file record of that kind.
void countFileRecord(RecordCounts& counts, FileRecordKind kind);

// Writes {"type":"summary","files":N,...,"status":STATUS}, the last record of a run that
// reaches its end.
void writeJsonSummary(OutputChannel& out, const RecordCounts& counts, int status);

}  // namespace fontscan

#endif  // FONTSCAN_JSON_LINES_H
