// The least work any program that reports on every file of a directory must do: list the
// directory, then open each entry, read its first 16384 bytes once and close it. The
// benchmark compares torvisk and glenva with this program.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kReadSize = 16384;

// Opens, reads once and closes path; returns the bytes read, 0 when it cannot be read.
std::size_t readStart(const std::string& path, unsigned char* data) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, data, kReadSize);
  close(fd);
  return got < 0 ? 0 : static_cast<std::size_t>(got);
}

}  // namespace

// Reads the start of every entry of the directory named by the only argument and prints how
// many files and bytes it read, so that the work cannot be optimised away.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor DIRECTORY\n");
    return 1;
  }
  DIR* directory = opendir(argv[1]);
  if (directory == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  static unsigned char data[kReadSize];
  const std::string prefix = std::string(argv[1]) + "/";
  std::size_t files = 0;
  std::size_t bytes = 0;
  std::string path;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;  // "." and ".."; the corpus has no hidden files
    path.assign(prefix).append(entry->d_name);
    bytes += readStart(path, data);
    ++files;
  }
  closedir(directory);
  std::printf("%zu files, %zu bytes\n", files, bytes);
  return 0;
}
