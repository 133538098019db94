// End-to-end runs on slow storage: both programs over a directory mounted through the
// benchmark's latency file system (bench/latency_fs.cpp), where every request waits, so that
// they read ahead. What they print and their exit status must be what a run on the directory
// itself gives, under any address space limit too. Its folder "faults" holds a file that may
// not be opened and one whose read never ends, as on a share that stopped answering; the
// listing of its folder "cut" fails half-way; its folder "limits" is a tree surveyed under
// open-file limits. Skipped where no FUSE file system mounts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "fontscan/error_model.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

using fontscan_test::ScratchDirectory;

// A font whose full name tells it apart; every tenth file is none, so that both messages
// appear between the tables' lines.
std::string fontNumbered(int number) {
  if (number % 10 == 7) return "no font at all\n";
  return "%!PS-AdobeFont-1.0: Slow-" + std::to_string(number) +
         " 001.000\n/FontInfo 3 dict dup begin\n/FullName (Slow Font " + std::to_string(number) +
         ") readonly def\n/Weight (Book) readonly def\nend readonly def\n";
}

dev_t deviceOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

// Starts the latency file system serving source at mounted, with the arguments after those
// two; its pid (-1 when it did not start), and mounted set once the directory lies on a device
// of its own.
pid_t mountLatencyFs(const std::string& source, const std::string& mounted,
                     const std::vector<std::string>& arguments, bool& isMounted) {
  isMounted = false;
  std::vector<std::string> words = {LATENCY_FS_PATH, source, mounted};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t server = fork();
  if (server < 0) return -1;
  if (server == 0) {
    execv(LATENCY_FS_PATH, argv.data());
    _exit(127);
  }
  for (int tries = 0; tries < 100 && deviceOf(mounted) == deviceOf(source); ++tries) {
    if (waitpid(server, nullptr, WNOHANG) == server) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  isMounted = deviceOf(mounted) != deviceOf(source);
  return server;
}

// Unmounts what server (unless -1) mounted at mounted, whether it still answers or not, and
// waits for it to end.
void unmount(const std::string& mounted, pid_t server) {
  if (server <= 0) return;
  const std::string command =
      "fusermount3 -u '" + mounted + "' 2>/dev/null || umount -l '" + mounted + "'";
  if (std::system(command.c_str()) != 0) kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

// The file counts of the folders "fewN" beside the fonts: reading ahead starts after the
// eighth read, with room for sixteen reads in flight.
constexpr int kFewFiles[] = {9, 12, 20};

// The tree "limits": its folders, the fonts in each, the fonts in each one's subfolder.
constexpr int kLimitFolders = 20;
constexpr int kLimitFonts = 5;
constexpr int kLimitSubfolderFonts = 2;

// A directory of fonts and the same directory mounted through the latency file system.
class SlowStorage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchDirectory>("slow-storage");
    const std::string source = scratch_->path() + "/source";
    const std::string mounted = scratch_->path() + "/mounted";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
    for (int i = 0; i < 48; ++i) {
      fontscan_test::writeFile(source + "/f" + std::to_string(1000 + i) + ".pfa", fontNumbered(i));
    }
    // Folders of fewer files than the reads the program has in flight once it reads ahead.
    for (const int count : kFewFiles) {
      const std::string folder = source + "/few" + std::to_string(count);
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      for (int i = 0; i < count; ++i) {
        fontscan_test::writeFile(folder + "/f" + std::to_string(1000 + i) + ".pfa", fontNumbered(i));
      }
    }
    // Ten small fonts, read one by one until the reads are seen to be slow; five whose
    // records fill more than the 64 KiB buffer; then the denied file and the hanging one,
    // both read ahead by then.
    ASSERT_EQ(mkdir((source + "/faults").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((source + "/cut").c_str(), 0755), 0);
    for (int i = 0; i < 10; ++i) {
      fontscan_test::writeFile(source + "/faults/a0" + std::to_string(i) + ".pfa", fontNumbered(i));
    }
    for (int i = 0; i < 5; ++i) {
      fontscan_test::writeFile(source + "/faults/b0" + std::to_string(i) + ".pfa",
                               "%!PS-AdobeFont-1.0: Big 001.000\n/FontInfo 2 dict dup begin\n"
                               "/Notice (" + std::string(16000, 'n') +
                                   ") readonly def\nend readonly def\n");
    }
    for (const char* name : {"c00", "c01", "c02"}) {
      fontscan_test::writeFile(source + "/faults/" + name + ".pfa", fontNumbered(1));
    }
    for (int i = 0; i < 10; ++i) {
      fontscan_test::writeFile(source + "/cut/" + std::to_string(i) + ".pfa", fontNumbered(i));
    }
    // Folders of fonts, each with a subfolder of a few more: many listings and reads in flight
    // at once for a survey, and so for the descriptors they share.
    const std::string limits = source + "/limits";
    ASSERT_EQ(mkdir(limits.c_str(), 0755), 0);
    for (int folder = 0; folder < kLimitFolders; ++folder) {
      const std::string top = limits + "/d" + std::to_string(10 + folder);
      ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
      ASSERT_EQ(mkdir((top + "/sub").c_str(), 0755), 0);
      for (int i = 0; i < kLimitFonts; ++i) {
        fontscan_test::writeFile(top + "/f" + std::to_string(10 + i) + ".pfa", fontNumbered(i));
      }
      for (int i = 0; i < kLimitSubfolderFonts; ++i) {
        fontscan_test::writeFile(top + "/sub/s" + std::to_string(i) + ".pfa", fontNumbered(i));
      }
    }
    server_ = mountLatencyFs(source, mounted,
                             {"1000", "--deny-open", "c00.pfa", "--hang-read", "c01.pfa",
                              "--cut-listing", "cut"},
                             mounted_);
  }

  static void TearDownTestSuite() {
    unmount(scratch_->path() + "/mounted", server_);
    scratch_.reset();
  }

  void SetUp() override {
    if (!mounted_) GTEST_SKIP() << "the latency file system does not mount here (no FUSE)";
  }

  // What the program prints for the mask in the directory, and its exit status.
  static program_runner::RunResult run(const char* program, const std::string& directory,
                                       std::size_t addressSpaceLimit = 0) {
    program_runner::RunRequest request;
    request.program = program;
    request.arguments = {"*.pfa"};
    request.workingDirectory = scratch_->path() + "/" + directory;
    request.addressSpaceLimit = addressSpaceLimit;
    return program_runner::runProgram(request);
  }

  // The report as it reads on the directory itself: torvisk names the files by their paths.
  static std::string onTheSource(std::string report) {
    const std::string mounted = scratch_->path() + "/mounted/";
    const std::string source = scratch_->path() + "/source/";
    for (std::size_t at = report.find(mounted); at != std::string::npos;
         at = report.find(mounted, at + source.size())) {
      report.replace(at, mounted.size(), source);
    }
    return report;
  }

  static std::unique_ptr<ScratchDirectory> scratch_;
  static pid_t server_;
  static bool mounted_;
};

std::unique_ptr<ScratchDirectory> SlowStorage::scratch_;
pid_t SlowStorage::server_ = -1;
bool SlowStorage::mounted_ = false;

TEST_F(SlowStorage, BothProgramsReportAsOnFastStorage) {
  for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
    const program_runner::RunResult fast = run(program, "source");
    const program_runner::RunResult slow = run(program, "mounted");
    EXPECT_EQ(fast.exitStatus, 0) << program;
    EXPECT_EQ(slow.exitStatus, 0) << program;
    EXPECT_NE(fast.stdoutBytes.find("Slow Font 46"), std::string::npos) << program;
    EXPECT_EQ(onTheSource(slow.stdoutBytes), fast.stdoutBytes) << program;
  }
}

