// The platform layer on Windows: directory search through the wide API with the project's own
// wildcard matcher, reading the start of a disk file, the console's screen buffer and standard
// output. Paths are UTF-8 inside and UTF-16 at every call of the API.
#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "fontscan/buffered_output.h"
#include "fontscan/code_page_437.h"
#include "fontscan/platform.h"

namespace fontscan {

namespace {

// ---- Text: UTF-8 inside, UTF-16 at the API. Names need not be valid UTF-16 (an unpaired
// surrogate is a legal name), so both conversions carry such units through as their
// three-byte form, and any name the search returns opens again under the same bytes.

std::wstring wide(std::string_view utf8) {
  std::wstring text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A byte that starts no sequence, or a sequence cut short, stands for itself in the
    // Latin-1 range: the name then matches nothing, as a name of such bytes cannot exist.
    bool whole = (lead < 0x80 || lead >= 0xC2) && lead < 0xF5 && i + length <= utf8.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    }
    if (!whole) {
      text += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                               : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      text += static_cast<wchar_t>(0xD800 + (code >> 10));
      text += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      text += static_cast<wchar_t>(code);
    }
    i += length;
  }
  return text;
}

// Appends the UTF-8 form of a code point (a lone surrogate included) to text.
void appendUtf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string utf8(std::wstring_view utf16) {
  std::string text;
  text.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(text, code);
  }
  return text;
}

// The form of a full path that the API takes as it stands: "\\?\C:\..." or "\\?\UNC\server\...".
// Windows then neither cuts the path at 260 characters nor drops trailing dots and spaces, nor
// takes a name such as NUL or COM1 for a device.
std::wstring apiPath(const std::string& full) {
  if (full.size() >= 2 && full[0] == '\\' && full[1] == '\\') {
    return L"\\\\?\\UNC\\" + wide(std::string_view(full).substr(2));
  }
  return L"\\\\?\\" + wide(full);
}

// The run-time error code for a Windows error number of a failed open, read or close.
int errorCodeFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
      return static_cast<int>(error);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kAccessDenied;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return kPathNotFound;
    default:
      return kDiskReadError;
  }
}

