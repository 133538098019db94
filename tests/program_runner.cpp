#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "test_files.h"

namespace program_runner {
namespace {

constexpr auto kTimeLimit = std::chrono::seconds(60);
constexpr uid_t kNobody = 65534;

using Clock = std::chrono::steady_clock;

// Throws for a failure of the runner itself, as opposed to one of the program it runs.
[[noreturn]] void failRunner(const std::string& what) {
  throw std::runtime_error("program_runner: " + what + ": " + std::strerror(errno));
}

// The write end of the pipe on which a child reports a failed start, closed by execv.
int startFailureFd = -1;

// In the child: reports which set-up step failed, and why, to the parent and exits with 127,
// the status a shell gives for a command it could not start.
[[noreturn]] void failChild(const char* what) {
  const std::string message = std::string(what) + ": " + std::strerror(errno);
  ssize_t ignored = write(startFailureFd, message.data(), message.size());
  (void)ignored;
  _exit(127);
}

// A descriptor closed when the object goes out of scope.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  explicit OwnedFd(int descriptor) : fd(descriptor) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// Both ends of a pipe, closed on exec so that the child keeps only what it dup2()s.
struct Pipe {
  OwnedFd readEnd;
  OwnedFd writeEnd;
};

// Opens a new pipe into both ends.
void openPipe(Pipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) failRunner("pipe2");
  pipe.readEnd.fd = ends[0];
  pipe.writeEnd.fd = ends[1];
}

// Opens the descriptor the child's standard output is to be; for StdoutTarget::Pipe it
// opens outputPipe and returns its write end; -1 for StdoutTarget::Terminal and Closed.
int openStdoutTarget(const RunRequest& request, Pipe& outputPipe, OwnedFd& target) {
  switch (request.stdoutTarget) {
    case StdoutTarget::Pipe:
      openPipe(outputPipe);
      if (request.stdoutReader == PipeReader::Gone) outputPipe.readEnd.reset();
      if (request.stdoutReader == PipeReader::SlowNonBlocking &&
          fcntl(outputPipe.writeEnd.fd, F_SETFL, O_NONBLOCK) != 0) {
        failRunner("fcntl O_NONBLOCK");
      }
      return outputPipe.writeEnd.fd;
    case StdoutTarget::File:
      target.fd = open(request.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (target.fd < 0) failRunner("open " + request.stdoutFile);
      return target.fd;
    case StdoutTarget::DevFull:
      target.fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (target.fd < 0) failRunner("open /dev/full");
      return target.fd;
    case StdoutTarget::Closed:
    case StdoutTarget::Terminal:
      return -1;
  }
  return -1;
}

// Opens the descriptor the child's standard error is to be, as openStdoutTarget does for
// standard output (whose descriptor is stdoutFd); -1 for StderrTarget::Closed.
int openStderrTarget(const RunRequest& request, int stdoutFd, Pipe& errorPipe, OwnedFd& target) {
  switch (request.stderrTarget) {
    case StderrTarget::Stdout:
      return stdoutFd;
    case StderrTarget::Pipe:
      openPipe(errorPipe);
      return errorPipe.writeEnd.fd;
    case StderrTarget::ReaderGone:
      openPipe(errorPipe);
      errorPipe.readEnd.reset();
      return errorPipe.writeEnd.fd;
    case StderrTarget::DevFull:
      target.fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (target.fd < 0) failRunner("open /dev/full");
      return target.fd;
    case StderrTarget::Closed:
      return -1;
  }
  return -1;
}

// argv for execv, pointing into storage, which must outlive the call.
std::vector<char*> argumentVector(const RunRequest& request, std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(request.program);
  storage.insert(storage.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// In the child, once descriptors 0 to 2 are in place: working directory, user, limits, SIGPIPE
// as a shell leaves it, then the program with no other descriptor. Never returns.
[[noreturn]] void startProgram(const RunRequest& request, char* const* argv) {
  // Descriptors the test process inherited (from ctest, say) would count against an open
  // file limit and show in what the program finds open.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) failChild("close_range");
  if (!request.workingDirectory.empty() && chdir(request.workingDirectory.c_str()) != 0) {
    failChild("chdir");
  }
  // Root reads every file whatever its mode, so access errors only show for another user.
  if (request.unprivileged && geteuid() == 0) {
    if (setgroups(0, nullptr) != 0) failChild("setgroups");
    if (setgid(kNobody) != 0) failChild("setgid");
    if (setuid(kNobody) != 0) failChild("setuid");
  }
  if (request.addressSpaceLimit != 0) {
    const rlimit limit{request.addressSpaceLimit, request.addressSpaceLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) failChild("setrlimit");
  }
  if (request.openFileLimit != 0) {
    const rlimit limit{request.openFileLimit, request.openFileLimit};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) failChild("setrlimit");
  }
  // Whatever the test process does with SIGPIPE, the program gets the default action, so
  // that a closed pipe on standard output ends it as it would under a shell.
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  if (signal(SIGPIPE, SIG_DFL) == SIG_ERR || sigprocmask(SIG_UNBLOCK, &brokenPipe, nullptr) != 0) {
    failChild("SIGPIPE");
  }
  execv(request.program.c_str(), argv);
  failChild("execv");
}

// In the child: makes fd the descriptor number target.
void moveTo(int fd, int target) {
  if (dup2(fd, target) < 0) failChild("dup2");
}

// In the child: makes fd the descriptor number target, or closes target when fd is -1.
void moveOrClose(int fd, int target) {
  if (fd >= 0) {
    moveTo(fd, target);
  } else {
    close(target);
  }
}

// One descriptor that collect reads, where its bytes go and how long it waits after each
// read (a slow reader).
struct Source {
  int fd;
  std::string* into;
  std::chrono::microseconds pause{0};
};

// Reads every source until its end (EOF, or EIO from a pseudo-terminal master whose slave is
// closed) or until the deadline, when the child is killed and the rest is still drained.
void collect(std::vector<Source> sources, pid_t child, Clock::time_point deadline) {
  bool killed = false;
  while (!sources.empty()) {
    std::vector<pollfd> fds;
    for (const Source& source : sources) fds.push_back(pollfd{source.fd, POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready = poll(fds.data(), fds.size(), killed ? -1 : std::max<int>(0, left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      failRunner("poll");
    }
    if (ready == 0) {
      kill(child, SIGKILL);
      killed = true;
      continue;
    }
    for (std::size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sources[i].into->append(buffer, static_cast<std::size_t>(got));
        std::this_thread::sleep_for(sources[i].pause);
      } else if (got == 0 || errno != EINTR) {
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

// Waits for the child, killing it at the deadline; returns the shell's view of its status.
int waitForExit(pid_t child, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) failRunner("waitpid");
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      if (waitpid(child, &status, 0) != child) failRunner("waitpid");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// What both runners set up before the fork: the child's standard output and standard error,
// the pipe for word of a failed start, and its argv.
struct ChildSetup {
  Pipe outputPipe;
  Pipe errorPipe;
  Pipe startPipe;
  OwnedFd stdoutTarget;
  OwnedFd stderrTarget;
  int stdoutFd = -1;  // what the child's standard output is to be; -1: none of these
  int stderrFd = -1;  // what the child's standard error is to be; -1: none
  std::vector<std::string> storage;
  std::vector<char*> argv;
};

void prepareChild(const RunRequest& request, ChildSetup& setup) {
  setup.stdoutFd = openStdoutTarget(request, setup.outputPipe, setup.stdoutTarget);
  setup.stderrFd = openStderrTarget(request, setup.stdoutFd, setup.errorPipe, setup.stderrTarget);
  openPipe(setup.startPipe);
  setup.argv = argumentVector(request, setup.storage);
}

// The parts both runners share after the fork: hear whether the program started, drain the
// pipes, wait, read a stdout file.
RunResult finish(const RunRequest& request, pid_t child, ChildSetup& setup, int terminalFd) {
  const auto deadline = Clock::now() + kTimeLimit;
  setup.startPipe.writeEnd.reset();
  setup.outputPipe.writeEnd.reset();
  setup.errorPipe.writeEnd.reset();
  setup.stdoutTarget.reset();
  setup.stderrTarget.reset();
  // The pipe closes without a word when execv succeeds.
  std::string startFailure;
  collect({{setup.startPipe.readEnd.fd, &startFailure}}, child, deadline);
  if (!startFailure.empty()) {
    waitForExit(child, deadline);
    throw std::runtime_error("program_runner: cannot start " + request.program + ": " +
                             startFailure);
  }
  RunResult result;
  std::vector<Source> sources;
  if (setup.errorPipe.readEnd.fd >= 0) {
    sources.push_back({setup.errorPipe.readEnd.fd, &result.stderrBytes});
  }
  if (setup.outputPipe.readEnd.fd >= 0) {
    const bool slow = request.stdoutReader == PipeReader::SlowNonBlocking;
    sources.push_back({setup.outputPipe.readEnd.fd, &result.stdoutBytes,
                       std::chrono::microseconds(slow ? 1000 : 0)});
  }
  if (terminalFd >= 0) sources.push_back({terminalFd, &result.terminalBytes});
  collect(sources, child, deadline);
  result.exitStatus = waitForExit(child, deadline);
  if (request.stdoutTarget == StdoutTarget::File) {
    result.stdoutBytes = fontscan_test::readFile(request.stdoutFile);
  }
  return result;
}

}  // namespace

RunResult runProgram(const RunRequest& request) {
  if (request.stdoutTarget == StdoutTarget::Terminal) {
    throw std::invalid_argument("program_runner: runProgram has no terminal");
  }
  ChildSetup setup;
  prepareChild(request, setup);
  const char* const input = request.stdinFile.empty() ? "/dev/null" : request.stdinFile.c_str();
  const pid_t child = fork();
  if (child < 0) failRunner("fork");
  if (child == 0) {
    startFailureFd = setup.startPipe.writeEnd.fd;
    // A new session has no controlling terminal, as under cron or a CI runner.
    if (setsid() < 0) failChild("setsid");
    const int inputFd = open(input, O_RDONLY);
    if (inputFd < 0) failChild("open standard input");
    moveTo(inputFd, STDIN_FILENO);
    moveOrClose(setup.stdoutFd, STDOUT_FILENO);
    moveOrClose(setup.stderrFd, STDERR_FILENO);
    startProgram(request, setup.argv.data());
  }
  return finish(request, child, setup, -1);
}

RunResult runInTerminal(const RunRequest& request) {
  ChildSetup setup;
  prepareChild(request, setup);
  // Raw mode: the terminal passes bytes through unchanged (no LF to CR LF translation), so
  // the test sees exactly what the program wrote.
  termios raw{};
  cfmakeraw(&raw);
  OwnedFd master;
  const pid_t child = forkpty(&master.fd, nullptr, &raw, nullptr);
  if (child < 0) failRunner("forkpty");
  if (child == 0) {
    // forkpty made the terminal our controlling terminal and descriptors 0 to 2; standard
    // input stays on it, which also keeps it open until the program ends.
    startFailureFd = setup.startPipe.writeEnd.fd;
    if (request.stdoutTarget != StdoutTarget::Terminal) {
      moveOrClose(setup.stdoutFd, STDOUT_FILENO);
    }
    moveOrClose(setup.stderrFd, STDERR_FILENO);
    startProgram(request, setup.argv.data());
  }
  return finish(request, child, setup, master.fd);
}

}  // namespace program_runner
