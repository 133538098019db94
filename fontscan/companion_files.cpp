#include "fontscan/companion_files.h"

#include <cstdint>

namespace fontscan {

namespace {

// True when the part of name after its last dot is extension, letter case ignored as masks
// ignore it: what the mask *.EXTENSION matches, found without matching every listed name
// against a pattern.
bool hasExtension(const PathSyntax& paths, std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos &&
         paths.compareIgnoringCase(name.substr(dot + 1), extension) == 0;
}

}  // namespace

bool isCompanionName(const PathSyntax& paths, std::string_view name) {
  return isPfmName(paths, name) || isAfmName(paths, name) || hasExtension(paths, name, "inf") ||
         hasExtension(paths, name, "mmm");
}

bool isPfmName(const PathSyntax& paths, std::string_view name) {
  return hasExtension(paths, name, "pfm");
}

bool isAfmName(const PathSyntax& paths, std::string_view name) {
  return hasExtension(paths, name, "afm");
}

std::string_view nameStem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

namespace {

// The little-endian number of width bytes at offset; the caller has checked they are there.
std::uint32_t littleEndian(std::string_view bytes, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  }
  return value;
}

// The name at offset: the bytes up to the zero byte that ends it within 256 bytes and within
// bytes; empty where there is none.
std::string_view nameAt(std::string_view bytes, std::uint32_t offset) {
  constexpr std::size_t kLongestName = 255;
  if (offset >= bytes.size()) return {};
  const std::string_view from = bytes.substr(offset, kLongestName + 1);
  const std::size_t end = from.find('\0');
  return end == std::string_view::npos ? std::string_view() : from.substr(0, end);
}

}  // namespace

PfmNames readPfmNames(std::string_view bytes) {
  // The header's fields used, and the extension that follows it at 117.
  constexpr std::size_t kFace = 105;
  constexpr std::size_t kSizeFields = 117;
  constexpr std::size_t kDriverInfo = 139;
  constexpr std::uint32_t kExtensionSize = 30;
  if (bytes.size() < kSizeFields + kExtensionSize) return {};
  const std::uint32_t version = littleEndian(bytes, 0, 2);
  if (version != 0x100 && version != 0x200) return {};
  if (littleEndian(bytes, kSizeFields, 2) < kExtensionSize) return {};
  return {nameAt(bytes, littleEndian(bytes, kFace, 4)),
          nameAt(bytes, littleEndian(bytes, kDriverInfo, 4))};
}

std::string_view readAfmFontName(std::string_view bytes) {
  constexpr std::string_view kKey = "FontName";
  const auto isSpace = [](char byte) { return byte == ' ' || byte == '\t'; };
  const auto isLineEnd = [](char byte) { return byte == '\r' || byte == '\n'; };
  for (std::size_t line = 0; line < bytes.size();) {
    std::size_t end = line;
    while (end < bytes.size() && !isLineEnd(bytes[end])) ++end;
    const std::string_view text = bytes.substr(line, end - line);
    if (text.substr(0, kKey.size()) == kKey && text.size() > kKey.size() &&
        isSpace(text[kKey.size()])) {
      std::size_t from = kKey.size();
      while (from < text.size() && isSpace(text[from])) ++from;
      std::size_t to = from;
      while (to < text.size() && !isSpace(text[to])) ++to;
      if (to > from) return text.substr(from, to - from);
    }
    line = end + 1;
  }
  return {};
}

}  // namespace fontscan