TEST_F(SlowStorage, FewerFilesThanTheReadsInFlightAreReportedWhole) {
  for (const int count : kFewFiles) {
    const std::string folder = "few" + std::to_string(count);
    for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
      SCOPED_TRACE(std::string(program) + " on " + folder);
      const program_runner::RunResult fast = run(program, "source/" + folder);
      const program_runner::RunResult slow = run(program, "mounted/" + folder);
      EXPECT_EQ(fast.exitStatus, 0);
      EXPECT_EQ(slow.exitStatus, 0);
      const std::string last = "Slow Font " + std::to_string(count - 1);
      EXPECT_NE(fast.stdoutBytes.find(last), std::string::npos);
      EXPECT_EQ(onTheSource(slow.stdoutBytes), fast.stdoutBytes);
    }
  }
}

TEST_F(SlowStorage, UnderAnyAddressSpaceLimitAReportOrAHeapOverflowNeverASignal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit tried here";
#endif
  // Where the threads that read ahead find no memory, the files are read one by one.
  for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
    const std::string whole = run(program, "source").stdoutBytes;
    bool completeUnderALimit = false;
    for (std::size_t limit = 4u << 20; limit <= 132u << 20; limit += 4u << 20) {
      SCOPED_TRACE(std::string(program) + " under " + std::to_string(limit) + " bytes");
      const program_runner::RunResult result = run(program, "mounted", limit);
      if (result.exitStatus == 127) continue;  // the dynamic loader could not start it
      if (result.exitStatus == 203) {
        EXPECT_NE(result.stdoutBytes.find("Runtime error 203 at "), std::string::npos);
        continue;
      }
      // Anything else, a signal's 128 + N included, is no answer the program may give.
      ASSERT_EQ(result.exitStatus, 0) << result.stderrBytes;
      EXPECT_EQ(onTheSource(result.stdoutBytes), whole);
      completeUnderALimit = true;
    }
    EXPECT_TRUE(completeUnderALimit) << program << " never ran under a limit";
  }
}

