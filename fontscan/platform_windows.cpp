// The platform layer on Windows: directory listings through the wide API, reading the start of
// a disk file, and the write hooks of the console's screen buffer, standard output and
// standard error. Paths are UTF-8 inside and UTF-16 at every call of the API.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "fontscan/output_channel.h"
#include "fontscan/platform.h"
#include "fontscan/platform_listed_folders.h"
#include "fontscan/unicode_text.h"
#include "fontscan/windows_calls.h"

namespace fontscan {

WindowsCalls& windowsCalls() {
  static WindowsCalls calls{GetFileAttributesW};
  return calls;
}

namespace {

// ---- Text: UTF-8 inside, UTF-16 at the API. Names need not be valid UTF-16 (an unpaired
// surrogate is a legal name), so both conversions carry such units through as their
// three-byte form, and any name a listing returns opens again under the same bytes.

// The UTF-16 form of a name; nullopt for bytes that are no such form, which name nothing.
std::optional<std::wstring> wide(std::string_view text) {
  const std::optional<std::u16string> units = utf16FromUtf8(text);
  if (!units) return std::nullopt;
  return std::wstring(units->begin(), units->end());
}

std::string narrow(std::wstring_view text) {
  return utf8FromUtf16(std::u16string(text.begin(), text.end()));
}

// The form of a full path that the API takes as it stands: "\\?\C:\..." or "\\?\UNC\server\...".
// Windows then neither cuts the path at 260 characters nor drops trailing dots and spaces, nor
// takes a name such as NUL or COM1 for a device.
std::optional<std::wstring> apiPath(std::string_view full) {
  const bool share = full.size() >= 2 && full[0] == '\\' && full[1] == '\\';
  const std::optional<std::wstring> path = wide(share ? full.substr(2) : full);
  if (!path) return std::nullopt;
  return (share ? L"\\\\?\\UNC\\" : L"\\\\?\\") + *path;
}

// The run-time error code for a Windows error number of a failed open, read, close or listing.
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
    case ERROR_CANT_RESOLVE_FILENAME:  // a link that cannot be resolved: Wine's answer for a loop
      return kPathNotFound;
    default:
      return kDiskReadError;
  }
}

// Memory running out in a call of the system throws std::bad_alloc, as the program's own
// allocations do.
void throwWhenOutOfMemory(DWORD error) {
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) throw std::bad_alloc();
}

// True for the errors that mean a path is not there: no such file or folder, no such server or
// share, or a name that is none (a file used as a folder).
bool isNotThere(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
    case ERROR_DIRECTORY:      // the directory name is invalid
    case ERROR_INVALID_NAME:   // what Wine gives for a file used as a directory
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

// A listing of a directory that is not there matches nothing, as a directory that does not
// exist; every other failure is an error of its own.
ListingOutcome listingOutcomeFor(DWORD error) {
  throwWhenOutOfMemory(error);
  if (isNotThere(error)) return {ListingOutcome::Missing};
  return {ListingOutcome::Failed, errorCodeFor(error)};
}

// A directory search handle, closed when it goes out of scope, also when a visitor throws.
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

constexpr DWORD kVolumeLabel = 0x08;

// What a found entry names, from its attributes and, for a reparse point, its tag (which
// dwReserved0 holds): a directory symbolic link, a junction or a volume mount point (one tag
// for both) is a link to a directory, and so is one whose tag the listing does not give (0,
// Wine's answer for a Unix symbolic link); a directory with any other reparse point (a cloud
// placeholder, say) is never entered; volume labels are no files.
EntryKind kindOf(const WIN32_FIND_DATAW& entry) {
  const DWORD attributes = entry.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return EntryKind::Directory;
    const DWORD tag = entry.dwReserved0;
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT || tag == 0
               ? EntryKind::DirectoryLink
               : EntryKind::Other;
  }
  if ((attributes & kVolumeLabel) != 0) return EntryKind::Other;
  return EntryKind::RegularFile;
}

