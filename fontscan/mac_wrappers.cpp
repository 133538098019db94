#include "fontscan/mac_wrappers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fontscan {

namespace {

// The most bytes one further read takes.
constexpr std::size_t kPiece = kHeaderCapacity;

std::uint32_t bigEndian16(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) << 8 | at[1];
}
std::uint32_t bigEndian24(const unsigned char* at) { return bigEndian16(at) << 8 | at[2]; }
std::uint32_t bigEndian32(const unsigned char* at) { return bigEndian24(at) << 8 | at[3]; }

// The bytes of a file held so far, in up to three pieces (its first bytes and two further
// reads), and the reads still allowed.
class HeldBytes {
 public:
  HeldBytes(OpenFile& file, std::uint64_t size, unsigned char* scratch)
      : file_(file), size_(size), scratch_(scratch) {}

  // Adds bytes already held, at offset in the file.
  void add(std::uint64_t offset, const unsigned char* bytes, std::size_t count) {
    pieces_[pieceCount_++] = {offset, bytes, count};
  }

  // How many bytes from offset on one piece holds, *bytes set to them; 0 when none.
  std::size_t heldFrom(std::uint64_t offset, const unsigned char** bytes) const {
    for (int i = 0; i < pieceCount_; ++i) {
      const Piece& piece = pieces_[i];
      if (offset >= piece.offset && offset - piece.offset < piece.count) {
        *bytes = piece.bytes + (offset - piece.offset);
        return piece.count - static_cast<std::size_t>(offset - piece.offset);
      }
    }
    return 0;
  }

  // The length bytes at offset when one piece holds them all, reading kPiece bytes from offset
  // on (none past end nor past the file's size) when none does and a read is left; null when
  // they are not held, or when the read failed (failure() says how).
  const unsigned char* need(std::uint64_t offset, std::uint64_t length, std::uint64_t end) {
    const unsigned char* bytes = nullptr;
    if (heldFrom(offset, &bytes) >= length) return bytes;
    end = std::min(end, size_);
    if (readsLeft_ == 0 || failure_.error != 0 || offset >= end) return nullptr;
    --readsLeft_;
    unsigned char* const into = scratch_ + kPiece * static_cast<std::size_t>(2 - readsLeft_);
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, end - offset));
    const ReadResult read = file_.readAt(offset, into, wanted);
    if (read.error != 0) {
      failure_ = read;
      return nullptr;
    }
    add(offset, into, std::min(read.count, wanted));
    return heldFrom(offset, &bytes) >= length ? bytes : nullptr;
  }

  const ReadResult& failure() const { return failure_; }

 private:
  struct Piece {
    std::uint64_t offset;
    const unsigned char* bytes;
    std::size_t count;
  };
  OpenFile& file_;
  std::uint64_t size_;
  unsigned char* scratch_;  // the first piece at its start, then room for two reads
  Piece pieces_[3]{};
  int pieceCount_ = 0;
  int readsLeft_ = 2;
  ReadResult failure_;
};

// A resource fork within the file, at offset, length bytes long; its header's data area and
// map, relative to its start.
struct ResourceFork {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataLength = 0;
  std::uint64_t mapOffset = 0;
  std::uint64_t mapLength = 0;
};

// Takes the 16-byte fork header at header into fork (whose offset and length are set): true
// when the data area and the map lie inside the fork, after the header, without overlapping.
bool readForkHeader(const unsigned char* header, ResourceFork& fork) {
  fork.dataOffset = bigEndian32(header);
  fork.mapOffset = bigEndian32(header + 4);
  fork.dataLength = bigEndian32(header + 8);
  fork.mapLength = bigEndian32(header + 12);
  constexpr std::uint64_t kHeaderSize = 16;
  constexpr std::uint64_t kShortestMap = 30;
  const std::uint64_t dataEnd = fork.dataOffset + fork.dataLength;
  const std::uint64_t mapEnd = fork.mapOffset + fork.mapLength;
  return fork.dataOffset >= kHeaderSize && fork.mapOffset >= kHeaderSize &&
         fork.mapLength >= kShortestMap && dataEnd <= fork.length && mapEnd <= fork.length &&
         (dataEnd <= fork.mapOffset || mapEnd <= fork.dataOffset);
}