// A run-time error stops the run as soon as its report is written, although a read ahead
// hangs: a runner's kill after a minute (status 137) would show a wait for it.
TEST_F(SlowStorage, ARunStoppedByAnErrorWaitsForNoHangingRead) {
  const std::string faults = scratch_->path() + "/mounted/faults";
  for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
    program_runner::RunRequest request;
    request.program = program;
    request.arguments = {faults + "/*.pfa"};
    const program_runner::RunResult denied = program_runner::runProgram(request);
    EXPECT_EQ(denied.exitStatus, fontscan::kAccessDenied) << program;
    const std::string report = "Runtime error 005 at open " + faults + "/c00.pfa.\r\n";
    ASSERT_GE(denied.stdoutBytes.size(), report.size()) << program;
    EXPECT_EQ(denied.stdoutBytes.substr(denied.stdoutBytes.size() - report.size()), report);

    // A survey passes the denied file over, but a full disk stops it before the hanging file.
    request.arguments = {"--json", "-r", faults};
    request.stdoutTarget = program_runner::StdoutTarget::DevFull;
    EXPECT_EQ(program_runner::runProgram(request).exitStatus, fontscan::kDiskWriteError)
        << program;
  }
}

TEST_F(SlowStorage, AFolderWhoseListingFailsHalfWayIsPassedOverWhole) {
  const std::string cut = scratch_->path() + "/mounted/cut";
  for (const bool glenva : {false, true}) {
    program_runner::RunRequest request;
    request.program = glenva ? GLENVA_PATH : TORVISK_PATH;
    request.arguments = {"-r", "--json", cut};
    const program_runner::RunResult result = program_runner::runProgram(request);
    EXPECT_EQ(result.exitStatus, fontscan::kDiskReadError);
    EXPECT_EQ(result.stdoutBytes,
              R"({"type":"searchError","code":100,"operation":"search","path":")" + cut + "/\"}\n"
              R"({"type":"summary","files":0,"fonts":0,"notFonts":0,"noFontInfo":0,)"
              R"("filesPassedOver":0,"foldersPassedOver":1,"status":100})" "\n");
    // With --json the console, no terminal, is UTF-8 with LF line ends.
    EXPECT_NE(result.stderrBytes.find("cannot search " + cut + "/ (error 100)\n"),
              std::string::npos);
  }
}

// A mount whose server was killed: every look at it fails with ENOTCONN, as on a share whose
// server went away. Beside it, the file its name with .pfb would name.
TEST(DeadMount, IsAFolderThatCannotBeSearchedNeverAMaskInItsParent) {
  const ScratchDirectory scratch("dead-mount");
  const std::string source = scratch.path() + "/source";
  const std::string parent = scratch.path() + "/mnt";
  const std::string share = parent + "/share";
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(share.c_str(), 0755), 0);
  fontscan_test::writeFile(source + "/inside.pfa", fontNumbered(1));
  fontscan_test::writeFile(parent + "/share.pfb", fontNumbered(2));
  bool mounted = false;
  const pid_t server = mountLatencyFs(source, share, {"1"}, mounted);
  struct Unmounted {
    const std::string& share;
    pid_t server;
    ~Unmounted() { unmount(share, server); }
  } const unmounted{share, server};
  if (!mounted) GTEST_SKIP() << "the latency file system does not mount here (no FUSE)";
  ASSERT_EQ(kill(server, SIGKILL), 0);
  // The kernel answers ENOTCONN once the server's end of the connection is closed.
  struct stat status {};
  for (int tries = 0; tries < 100 && !(stat(share.c_str(), &status) != 0 && errno == ENOTCONN);
       ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (stat(share.c_str(), &status) == 0 || errno != ENOTCONN) {
    GTEST_SKIP() << "the killed mount does not answer ENOTCONN";
  }

  const std::string skipped = "cannot search " + share + "/ (error 100)\n";
  const std::string record =
      R"({"type":"searchError","code":100,"operation":"search","path":")" + share + "/\"}\n";
  for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
    SCOPED_TRACE(program);
    program_runner::RunRequest request;
    request.program = program;
    request.arguments = {"-r", "--json", share};
    const program_runner::RunResult survey = program_runner::runProgram(request);
    EXPECT_EQ(survey.exitStatus, fontscan::kDiskReadError);
    EXPECT_EQ(survey.stdoutBytes,
              record + R"({"type":"summary","files":0,"fonts":0,"notFonts":0,"noFontInfo":0,)"
                       R"("filesPassedOver":0,"foldersPassedOver":1,"status":100})" "\n");
    EXPECT_NE(survey.stderrBytes.find(skipped), std::string::npos);

    request.arguments = {share};
    const program_runner::RunResult single = program_runner::runProgram(request);
    EXPECT_EQ(single.exitStatus, fontscan::kDiskReadError);
    const std::string report = "Runtime error 100 at search " + share + "/.\r\n";
    ASSERT_GE(single.stdoutBytes.size(), report.size());
    EXPECT_EQ(single.stdoutBytes.substr(single.stdoutBytes.size() - report.size()), report);
  }
}

