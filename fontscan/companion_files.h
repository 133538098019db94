// The metric files kept beside a font, found by name at listing time: TIR.AFM, TIR.PFM,
// TIR.INF and TIR.MMM beside TIR.PFB. With --companions, the names a PFM (Windows' metrics)
// and an AFM (Adobe's) give for the font, read from their first bytes.
#ifndef FONTSCAN_COMPANION_FILES_H
#define FONTSCAN_COMPANION_FILES_H

#include <cstddef>
#include <string_view>

#include "fontscan/file_system.h"

namespace fontscan {

// Only this many bytes of a companion are ever read.
constexpr std::size_t kCompanionCapacity = 16384;

// True when name's extension is .afm, .pfm, .inf or .mmm, letter case ignored as masks ignore
// it.
bool isCompanionName(const PathSyntax& paths, std::string_view name);

// True when name's extension is .pfm, or .afm, letter case ignored as masks ignore it.
bool isPfmName(const PathSyntax& paths, std::string_view name);
bool isAfmName(const PathSyntax& paths, std::string_view name);

// A name's part before its last dot; the whole name when it has none.
std::string_view nameStem(std::string_view name);

// What the first bytes of a PFM name: dfFace, the menu name Windows shows, and the PostScript
// name at dfDriverInfo. Views into bytes, each empty where it gives none: bytes that are no
// PFM (dfVersion other than 0x100 or 0x200, dfSizeFields below 30, fewer bytes than the
// extension's end), an offset outside the bytes, or no zero byte within the 256 bytes from it
// (a name is at most 255 bytes).
struct PfmNames {
  std::string_view windowsName;
  std::string_view postScriptName;
};
PfmNames readPfmNames(std::string_view bytes);

// The name an AFM's FontName line gives (the first word after the key, on a line of its own
// that begins with it); empty where the bytes hold no such line.
std::string_view readAfmFontName(std::string_view bytes);

}  // namespace fontscan

#endif  // FONTSCAN_COMPANION_FILES_H
