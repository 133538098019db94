// The parts of the platform layer that are the same on every system: the run-time error, the
// wildcard matcher and the output channels' buffering.
#include "fontscan/platform.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "fontscan/buffered_output.h"

namespace fontscan {

namespace {

// "Runtime error NNN at PLACE.", the code as three decimal digits with leading zeros.
std::string reportLine(int code, std::string_view place) {
  const int digits = (code % 1000 + 1000) % 1000;
  std::string line = "Runtime error ";
  line += static_cast<char>('0' + digits / 100);
  line += static_cast<char>('0' + digits / 10 % 10);
  line += static_cast<char>('0' + digits % 10);
  line += " at ";
  line += place;
  line += '.';
  return line;
}

char foldCase(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// '*' and '?' matching with one backtrack point: linear in practice, never recursive.
bool globMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

RuntimeError::RuntimeError(int errorCode, std::string_view failedPlace)
    : std::runtime_error(reportLine(errorCode, failedPlace)), code(errorCode), place(failedPlace) {}

bool wildcardMatches(std::string_view pattern, std::string_view name) {
  if (globMatches(pattern, name)) return true;
  // "NAME.*" also matches a name without any dot, so "*.*" matches every name.
  const bool endsInDotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return endsInDotStar && name.find('.') == std::string_view::npos &&
         globMatches(pattern.substr(0, pattern.size() - 2), name);
}

void BufferedOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == buffer_.size()) flush();
    const std::size_t taken = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), taken);
    used_ += taken;
    bytes.remove_prefix(taken);
  }
}

void BufferedOutput::flush() {
  const std::size_t used = used_;
  used_ = 0;
  if (!writeOut(std::string_view(buffer_.data(), used))) {
    throw RuntimeError(kDiskWriteError, "write " + std::string(name_));
  }
}

}  // namespace fontscan