// Where the references of a fork's POST resources lie: in the map's bytes held, count of them.
struct PostReferences {
  const unsigned char* first = nullptr;
  std::size_t count = 0;
};

// The POST references of the map whose first mapCount bytes are at map (the type list and
// references past them are not looked at): none when the map lists no POST.
PostReferences findPostReferences(const unsigned char* map, std::size_t mapCount) {
  constexpr std::size_t kTypeListAt = 24;
  constexpr std::size_t kTypeEntry = 8;
  constexpr std::size_t kReference = 12;
  PostReferences found;
  if (mapCount < kTypeListAt + 2) return found;
  const std::size_t typeList = bigEndian16(map + kTypeListAt);
  if (typeList + 2 > mapCount) return found;
  const std::size_t types = bigEndian16(map + typeList) + 1;
  for (std::size_t i = 0; i < types; ++i) {
    const std::size_t entry = typeList + 2 + i * kTypeEntry;
    if (entry + kTypeEntry > mapCount) return found;
    if (std::memcmp(map + entry, "POST", 4) != 0) continue;
    const std::size_t references = typeList + bigEndian16(map + entry + 6);
    if (references >= mapCount) return found;
    found.first = map + references;
    found.count = std::min<std::size_t>(bigEndian16(map + entry + 4) + 1,
                                        (mapCount - references) / kReference);
    return found;
  }
  return found;
}

// The data offset, from the data area's start, of the first POST reference with that id;
// false when there is none.
bool findResource(const PostReferences& references, int id, std::uint64_t& dataOffset) {
  constexpr std::size_t kReference = 12;
  for (std::size_t i = 0; i < references.count; ++i) {
    const unsigned char* const reference = references.first + i * kReference;
    if (static_cast<std::int16_t>(bigEndian16(reference)) != id) continue;
    dataOffset = bigEndian24(reference + 5);
    return true;
  }
  return false;
}

// The first POST resource's id.
constexpr int kFirstPostId = 501;

// Resource kinds: a comment, and clear text.
constexpr unsigned char kCommentKind = 0;
constexpr unsigned char kClearTextKind = 1;

// What a fork gave: no POST resources, or the count of clear-text bytes placed in the data
// area.
struct ForkText {
  bool hasPost = false;
  std::size_t count = 0;
};

// Takes the clear text of the fork's POST resources into data (kHeaderCapacity bytes), reading
// the fork's header, map and resources where held does not hold them yet: the kind-1 payloads
// in id order from 501, comments passed over, up to a resource of another kind, one shorter
// than 2 bytes or past the data area, a missing id, the first byte not held, or a full data
// area. When headerChecked, the fork's header is already read into fork.
ForkText readForkText(HeldBytes& held, ResourceFork& fork, bool headerChecked,
                      unsigned char* data) {
  ForkText text;
  if (!headerChecked) {
    const unsigned char* const header = held.need(fork.offset, 16, fork.offset + fork.length);
    if (header == nullptr || !readForkHeader(header, fork)) return text;
  }
  const std::uint64_t mapStart = fork.offset + fork.mapOffset;
  const std::size_t mapCount =
      static_cast<std::size_t>(std::min<std::uint64_t>(fork.mapLength, kPiece));
  const unsigned char* const map = held.need(mapStart, mapCount, mapStart + mapCount);
  if (map == nullptr) return text;
  const PostReferences references = findPostReferences(map, mapCount);
  if (references.count == 0) return text;
  text.hasPost = true;
  const std::uint64_t dataStart = fork.offset + fork.dataOffset;
  const std::uint64_t dataEnd = dataStart + fork.dataLength;
  constexpr std::uint64_t kResourceHead = 6;  // the length, the kind and the byte after it
  // Each id is taken once, so the walk ends within as many steps as there are references.
  for (int id = kFirstPostId; text.count < kHeaderCapacity; ++id) {
    std::uint64_t offset = 0;
    if (!findResource(references, id, offset)) break;
    const std::uint64_t at = dataStart + offset;
    if (offset + 4 > fork.dataLength) break;
    const unsigned char* head = held.need(at, 4, dataEnd);
    if (head == nullptr) break;
    const std::uint64_t length = bigEndian32(head);
    if (length < 2 || offset + 4 + length > fork.dataLength) break;
    head = held.need(at, std::min<std::uint64_t>(4 + length, kPiece), dataEnd);
    if (head == nullptr) {
      head = held.need(at, kResourceHead, dataEnd);
      if (head == nullptr) break;
    }
    const unsigned char kind = head[4];
    if (kind == kCommentKind) continue;
    if (kind != kClearTextKind) break;
    // The payload's bytes held, taken as far as they go; a payload not held whole ends the text.
    const unsigned char* payload = nullptr;
    const std::uint64_t payloadLength = length - 2;
    const std::size_t heldCount = payloadLength == 0 ? 0 : held.heldFrom(at + kResourceHead, &payload);
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(
        {payloadLength, heldCount, kHeaderCapacity - text.count}));
    if (taken != 0) std::memcpy(data + text.count, payload, taken);
    text.count += taken;
    if (taken < payloadLength) break;
  }
  return text;
}

