#include "fontscan/platform.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "test_files.h"

namespace {

// A fresh scratch directory for each test, with files written into it by name.
class TempDirectory : public testing::Test {
 protected:
  void writeFile(const std::string& name, const std::string& contents) {
    fontscan_test::writeFile(dir_ + "/" + name, contents);
  }

  const fontscan_test::ScratchDirectory scratch_{"fontscan-test"};
  const std::string dir_ = scratch_.path();
};

using FindFiles = TempDirectory;

// The names the real directory search finds for searchPath, sorted.
std::vector<std::string> found(const std::string& searchPath) {
  std::vector<std::string> names;
  fontscan::systemFileSystem().findFiles(searchPath, [&names](std::string_view name) {
    names.emplace_back(name);
    return true;
  });
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FindFiles, OnlyRegularFilesInByteOrder) {
  writeFile("b.pfb", "b");
  writeFile("A.PFB", "a");
  writeFile(".hidden.pfb", "h");
  writeFile("c.pfa", "c");
  ASSERT_EQ(mkdir((dir_ + "/dir.pfb").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir_ + "/fifo.pfb").c_str(), 0644), 0);
  ASSERT_EQ(symlink("b.pfb", (dir_ + "/link.pfb").c_str()), 0);
  ASSERT_EQ(symlink("missing", (dir_ + "/dangling.pfb").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir_ + "/sock.pfb";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  EXPECT_EQ(found(dir_ + "/*.pfb"),
            (std::vector<std::string>{".hidden.pfb", "A.PFB", "b.pfb", "link.pfb"}));
  EXPECT_EQ(found(dir_ + "/*.*").size(), 5u);
  EXPECT_EQ(found(dir_ + "/nothing*"), std::vector<std::string>{});
  EXPECT_EQ(found(dir_ + "/no/such/dir/*"), std::vector<std::string>{});
  EXPECT_EQ(found(dir_ + "/fifo.pfb"), std::vector<std::string>{});
  close(sock);
}

TEST_F(FindFiles, ANameWithoutWildcardsIsTheFileOrItsCaseVariants) {
  writeFile("Tir.pfb", "t");
  writeFile("TIR.PFB", "T");
  EXPECT_EQ(found(dir_ + "/Tir.pfb"), std::vector<std::string>{"Tir.pfb"});
  EXPECT_EQ(found(dir_ + "/tir.pfb"), (std::vector<std::string>{"TIR.PFB", "Tir.pfb"}));
  EXPECT_EQ(found(dir_ + "/cour.pfb"), std::vector<std::string>{});
}

TEST_F(FindFiles, StopsWhenTheHandlerSaysSoAndPassesItsExceptionsOn) {
  for (const char* name : {"a.pfb", "b.pfb", "c.pfb"}) writeFile(name, "x");
  int calls = 0;
  fontscan::systemFileSystem().findFiles(dir_ + "/*.pfb", [&calls](std::string_view) {
    ++calls;
    return false;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(fontscan::systemFileSystem().findFiles(
                   dir_ + "/*.pfb", [](std::string_view) -> bool { throw std::bad_alloc(); }),
               std::bad_alloc);
}

using ReadStart = TempDirectory;

TEST_F(ReadStart, ReadsUpToTheCapacity) {
  writeFile("long", std::string(16385, 'x'));
  writeFile("empty", "");
  std::vector<unsigned char> data(16384);
  fontscan::FileSystem& fs = fontscan::systemFileSystem();
  EXPECT_EQ(fs.readStart(dir_ + "/long", data.data(), data.size()), 16384u);
  EXPECT_EQ(fs.readStart(dir_ + "/empty", data.data(), data.size()), 0u);
}

TEST_F(ReadStart, FailuresCarryTheirCodeAndPlace) {
  writeFile("file", "x");
  ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0755), 0);
  struct Case {
    std::string path;
    int code;
    std::string place;
  };
  const Case cases[] = {
      {dir_ + "/missing", 2, "open " + dir_ + "/missing"},
      {dir_ + "/file/below", 3, "open " + dir_ + "/file/below"},
      {dir_ + "/" + std::string(5000, 'n'), 3, "open " + dir_ + "/" + std::string(5000, 'n')},
      {dir_ + "/dir", 5, "read " + dir_ + "/dir"},
  };
  std::vector<unsigned char> data(16);
  for (const Case& c : cases) {
    try {
      fontscan::systemFileSystem().readStart(c.path, data.data(), data.size());
      ADD_FAILURE() << c.path << " read without error";
    } catch (const fontscan::RuntimeError& error) {
      EXPECT_EQ(error.code, c.code) << c.path;
      EXPECT_EQ(error.place, c.place);
    }
  }
}

TEST(CurrentDirectory, IsAbsolute) {
  const std::string cwd = fontscan::systemFileSystem().currentDirectory("");
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.front(), '/');
}

}  // namespace
