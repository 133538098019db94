/*
 * Gives tests a temporary directory that lives as long as its object, plus helpers that read,
 * write and copy whole files. Paths are passed as UTF-8 strings, and failures throw, except during
 * cleanup.
 */
#include "test_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fontscan_test {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
  // A name of six random letters, tried again should it exist, as mkdtemp does.
  std::random_device random;
  std::uniform_int_distribution<int> letter(0, 25);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + "-";
    for (int i = 0; i < 6; ++i) name += static_cast<char>('a' + letter(random));
    const fs::path candidate = fs::temp_directory_path() / name;
    std::error_code error;
    // An existing directory yields false with no error set, so the loop draws another name; a real
    // error throws at once.
    if (fs::create_directory(candidate, error)) {
      // The stored path is absolute and free of symbolic links, even if the temporary directory is
      // reached through one.
      path_ = fs::canonical(candidate).u8string();
      fs::permissions(path_, fs::perms(0755));
      return;
    }
    if (error) throw std::runtime_error("cannot make " + candidate.string() + ": " + error.message());
  }
  throw std::runtime_error("cannot make a scratch directory for " + prefix);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;  // a destructor must not throw; a leftover directory is harmless
  fs::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(fs::u8path(path), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a late failure such as a full disk shows in the check
  // below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string copyProgram(const std::string& program, const std::string& directory) {
  // The file name is kept: /a/tool copied into /b becomes /b/tool, replacing any earlier copy.
  const fs::path copy = fs::u8path(directory) / fs::u8path(program).filename();
  fs::copy_file(fs::u8path(program), copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms(0755));
  return copy.u8string();
}

}  // namespace fontscan_test