// Looks path up with the system's search, wildcards in it or not: FindExInfoBasic, so that
// 8.3 short names play no part in what is returned.
HANDLE findFirst(const std::wstring& path, WIN32_FIND_DATAW& entry) {
  return FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                          FIND_FIRST_EX_LARGE_FETCH);
}

// What the system holds about an open file: its size, time and volume serial number and 64-bit
// file index in one query, then the 128-bit file id where the file system gives one (ReFS's
// ids do not fit in 64 bits; on NTFS it is the index). Both are asked on the handle the file is
// read through. Nothing known when the first query fails.
FileFacts factsOf(HANDLE file) {
  FileFacts facts;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return facts;
  const auto joined = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  facts.known = true;
  facts.size = joined(information.nFileSizeHigh, information.nFileSizeLow);
  // A file time counts 100 ns from 1601-01-01 UTC, never below it.
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  const std::uint64_t written = joined(information.ftLastWriteTime.dwHighDateTime,
                                       information.ftLastWriteTime.dwLowDateTime);
  facts.modified = static_cast<std::int64_t>(written / 10000000) - kSecondsFrom1601To1970;
  facts.volume = information.dwVolumeSerialNumber;
  facts.file = joined(information.nFileIndexHigh, information.nFileIndexLow);
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
    facts.volume = id.VolumeSerialNumber;
    // The id's bytes are a little-endian 128-bit number.
    std::memcpy(&facts.file, id.FileId.Identifier, sizeof facts.file);
    std::memcpy(&facts.fileHigh, id.FileId.Identifier + sizeof facts.file, sizeof facts.fileHigh);
  }
  return facts;
}

