// JSON Lines for other programs (--json): one object per file, and one per search error and
// run-time error, each on a line of its own, UTF-8 with LF line ends.
#ifndef FONTSCAN_JSON_LINES_H
#define FONTSCAN_JSON_LINES_H

#include <string>
#include <string_view>

#include "fontscan/header_reader.h"
#include "fontscan/output_channel.h"
#include "fontscan/platform.h"

namespace fontscan {

// The JSON string (quotes included) of bytes read as ISO 8859-1, each byte one code point:
// \" \\ \n \r \t, every other code point below U+0020 and U+007F-U+009F as \u00XX.
std::string jsonLatin1String(std::string_view bytes);

// The JSON string of a name read as UTF-8 (unpaired surrogates in their three-byte form
// allowed when surrogatesAllowed): the escapes of jsonLatin1String, and every character that
// is never shown as itself in a name (controls, bidirectional overrides, surrogates...) as
// \uXXXX; any byte that is no part of a well-formed sequence as U+FFFD.
std::string jsonNameString(std::string_view name, bool surrogatesAllowed);

// The RFC 4648 base64 form of bytes, with padding.
std::string base64(std::string_view bytes);

// Writes the record of the file opened as path whose first bytes header holds: "path" (or
// "pathBytes", the path in base64, for a name that is no text), "format" ("pfb" when the
// first byte is 0x80, else "pfa") and "fontType" for a font, "error" ("not a font", "no
// FontInfo") for a file without either, then each /FontInfo key the font has, in the key
// table's order, with its last value as the text report shows it whole.
void writeJsonFileRecord(OutputChannel& out, const PathSyntax& paths, std::string_view path,
                         FontHeader& header);

// Writes the record of a file a walk found but could not read, passed over:
// {"path":...,"error":"cannot read","code":CODE,"operation":"OPERATION"} ("pathBytes" as for
// writeJsonFileRecord), the operation being "open", "read" or "close".
void writeJsonUnreadableFile(OutputChannel& out, const PathSyntax& paths, std::string_view path,
                             int code, std::string_view operation);

// Writes {"searchError":CODE,"at":"PLACE"} for a directory a walk passed over.
void writeJsonSearchError(OutputChannel& out, int code, std::string_view place);

// Writes {"runtimeError":CODE,"at":"PLACE"}, the record that ends a run stopped by an error,
// without needing memory.
void writeJsonRuntimeError(OutputChannel& out, int code, std::string_view place);

}  // namespace fontscan

#endif  // FONTSCAN_JSON_LINES_H