// A directory search handle, closed when it goes out of scope, also when a handler throws.
class SearchHandle {
 public:
  explicit SearchHandle(HANDLE handle) : handle_(handle) {}
  ~SearchHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  SearchHandle(const SearchHandle&) = delete;
  SearchHandle& operator=(const SearchHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Directories and volume labels are never found; read-only, hidden, system and archive files
// are, as a search with the attribute mask 0x27 finds them.
constexpr DWORD kNeverFound = FILE_ATTRIBUTE_DIRECTORY | 0x08;

class WindowsFileSystem final : public FileSystem {
 public:
  const PathSyntax& pathSyntax() override { return windowsPathSyntax(); }

  std::string currentDirectory(std::string_view drive) override {
    if (drive.empty()) {
      const DWORD length = GetCurrentDirectoryW(0, nullptr);
      if (length == 0) return {};
      std::wstring buffer(length, L'\0');
      const DWORD got = GetCurrentDirectoryW(length, buffer.data());
      if (got == 0 || got >= length) return {};
      buffer.resize(got);
      return utf8(buffer);
    }
    // The directory another drive was left in is kept in the environment as "=C:".
    const std::wstring name = L"=" + wide(drive);
    const DWORD length = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (length == 0) return {};
    std::wstring buffer(length, L'\0');
    const DWORD got = GetEnvironmentVariableW(name.c_str(), buffer.data(), length);
    if (got == 0 || got >= length) return {};
    buffer.resize(got);
    return utf8(buffer);
  }

  bool isDirectory(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(apiPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  void findFiles(const std::string& searchPath, const FoundName& found) override {
    const std::size_t separator = searchPath.rfind('\\');
    if (separator == std::string::npos) return;
    const std::string_view pattern = std::string_view(searchPath).substr(separator + 1);
    // Every name of the directory, matched here: the system's own matching would also match
    // through 8.3 short names (*.pfb finding long_name.pfbx) and ignore case by other rules.
    WIN32_FIND_DATAW entry;
    const SearchHandle search(FindFirstFileExW(
        apiPath(searchPath.substr(0, separator + 1) + "*").c_str(), FindExInfoBasic, &entry,
        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (search.get() == INVALID_HANDLE_VALUE) return;
    do {
      if ((entry.dwFileAttributes & kNeverFound) != 0) continue;
      const std::string name = utf8(entry.cFileName);
      if (wildcardMatches(pattern, name) && !found(name)) return;
    } while (FindNextFileW(search.get(), &entry));
  }

  std::size_t readStart(const std::string& path, unsigned char* data,
                        std::size_t capacity) override {
    // Sharing read, write and delete: a font open in another program still reads.
    const HANDLE file = CreateFileW(apiPath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      throw RuntimeError(errorCodeFor(GetLastError()), "open " + path);
    }
    // Only disk files are fonts: a console, a pipe or a device that took a found file's place
    // is closed at once, so nothing ever waits on it.
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      throw RuntimeError(kFileNotFound, "open " + path);
    }
    DWORD count = 0;
    if (!ReadFile(file, data, static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD)),
                  &count, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      throw RuntimeError(errorCodeFor(error), "read " + path);
    }
    if (!CloseHandle(file)) throw RuntimeError(errorCodeFor(GetLastError()), "close " + path);
    return count;
  }

  std::size_t largestFreeBlock() override {
    // As on POSIX, a failed allocation is caught where the queue grows.
    return std::numeric_limits<std::size_t>::max();
  }
};

// An output channel on a handle. On a console the code page 437 bytes are shown as their
// characters through the wide API, whatever the console's own code page; elsewhere the bytes
// are written as they stand, CR LF and all.
class HandleOutput final : public BufferedOutput {
 public:
  HandleOutput(HANDLE handle, bool ownsHandle, std::string_view name)
      : BufferedOutput(name), handle_(handle), ownsHandle_(ownsHandle),
        toConsole_(isConsole(handle)) {}
  ~HandleOutput() override {
    if (ownsHandle_) CloseHandle(handle_);
  }

 private:
  static bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
  }

  bool writeOut(std::string_view bytes) override {
    if (!toConsole_) {
      while (!bytes.empty()) {
        DWORD stored = 0;
        if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &stored,
                       nullptr) ||
            stored == 0) {
          return false;
        }
        bytes.remove_prefix(stored);
      }
      return true;
    }
    // In pieces: every code page 437 character is one UTF-16 unit.
    wchar_t characters[1024];
    while (!bytes.empty()) {
      const std::string_view piece = bytes.substr(0, 1024);
      for (std::size_t i = 0; i < piece.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(piece[i]);
        characters[i] = static_cast<wchar_t>(displayedCharacter(byte));
      }
      std::size_t written = 0;
      while (written < piece.size()) {
        DWORD stored = 0;
        const DWORD asked = static_cast<DWORD>(piece.size() - written);
        if (!WriteConsoleW(handle_, characters + written, asked, &stored, nullptr) ||
            stored == 0) {
          return false;
        }
        written += stored;
      }
      bytes.remove_prefix(piece.size());
    }
    return true;
  }

  HANDLE handle_;
  bool ownsHandle_;
  bool toConsole_;
};

// The console's screen buffer when one is attached, else standard error.
HandleOutput openConsole() {
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    0, nullptr);
  if (screen != INVALID_HANDLE_VALUE) return HandleOutput(screen, true, "console");
  return HandleOutput(GetStdHandle(STD_ERROR_HANDLE), false, "console");
}

// msvcrt's own splitting of the wide command line (the rules every C program on Windows
// follows), without wildcard expansion: a mask reaches the program as typed.
struct StartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                              int expandWildcards, StartupInfo* startup);

}  // namespace

std::vector<std::string> commandLineArguments(int, char**) {
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo startup{0};
  std::vector<std::string> arguments;
  if (__wgetmainargs(&argc, &argv, &environment, 0, &startup) < 0 || argv == nullptr) {
    return arguments;
  }
  for (int i = 1; i < argc; ++i) arguments.push_back(utf8(argv[i]));
  return arguments;
}

FileSystem& systemFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

Output& console() {
  static HandleOutput channel = openConsole();
  return channel;
}

Output& standardOutput() {
  static HandleOutput channel(GetStdHandle(STD_OUTPUT_HANDLE), false, "standard output");
  return channel;
}

}  // namespace fontscan