// A file open for reading, closed with its handle; its path as the system is asked for it,
// for the streams beside it; and its size where the facts asked on the handle already gave it.
struct OpenHandle final : OpenFile {
  OpenHandle(HANDLE file, std::wstring apiPath, std::optional<std::uint64_t> sizeKnown = {})
      : handle(file), path(std::move(apiPath)), knownSize(sizeKnown) {}
  ~OpenHandle() override {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;

  ReadResult readAt(std::uint64_t offset, unsigned char* data, std::size_t capacity) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    if (!ReadFile(handle, data, static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD)),
                  &count, &at)) {
      const DWORD error = GetLastError();
      // A read that starts at or past the end of the file reads nothing.
      if (error == ERROR_HANDLE_EOF) return {0, 0, {}};
      return {count, errorCodeFor(error), "read"};
    }
    return {count, 0, {}};
  }

  std::uint64_t size() override {
    if (knownSize) return *knownSize;
    LARGE_INTEGER bytes;
    return GetFileSizeEx(handle, &bytes) && bytes.QuadPart > 0
               ? static_cast<std::uint64_t>(bytes.QuadPart)
               : 0;
  }

  std::unique_ptr<OpenFile> macStream(MacStream which) override {
    const wchar_t* const suffix = which == MacStream::ResourceFork ? L":AFP_Resource" : L":AFP_AfpInfo";
    const HANDLE stream = openStream(suffix);
    if (stream == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<OpenHandle>(stream, path + suffix);
  }

  // A stream beside the file, opened for reading as the file was; INVALID_HANDLE_VALUE when
  // there is none.
  HANDLE openStream(const wchar_t* suffix) const {
    const std::wstring stream = path + suffix;
    const HANDLE opened = CreateFileW(stream.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (opened != INVALID_HANDLE_VALUE && GetFileType(opened) != FILE_TYPE_DISK) {
      CloseHandle(opened);
      return INVALID_HANDLE_VALUE;
    }
    return opened;
  }

  HANDLE handle;
  std::wstring path;
  std::optional<std::uint64_t> knownSize;
};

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
      return narrow(buffer);
    }
    // The directory another drive was left in is kept in the environment as "=C:".
    const std::optional<std::wstring> driveName = wide(drive);
    if (!driveName) return {};
    const std::wstring name = L"=" + *driveName;
    const DWORD length = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (length == 0) return {};
    std::wstring buffer(length, L'\0');
    const DWORD got = GetEnvironmentVariableW(name.c_str(), buffer.data(), length);
    if (got == 0 || got >= length) return {};
    buffer.resize(got);
    return narrow(buffer);
  }

  PathLook pathKind(const std::string& path) override {
    const std::optional<std::wstring> api = apiPath(path);
    if (!api) return {};
    const DWORD attributes = windowsCalls().fileAttributes(api->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // A share or a mapped drive that no longer answers, a link that cannot be resolved, a
      // folder on the way that may not be searched: what the path names is unknown.
      const DWORD error = GetLastError();
      if (isNotThere(error)) return {};
      throwWhenOutOfMemory(error);
      return {EntryKind::Missing, errorCodeFor(error)};
    }
    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory
                                                         : EntryKind::RegularFile};
  }

  std::string regularFileName(const std::string& path) override {
    const std::optional<std::wstring> api = apiPath(path);
    if (!api) return {};
    WIN32_FIND_DATAW entry;
    const SearchHandle search(findFirst(*api, entry));
    if (search.get() == INVALID_HANDLE_VALUE) return {};
    if (kindOf(entry) != EntryKind::RegularFile) return {};
    // The system finds a name ignoring letter case; only the spelling given is that file.
    std::string name = narrow(entry.cFileName);
    return name == windowsPathSyntax().fileNamePart(path) ? name : std::string();
  }

  ListingOutcome listDirectory(const ListedDirectory& listed, const DirectoryCheck& check,
                               const EntryFilter& filter, const EntryVisitor& visit) override {
    const std::string& directory = listed.path;
    const auto identityNow = [&directory] { return directoryIdentity(directory); };
    // Listed again through links, it is the folder listed before or none.
    if (!listedFolders_.isAsListed(directory, identityNow)) return {ListingOutcome::Missing};
    if (check) {
      const DirectoryIdentity identity = identityNow();
      if (!check(identity)) return {ListingOutcome::NotEntered};
      if (listed.followLinks) listedFolders_.keep(directory, identity);
    }
    // Every name of the directory, matched by the front end: the system's own matching would
    // also match through 8.3 short names (*.pfb finding long_name.pfbx) and by other rules.
    const std::optional<std::wstring> api = apiPath(directory + "*");
    if (!api) return {ListingOutcome::Missing};
    WIN32_FIND_DATAW entry;
    const SearchHandle search(findFirst(*api, entry));
    if (search.get() == INVALID_HANDLE_VALUE) return listingOutcomeFor(GetLastError());
    do {
      const std::string name = narrow(entry.cFileName);
      if (name == "." || name == ".." || !filter(name)) continue;
      visit(name, kindOf(entry));
    } while (FindNextFileW(search.get(), &entry));
    // A listing that fails half-way is no end of the listing.
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) return listingOutcomeFor(error);
    return {ListingOutcome::Listed};
  }

  // Where directory lies; \\?\ paths have no length limit, so a path serves at any depth.
  static DirectoryIdentity directoryIdentity(const std::string& directory) {
    DirectoryIdentity identity;
    const std::optional<std::wstring> api = apiPath(directory);
    if (!api) return identity;
    const HANDLE handle = CreateFileW(api->c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return identity;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information)) {
      identity.known = true;
      identity.volume = information.dwVolumeSerialNumber;
      identity.file = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                      information.nFileIndexLow;
    }
    CloseHandle(handle);
    return identity;
  }

  ReadResult readStart(const std::string& path, unsigned char* data, std::size_t capacity,
                       const FurtherReads& further) override {
    // A path that is no full path (a device path from a list), or one holding a zero byte,
    // which the system would read cut short, names no file.
    const bool fullPath =
        !windowsPathSyntax().fullPath(path, [](std::string_view) { return std::string(); }).empty();
    const std::optional<std::wstring> api = apiPath(path);
    if (!api || !fullPath || path.find('\0') != std::string::npos) {
      return {0, kPathNotFound, "open"};
    }
    // A folder listed through links whose path now leads elsewhere holds none of its files.
    const std::string_view folder = std::string_view(path).substr(0, path.rfind('\\') + 1);
    if (!listedFolders_.isAsListed(folder,
                                   [folder] { return directoryIdentity(std::string(folder)); })) {
      return {0, kFileNotFound, "open"};
    }
    // Sharing read, write and delete: a font open in another program still reads.
    const HANDLE file = CreateFileW(api->c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {0, errorCodeFor(GetLastError()), "open"};
    // Only disk files are fonts: a console, a pipe or a device that took a found file's place
    // is closed at once, so nothing ever waits on it.
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      return {0, kFileNotFound, "open"};
    }
    const FileFacts facts = factsOf(file);
    // Closed on every way out, a throw from the further reads included.
    OpenHandle open(file, *api,
                    facts.known ? std::optional<std::uint64_t>(facts.size) : std::nullopt);
    ReadResult result = open.readAt(0, data, capacity);
    if (result.error != 0) result.count = 0;
    if (result.error == 0) result.facts = facts;
    if (result.error == 0 && further) result = further(result, open);
    open.handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file) && result.error == 0) {
      return {result.count, errorCodeFor(GetLastError()), "close"};
    }
    return result;
  }

  int readPathList(const std::string& path, const ListBlockVisitor& take) override {
    HANDLE file = GetStdHandle(STD_INPUT_HANDLE);
    const bool standardInput = path == "-";
    if (!standardInput) {
      const std::string full = fullPathOf(path);
      const std::optional<std::wstring> api = full.empty() ? std::nullopt : apiPath(full);
      if (!api) return kPathNotFound;
      file = CreateFileW(api->c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (file == INVALID_HANDLE_VALUE) return errorCodeFor(GetLastError());
    } else if (file == nullptr || file == INVALID_HANDLE_VALUE) {
      return kInvalidHandle;
    }
    // Closed on every way out, memory running out and a throw from take included; standard
    // input is left open.
    struct ListFile {
      HANDLE handle;
      bool owned;
      ~ListFile() {
        if (owned) CloseHandle(handle);
      }
    } const list{file, !standardInput};
    constexpr DWORD kChunk = 64 * 1024;
    const std::unique_ptr<char[]> block(new char[kChunk]);
    for (;;) {
      // Each block handed on as it comes: from a pipe, what its writer has written so far.
      DWORD got = 0;
      const bool read = ReadFile(file, block.get(), kChunk, &got, nullptr);
      const DWORD error = read ? ERROR_SUCCESS : GetLastError();
      if (got > 0) take(std::string_view(block.get(), got));
      // A pipe whose writer is gone has ended, as a file at its end.
      if ((read && got == 0) || error == ERROR_BROKEN_PIPE) return 0;
      if (!read) return errorCodeFor(error);
    }
  }

 private:
  ListedFolders listedFolders_;

  // The full path of a path given on the command line, as a mask's is made.
  std::string fullPathOf(const std::string& path) {
    return windowsPathSyntax().fullPath(path, [this](std::string_view drive) {
      return currentDirectory(drive);
    });
  }
};

