// A small maker of Mac Type 1 font files for the tests: a font's POST resources, the resource
// fork holding them, and the AppleDouble, AppleSingle and MacBinary files that carry a fork.
#ifndef FONTSCAN_TESTS_MAC_WRAPPER_MAKER_H
#define FONTSCAN_TESTS_MAC_WRAPPER_MAKER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fontscan_test {

// One resource of a fork: its type, id and bytes (a POST resource's: kind, a zero byte, payload).
struct MacResource {
  std::string type;
  int id;
  std::string bytes;
};

// A POST resource of that kind and payload.
MacResource postResource(int id, unsigned char kind, std::string_view payload);

// The POST resources of a PFA or PFB font, ids from 501: its clear text (a PFB's first segment, a
// PFA's up to the line end after "eexec") in pieces of at most piece bytes with CR line ends,
// then the rest of the font as binary pieces and an end-of-font resource.
std::vector<MacResource> postResources(const std::string& font, std::size_t piece);

// The clear text that the kind-1 resources hold, joined in the order given.
std::string clearTextOf(const std::vector<MacResource>& resources);

// A resource fork holding the resources, in the order given, in its data area and its map's
// references: the data from byte 256 on and the map after it, or with mapFirst the map from
// byte 256 on and the data after it, to the fork's end.
std::string resourceFork(const std::vector<MacResource>& resources, bool mapFirst = false);

// The big-endian bytes of a number.
std::string bigEndian(std::uint32_t value, int bytes);

// An AppleDouble file (or with single an AppleSingle one) of version 2 holding the fork, its
// Finder info (type and creator, 8 bytes) first, followed by attributeBlock bytes of extended
// attributes as macOS writes them inside that entry; "Mac OS X" at 8.
std::string appleDouble(const std::string& fork, std::string_view typeAndCreator,
                        std::size_t attributeBlock = 0, bool single = false);

// The CRC-16/XMODEM of bytes, a MacBinary II header's checksum of its first 124 bytes.
std::uint32_t crc16Xmodem(std::string_view bytes);

// A MacBinary II file holding the data fork and the resource fork.
std::string macBinary(const std::string& fork, std::string_view typeAndCreator,
                      std::string_view dataFork = {});

// The AFP_AfpInfo stream a Windows server keeps beside a Mac client's file.
std::string afpInfo(std::string_view typeAndCreator);

}  // namespace fontscan_test

#endif  // FONTSCAN_TESTS_MAC_WRAPPER_MAKER_H
