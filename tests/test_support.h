// Stand-ins for the platform layer: an in-memory file system and an output that collects bytes.
#ifndef FONTSCAN_TESTS_TEST_SUPPORT_H
#define FONTSCAN_TESTS_TEST_SUPPORT_H

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fontscan/platform.h"

namespace fontscan_test {

// Files and directories held in maps; paths are absolute.
class FakeFileSystem : public fontscan::FileSystem {
 public:
  std::string cwd = "/work";
  std::map<std::string, std::string> files;      // path -> contents
  std::set<std::string> directories;             // paths without a trailing '/'
  std::map<std::string, int> unreadable;         // path -> error code on open
  std::size_t freeMemory = std::numeric_limits<std::size_t>::max();
  int plentifulMemoryAnswers = std::numeric_limits<int>::max();  // then freeMemory is told
  long namesBeforeMemoryRunsOut = -1;  // findFiles then fails to allocate; -1: never
  std::vector<std::string> opened;

  const fontscan::PathSyntax* paths = &fontscan::posixPathSyntax();
  std::map<std::string, std::string, std::less<>> driveDirectories;  // Windows: drive -> cwd

  const fontscan::PathSyntax& pathSyntax() override { return *paths; }

  std::string currentDirectory(std::string_view drive) override {
    if (drive.empty()) return cwd;
    const auto found = driveDirectories.find(drive);
    return found == driveDirectories.end() ? std::string() : found->second;
  }

  bool isDirectory(const std::string& path) override { return directories.count(path) != 0; }

  // Matches in descending byte order, the opposite of the order the front end queues them in.
  void findFiles(const std::string& searchPath, const fontscan::FoundName& found) override {
    const std::size_t slash = searchPath.rfind(paths->separator);
    const std::string directory = searchPath.substr(0, slash + 1);
    const std::string pattern = searchPath.substr(slash + 1);
    if (pattern.find_first_of("*?") == std::string::npos && files.count(searchPath) != 0) {
      found(pattern);
      return;
    }
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
      const std::string& path = file->first;
      if (path.compare(0, directory.size(), directory) != 0) continue;
      const std::string name = path.substr(directory.size());
      if (name.find(paths->separator) != std::string::npos ||
          !fontscan::wildcardMatches(pattern, name)) {
        continue;
      }
      if (namesBeforeMemoryRunsOut == 0) throw std::bad_alloc();
      if (namesBeforeMemoryRunsOut > 0) --namesBeforeMemoryRunsOut;
      if (!found(name)) return;
    }
  }

  std::size_t readStart(const std::string& path, unsigned char* data,
                        std::size_t capacity) override {
    opened.push_back(path);
    if (const auto failure = unreadable.find(path); failure != unreadable.end()) {
      throw fontscan::RuntimeError{failure->second, "open " + path};
    }
    const auto file = files.find(path);
    if (file == files.end()) throw fontscan::RuntimeError{fontscan::kFileNotFound, "open " + path};
    const std::size_t count = std::min(capacity, file->second.size());
    std::memcpy(data, file->second.data(), count);
    return count;
  }

  std::size_t largestFreeBlock() override {
    if (plentifulMemoryAnswers > 0) {
      --plentifulMemoryAnswers;
      return std::numeric_limits<std::size_t>::max();
    }
    return freeMemory;
  }
};

// Collects everything written; flushes can be made to fail.
class StringOutput : public fontscan::Output {
 public:
  std::string text;
  bool failOnFlush = false;
  int flushes = 0;

  void write(std::string_view bytes) override { text += bytes; }
  void flush() override {
    ++flushes;
    if (failOnFlush) throw fontscan::RuntimeError{fontscan::kDiskWriteError, "write test output"};
  }
};

}  // namespace fontscan_test

#endif  // FONTSCAN_TESTS_TEST_SUPPORT_H
