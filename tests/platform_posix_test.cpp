// The POSIX platform layer on the real file system, and through its system-call hooks where
// the system rarely answers so: entries of unknown type, short reads, listings that fail.
#include "fontscan/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fontscan/posix_calls.h"
#include "fontscan/posix_folders.h"
#include "test_files.h"
#include "test_support.h"
#include "torvisk/info_report.h"

namespace {

using fontscan::EntryKind;
using fontscan::ListingOutcome;
using fontscan_test::failedWith;
using fontscan_test::kListed;
using fontscan_test::kMissing;
using fontscan_test::kNotEntered;

fontscan::FileSystem& system() { return fontscan::systemFileSystem(); }

// A fresh scratch directory for each test, with files written into it by name.
class TempDirectory : public testing::Test {
 protected:
  void writeFile(const std::string& name, const std::string& contents) {
    fontscan_test::writeFile(dir_ + "/" + name, contents);
  }

  const fontscan_test::ScratchDirectory scratch_{"fontscan-test"};
  const std::string dir_ = scratch_.path();
  const std::string listed_ = dir_ + "/";
};

// Puts other system calls in place for the time of a test, counting what is opened and
// closed; the system's own come back at its end.
class HookedCalls {
 public:
  HookedCalls() : saved_(fontscan::posixCalls()) {
    instance_ = this;
    fontscan::PosixCalls& calls = fontscan::posixCalls();
    calls.openDirectory = [](int fd) {
      fontscan::DirectoryEntries* const directory = instance_->saved_.openDirectory(fd);
      if (directory != nullptr) ++instance_->openDirectories;
      return directory;
    };
    calls.closeDirectory = [](fontscan::DirectoryEntries* directory) {
      --instance_->openDirectories;
      return instance_->saved_.closeDirectory(directory);
    };
    // Files, not the directory handles the file system keeps for the files' folders.
    calls.openAt = [](int directoryFd, const char* path, int flags) {
      const int fd = instance_->saved_.openAt(directoryFd, path, flags);
      if (fd >= 0 && (flags & O_DIRECTORY) == 0) {
        ++instance_->openFiles;
        instance_->files.push_back(fd);
      }
      return fd;
    };
    calls.closeFile = [](int fd) {
      std::vector<int>& open = instance_->files;
      if (const auto file = std::find(open.begin(), open.end(), fd); file != open.end()) {
        open.erase(file);
        --instance_->openFiles;
      }
      return instance_->saved_.closeFile(fd);
    };
    calls.statAt = [](int directoryFd, const char* name, struct stat* status, int flags) {
      ++instance_->stats;
      return instance_->saved_.statAt(directoryFd, name, status, flags);
    };
  }
  ~HookedCalls() {
    fontscan::posixCalls() = saved_;
    instance_ = nullptr;
  }
  HookedCalls(const HookedCalls&) = delete;
  HookedCalls& operator=(const HookedCalls&) = delete;

