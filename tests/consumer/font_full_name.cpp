// Prints the /FullName entry of each font file given, through the installed fontscan library.
#include <iostream>
#include <string>
#include <string_view>

#include "fontscan/header_reader.h"
#include "fontscan/platform.h"

int main(int argc, char** argv) {
  fontscan::FontHeader header;
  for (int i = 1; i < argc; ++i) {
    try {
      fontscan::loadHeader(header, fontscan::systemFileSystem(), argv[i]);
    } catch (const fontscan::RuntimeError& error) {
      std::cerr << error.place << ": error " << error.code << '\n';
      // Ends the run at the first file that fails to load, leaving later arguments unread; a file
      // that is no font is only reported and skipped.
      return 1;
    }
    if (fontscan::classifyHeader(header) == fontscan::HeaderKind::None) {
      std::cout << argv[i] << ": not a font\n";
      continue;
    }
    // Stays "?" when scanFontInfo hands over no /FullName line.
    std::string fullName = "?";
    fontscan::scanFontInfo(header, [&](int key, std::string_view, fontscan::FontHeader& h) {
      // Key numbers start at 1 and the table's indexes at 0; a repeated /FullName overwrites the
      // earlier one.
      if (fontscan::kFontInfoKeys[key - 1].key == "/FullName") fullName = fontscan::readParenText(h);
    });
    std::cout << argv[i] << ": " << fullName << '\n';
  }
  return 0;
}