// The Finder info's file type and creator at info into container.
void takeFinderInfo(const unsigned char* info, FileContainer& container) {
  std::memcpy(container.typeAndCreator.data(), info, container.typeAndCreator.size());
}

// The fork an AppleSingle or AppleDouble file's entries name, its Finder info taken into
// container; false when the first bytes are no such file.
bool findAppleSingleFork(const unsigned char* first, std::size_t count, ResourceFork& fork,
                         FileContainer& container) {
  constexpr std::size_t kEntriesAt = 26;
  constexpr std::size_t kEntry = 12;
  if (count < kEntriesAt) return false;
  const std::uint32_t magic = bigEndian32(first);
  const std::uint32_t version = bigEndian32(first + 4);
  constexpr std::uint32_t kAppleSingle = 0x00051600;
  constexpr std::uint32_t kAppleDouble = 0x00051607;
  if ((magic != kAppleSingle && magic != kAppleDouble) ||
      (version != 0x00010000 && version != 0x00020000)) {
    return false;
  }
  container.format = magic == kAppleSingle ? FileFormat::AppleSingle : FileFormat::AppleDouble;
  const std::size_t entries = bigEndian16(first + 24);
  for (std::size_t i = 0; i < entries && kEntriesAt + (i + 1) * kEntry <= count; ++i) {
    const unsigned char* const entry = first + kEntriesAt + i * kEntry;
    const std::uint32_t id = bigEndian32(entry);
    const std::uint64_t offset = bigEndian32(entry + 4);
    const std::uint64_t length = bigEndian32(entry + 8);
    constexpr std::uint32_t kResourceForkId = 2;
    constexpr std::uint32_t kFinderInfoId = 9;
    if (id == kResourceForkId && fork.length == 0) {
      fork.offset = offset;
      fork.length = length;
    } else if (id == kFinderInfoId && length >= 8 && offset + 8 <= count) {
      takeFinderInfo(first + offset, container);
    }
  }
  return true;
}

// The CRC-16/XMODEM of bytes.
std::uint32_t crc16Xmodem(const unsigned char* bytes, std::size_t count) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= static_cast<std::uint32_t>(bytes[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    crc &= 0xFFFF;
  }
  return crc;
}

// The fork of a MacBinary (I, II or III) file, its type and creator taken into container;
// false when the first bytes are no such file.
bool findMacBinaryFork(const unsigned char* first, std::size_t count, ResourceFork& fork,
                       FileContainer& container) {
  constexpr std::size_t kHeader = 128;
  constexpr std::uint32_t kLongestFork = 1u << 23;
  if (count < kHeader || first[0] != 0 || first[74] != 0 || first[1] < 1 || first[1] > 63) {
    return false;
  }
  const std::uint64_t dataLength = bigEndian32(first + 83);
  const std::uint64_t forkLength = bigEndian32(first + 87);
  if (dataLength >= kLongestFork || forkLength >= kLongestFork) return false;
  if (crc16Xmodem(first, 124) != bigEndian16(first + 124) && first[82] != 0) return false;
  container.format = FileFormat::MacBinary;
  takeFinderInfo(first + 65, container);
  const auto roundUp = [](std::uint64_t length) { return (length + kHeader - 1) / kHeader * kHeader; };
  fork.offset = kHeader + roundUp(bigEndian16(first + 120)) + roundUp(dataLength);
  fork.length = forkLength;
  return true;
}