  static HookedCalls* instance_;
  fontscan::PosixCalls saved_;
  int openDirectories = 0;
  int openFiles = 0;
  std::vector<int> files;  // the files open now
  int stats = 0;
};

HookedCalls* HookedCalls::instance_ = nullptr;

// Lists directory as a walk that takes nothing from it does: the file system is told no open
// is to come from it, so that it keeps the folder's handle no longer than its cache does.
ListingOutcome listTakingNothing(const fontscan::ListedDirectory& directory,
                                 const fontscan::DirectoryCheck& check = {},
                                 const fontscan::EntryVisitor& visit = [](std::string_view,
                                                                          EntryKind) {}) {
  const ListingOutcome outcome =
      system().listDirectory(directory, check, [](std::string_view) { return true; }, visit);
  system().opensToCome(directory.path, 0);
  return outcome;
}

// The entries a listing hands on, with their kinds, sorted by name.
std::map<std::string, EntryKind> listing(const std::string& directory,
                                        const ListingOutcome& expected = kListed) {
  std::map<std::string, EntryKind> entries;
  const ListingOutcome outcome = listTakingNothing(
      fontscan::maskDirectory(directory), {},
      [&entries](std::string_view name, EntryKind kind) { entries.emplace(name, kind); });
  EXPECT_EQ(outcome, expected) << directory;
  return entries;
}

// Lists nine fresh folders in directory, named after tag, so that they take the places of the
// folder handles the file system keeps.
void takeTheKeptHandlesPlaces(const std::string& directory, const std::string& tag) {
  for (int i = 0; i < 9; ++i) {
    const std::string other = directory + "/" + tag + std::to_string(i);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    EXPECT_EQ(listing(other + "/"), (std::map<std::string, EntryKind>{}));
  }
}

using ListDirectory = TempDirectory;

// Every kind of entry, on the file system's own types and on a file system that gives none
// (DT_UNKNOWN, as some network and older file systems do).
TEST_F(ListDirectory, TellsFilesFromDirectoriesLinksAndSpecialFiles) {
  writeFile("b.pfb", "b");
  writeFile(".hidden.pfb", "h");
  ASSERT_EQ(mkdir((dir_ + "/dir.pfb").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir_ + "/fifo.pfb").c_str(), 0644), 0);
  ASSERT_EQ(symlink("b.pfb", (dir_ + "/link.pfb").c_str()), 0);
  ASSERT_EQ(symlink("missing", (dir_ + "/dangling.pfb").c_str()), 0);
  ASSERT_EQ(symlink("dir.pfb", (dir_ + "/dirlink").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir_ + "/sock.pfb";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::map<std::string, EntryKind> expected = {
      {".hidden.pfb", EntryKind::RegularFile}, {"b.pfb", EntryKind::RegularFile},
      {"dangling.pfb", EntryKind::Other},      {"dir.pfb", EntryKind::Directory},
      {"dirlink", EntryKind::DirectoryLink},   {"fifo.pfb", EntryKind::Other},
      {"link.pfb", EntryKind::RegularFile},    {"sock.pfb", EntryKind::Other},
  };
  EXPECT_EQ(listing(listed_), expected);

  const HookedCalls hooks;
  fontscan::posixCalls().readDirectory = [](fontscan::DirectoryEntries* directory) {
    struct dirent* const entry = HookedCalls::instance_->saved_.readDirectory(directory);
    if (entry != nullptr) entry->d_type = DT_UNKNOWN;
    return entry;
  };
  EXPECT_EQ(listing(listed_), expected);
  EXPECT_EQ(hooks.openDirectories, 0);
  close(sock);
}

// A listing the system gives in several reads, names of every length among them: every entry
// once, whole.
TEST_F(ListDirectory, ALongListingHandsOnEveryEntryWhole) {
  std::map<std::string, EntryKind> expected;
  for (int i = 0; i < 1500; ++i) {
    const std::string number = std::to_string(i);
    const std::string name = number + std::string(static_cast<std::size_t>(i % 250), 'n');
    writeFile(name, "");
    expected.emplace(name, EntryKind::RegularFile);
  }
  EXPECT_EQ(listing(listed_), expected);
}

TEST_F(ListDirectory, OnlyWhatTheFilterWantsIsLookedAt) {
  writeFile("a.pfb", "a");
  writeFile("b.afm", "b");
  const HookedCalls hooks;
  fontscan::posixCalls().readDirectory = [](fontscan::DirectoryEntries* directory) {
    struct dirent* const entry = HookedCalls::instance_->saved_.readDirectory(directory);
    if (entry != nullptr) entry->d_type = DT_UNKNOWN;
    return entry;
  };
  std::vector<std::string> visited;
  EXPECT_EQ(system().listDirectory(
                fontscan::maskDirectory(listed_), {}, [](std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".pfb"; },
                [&](std::string_view name, EntryKind) { visited.emplace_back(name); }),
            kListed);
  EXPECT_EQ(visited, std::vector<std::string>{"a.pfb"});
  EXPECT_EQ(hooks.stats, 1);  // b.afm's kind was never asked for
}

TEST_F(ListDirectory, MissingDirectoriesHoldNothingOtherFailuresAreErrors) {
  writeFile("file", "x");
  listing(dir_ + "/missing/", kMissing);
  listing(dir_ + "/file/", kMissing);  // a component that is no directory
  listing(dir_ + "/" + std::string(300, 'n') + "/", failedWith(fontscan::kPathNotFound));  // name too long
  ASSERT_EQ(symlink("loop", (dir_ + "/loop").c_str()), 0);
  listing(dir_ + "/loop/", failedWith(fontscan::kPathNotFound));

  // What the system rarely says, through the hook.
  const std::pair<int, int> failures[] = {
      {EACCES, fontscan::kAccessDenied}, {EMFILE, fontscan::kTooManyOpenFiles},
      {ENFILE, fontscan::kTooManyOpenFiles}, {EIO, fontscan::kDiskReadError},
  };
  for (const auto& [error, code] : failures) {
    const HookedCalls hooks;
    static int failWith;
    failWith = error;
    fontscan::posixCalls().openAt = [](int, const char*, int) {
      errno = failWith;
      return -1;
    };
    listing(listed_, failedWith(code));
  }
  // No memory for the listing's own buffer: memory running out, as anywhere else.
  const HookedCalls hooks;
  fontscan::posixCalls().openDirectory = [](int) -> fontscan::DirectoryEntries* {
    errno = ENOMEM;
    return nullptr;
  };
  EXPECT_THROW(listing(listed_), std::bad_alloc);
}

TEST_F(ListDirectory, AListingThatFailsHalfWayIsAnErrorAndTheDirectoryIsClosed) {
  for (const char* name : {"a.pfb", "b.pfb", "c.pfb"}) writeFile(name, "x");
  const HookedCalls hooks;
  static int entriesBeforeFailure;
  static int failWith;
  fontscan::posixCalls().readDirectory = [](fontscan::DirectoryEntries* directory) -> struct dirent* {
    if (entriesBeforeFailure-- == 0) {
      errno = failWith;
      return nullptr;
    }
    return HookedCalls::instance_->saved_.readDirectory(directory);
  };
  entriesBeforeFailure = 2;
  failWith = EIO;
  listing(listed_, failedWith(fontscan::kDiskReadError));
  EXPECT_EQ(hooks.openDirectories, 0);

  // Memory running out half-way is memory running out, not a failure of the directory's.
  entriesBeforeFailure = 1;
  failWith = ENOMEM;
  EXPECT_THROW(listing(listed_), std::bad_alloc);
  EXPECT_EQ(hooks.openDirectories, 0);

  // A visitor that throws leaves the directory closed too.
  fontscan::posixCalls().readDirectory = hooks.saved_.readDirectory;
  EXPECT_THROW(system().listDirectory(
                   fontscan::maskDirectory(listed_), {}, [](std::string_view) { return true; },
                   [](std::string_view, EntryKind) { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(hooks.openDirectories, 0);
}

using PathKind = TempDirectory;

TEST_F(PathKind, FilesDirectoriesAndTheNameAsWritten) {
  writeFile("Tir.pfb", "t");
  ASSERT_EQ(mkdir((dir_ + "/fonts").c_str(), 0755), 0);
  ASSERT_EQ(symlink("fonts", (dir_ + "/linked").c_str()), 0);
  EXPECT_EQ(system().pathKind(dir_ + "/Tir.pfb").kind, EntryKind::RegularFile);
  EXPECT_EQ(system().pathKind(dir_ + "/linked").kind, EntryKind::Directory);
  EXPECT_EQ(system().pathKind(dir_ + "/tir.pfb").kind, EntryKind::Missing);
  EXPECT_EQ(system().pathKind("/dev/null").kind, EntryKind::Other);
  EXPECT_EQ(system().regularFileName(dir_ + "/Tir.pfb"), "Tir.pfb");
  EXPECT_EQ(system().regularFileName(dir_ + "/fonts"), "");

}

// Has stat of one path fail with an errno of the test's, as on a mount whose server no longer
// answers (ENOTCONN); the system's own call comes back at the end.
class FailingStat {
 public:
  FailingStat(std::string path, int error) : saved_(fontscan::posixCalls()) {
    path_ = std::move(path);
    error_ = error;
    statAt_ = saved_.statAt;
    fontscan::posixCalls().statAt = [](int directoryFd, const char* name, struct stat* status,
                                       int flags) {
      if (directoryFd == AT_FDCWD && path_ == name) {
        errno = error_;
        return -1;
      }
      return statAt_(directoryFd, name, status, flags);
    };
  }
  ~FailingStat() { fontscan::posixCalls() = saved_; }
  FailingStat(const FailingStat&) = delete;
  FailingStat& operator=(const FailingStat&) = delete;

 private:
  fontscan::PosixCalls saved_;
  static inline std::string path_;
  static inline int error_ = 0;
  static inline int (*statAt_)(int, const char*, struct stat*, int) = nullptr;
};

TEST_F(PathKind, APathThatCannotBeLookedAtCarriesItsCodeOneThatIsNotThereNone) {
  const std::string path = dir_ + "/share";
  const std::pair<int, int> cases[] = {
      {ENOENT, 0},          {ENOTDIR, 0},
      {ENOTCONN, fontscan::kDiskReadError}, {EIO, fontscan::kDiskReadError},
      {ELOOP, fontscan::kPathNotFound},     {ENAMETOOLONG, fontscan::kPathNotFound},
      {EACCES, fontscan::kAccessDenied},
  };
  for (const auto& [error, code] : cases) {
    const FailingStat failing(path, error);
    const fontscan::PathLook look = system().pathKind(path);
    EXPECT_EQ(look.kind, EntryKind::Missing) << error;
    EXPECT_EQ(look.error, code) << error;
  }
  const FailingStat outOfMemory(path, ENOMEM);
  EXPECT_THROW(system().pathKind(path), std::bad_alloc);
}

TEST_F(PathKind, AMaskOnAPathThatCannotBeLookedAtIsNeverANameInItsFolder) {
  // A mount that no longer answers, beside the file its name with .pfb would name: a folder
  // that cannot be searched, never the mask share.pfb in the folder above, which is not listed.
  writeFile("share.pfb", "%!FontType1-1.0: Beside 001.000\n");
  const FailingStat failing(dir_ + "/share", ENOTCONN);
  const HookedCalls hooks;
  fontscan_test::TestRun survey(system(), {dir_ + "/share"});
  survey.line.recursive = true;
  fontscan::FoundFileQueue queue;
  fontscan::queueRunMasks(survey.run, queue);
  EXPECT_TRUE(queue.records.empty());
  EXPECT_EQ(survey.run.status, fontscan::kDiskReadError);
  EXPECT_EQ(survey.console.text(), "cannot search " + dir_ + "/share/ (error 100)\r\n");
  EXPECT_EQ(hooks.openDirectories, 0);

  fontscan_test::TestRun single(system(), {dir_ + "/share"});
  try {
    fontscan::queueRunMasks(single.run, queue);
    ADD_FAILURE() << "no run-time error";
  } catch (const fontscan::RuntimeError& error) {
    EXPECT_EQ(std::string(error.what()), "Runtime error 100 at search " + dir_ + "/share/.");
  }
  EXPECT_TRUE(queue.records.empty());
}

// The identity a listing's check is given, and what the check's answer does.
fontscan::DirectoryIdentity identityOf(const std::string& directory,
                                       const ListingOutcome& expected, bool listIt = false) {
  fontscan::DirectoryIdentity seen;
  const std::string path = directory;
  const ListingOutcome outcome = system().listDirectory(
      fontscan::maskDirectory(path),
      [&](const fontscan::DirectoryIdentity& identity) {
        seen = identity;
        return listIt;
      },
      [](std::string_view) { return true; }, [](std::string_view, EntryKind) {});
  EXPECT_EQ(outcome, expected) << directory;
  return seen;
}

TEST_F(PathKind, AListingsCheckSeesTheIdentityOfTheDirectoryItLists) {
  ASSERT_EQ(mkdir((dir_ + "/fonts").c_str(), 0755), 0);
  ASSERT_EQ(symlink("fonts", (dir_ + "/linked").c_str()), 0);
  const fontscan::DirectoryIdentity fonts = identityOf(dir_ + "/fonts/", kNotEntered);
  const fontscan::DirectoryIdentity linked = identityOf(dir_ + "/linked/", kListed, true);
  EXPECT_TRUE(fonts.known);
  EXPECT_EQ(std::make_pair(fonts.volume, fonts.file), std::make_pair(linked.volume, linked.file));
  EXPECT_FALSE(fonts.pseudoFileSystem);
  EXPECT_FALSE(identityOf(dir_ + "/missing/", kMissing).known);
  EXPECT_TRUE(identityOf("/proc/self/", kNotEntered).pseudoFileSystem);
}

// The type of a mount's file system is asked once, by the mount's unique id; where the system
// gives none, at every folder. The answer stays the mount's: proc is told on every look.
TEST_F(PathKind, AMountsFileSystemTypeIsAskedOnceForItsFolders) {
  for (const char* folder : {"/a", "/b", "/c"}) ASSERT_EQ(mkdir((dir_ + folder).c_str(), 0755), 0);
  static int asked;
  static std::uint64_t mount;
  const HookedCalls hooks;
  fontscan::posixCalls().fileSystemTypeOf = [](int fd) {
    ++asked;
    return HookedCalls::instance_->saved_.fileSystemTypeOf(fd);
  };
  fontscan::posixCalls().uniqueMountOf = [](int) { return mount; };
  struct Case {
    std::uint64_t mount;  // what the system says of every folder
    int asked;
  };
  // Ids no real mount has, so that no earlier look has the answer.
  for (const Case c : {Case{0, 3}, Case{~std::uint64_t{0} - 1, 1}}) {
    asked = 0;
    mount = c.mount;
    for (const char* folder : {"/a/", "/b/", "/c/"}) {
      EXPECT_FALSE(identityOf(dir_ + folder, kNotEntered).pseudoFileSystem);
    }
    EXPECT_EQ(asked, c.asked) << c.mount;
  }
  // More mounts than the table holds: those past it are asked at every look.
  for (int pass = 0; pass < 2; ++pass) {
    asked = 0;
    for (std::uint64_t i = 0; i < 100; ++i) {
      mount = ~std::uint64_t{0} - 1000 - i;
      EXPECT_FALSE(identityOf(dir_ + "/a/", kNotEntered).pseudoFileSystem);
    }
    EXPECT_GE(asked, 36) << pass;
  }
  fontscan::posixCalls().uniqueMountOf = hooks.saved_.uniqueMountOf;
  for (int look = 0; look < 2; ++look) {
    EXPECT_TRUE(identityOf("/proc/self/", kNotEntered).pseudoFileSystem);
    EXPECT_FALSE(identityOf(dir_ + "/a/", kNotEntered).pseudoFileSystem);
  }
}

// From Linux 6.8 the system names each mount by an id of its own, which the type of its file
// system is kept under.
TEST_F(PathKind, FromLinuxSixEightEachMountHasAnIdOfItsOwn) {
  struct utsname kernel;
  int major = 0;
  int minor = 0;
  if (uname(&kernel) != 0 || std::string_view(kernel.sysname) != "Linux" ||
      std::sscanf(kernel.release, "%d.%d", &major, &minor) != 2 || major < 6 ||
      (major == 6 && minor < 8)) {
    GTEST_SKIP() << "no unique mount ids before Linux 6.8";
  }
  const int here = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(here, 0);
  ASSERT_GE(proc, 0);
  const std::uint64_t hereMount = fontscan::posixCalls().uniqueMountOf(here);
  EXPECT_NE(hereMount, 0u);
  EXPECT_NE(fontscan::posixCalls().uniqueMountOf(proc), hereMount);
  EXPECT_NE(fontscan::posixCalls().uniqueMountOf(proc), 0u);
  close(here);
  close(proc);
}

// Below a mask's directory, a link to a directory is never followed, at any depth, and a path
// far past the system's limit is listed and its files read.
TEST_F(ListDirectory, BelowTheMasksDirectoryLinksAreNotFollowedAndAnyDepthIsReached) {
  ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", (dir_ + "/link").c_str()), 0);
  const auto list = [](const std::string& path, std::size_t maskLength) {
    return listTakingNothing({path, maskLength});
  };
  EXPECT_EQ(list(dir_ + "/link/", dir_.size() + 1), kMissing);
  EXPECT_EQ(list(dir_ + "/link/", dir_.size() + 6), kListed);  // the mask's own
  EXPECT_EQ(list(dir_ + "/real/", dir_.size() + 1), kListed);

  // Made through descriptors, listed from the top down as a walk lists them.
  const std::string component(250, 'd');
  std::string deep = dir_ + "/";
  int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<int> made{fd};
  while (deep.size() < 6000) {
    ASSERT_EQ(mkdirat(made.back(), component.c_str(), 0755), 0);
    made.push_back(openat(made.back(), component.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(made.back(), 0);
    EXPECT_EQ(list(deep, dir_.size() + 1), kListed) << deep.size();
    deep += component + "/";
  }
  const int font = openat(made.back(), "deep.pfb", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(font, 0);
  ASSERT_EQ(write(font, "%!", 2), 2);
  close(font);
  std::vector<unsigned char> data(16);
  EXPECT_EQ(system().readStart(deep + "deep.pfb", data.data(), data.size()).count, 2u);
  // With no folder above it open (others have taken their places), by the longest leading part
  // the system takes, then name by name.
  takeTheKeptHandlesPlaces(dir_, "other");
  const HookedCalls hooks;
  EXPECT_EQ(list(deep, dir_.size() + 1), kListed);
  takeTheKeptHandlesPlaces(dir_, "again");
  EXPECT_EQ(system().readStart(deep + "deep.pfb", data.data(), data.size()).count, 2u);
  EXPECT_EQ(hooks.openFiles, 0);
  EXPECT_EQ(hooks.openDirectories, 0);
  unlinkat(made.back(), "deep.pfb", 0);
  for (std::size_t i = made.size() - 1; i > 0; --i) {
    close(made[i]);
    unlinkat(made[i - 1], component.c_str(), AT_REMOVEDIR);
  }
  close(made.front());
}

// With followLinks (-L) a link below the mask's directory is opened through; the folder it
// led to is the one its files are read from, and a folder opened again by that path once the
// link points elsewhere is not taken for it: gone, as a folder removed after the walk is.
TEST_F(ListDirectory, WithFollowLinksAFolderOpenedAgainIsTheOneListed) {
  for (const char* folder : {"/real", "/real/in", "/other", "/other/in"}) {
    ASSERT_EQ(mkdir((dir_ + folder).c_str(), 0755), 0);
  }
  writeFile("real/f.pfb", "%!real");
  writeFile("real/in/g.pfb", "%!real in");
  writeFile("other/f.pfb", "%!other");
  writeFile("other/in/g.pfb", "%!other in");
  ASSERT_EQ(symlink("real", (dir_ + "/link").c_str()), 0);
  const auto list = [&](const std::string& path, bool followLinks) {
    return listTakingNothing({path, listed_.size(), followLinks},
                             [](const fontscan::DirectoryIdentity&) { return true; });
  };
  EXPECT_EQ(list(dir_ + "/link/", false), kMissing);
  EXPECT_EQ(list(dir_ + "/link/", true), kListed);
  EXPECT_EQ(list(dir_ + "/link/in/", true), kListed);
  const auto read = [&](const std::string& path) {
    std::vector<unsigned char> data(16);
    const fontscan::ReadResult result = system().readStart(path, data.data(), data.size());
    return result.error != 0 ? "error " + std::to_string(result.error)
                             : std::string(data.begin(), data.begin() + result.count);
  };
  EXPECT_EQ(read(dir_ + "/link/f.pfb"), "%!real");
  ASSERT_EQ(unlink((dir_ + "/link").c_str()), 0);
  ASSERT_EQ(symlink("other", (dir_ + "/link").c_str()), 0);
  // The handles kept are those of the folders listed.
  EXPECT_EQ(read(dir_ + "/link/f.pfb"), "%!real");
  // Opened again, by name from the folder above or by the path, the folder is checked.
  takeTheKeptHandlesPlaces(dir_, "other");
  EXPECT_EQ(read(dir_ + "/link/in/g.pfb"), "error 2");
  EXPECT_EQ(read(dir_ + "/link/f.pfb"), "error 2");
  EXPECT_EQ(list(dir_ + "/link/", true), kMissing);
  // Pointed back, the folder is the one listed again.
  ASSERT_EQ(unlink((dir_ + "/link").c_str()), 0);
  ASSERT_EQ(symlink("real", (dir_ + "/link").c_str()), 0);
  EXPECT_EQ(read(dir_ + "/link/in/g.pfb"), "%!real in");
  EXPECT_EQ(read(dir_ + "/link/f.pfb"), "%!real");
}

// Files are read folder by folder long after the walk let its handles go, and a walk may come
// back to a folder whose handle was let go: the folder above the one opened is kept once
// reached (by its path, or name by name from a folder further up), so that its other folders
// each cost one name looked up. Below a mask's own directory no link on the way is followed.
TEST_F(ListDirectory, TheFolderAboveAFilesFolderIsKeptForItsOtherFolders) {
  for (const char* folder : {"/top", "/top/a", "/top/b", "/up", "/up/x", "/up/y", "/m", "/m/a",
                             "/m/b", "/m/a/sub", "/m/a/sub/deeper"}) {
    ASSERT_EQ(mkdir((dir_ + folder).c_str(), 0755), 0);
  }
  ASSERT_EQ(symlink("a", (dir_ + "/m/link").c_str()), 0);
  for (const char* file : {"top/a/f.pfb", "top/b/g.pfb", "up/x/f.pfb", "up/y/g.pfb"}) {
    writeFile(file, "%!");
  }
  using Opened = std::vector<std::pair<bool, std::string>>;  // relative to a handle, name
  static Opened* opened;
  Opened folders;
  opened = &folders;
  const HookedCalls hooks;
  fontscan::posixCalls().openAt = [](int directoryFd, const char* path, int flags) {
    if ((flags & O_DIRECTORY) != 0 && std::string_view(path) != ".") {
      opened->emplace_back(directoryFd != AT_FDCWD, path);
    }
    return HookedCalls::instance_->saved_.openAt(directoryFd, path, flags);
  };
  std::vector<unsigned char> data(16);
  const auto read = [&](const char* file) {
    EXPECT_EQ(system().readStart(dir_ + file, data.data(), data.size()).count, 2u) << file;
  };
  const std::size_t maskLength = dir_.size() + 3;  // dir_/m/
  const auto listBelowMask = [&](const char* folder) {
    return listTakingNothing({dir_ + folder, maskLength});
  };

  takeTheKeptHandlesPlaces(dir_, "other");
  folders.clear();
  read("/top/a/f.pfb");
  read("/top/b/g.pfb");
  EXPECT_EQ(folders, (Opened{{false, dir_ + "/top"}, {true, "a"}, {true, "b"}}));

  EXPECT_EQ(listing(listed_).size(), 12u);  // dir_ itself kept
  folders.clear();
  read("/up/x/f.pfb");
  read("/up/y/g.pfb");
  EXPECT_EQ(folders, (Opened{{true, "up"}, {true, "x"}, {true, "y"}}));

  takeTheKeptHandlesPlaces(dir_, "again");
  folders.clear();
  EXPECT_EQ(listBelowMask("/m/a/"), kListed);
  EXPECT_EQ(listBelowMask("/m/b/"), kListed);
  EXPECT_EQ(folders, (Opened{{false, dir_ + "/m"}, {true, "a"}, {true, "b"}}));
  takeTheKeptHandlesPlaces(dir_, "once more");
  EXPECT_EQ(listBelowMask("/m/link/sub/deeper/"), kMissing);
}

// The walk over a folder top of ten subfolders s0 to s9 of two fonts each, as a walk lists
// them and tells what is to come from each, its files read after the walk or folder by folder
// as it goes; then, once the cache's handles have gone to other folders, s0's files again. The
// folders opened (by name from the one above, or top by its path) while files are read.
std::vector<std::string> foldersOpenedForTheFiles(const std::string& top, bool readAsItGoes) {
  static std::vector<std::string>* opened;
  std::vector<std::string> folders;
  opened = nullptr;
  fontscan::posixCalls().openAt = [](int directoryFd, const char* path, int flags) {
    if (opened != nullptr && (flags & O_DIRECTORY) != 0 && std::string_view(path) != ".") {
      opened->emplace_back(path);
    }
    return HookedCalls::instance_->saved_.openAt(directoryFd, path, flags);
  };
  const auto list = [&](const std::string& folder, std::size_t opensToCome) {
    EXPECT_EQ(system().listDirectory({folder, top.size()}, {}, [](std::string_view) { return true; },
                                     [](std::string_view, EntryKind) {}),
              kListed);
    system().opensToCome(folder, opensToCome);
  };
  std::vector<unsigned char> data(16);
  const auto readFiles = [&](const std::string& folder) {
    opened = &folders;
    for (const char* name : {"a.pfb", "b.pfb"}) {
      EXPECT_EQ(system().readStart(folder + name, data.data(), data.size()).count, 2u);
    }
    opened = nullptr;
  };
  list(top, 10);
  for (int i = 0; i < 10; ++i) {
    const std::string folder = top + "s" + std::to_string(i) + "/";
    list(folder, 2);
    if (readAsItGoes) readFiles(folder);
  }
  takeTheKeptHandlesPlaces(top, "other");
  for (int i = 0; !readAsItGoes && i < 10; ++i) readFiles(top + "s" + std::to_string(i) + "/");
  // Once its files are read, a folder is kept no longer than others.
  takeTheKeptHandlesPlaces(top, "again");
  readFiles(top + "s0/");
  return folders;
}

// Within the descriptor budget (the soft limit of open files less those of the requests in
// flight and a margin) a folder listed is opened once, from its parent, and its handle kept
// until its files are read, whether they are read after the walk or as it goes; over it, a
// folder is opened again to read its files, as when no folder is kept. The folder above is let
// go once its subfolders are opened, making room for one more.
TEST_F(ListDirectory, AFolderListedIsKeptUntilItsFilesAreReadWithinTheDescriptorBudget) {
  static rlim_t softLimit;
  struct Case {
    const char* what;
    rlim_t soft;
    std::vector<std::string> openedAgain;  // to read the files after the walk ("" for top)
  };
  constexpr rlim_t kReserved =
      fontscan::FolderHandles::kDescriptorsBeside + fontscan::FolderHandles::kDescriptorsPerRequest;
  const Case cases[] = {
      {"within the budget", 20000, {}},
      // top, s0 and s1, then s9 in top's place.
      {"three within it", kReserved + 3, {"", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}},
      {"over it", kReserved, {"", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}},
  };
  for (const Case& c : cases) {
    for (const bool readAsItGoes : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (readAsItGoes ? ", read as the walk goes" : ""));
      const std::string top = dir_ + "/" + std::to_string(c.soft) + (readAsItGoes ? "g" : "a");
      ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
      for (int i = 0; i < 10; ++i) {
        const std::string folder = top + "/s" + std::to_string(i);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        for (const char* name : {"/a.pfb", "/b.pfb"}) fontscan_test::writeFile(folder + name, "%!");
      }
      const HookedCalls hooks;
      softLimit = c.soft;
      fontscan::posixCalls().openFileLimit = [](struct rlimit* limit) {
        limit->rlim_cur = softLimit;
        limit->rlim_max = softLimit;
        return 0;
      };
      std::vector<std::string> expected;
      for (const std::string& folder : readAsItGoes ? std::vector<std::string>{} : c.openedAgain) {
        expected.push_back(folder.empty() ? top : folder);
      }
      expected.push_back(top);
      expected.push_back("s0");
      EXPECT_EQ(foldersOpenedForTheFiles(top + "/", readAsItGoes), expected);
    }
  }
}

// Out of descriptors with many folders kept for the files still to read, the kept handles are
// let go and the open made again: no file fails for too many open files. From then on half as
// many folders are kept as were then.
TEST_F(ListDirectory, OutOfDescriptorsTheFoldersKeptAreLetGoBeforeAnyFileFails) {
  constexpr int kFolders = 40;
  const std::string top = listed_ + "top/";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  for (int i = 0; i < kFolders; ++i) {
    const std::string folder = top + "f" + std::to_string(i);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    fontscan_test::writeFile(folder + "/a.pfb", "%!");
  }
  const auto list = [&](const std::string& folder, std::size_t opensToCome) {
    EXPECT_EQ(system().listDirectory({folder, top.size()}, {}, [](std::string_view) { return true; },
                                     [](std::string_view, EntryKind) {}),
              kListed);
    system().opensToCome(folder, opensToCome);
  };
  // Descriptors counted as the system counts them; opens fail for too many open files while
  // more are open than allowed: fewer than now, the kept folders' among them, by more than the
  // cache's handles free.
  static int open;
  static int allowed;
  static std::vector<std::string>* foldersOpened;
  open = 0;
  foldersOpened = nullptr;
  const HookedCalls hooks;
  fontscan::PosixCalls& calls = fontscan::posixCalls();
  calls.openAt = [](int directoryFd, const char* path, int flags) {
    if (open >= allowed) {
      errno = EMFILE;
      return -1;
    }
    if (foldersOpened != nullptr && (flags & O_DIRECTORY) != 0 && std::string_view(path) != ".") {
      foldersOpened->emplace_back(path);
    }
    const int fd = HookedCalls::instance_->saved_.openAt(directoryFd, path, flags);
    open += fd >= 0;
    return fd;
  };
  calls.closeFile = [](int fd) {
    --open;
    return HookedCalls::instance_->saved_.closeFile(fd);
  };
  calls.closeDirectory = [](fontscan::DirectoryEntries* directory) {
    --open;
    return HookedCalls::instance_->saved_.closeDirectory(directory);
  };
  allowed = 1 << 20;
  list(top, kFolders);
  for (int i = 0; i < kFolders; ++i) list(top + "f" + std::to_string(i) + "/", 1);
  ASSERT_GT(open, kFolders);
  allowed = open - static_cast<int>(fontscan::HandleCache::kCapacity) - 1;
  std::vector<unsigned char> data(16);
  for (int i = 0; i < kFolders; ++i) {
    const std::string file = top + "f" + std::to_string(i) + "/a.pfb";
    const fontscan::ReadResult result = system().readStart(file, data.data(), data.size());
    EXPECT_EQ(result.error, 0) << file;
    EXPECT_EQ(result.count, 2u) << file;
  }

  // 39 were kept then (f0 let go as its file was opened): 19 from now on, next and g0 to g17,
  // then g29 in next's place once its subfolders are opened. The others are opened again for
  // their files.
  allowed = 1 << 20;
  const std::string next = listed_ + "next/";
  ASSERT_EQ(mkdir(next.c_str(), 0755), 0);
  for (int i = 0; i < 30; ++i) {
    const std::string folder = next + "g" + std::to_string(i);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    fontscan_test::writeFile(folder + "/a.pfb", "%!");
  }
  EXPECT_EQ(system().listDirectory({next, next.size()}, {}, [](std::string_view) { return true; },
                                   [](std::string_view, EntryKind) {}),
            kListed);
  system().opensToCome(next, 30);
  for (int i = 0; i < 30; ++i) {
    const std::string folder = next + "g" + std::to_string(i) + "/";
    EXPECT_EQ(system().listDirectory({folder, next.size()}, {},
                                     [](std::string_view) { return true; },
                                     [](std::string_view, EntryKind) {}),
              kListed);
    system().opensToCome(folder, 1);
  }
  takeTheKeptHandlesPlaces(next, "other");
  std::vector<std::string> opened;
  foldersOpened = &opened;
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(system().readStart(next + "g" + std::to_string(i) + "/a.pfb", data.data(),
                                 data.size()).count, 2u);
  }
  foldersOpened = nullptr;
  std::vector<std::string> expected{listed_ + "next"};
  for (int i = 18; i < 29; ++i) expected.push_back("g" + std::to_string(i));
  EXPECT_EQ(opened, expected);
}

using ReadStart = TempDirectory;

// A file in a folder whose parent's path is just within the system's limit, at it or just past
// it, read with no folder above it open: from the longest leading part the system takes.
TEST_F(ReadStart, AFileIsReadWhereverItsFoldersPathMeetsTheSystemsLimit) {
  std::vector<unsigned char> data(16);
  for (const std::size_t parentLength : {4094u, 4095u, 4096u, 4097u, 4098u}) {
    // parentLength bytes with the trailing '/', made through descriptors, then x/f.pfb in it.
    const std::string top = dir_ + "/p" + std::to_string(parentLength);
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    std::vector<int> made{open(top.c_str(), O_RDONLY | O_DIRECTORY)};
    std::vector<std::string> names;
    std::string parent = top + "/";
    while (parent.size() < parentLength) {
      names.emplace_back(std::min<std::size_t>(200, parentLength - parent.size() - 1), 'c');
      if (names.back().empty()) names.back() = "c";
      ASSERT_EQ(mkdirat(made.back(), names.back().c_str(), 0755), 0);
      made.push_back(openat(made.back(), names.back().c_str(), O_RDONLY | O_DIRECTORY));
      parent += names.back() + "/";
    }
    ASSERT_EQ(parent.size(), parentLength);
    ASSERT_EQ(mkdirat(made.back(), "x", 0755), 0);
    const int font = openat(made.back(), "x/f.pfb", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(font, 0);
    ASSERT_EQ(write(font, "%!", 2), 2);
    close(font);
    takeTheKeptHandlesPlaces(dir_, "o" + std::to_string(parentLength) + "-");
    EXPECT_EQ(system().readStart(parent + "x/f.pfb", data.data(), data.size()).count, 2u)
        << parentLength;
    unlinkat(made.back(), "x/f.pfb", 0);
    unlinkat(made.back(), "x", AT_REMOVEDIR);
    for (std::size_t i = made.size() - 1; i > 0; --i) {
      close(made[i]);
      unlinkat(made[i - 1], names[i - 1].c_str(), AT_REMOVEDIR);
    }
    close(made.front());
  }
}

TEST_F(ReadStart, ReadsUpToTheCapacityEvenInShortReadsAndClosesEveryFile) {
  std::string contents;
  for (int i = 0; contents.size() < 16385; ++i) contents += std::to_string(i) + ",";
  writeFile("long", contents);
  writeFile("empty", "");
  std::vector<unsigned char> data(16384);
  EXPECT_EQ(system().readStart(dir_ + "/long", data.data(), data.size()).count, 16384u);
  EXPECT_EQ(system().readStart(dir_ + "/empty", data.data(), data.size()).count, 0u);

  const HookedCalls hooks;
  fontscan::posixCalls().readFile = [](int fd, void* buffer, std::size_t count) -> ssize_t {
    static bool interrupt = true;
    interrupt = !interrupt;
    if (interrupt) {
      errno = EINTR;
      return -1;
    }
    return read(fd, buffer, std::min<std::size_t>(count, 1000));
  };
  std::fill(data.begin(), data.end(), 0);
  const fontscan::ReadResult result = system().readStart(dir_ + "/long", data.data(), data.size());
  EXPECT_EQ(result.error, 0);
  ASSERT_EQ(result.count, 16384u);
  EXPECT_EQ(std::string(data.begin(), data.end()), contents.substr(0, 16384));
  EXPECT_EQ(hooks.openFiles, 0);
}

// Out of descriptors (for the process or the whole system), a file beside a kept folder handle
// is opened again once the kept handles are let go; any other failure is the open's own.
TEST_F(ReadStart, OutOfDescriptorsTheKeptHandlesAreLetGoAndTheFileOpenedAgain) {
  writeFile("a.pfb", "%!");
  std::vector<unsigned char> data(16);
  static int failure;
  static int failuresLeft;
  for (const auto& [error, opened] : {std::pair{EMFILE, true}, std::pair{ENFILE, true},
                                      std::pair{EACCES, false}}) {
    SCOPED_TRACE(error);
    EXPECT_FALSE(listing(listed_).empty());  // its handle kept
    const HookedCalls hooks;
    failure = error;
    failuresLeft = 1;
    fontscan::posixCalls().openAt = [](int directoryFd, const char* path, int flags) {
      if ((flags & O_DIRECTORY) == 0 && failuresLeft > 0) {
        --failuresLeft;
        errno = failure;
        return -1;
      }
      return HookedCalls::instance_->saved_.openAt(directoryFd, path, flags);
    };
    const fontscan::ReadResult result = system().readStart(listed_ + "a.pfb", data.data(), 16);
    EXPECT_EQ(result.count, opened ? 2u : 0u);
    EXPECT_EQ(result.error, opened ? 0 : fontscan::kAccessDenied);
  }
}

// The further reads a file's first bytes call for: the size from the open file, positioned
// reads gone on through interruptions and short reads, the file closed after them however they
// end, and a failed one the read's failure.
TEST_F(ReadStart, FurtherReadsTakeTheSizeAndReadAtAnOffsetOnTheOpenFile) {
  std::string contents;
  for (int i = 0; contents.size() < 40000; ++i) contents += std::to_string(i) + ",";
  writeFile("long", contents);
  const HookedCalls hooks;
  fontscan::posixCalls().readFileAt = [](int fd, void* buffer, std::size_t count,
                                         off_t offset) -> ssize_t {
    static bool interrupt = true;
    interrupt = !interrupt;
    if (interrupt) {
      errno = EINTR;
      return -1;
    }
    return pread(fd, buffer, std::min<std::size_t>(count, 1000), offset);
  };
  std::vector<unsigned char> data(16384);
  std::string further(5000, '\0');
  const fontscan::ReadResult result = system().readStart(
      dir_ + "/long", data.data(), data.size(),
      [&](const fontscan::ReadResult& first, fontscan::OpenFile& file) {
        EXPECT_EQ(first.count, 16384u);
        EXPECT_EQ(first.facts.size, contents.size());
        EXPECT_EQ(file.size(), contents.size());
        EXPECT_EQ(hooks.openFiles, 1);
        fontscan::ReadResult at = file.readAt(30000, reinterpret_cast<unsigned char*>(&further[0]),
                                              further.size());
        EXPECT_EQ(at.count, 5000u);
        at = file.readAt(contents.size() - 10, data.data(), 100);
        EXPECT_EQ(at.count, 10u);
        EXPECT_EQ(file.macStream(fontscan::MacStream::ResourceFork), nullptr);
        fontscan::ReadResult given = first;
        given.count = 7;
        return given;
      });
  EXPECT_EQ(result.count, 7u);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.facts.size, contents.size());
  EXPECT_EQ(further, contents.substr(30000, 5000));
  EXPECT_EQ(std::string(data.begin(), data.begin() + 10), contents.substr(contents.size() - 10));
  EXPECT_EQ(hooks.openFiles, 0);

  fontscan::posixCalls().readFileAt = [](int, void*, std::size_t, off_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  const fontscan::ReadResult failed = system().readStart(
      dir_ + "/long", data.data(), data.size(),
      [&](const fontscan::ReadResult&, fontscan::OpenFile& file) {
        return file.readAt(20000, data.data(), 100);
      });
  EXPECT_EQ(failed.error, fontscan::kDiskReadError);
  EXPECT_EQ(failed.operation, "read");
  EXPECT_EQ(hooks.openFiles, 0);
  EXPECT_THROW(system().readStart(dir_ + "/long", data.data(), data.size(),
                                  [](const fontscan::ReadResult&, fontscan::OpenFile&)
                                      -> fontscan::ReadResult { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(hooks.openFiles, 0);
}

TEST_F(ReadStart, FailuresCarryTheirCodeAndOperationAndCloseTheFile) {
  writeFile("file", "x");
  ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0755), 0);
  // A fifo without a writer: a read would wait for one for ever.
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir_ + "/sock";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string path;
    int code;
    std::string_view operation;
  };
  const Case cases[] = {
      {dir_ + "/missing", 2, "open"},
      {dir_ + "/file/below", 3, "open"},
      {dir_ + "/" + std::string(5000, 'n'), 3, "open"},
      {dir_ + "/file" + std::string(1, '\0') + "/below", 3, "open"},  // never cut at the zero
      // What is no regular file is never read.
      {dir_ + "/dir", 5, "open"},
      {dir_ + "/fifo", 5, "open"},
      {socketPath, 5, "open"},
      {"/dev/null", 5, "open"},
  };
  std::vector<unsigned char> data(16);
  HookedCalls hooks;
  static int reads;
  reads = 0;
  fontscan::posixCalls().readFile = [](int fd, void* buffer, std::size_t count) -> ssize_t {
    ++reads;
    return read(fd, buffer, count);
  };
  for (const Case& c : cases) {
    const fontscan::ReadResult result = system().readStart(c.path, data.data(), data.size());
    EXPECT_EQ(result.error, c.code) << c.path;
    EXPECT_EQ(result.operation, c.operation) << c.path;
    EXPECT_EQ(result.count, 0u) << c.path;
  }
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(hooks.openFiles, 0);
  close(sock);

  // A file whose status cannot be had once open is not read either.
  fontscan::posixCalls().statOpen = [](int, struct stat*) {
    errno = EIO;
    return -1;
  };
  const fontscan::ReadResult result = system().readStart(dir_ + "/file", data.data(), data.size());
  EXPECT_EQ(result.error, fontscan::kDiskReadError);
  EXPECT_EQ(result.operation, "open");
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(hooks.openFiles, 0);
}

TEST_F(ReadStart, APathIsOpenedAsTheSystemOpensIt) {
  // An empty name between separators is no name; a trailing separator asks for a folder, so a
  // folder so named is one (never read) and a file so named is path not found.
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
  writeFile("sub/in.pfb", "%!");
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {dir_ + "/sub//in.pfb", 0},
      {dir_ + "//sub///in.pfb", 0},
      {dir_ + "/sub/.//in.pfb", 0},
      {dir_ + "/sub/", 5},
      {dir_ + "/sub//", 5},
      {dir_ + "/./", 5},
      {"/", 5},
      {dir_ + "/sub/in.pfb/", 3},
      {dir_ + "/sub//in.pfb//", 3},
      {dir_ + "/missing/", 2},
  };
  std::vector<unsigned char> data(16);
  const HookedCalls hooks;
  for (const Case& c : cases) {
    // Each path afresh, and again with the folders' handles kept from the first time.
    for (int time = 0; time < 2; ++time) {
      if (time == 0) takeTheKeptHandlesPlaces(dir_, "k" + std::to_string(&c - cases) + "-");
      const fontscan::ReadResult result = system().readStart(c.path, data.data(), data.size());
      EXPECT_EQ(result.error, c.code) << c.path;
      EXPECT_EQ(result.count, c.code == 0 ? 2u : 0u) << c.path;
    }
  }
  EXPECT_EQ(hooks.openFiles, 0);
}

using ReadList = TempDirectory;

// The blocks readPathList hands on for path, joined into contents, and how many there were.
int readList(const std::string& path, std::string& contents, int* blocks = nullptr) {
  contents.clear();
  if (blocks != nullptr) *blocks = 0;
  return system().readPathList(path, [&](std::string_view block) {
    contents.append(block);
    if (blocks != nullptr) ++*blocks;
  });
}

TEST_F(ReadList, ReadsAListWholeFromAFileOrStandardInput) {
  std::string contents;
  for (int i = 0; contents.size() < 200000; ++i) contents += "/srv/fonts/" + std::to_string(i) + ".pfb\n";
  writeFile("list", contents);
  ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0755), 0);
  HookedCalls hooks;
  std::string list;
  EXPECT_EQ(readList(dir_ + "/list", list), 0);
  EXPECT_TRUE(list == contents);
  EXPECT_EQ(readList(dir_ + "/missing", list), fontscan::kFileNotFound);
  EXPECT_EQ(readList(dir_ + "/dir", list), fontscan::kAccessDenied);
  EXPECT_EQ(hooks.openFiles, 0);

  // Short reads, interruptions and a standard input made non-blocking by its parent all go on
  // to the end, each block handed on as it was read; a failure half-way is the list's error,
  // not its end, the blocks before it handed on.
  static int calls = 0;
  calls = 0;
  fontscan::posixCalls().readFile = [](int fd, void* buffer, std::size_t count) -> ssize_t {
    ++calls;
    if (calls % 3 == 1) {
      errno = calls % 2 == 0 ? EINTR : EAGAIN;
      return -1;
    }
    return read(fd, buffer, std::min<std::size_t>(count, 777));
  };
  int blocks = 0;
  EXPECT_EQ(readList(dir_ + "/list", list, &blocks), 0);
  EXPECT_TRUE(list == contents);
  EXPECT_EQ(blocks, static_cast<int>((contents.size() + 776) / 777));
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  const int listFd = open((dir_ + "/list").c_str(), O_RDONLY);
  ASSERT_GE(listFd, 0);
  ASSERT_EQ(dup2(listFd, STDIN_FILENO), STDIN_FILENO);
  close(listFd);
  const int fromStandardInput = readList("-", list);
  const bool standardInputOpen = fcntl(STDIN_FILENO, F_GETFD) != -1;
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(fromStandardInput, 0);
  EXPECT_TRUE(list == contents);
  EXPECT_TRUE(standardInputOpen);
  calls = 0;
  fontscan::posixCalls().readFile = [](int fd, void* buffer, std::size_t count) -> ssize_t {
    if (++calls > 2) {
      errno = EIO;
      return -1;
    }
    return read(fd, buffer, std::min<std::size_t>(count, 100));
  };
  EXPECT_EQ(readList(dir_ + "/list", list, &blocks), fontscan::kDiskReadError);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(list, contents.substr(0, 200));
  EXPECT_EQ(hooks.openFiles, 0);
}

// A list from a pipe: each block is handed on as soon as it is read, before the writer has
// written what follows (here written only once the first block has come); a throw from the
// taker passes through, the list closed.
TEST_F(ReadList, APipesBlocksAreHandedOnAsTheyCome) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(write(pipeEnds[1], "/a.pfb\n/b", 9), 9);
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);
  close(pipeEnds[0]);
  std::vector<std::string> blocks;
  const int code = system().readPathList("-", [&](std::string_view block) {
    blocks.emplace_back(block);
    if (blocks.size() == 1) {
      EXPECT_EQ(write(pipeEnds[1], ".pfb\n", 5), 5);
      close(pipeEnds[1]);
    }
  });
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(blocks, (std::vector<std::string>{"/a.pfb\n/b", ".pfb\n"}));

  writeFile("list", "/c.pfb\n");
  HookedCalls hooks;
  struct Stop {};
  EXPECT_THROW(system().readPathList(dir_ + "/list", [](std::string_view) { throw Stop(); }), Stop);
  EXPECT_EQ(hooks.openFiles, 0);
}

// The real file system, but the file at swapped becomes a fifo just before it is read, as
// when another program replaces it between the search and the read.
class FifoBeforeRead : public fontscan::FileSystem {
 public:
  explicit FifoBeforeRead(std::string swapped) : swapped_(std::move(swapped)) {}

  const fontscan::PathSyntax& pathSyntax() override { return system().pathSyntax(); }
  std::string currentDirectory(std::string_view drive) override {
    return system().currentDirectory(drive);
  }
  fontscan::PathLook pathKind(const std::string& path) override { return system().pathKind(path); }
  std::string regularFileName(const std::string& path) override {
    return system().regularFileName(path);
  }
  ListingOutcome listDirectory(const fontscan::ListedDirectory& directory,
                               const fontscan::DirectoryCheck& check,
                               const fontscan::EntryFilter& filter,
                               const fontscan::EntryVisitor& visit) override {
    return system().listDirectory(directory, check, filter, visit);
  }
  int readPathList(const std::string& path, const fontscan::ListBlockVisitor& take) override {
    return system().readPathList(path, take);
  }
  using fontscan::FileSystem::readStart;
  fontscan::ReadResult readStart(const std::string& path, unsigned char* data,
                                 std::size_t capacity,
                                 const fontscan::FurtherReads& further) override {
    if (path == swapped_) {
      EXPECT_EQ(unlink(path.c_str()), 0);
      EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    return system().readStart(path, data, capacity, further);
  }

 private:
  std::string swapped_;
};

// What torvisk reports for masks on the file system, and its exit status.
std::pair<std::string, int> torviskReport(fontscan::FileSystem& fs,
                                          const std::vector<std::string>& masks) {
  fontscan_test::RunChannels channels;
  const int status =
      fontscan::runProgram(torvisk::kTorviskTexts, masks, fs, channels.channels(),
                           torvisk::kTorviskReport);
  return {channels.out.text(), status};
}

TEST_F(ReadStart, AFifoInAFoundFilesPlaceIsNeitherWaitedForNorRead) {
  const std::string font = "%!FontType1-1.0: F\n/FontInfo\n/FullName (F) def\nend def\n";
  writeFile("a.pfa", font);
  writeFile("b.pfa", "");
  writeFile("c.pfa", font);
  const std::vector<std::string> masks = {dir_ + "/*.pfa"};
  const std::pair<std::string, int> withEmptyFile = torviskReport(system(), masks);

  // Should the read wait for a writer, one comes after ten seconds and leaves at once.
  std::mutex mutex;
  std::condition_variable ended;
  bool runEnded = false;
  bool writerNeeded = false;
  std::thread writer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (ended.wait_for(lock, std::chrono::seconds(10), [&] { return runEnded; })) return;
    writerNeeded = true;
    const int fd = open((dir_ + "/b.pfa").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  FifoBeforeRead fs(dir_ + "/b.pfa");
  const std::pair<std::string, int> withFifo = torviskReport(fs, masks);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    runEnded = true;
  }
  ended.notify_one();
  writer.join();
  EXPECT_FALSE(writerNeeded) << "the open of the fifo waited for a writer";
  // Found as a regular file, it is a fifo once open: no file to read, as a file access denied.
  const std::string bBlock = "\r\nFont File: " + dir_ + "/b.pfa\r\n";
  const std::size_t bAt = withEmptyFile.first.find(bBlock);
  ASSERT_NE(bAt, std::string::npos);
  EXPECT_EQ(withFifo.first, withEmptyFile.first.substr(0, bAt) + bBlock +
                                "Runtime error 005 at open " + dir_ + "/b.pfa.\r\n");
  EXPECT_EQ(withFifo.second, fontscan::kAccessDenied);
}

TEST(CurrentDirectory, IsAbsolute) {
  const std::string cwd = system().currentDirectory("");
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.front(), '/');
}

// After allocateFromOneHeap a thread allocates from the main heap, not from a heap of its own
// that would keep what the report frees: malloc_info lists one heap. (Run in a process of its
// own, as ctest runs each test: threads made before may have heaps of their own already.)
TEST(ProcessHeap, EveryThreadAllocatesFromTheOneHeap) {
  fontscan::allocateFromOneHeap();
  void* volatile block = nullptr;  // volatile: the allocation is not optimised away
  std::thread([&block] { block = std::malloc(100000); }).join();
  char* text = nullptr;
  std::size_t size = 0;
  FILE* const info = open_memstream(&text, &size);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(malloc_info(0, info), 0);
  std::fclose(info);
  const std::string heaps(text, size);
  std::free(text);
  std::free(block);
  EXPECT_EQ(heaps.find("<heap nr=\"1\""), std::string::npos) << heaps;
}

}  // namespace
