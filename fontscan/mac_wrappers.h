// Mac Type 1 fonts as they leave a Mac: an outline font keeps its whole font in the POST
// resources of its resource fork, and the fork travels in an AppleDouble file (`._NAME`), an
// AppleSingle or MacBinary file, as a bare copy of the fork, or in a stream beside an empty
// file on a Windows server. The read of a file recognises these by their bytes and takes the
// font's clear text out of the fork, so that the header reader walks it as a PFA's.
#ifndef FONTSCAN_MAC_WRAPPERS_H
#define FONTSCAN_MAC_WRAPPERS_H

#include <cstddef>
#include <memory>
#include <string>

#include "fontscan/header_reader.h"
#include "fontscan/file_system.h"

namespace fontscan {

// The bytes a reading thread sets aside for a wrapper's reads: the first bytes kept while the
// clear text takes their place, and the two further reads; taken at the first wrapper met, so
// that a run without one needs none.
class WrapperScratch {
 public:
  static constexpr std::size_t kSize = 3 * kHeaderCapacity;

  // The kSize bytes; throws std::bad_alloc when they cannot be had.
  unsigned char* bytes() {
    if (!bytes_) bytes_.reset(new unsigned char[kSize]);
    return bytes_.get();
  }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
};

// Reads the start of the file at path into data (kHeaderCapacity bytes) as readStart does; where
// those bytes are no font but a Mac wrapper of one, at most two more reads of at most
// kHeaderCapacity bytes each, on the same open file (or the stream beside an empty one), take
// the clear text of its POST resources into data in their place, up to kHeaderCapacity bytes.
// A CID-keyed font's count ends with its clear text (clearTextCount).
FontRead readFontStart(FileSystem& fs, const std::string& path, unsigned char* data,
                       WrapperScratch& scratch);

// The part of readFontStart that runs with the file open: first is what the read of its first
// bytes (in data) gave. Sets container, and returns what the read gives: data's count, or the
// failure of a further read.
ReadResult unwrapMacFont(const ReadResult& first, OpenFile& file, unsigned char* data,
                         WrapperScratch& scratch, FileContainer& container);

}  // namespace fontscan

#endif  // FONTSCAN_MAC_WRAPPERS_H
