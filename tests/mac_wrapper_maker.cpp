/*
 * Builds Mac font containers in memory as byte strings, so that tests need no stored binary
 * fixtures. A font is first cut into POST resources, resourceFork lays these out as data area plus
 * map, and appleDouble or macBinary wraps the finished fork. Numeric fields go through bigEndian,
 * and no function keeps state between calls.
 */
#include "mac_wrapper_maker.h"

#include <algorithm>
#include <map>

namespace fontscan_test {

// Emits the lowest given number of bytes, highest first: 501 in 2 bytes gives 0x01 0xF5. Higher
// bits are dropped silently, and bytes must not exceed 4, since a 32-bit value cannot be shifted
// by 32 or more.
std::string bigEndian(std::uint32_t value, int bytes) {
  std::string text;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    text += static_cast<char>((value >> shift) & 0xFF);
  }
  return text;
}

MacResource postResource(int id, unsigned char kind, std::string_view payload) {
  std::string bytes(1, static_cast<char>(kind));
  bytes += '\0';
  bytes += payload;
  return {"POST", id, bytes};
}

// The piece size must be above zero, or the loops below never advance.
std::vector<MacResource> postResources(const std::string& font, std::size_t piece) {
  std::string clear;
  std::string binary;
  if (!font.empty() && static_cast<unsigned char>(font[0]) == 0x80 && font.size() >= 6) {
    // A PFB segment length is little-endian, unlike the Mac fields: 10 02 00 00 is 0x210, or 528.
    // The top byte is widened before its shift so that it cannot land in an int's sign bit.
    const std::size_t length = static_cast<unsigned char>(font[2]) |
                               static_cast<unsigned char>(font[3]) << 8 |
                               static_cast<unsigned char>(font[4]) << 16 |
                               static_cast<std::size_t>(static_cast<unsigned char>(font[5])) << 24;
    clear = font.substr(6, length);
    binary = font.substr(std::min(font.size(), 6 + length));
  } else {
    std::size_t end = font.find("eexec");
    // Without "eexec", or with nothing but line ends after it, the whole font counts as clear text
    // and binary stays empty.
    end = end == std::string::npos ? font.size() : font.find_first_not_of("\r\n", end + 5);
    clear = font.substr(0, end == std::string::npos ? font.size() : end);
    binary = font.substr(clear.size());
  }
  // Swaps one byte for one byte, so a CR LF pair becomes two CRs.
  std::replace(clear.begin(), clear.end(), '\n', '\r');
  std::vector<MacResource> resources;
  int id = 501;
  for (std::size_t at = 0; at < clear.size(); at += piece) {
    resources.push_back(postResource(id++, 1, clear.substr(at, piece)));
  }
  for (std::size_t at = 0; at < binary.size(); at += piece) {
    resources.push_back(postResource(id++, 2, binary.substr(at, piece)));
  }
  resources.push_back(postResource(id, 5, ""));
  return resources;
}

std::string clearTextOf(const std::vector<MacResource>& resources) {
  std::string text;
  for (const MacResource& resource : resources) {
    // The size check also keeps substr(2) from throwing on a resource shorter than its two leading
    // bytes.
    if (resource.type == "POST" && resource.bytes.size() >= 2 && resource.bytes[0] == 1) {
      text += resource.bytes.substr(2);
    }
  }
  return text;
}

