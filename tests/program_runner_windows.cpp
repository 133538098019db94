// The program runner on Windows: CreateProcessW with the standard handles given, no console
// for the child, and its standard error read on a thread of its own so that neither pipe can
// fill up and stall the child.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "program_runner.h"
#include "test_files.h"

namespace program_runner {
namespace {

constexpr DWORD kTimeLimitMs = 60 * 1000;

// Throws for a failure of the runner itself, as opposed to one of the program it runs.
[[noreturn]] void failRunner(const std::string& what) {
  throw std::runtime_error("program_runner: " + what + ": error " + std::to_string(GetLastError()));
}

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
  return text;
}

// A handle closed when the object goes out of scope.
struct OwnedHandle {
  HANDLE handle = nullptr;
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }
  void reset() {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
  }
};

// A pipe whose write end the child inherits; the read end stays with the runner.
struct Pipe {
  OwnedHandle readEnd;
  OwnedHandle writeEnd;
};

void openPipe(Pipe& pipe) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) failRunner("CreatePipe");
  pipe.readEnd.handle = readEnd;
  pipe.writeEnd.handle = writeEnd;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
}

// An inheritable handle on a file or device, for the child's standard input or output.
HANDLE openInherited(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads the pipe until the child's end is closed.
std::string drain(HANDLE readEnd) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// One argument as the C run-time's command-line splitting gives it back: quoted when it is
// empty or holds a space, a tab or a quote; backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

}  // namespace

RunResult runProgram(const RunRequest& request) {
  if (request.unprivileged || request.addressSpaceLimit != 0 ||
      request.stdoutTarget == StdoutTarget::Terminal ||
      request.stdoutReader != PipeReader::Prompt || request.stderrTarget != StderrTarget::Pipe ||
      request.openFileLimit != 0) {
    throw std::invalid_argument("program_runner: not available on Windows");
  }
  const OwnedHandle input(openInherited(
      request.stdinFile.empty() ? L"NUL" : wide(request.stdinFile), GENERIC_READ, OPEN_EXISTING));
  if (input.handle == nullptr || input.handle == INVALID_HANDLE_VALUE) {
    failRunner("open " + (request.stdinFile.empty() ? std::string("NUL") : request.stdinFile));
  }
  Pipe outputPipe;
  OwnedHandle outputFile;
  HANDLE output = nullptr;  // no standard output at all for StdoutTarget::Closed
  switch (request.stdoutTarget) {
    case StdoutTarget::Pipe:
      openPipe(outputPipe);
      output = outputPipe.writeEnd.handle;
      break;
    case StdoutTarget::File:
    case StdoutTarget::DevFull: {
      // Wine's Z: drive is the root of the POSIX file system.
      const bool full = request.stdoutTarget == StdoutTarget::DevFull;
      const HANDLE opened = openInherited(full ? L"Z:\\dev\\full" : wide(request.stdoutFile),
                                          GENERIC_WRITE, full ? OPEN_EXISTING : CREATE_ALWAYS);
      if (opened == INVALID_HANDLE_VALUE) failRunner("open " + request.stdoutFile);
      outputFile.handle = opened;
      output = opened;
      break;
    }
    case StdoutTarget::Closed:
    case StdoutTarget::Terminal:
      break;
  }
  Pipe errorPipe;
  openPipe(errorPipe);

  std::wstring commandLine = quoted(wide(request.program));
  for (const std::string& argument : request.arguments) commandLine += L" " + quoted(wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.handle;
  startup.hStdOutput = output;
  startup.hStdError = errorPipe.writeEnd.handle;
  PROCESS_INFORMATION process{};
  const std::wstring directory = wide(request.workingDirectory);
  // No console at all: the child's console channel falls back to standard error. Under Wine a
  // child that dies before it is set up fails the call with ERROR_INTERNAL_ERROR (1359).
  if (!CreateProcessW(wide(request.program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      DETACHED_PROCESS, nullptr, directory.empty() ? nullptr : directory.c_str(),
                      &startup, &process)) {
    failRunner("cannot start " + request.program);
  }
  const OwnedHandle child(process.hProcess);
  CloseHandle(process.hThread);
  outputPipe.writeEnd.reset();
  errorPipe.writeEnd.reset();
  outputFile.reset();

  RunResult result;
  std::thread errorReader([&] { result.stderrBytes = drain(errorPipe.readEnd.handle); });
  std::thread outputReader([&] {
    if (outputPipe.readEnd.handle != nullptr) result.stdoutBytes = drain(outputPipe.readEnd.handle);
  });
  // A hung child is ended with the status a killed POSIX child shows; its pipes then close.
  const bool timedOut = WaitForSingleObject(child.handle, kTimeLimitMs) != WAIT_OBJECT_0;
  if (timedOut) {
    TerminateProcess(child.handle, 137);
    WaitForSingleObject(child.handle, INFINITE);
  }
  errorReader.join();
  outputReader.join();
  DWORD status = 0;
  if (!GetExitCodeProcess(child.handle, &status)) failRunner("GetExitCodeProcess");
  result.exitStatus = static_cast<int>(status);
  if (request.stdoutTarget == StdoutTarget::File) {
    result.stdoutBytes = fontscan_test::readFile(request.stdoutFile);
  }
  // The programs' first act is their banner, on standard error for a child without a console,
  // so a child that ended without a byte on either stream never reached them: it died while
  // the system started it, and its status is no answer of theirs (Wine, for one, gives
  // status 0 to a child whose Unix process was killed).
  if (!timedOut && result.stdoutBytes.empty() && result.stderrBytes.empty()) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    throw std::runtime_error("program_runner: cannot start " + request.program +
                             ": it ended with status " + code + " before writing anything");
  }
  return result;
}

}  // namespace program_runner