// Descriptors running out while others are in use by the reads and listings in flight are no
// failure of a file or folder: each such read or listing is made again alone. Under every
// limit a serial survey gets through, a survey on many threads reports the same, byte for byte;
// also under limits that leave room for folders kept open for their files, the more of them
// the higher the limit, where those kept while the walk is serial take descriptors the
// threads then need, and are let go.
TEST_F(SlowStorage, UnderAnOpenFileLimitASurveyOnThreadsReportsWhatASerialOneReports) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' checks need descriptors of their own "
                  "(UndefinedBehaviorSanitizer probes memory through a pipe)";
#endif
  const std::string limits = scratch_->path() + "/mounted/limits";
  const std::size_t files = kLimitFolders * (kLimitFonts + kLimitSubfolderFonts);
  for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
    for (const std::size_t limit : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 48, 64, 100, 160}) {
      SCOPED_TRACE(std::string(program) + " under " + std::to_string(limit) + " open files");
      program_runner::RunRequest request;
      request.program = program;
      request.openFileLimit = limit;
      request.arguments = {"--json", "-r", "-j", "1", limits};
      const program_runner::RunResult serial = program_runner::runProgram(request);
      ASSERT_EQ(serial.exitStatus, 0) << serial.stdoutBytes;
      ASSERT_NE(serial.stdoutBytes.find(R"({"type":"summary","files":)" +
                                        std::to_string(files) + ","),
                std::string::npos);
      request.arguments = {"--json", "-r", "-j", "16", limits};
      const program_runner::RunResult threads = program_runner::runProgram(request);
      EXPECT_EQ(threads.exitStatus, 0);
      EXPECT_EQ(threads.stdoutBytes, serial.stdoutBytes);
      EXPECT_EQ(threads.stderrBytes, serial.stderrBytes);
    }
  }
}

// With nothing else in flight, too many open files stops the run, a survey too: at the search
// of the mask's folder when no descriptor is left beside the standard streams for its listing,
// at the open of a listed file when none is left beside its folder's. The report is the last
// thing written: no summary follows it.
TEST_F(SlowStorage, TooManyOpenFilesWithNothingInFlightStopsTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' checks need descriptors of their own "
                  "(UndefinedBehaviorSanitizer probes memory through a pipe)";
#endif
  const std::string limits = scratch_->path() + "/mounted/limits";
  const std::string font = limits + "/d10/f10.pfa";
  const std::string list = scratch_->path() + "/limits.list";
  fontscan_test::writeFile(list, font + "\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string report;
  };
  const Case cases[] = {
      {{"-r", limits}, "Runtime error 004 at search " + limits + "/.\r\n"},
      {{"-r", "--json", limits},
       R"({"type":"runtimeError","code":4,"operation":"search","path":")" + limits + "/\"}\n"},
      {{limits + "/*.pfa"}, "Runtime error 004 at search " + limits + "/.\r\n"},
      {{"-r", "--files-from", list}, "Runtime error 004 at open " + font + ".\r\n"},
      {{"-r", "--json", "--files-from", list},
       R"({"type":"runtimeError","code":4,"operation":"open","path":")" + font + "\"}\n"},
  };
  for (const char* program : {TORVISK_PATH, GLENVA_PATH}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.arguments.front() + " " + c.arguments.back());
      program_runner::RunRequest request;
      request.program = program;
      request.openFileLimit = 4;  // the standard streams and one more
      request.arguments = c.arguments;
      const program_runner::RunResult result = program_runner::runProgram(request);
      EXPECT_EQ(result.exitStatus, fontscan::kTooManyOpenFiles);
      // Before a file is read, torvisk names it; glenva's survey table waits for the end of
      // the walk, so its report stands alone.
      std::string before;
      if (c.report.rfind("Runtime error 004 at open", 0) == 0 &&
          program == std::string(TORVISK_PATH)) {
        before = "\r\nFont File: " + font + "\r\n";
      }
      EXPECT_EQ(result.stdoutBytes, before + c.report);
    }
  }
}

}  // namespace
