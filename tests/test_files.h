// Real files for the tests that use the disk: a scratch directory removed afterwards, and
// whole files written and read back byte for byte.
#ifndef FONTSCAN_TESTS_TEST_FILES_H
#define FONTSCAN_TESTS_TEST_FILES_H

#include <string>
#include <string_view>

namespace fontscan_test {

// A new directory under the system's temporary directory, named prefix-XXXXXX and open to
// every user (so that a program run as nobody can enter it); removed with everything in it
// when the object goes out of scope.
class ScratchDirectory {
 public:
  // Creates the directory; throws std::runtime_error when it cannot.
  explicit ScratchDirectory(const std::string& prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The absolute path with symbolic links resolved, as getcwd() reports it inside.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The whole file's bytes; throws std::runtime_error when it cannot be read.
std::string readFile(const std::string& path);

// Creates or replaces the file with exactly these bytes; throws std::runtime_error on failure.
void writeFile(const std::string& path, std::string_view bytes);

// Copies the program into directory, executable by every user, and returns the copy's path:
// a test that runs a program as another user runs it from a scratch directory, because the
// build tree may lie where that user cannot go.
std::string copyProgram(const std::string& program, const std::string& directory);

}  // namespace fontscan_test

#endif  // FONTSCAN_TESTS_TEST_FILES_H