// The write hook of a channel on a handle: a console takes UTF-16 through the wide API,
// whatever its own code page; anything else the bytes as they stand.
class HandleTarget final : public WriteTarget {
 public:
  HandleTarget(HANDLE handle, bool ownsHandle) : handle_(handle), ownsHandle_(ownsHandle) {}
  ~HandleTarget() override {
    if (ownsHandle_) CloseHandle(handle_);
  }
  HandleTarget(const HandleTarget&) = delete;
  HandleTarget& operator=(const HandleTarget&) = delete;

  TargetKind kind() override {
    DWORD mode = 0;
    return valid() && GetConsoleMode(handle_, &mode) ? TargetKind::Console : TargetKind::File;
  }

  bool isRegularFile() override { return valid() && GetFileType(handle_) == FILE_TYPE_DISK; }

  WriteOutcome writeBytes(const char* bytes, std::size_t count) override {
    DWORD stored = 0;
    if (!valid() || !WriteFile(handle_, bytes, static_cast<DWORD>(std::min<std::size_t>(
                                                   count, MAXDWORD)),
                               &stored, nullptr)) {
      return {WriteOutcome::Failed};
    }
    return {WriteOutcome::Written, stored};
  }

  WriteOutcome writeUnits(const char16_t* units, std::size_t count) override {
    DWORD stored = 0;
    if (!valid() || !WriteConsoleW(handle_, units, static_cast<DWORD>(std::min<std::size_t>(
                                                       count, MAXDWORD)),
                                   &stored, nullptr)) {
      return {WriteOutcome::Failed};
    }
    return {WriteOutcome::Written, stored};
  }

