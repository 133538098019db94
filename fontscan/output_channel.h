// The output channels: standard output, the console and standard error. One buffered channel
// serves every platform; beneath it a small write hook per platform makes the system call and
// says what kind of target it writes to. The programs tell the channel which bytes are their
// own layout and which come from outside (a font, a file name), so that on a terminal nothing
// from outside acts as a control, while redirected output stays byte for byte as written.
#ifndef FONTSCAN_OUTPUT_CHANNEL_H
#define FONTSCAN_OUTPUT_CHANNEL_H

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace fontscan {

// How a channel's target takes text.
enum class TargetKind {
  File,      // bytes as they stand: a file, a pipe, a device
  Terminal,  // a terminal: the characters it shows, in UTF-8
  Console,   // the Windows console: the characters it shows, in UTF-16
};

// What a write hook did with what it was handed.
struct WriteOutcome {
  enum Status { Written, Interrupted, WouldBlock, Failed };
  Status status;
  std::size_t count = 0;  // bytes or units taken, when Written
};

// The system calls behind one output channel: each platform has its own, tests a fake.
class WriteTarget {
 public:
  virtual ~WriteTarget() = default;

  // What the target is; asked once, when the channel is made.
  virtual TargetKind kind() = 0;

  // True when the target is a regular file (a report saved to disk).
  virtual bool isRegularFile() = 0;

  // Hands up to count bytes to a File or Terminal target.
  virtual WriteOutcome writeBytes(const char* bytes, std::size_t count) = 0;

  // Hands up to count UTF-16 units to a Console target.
  virtual WriteOutcome writeUnits(const char16_t* units, std::size_t count) = 0;

  // Waits until a target that said WouldBlock can take bytes again.
  virtual void waitUntilWritable() = 0;
};

// The form in which a channel writes, chosen by the program's options.
enum class OutputForm {
  AsTarget,  // as the target takes it: shown on a terminal or console, bytes elsewhere
  Utf8Text,  // shown as on a terminal, in UTF-8 with LF line ends, wherever it goes (--utf8)
  Verbatim,  // the bytes as they stand wherever they go (JSON Lines, UTF-8 of its own)
};

// What a channel does when its target fails to take a write.
enum class WriteFailure {
  Stops,      // throws RuntimeError 101 at "write NAME" (standard output)
  IsDropped,  // drops that write and every later one (the console and standard error)
};

// A buffered output channel. Shown forms translate what they write: the program's layout
// shows its code page 437 bytes as their characters, tab, CR and LF as themselves; a font's
// bytes the same, but every byte below 0x20 and 0x7F as its glyph (tab, CR and LF included);
// a name its well-formed UTF-8 sequences of printable characters as those characters and its
// other bytes as a font's are shown. Written out when the buffer is full, up to its last line
// end (the line being written waits for its end, unless it alone fills the buffer), at
// endOfFile on a terminal or console, and at flush.
class OutputChannel {
 public:
  // name is the channel's own, for the report of a failed write ("standard output");
  // namesInCodePage437: names written as bytes are converted from UTF-8 to code page 437,
  // '?' for every character it lacks (Windows, whose names are Unicode text).
  OutputChannel(WriteTarget& target, std::string_view name, WriteFailure failure,
                bool namesInCodePage437);
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // Writes bytes of the program's own layout.
  void write(std::string_view layout) {
    if (!copied(layout, bytesAsTheyStand_)) put(layout, Origin::Layout);
  }

  // Writes bytes of the program's own layout followed by the line end CR LF.
  void writeLine(std::string_view layout = {}) {
    write(layout);
    write("\r\n");
  }

  // Writes bytes taken from a font file.
  void writeFontText(std::string_view bytes) {
    if (!copied(bytes, bytesAsTheyStand_)) put(bytes, Origin::FontText);
  }

  // Writes a file or directory name, a path or an argument given to the program.
  void writeName(std::string_view name) {
    if (!copied(name, namesAsTheyStand_)) put(name, Origin::Name);
  }

  // The columns name takes once written: its bytes in the bytes form (code page 437
  // characters when names are converted), the columns a terminal gives its characters in a
  // shown form.
  std::size_t nameColumns(std::string_view name) const;

  // Marks the end of one file's report: a terminal or console is written to at once.
  void endOfFile();

  // Writes out everything held; a failure stops or is dropped as the channel was made to.
  void flush();

  // Writes out the whole lines held, up to the last line end; the line being written waits.
  void flushLines();

  // True when nothing has been written yet or the last byte written ends a line.
  bool atLineStart() const {
    return used_ == 0 ? lastEndedLine_ : buffer_[used_ - 1] == '\n';
  }

  // Chooses the form of everything written from now on.
  void setForm(OutputForm form);

  // True when the target is a terminal or a console.
  bool isTerminal() const { return kind_ != TargetKind::File; }

  // True when the target is a regular file.
  bool isRegularFile() const { return regularFile_; }

  // Shows text (plain ASCII) as the one status line: carriage return, the text, spaces over
  // what is left of the last one; written out at once.
  void showStatus(std::string_view text);

  // Erases the status line (carriage return, spaces over it, carriage return), if one is
  // shown; every other write does this first, so the status never mixes with a line.
  void clearStatus();

 private:
  enum class Origin { Layout, FontText, Name };

  // Copies bytes into the buffer when they go as they stand and fit; false otherwise. Most
  // writes of a redirected report take this way and no other.
  bool copied(std::string_view bytes, bool asTheyStand) {
    if (bytes.empty()) return true;  // an empty view may hold no pointer at all, even for memcpy
    if (!asTheyStand || bytes.size() > buffer_.size() - used_) return false;
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
  }
  void updateWays();

  bool shown() const { return form_ == OutputForm::Utf8Text ||
                              (form_ == OutputForm::AsTarget && kind_ != TargetKind::File); }
  void put(std::string_view bytes, Origin origin);
  void putShown(std::string_view bytes, Origin origin);
  void putNameInCodePage437(std::string_view name);
  void putCharacter(char32_t code);
  void putByte(char byte);
  void eraseStatus();
  void makeRoom(std::size_t needed);
  std::size_t wholeLines() const;  // the bytes held up to and including the last line end
  void writeOut(std::size_t count);
  bool writeOutBytes(const char* bytes, std::size_t count);
  bool writeOutUnits(const char16_t* units, std::size_t count);
  void fail();

  WriteTarget& target_;
  std::string_view name_;
  WriteFailure failure_;
  bool namesInCodePage437_;
  TargetKind kind_;
  bool regularFile_;
  OutputForm form_ = OutputForm::AsTarget;
  bool dropped_ = false;
  std::size_t statusLength_ = 0;  // the status line shown, 0 when none
  bool bytesAsTheyStand_ = false;  // layout and font text are copied unchanged
  bool namesAsTheyStand_ = false;  // names are copied unchanged
  std::array<char, 1 << 16> buffer_;
  std::size_t used_ = 0;
  bool lastEndedLine_ = true;  // the last byte written out ends a line (or there was none)
};

}  // namespace fontscan

#endif  // FONTSCAN_OUTPUT_CHANNEL_H
