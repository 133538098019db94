#include "fontscan/output_channel.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "fontscan/code_page_437.h"
#include "fontscan/error_model.h"
#include "fontscan/unicode_text.h"

namespace fontscan {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The bytes at the end of bytes that begin a UTF-8 sequence the end cuts short: they wait for
// the rest, which the next write brings.
std::size_t cutShortTail(const char* bytes, std::size_t count) {
  for (std::size_t back = 1; back <= 3 && back <= count; ++back) {
    const unsigned char byte = static_cast<unsigned char>(bytes[count - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// Hands all count units to the target through write, carrying on after a short write, an
// interruption or a wait until it can take more; false when it fails or takes nothing.
template <typename Unit>
bool writeAll(WriteTarget& target, const Unit* units, std::size_t count,
              WriteOutcome (WriteTarget::*write)(const Unit*, std::size_t)) {
  while (count != 0) {
    const WriteOutcome outcome = (target.*write)(units, count);
    switch (outcome.status) {
      case WriteOutcome::Written:
        if (outcome.count == 0 || outcome.count > count) return false;
        units += outcome.count;
        count -= outcome.count;
        break;
      case WriteOutcome::Interrupted:
        break;
      case WriteOutcome::WouldBlock:
        target.waitUntilWritable();
        break;
      case WriteOutcome::Failed:
        return false;
    }
  }
  return true;
}

}  // namespace

OutputChannel::OutputChannel(WriteTarget& target, std::string_view name, WriteFailure failure,
                             bool namesInCodePage437)
    : target_(target),
      name_(name),
      failure_(failure),
      namesInCodePage437_(namesInCodePage437),
      kind_(target.kind()),
      regularFile_(target.isRegularFile()) {
  updateWays();
}

void OutputChannel::updateWays() {
  bytesAsTheyStand_ = !dropped_ && statusLength_ == 0 && !shown();
  namesAsTheyStand_ =
      bytesAsTheyStand_ && (!namesInCodePage437_ || form_ == OutputForm::Verbatim);
}

std::size_t OutputChannel::nameColumns(std::string_view name) const {
  if (form_ == OutputForm::Verbatim || (!shown() && !namesInCodePage437_)) return name.size();
  std::size_t columns = 0;
  for (std::size_t at = 0; at < name.size();) {
    const DecodedCharacter character = decodeUtf8(name, at, !shown());
    if (character.length == 0) {  // a byte of no sequence: one character of its own
      ++columns;
      ++at;
    } else if (!shown()) {  // one code page 437 byte, or '?'
      ++columns;
      at += character.length;
    } else if (isNonPrintable(character.code)) {  // its bytes, each a glyph
      columns += character.length;
      at += character.length;
    } else {
      columns += static_cast<std::size_t>(terminalColumns(character.code));
      at += character.length;
    }
  }
  return columns;
}

void OutputChannel::endOfFile() {
  if (kind_ != TargetKind::File) flush();
}

void OutputChannel::setForm(OutputForm form) {
  form_ = form;
  updateWays();
}

void OutputChannel::showStatus(std::string_view text) {
  if (dropped_) return;
  putByte('\r');
  for (const char byte : text) putByte(byte);
  for (std::size_t left = text.size(); left < statusLength_; ++left) putByte(' ');
  statusLength_ = std::max(statusLength_, text.size());
  updateWays();
  flush();
}

void OutputChannel::clearStatus() {
  if (statusLength_ == 0 || dropped_) return;
  eraseStatus();
  flush();
}

void OutputChannel::eraseStatus() {
  const std::size_t length = statusLength_;
  statusLength_ = 0;
  updateWays();
  putByte('\r');
  for (std::size_t i = 0; i < length; ++i) putByte(' ');
  putByte('\r');
}

void OutputChannel::put(std::string_view bytes, Origin origin) {
  if (dropped_) return;
  if (statusLength_ != 0) eraseStatus();
  if (shown()) {
    putShown(bytes, origin);
  } else if (origin == Origin::Name && namesInCodePage437_ && form_ != OutputForm::Verbatim) {
    putNameInCodePage437(bytes);
  } else {
    while (!bytes.empty()) {
      makeRoom(1);
      const std::size_t taken = std::min(bytes.size(), buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, bytes.data(), taken);
      used_ += taken;
      bytes.remove_prefix(taken);
    }
  }
}

void OutputChannel::putShown(std::string_view bytes, Origin origin) {
  for (std::size_t at = 0; at < bytes.size();) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (origin == Origin::Layout) {
      // The program's own line ends are CR LF; the UTF-8 form keeps only the LF.
      if (!(byte == '\r' && form_ == OutputForm::Utf8Text)) putCharacter(displayedCharacter(byte));
      ++at;
      continue;
    }
    if (origin == Origin::Name) {
      const DecodedCharacter character = decodeUtf8(bytes, at, false);
      if (character.length != 0 && !isNonPrintable(character.code)) {
        putCharacter(character.code);
        at += character.length;
        continue;
      }
      // No character it may show as itself: its bytes are shown as a font's bytes are.
      for (std::size_t end = at + std::max<std::size_t>(character.length, 1); at < end; ++at) {
        putCharacter(glyphOf(static_cast<unsigned char>(bytes[at])));
      }
      continue;
    }
    putCharacter(glyphOf(byte));
    ++at;
  }
}

void OutputChannel::putNameInCodePage437(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const DecodedCharacter character = decodeUtf8(name, at, true);
    const std::optional<unsigned char> byte =
        character.length == 0 ? std::nullopt : codePage437ByteOf(character.code);
    putByte(byte ? static_cast<char>(*byte) : '?');
    at += std::max<std::size_t>(character.length, 1);
  }
}

void OutputChannel::putCharacter(char32_t code) {
  if (code < 0x80) {
    putByte(static_cast<char>(code));
    return;
  }
  // A character's bytes are never split over two writes.
  makeRoom(4);
  used_ += encodeUtf8(code, buffer_.data() + used_);
}

void OutputChannel::putByte(char byte) {
  makeRoom(1);
  buffer_[used_++] = byte;
}

std::size_t OutputChannel::wholeLines() const {
  const auto reversedEnd = std::make_reverse_iterator(buffer_.begin());
  const auto lastLineEnd =
      std::find(std::make_reverse_iterator(buffer_.begin() + static_cast<std::ptrdiff_t>(used_)),
                reversedEnd, '\n');
  return static_cast<std::size_t>(lastLineEnd.base() - buffer_.begin());
}

void OutputChannel::makeRoom(std::size_t needed) {
  if (buffer_.size() - used_ >= needed) return;
  // Whole lines go out and the line being written waits for its end, so that a line another
  // channel writes to the same file or pipe (the console on standard error) falls between two
  // lines, never inside one. A line that alone fills the buffer goes out as it comes.
  const std::size_t lines = wholeLines();
  writeOut(lines != 0 && buffer_.size() - (used_ - lines) >= needed ? lines : used_);
}

void OutputChannel::flush() { writeOut(used_); }

void OutputChannel::flushLines() { writeOut(wholeLines()); }

void OutputChannel::writeOut(std::size_t count) {
  if (dropped_) used_ = 0;
  if (dropped_ || count == 0) return;
  std::size_t kept = used_ - count;  // the bytes after count, moved to the front once written
  bool written;
  if (kind_ == TargetKind::Console) {
    // Whatever is held is UTF-8 text; a sequence cut short by a full buffer waits for the
    // rest of its bytes, which a write of the program's never leaves out.
    const std::size_t tail = count == buffer_.size() ? cutShortTail(buffer_.data(), count) : 0;
    count -= tail;
    kept += tail;
    std::array<char16_t, 1024> units;
    std::size_t held = 0;
    written = true;
    const std::string_view text(buffer_.data(), count);
    for (std::size_t at = 0; written && at < text.size();) {
      const DecodedCharacter character = decodeUtf8(text, at, false);
      const char32_t code = character.length == 0 ? kReplacementCharacter : character.code;
      at += std::max<std::size_t>(character.length, 1);
      if (code >= 0x10000) {
        units[held++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        units[held++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      } else {
        units[held++] = static_cast<char16_t>(code);
      }
      if (held + 2 > units.size() || at == text.size()) {
        written = writeOutUnits(units.data(), held);
        held = 0;
      }
    }
  } else {
    written = writeOutBytes(buffer_.data(), count);
  }
  if (count != 0) lastEndedLine_ = buffer_[count - 1] == '\n';
  std::memmove(buffer_.data(), buffer_.data() + count, kept);
  used_ = kept;
  if (!written) fail();
}

bool OutputChannel::writeOutBytes(const char* bytes, std::size_t count) {
  return writeAll(target_, bytes, count, &WriteTarget::writeBytes);
}

bool OutputChannel::writeOutUnits(const char16_t* units, std::size_t count) {
  return writeAll(target_, units, count, &WriteTarget::writeUnits);
}

void OutputChannel::fail() {
  used_ = 0;
  if (failure_ == WriteFailure::IsDropped) {
    dropped_ = true;
    statusLength_ = 0;
    updateWays();
    return;
  }
  throw RuntimeError(kDiskWriteError, "write " + std::string(name_));
}

}  // namespace fontscan