  // Handles never say they would block.
  void waitUntilWritable() override {}

 private:
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  HANDLE handle_;
  bool ownsHandle_;
};

// The console's screen buffer when one is attached, else standard error.
HandleTarget& consoleTarget() {
  static HandleTarget target = [] {
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    return screen != INVALID_HANDLE_VALUE ? HandleTarget(screen, true)
                                          : HandleTarget(GetStdHandle(STD_ERROR_HANDLE), false);
  }();
  return target;
}

// msvcrt's own splitting of the wide command line (the rules every C program on Windows
// follows), without wildcard expansion: a mask reaches the program as typed.
struct StartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                              int expandWildcards, StartupInfo* startup);

}  // namespace

std::string fileIdText(const FileFacts& facts) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string text;
  const auto appendHex = [&](std::uint64_t value) {
    for (int shift = 60; shift >= 0; shift -= 4) text += kHexDigits[(value >> shift) & 0xF];
  };
  appendHex(facts.volume);
  text += ':';
  appendHex(facts.fileHigh);
  appendHex(facts.file);
  return text;
}

std::chrono::nanoseconds threadProcessorTime() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return {};
  const auto hundredsOfNanoseconds = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return std::chrono::nanoseconds(100 * (hundredsOfNanoseconds(kernel) + hundredsOfNanoseconds(user)));
}

std::vector<std::string> commandLineArguments(int, char**) {
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo startup{0};
  std::vector<std::string> arguments;
  if (__wgetmainargs(&argc, &argv, &environment, 0, &startup) < 0 || argv == nullptr) {
    return arguments;
  }
  for (int i = 1; i < argc; ++i) arguments.push_back(narrow(argv[i]));
  return arguments;
}

void allocateFromOneHeap() {}  // the process heap serves every thread

FileSystem& systemFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

// Names are Unicode text on Windows: written as bytes, they become code page 437, as the rest
// of a report is.
OutputChannel& console() {
  static OutputChannel channel(consoleTarget(), "console", WriteFailure::IsDropped, true);
  return channel;
}

OutputChannel& standardOutput() {
  static HandleTarget target(GetStdHandle(STD_OUTPUT_HANDLE), false);
  static OutputChannel channel(target, "standard output", WriteFailure::Stops, true);
  return channel;
}

OutputChannel& standardError() {
  static HandleTarget target(GetStdHandle(STD_ERROR_HANDLE), false);
  static OutputChannel channel(target, "standard error", WriteFailure::IsDropped, true);
  return channel;
}

std::string_view platformHelpOption() { return "/?"; }

std::string manualPageReference(std::string_view program) {
  return std::string(program) + ".html";
}

}  // namespace fontscan