// The Finder info of the AFP_AfpInfo stream beside file into container, where it has one:
// 60 bytes, "AFP" and a zero byte at their start, the file type and creator at 16.
void readAfpInfo(OpenFile& file, FileContainer& container) {
  const std::unique_ptr<OpenFile> stream = file.macStream(MacStream::AfpInfo);
  if (!stream) return;
  constexpr std::size_t kAfpInfoSize = 60;
  constexpr std::size_t kFinderInfoAt = 16;
  unsigned char info[kAfpInfoSize];
  const ReadResult read = stream->readAt(0, info, sizeof info);
  if (read.error == 0 && read.count == kAfpInfoSize && std::memcmp(info, "AFP", 4) == 0) {
    takeFinderInfo(info + kFinderInfoAt, container);
  }
}

}  // namespace

ReadResult unwrapMacFont(const ReadResult& first, OpenFile& file, unsigned char* data,
                         WrapperScratch& wrapperScratch, FileContainer& container) {
  container = {};
  const std::size_t count = std::min(first.count, kHeaderCapacity);
  container.format = count > 0 && data[0] == 0x80 ? FileFormat::Pfb : FileFormat::Pfa;
  if (classifySignature(data, count) != HeaderKind::None) return first;

  ResourceFork fork;
  FileContainer wrapper;
  const bool wrapped =
      findAppleSingleFork(data, count, fork, wrapper) || findMacBinaryFork(data, count, fork, wrapper);
  bool headerChecked = false;
  std::unique_ptr<OpenFile> stream;
  OpenFile* forkFile = &file;
  std::uint64_t forkFileSize = wrapped ? file.size() : 0;
  if (!wrapped && count >= 16) {
    // A bare fork: its header at the start of the file, data and map inside the file.
    forkFileSize = file.size();
    fork = {0, forkFileSize};
    headerChecked = readForkHeader(data, fork);
    if (!headerChecked) return first;
    wrapper.format = FileFormat::ResourceFork;
  } else if (!wrapped && count == 0) {
    // An empty file whose fork a Windows server keeps beside it.
    stream = file.macStream(MacStream::ResourceFork);
    if (!stream) return first;
    forkFileSize = stream->size();
    fork = {0, forkFileSize};
    forkFile = stream.get();
    wrapper.format = FileFormat::ResourceFork;
    wrapper.forkInStream = true;
  } else if (!wrapped) {
    return first;
  }

  // The first bytes move to the scratch, so that the clear text can take their place.
  unsigned char* const scratch = wrapperScratch.bytes();
  HeldBytes held(*forkFile, forkFileSize, scratch);
  if (!wrapper.forkInStream) {
    std::memcpy(scratch, data, count);
    held.add(0, scratch, count);
  }
  ForkText text;
  if (fork.length != 0 && fork.offset + fork.length <= forkFileSize) {
    text = readForkText(held, fork, headerChecked, data);
  }
  if (held.failure().error != 0) return held.failure();
  // A bare fork, or one in a stream, that lists no POST is no wrapper: the file is what it is,
  // its first bytes still in the data area.
  if (wrapper.format == FileFormat::ResourceFork && !text.hasPost) return first;
  if (wrapper.forkInStream) readAfpInfo(file, wrapper);
  container = wrapper;
  ReadResult result = first;
  result.count = text.count;
  return result;
}

FontRead readFontStart(FileSystem& fs, const std::string& path, unsigned char* data,
                       WrapperScratch& scratch) {
  FontRead read;
  read.result = fs.readStart(path, data, kHeaderCapacity,
                             [&](const ReadResult& first, OpenFile& file) {
                               return unwrapMacFont(first, file, data, scratch, read.container);
                             });
  if (read.result.error == 0) read.result.count = clearTextCount(data, read.result.count);
  return read;
}

}  // namespace fontscan