std::string resourceFork(const std::vector<MacResource>& resources, bool mapFirst) {
  constexpr std::size_t kFirstAt = 256;
  std::string data;
  std::map<std::string, std::vector<std::pair<int, std::size_t>>> byType;
  // The map iterates in sorted order, so this list keeps the types in order of first appearance.
  std::vector<std::string> typeOrder;
  for (const MacResource& resource : resources) {
    if (byType.count(resource.type) == 0) typeOrder.push_back(resource.type);
    // The offset is taken before appending, so it points at the resource's 4-byte length prefix,
    // relative to the data area.
    byType[resource.type].emplace_back(resource.id, data.size());
    data += bigEndian(static_cast<std::uint32_t>(resource.bytes.size()), 4) + resource.bytes;
  }
  constexpr std::size_t kTypeListAt = 28;
  // Counts are stored minus one, here and for each type below; an empty list wraps to 0xFFFF.
  std::string typeList = bigEndian(static_cast<std::uint32_t>(typeOrder.size() - 1), 2);
  std::string references;
  // Reference offsets count from the start of the type list: with one type, its references begin
  // at 2 + 8 = 10.
  const std::size_t referencesAt = 2 + 8 * typeOrder.size();
  for (const std::string& type : typeOrder) {
    const auto& entries = byType[type];
    typeList += type.substr(0, 4) + bigEndian(static_cast<std::uint32_t>(entries.size() - 1), 2) +
                bigEndian(static_cast<std::uint32_t>(referencesAt + references.size()), 2);
    for (const auto& [id, offset] : entries) {
      // Each reference takes 12 bytes; 0xFFFF marks a resource without a name. The data offset has
      // only 3 bytes, so it must stay below 16 MiB.
      references += bigEndian(static_cast<std::uint32_t>(id), 2) + bigEndian(0xFFFF, 2) +
                    std::string(1, '\0') + bigEndian(static_cast<std::uint32_t>(offset), 3) +
                    bigEndian(0, 4);
    }
  }
  const std::size_t mapLength = kTypeListAt + typeList.size() + references.size();
  const std::size_t dataOffset = mapFirst ? kFirstAt + mapLength : kFirstAt;
  const std::size_t mapOffset = mapFirst ? kFirstAt : kFirstAt + data.size();
  std::string header = bigEndian(static_cast<std::uint32_t>(dataOffset), 4) +
                       bigEndian(static_cast<std::uint32_t>(mapOffset), 4) +
                       bigEndian(static_cast<std::uint32_t>(data.size()), 4) +
                       bigEndian(static_cast<std::uint32_t>(mapLength), 4);
  // The map opens with a copy of the fork header. 16 + 8 + 2 + 2 bytes make up kTypeListAt, and
  // the name list offset equals the map length because no names follow.
  std::string map = header + std::string(8, '\0') +
                    bigEndian(kTypeListAt, 2) + bigEndian(static_cast<std::uint32_t>(mapLength), 2) +
                    typeList + references;
  std::string fork = header;
  fork.resize(kFirstAt, '\0');
  return mapFirst ? fork + map + data : fork + data + map;
}

std::string appleDouble(const std::string& fork, std::string_view typeAndCreator,
                        std::size_t attributeBlock, bool single) {
  constexpr std::size_t kEntries = 26 + 2 * 12;
  const std::size_t finderInfoLength = 32 + attributeBlock;
  // With no attribute block the fork starts at 50 + 32 = 82.
  const std::size_t forkAt = kEntries + finderInfoLength;
  std::string file = bigEndian(single ? 0x00051600 : 0x00051607, 4) + bigEndian(0x00020000, 4) +
                     "Mac OS X        " + bigEndian(2, 2);
  file += bigEndian(9, 4) + bigEndian(kEntries, 4) +
          bigEndian(static_cast<std::uint32_t>(finderInfoLength), 4);
  file += bigEndian(2, 4) + bigEndian(static_cast<std::uint32_t>(forkAt), 4) +
          bigEndian(static_cast<std::uint32_t>(fork.size()), 4);
  std::string finderInfo(typeAndCreator);
  finderInfo.resize(32, '\0');
  file += finderInfo;
  if (attributeBlock != 0) {
    std::string attributes = "ATTR";
    attributes.resize(attributeBlock, 'x');
    file += attributes;
  }
  return file + fork;
}

std::uint32_t crc16Xmodem(std::string_view bytes) {
  std::uint32_t crc = 0;
  for (const char byte : bytes) {
    crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(byte)) << 8;
    // Bits shifted above bit 15 never influence the test, so masking once per byte is enough.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    crc &= 0xFFFF;
  }
  return crc;
}

namespace {

std::string paddedTo128(std::string bytes) {
  // Rounds up to whole 128-byte blocks: 1 becomes 128, while 0 and 128 stay as they are.
  bytes.resize((bytes.size() + 127) / 128 * 128, '\0');
  return bytes;
}

}  // namespace

std::string macBinary(const std::string& fork, std::string_view typeAndCreator,
                      std::string_view dataFork) {
  std::string header(128, '\0');
  const std::string name = "Font";
  header[1] = static_cast<char>(name.size());
  header.replace(2, name.size(), name);
  // Needs at least 8 bytes of type and creator; a shorter replacement would shrink the header and
  // shift every later field.
  header.replace(65, 8, std::string(typeAndCreator).substr(0, 8));
  header.replace(83, 4, bigEndian(static_cast<std::uint32_t>(dataFork.size()), 4));
  header.replace(87, 4, bigEndian(static_cast<std::uint32_t>(fork.size()), 4));
  header[122] = static_cast<char>(129);  // written by MacBinary II
  header[123] = static_cast<char>(129);
  // Must come last, as the checksum covers the 124 bytes filled in above.
  header.replace(124, 2, bigEndian(crc16Xmodem(std::string_view(header).substr(0, 124)), 2));
  return header + paddedTo128(std::string(dataFork)) + paddedTo128(fork);
}

std::string afpInfo(std::string_view typeAndCreator) {
  // The explicit length keeps the trailing zero byte, which a plain literal would lose.
  std::string info("AFP\0", 4);
  info += bigEndian(0x00010000, 4);
  info.resize(16, '\0');
  info += typeAndCreator;
  info.resize(60, '\0');
  return info;
}

}  // namespace fontscan_test
