// The reference the tree benchmark measures torvisk and glenva against: a plain parallel walk
// that lists every folder under DIRECTORY, opens each file relative to its folder, reads its
// first 16384 bytes once and closes it, with N requests in flight (N threads, each making one
// request at a time) and no report. Usage: bench_walker [-j N] DIRECTORY (N from 1 to 256,
// default 16). It prints "N folders, N files, N bytes" (the folders below DIRECTORY), so that
// the work cannot be optimised away, and exits with 1 if anything could not be opened, listed
// or read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kReadSize = 16384;
constexpr std::size_t kListingSize = 32768;  // what one getdents64 call may return
constexpr long kDefaultJobs = 16;
constexpr long kMostJobs = 256;

// A listed folder, kept open while any of its entries still has to be opened through it.
struct Folder {
  int handle = -1;
  std::atomic<std::size_t> holds{1};  // the entries not yet opened, and the listing itself
};

// One entry to open: a folder to list, or a file to read.
struct Task {
  Folder* parent;  // nullptr for DIRECTORY itself, opened from the working folder
  std::string name;
  bool isFolder;
};

struct Walk {
  std::mutex lock;  // guards tasks and unfinished
  std::condition_variable changed;
  std::vector<Task> tasks;     // taken last in, first out, so that few folders are held open
  std::size_t unfinished = 0;  // tasks queued or under way; the walk ends at 0
  std::atomic<std::size_t> folders{0};
  std::atomic<std::size_t> files{0};
  std::atomic<std::size_t> bytes{0};
  std::atomic<std::size_t> failures{0};
};

// Lets go of one hold on folder, closing it after the last.
void release(Folder* folder) {
  if (folder != nullptr && folder->holds.fetch_sub(1) == 1) {
    close(folder->handle);
    delete folder;
  }
}

int handleOf(const Folder* folder) {
  return folder == nullptr ? AT_FDCWD : folder->handle;
}

// Opens, reads once and closes the file.
void readFile(Walk& walk, const Task& task, unsigned char* data) {
  const int fd = openat(handleOf(task.parent), task.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  release(task.parent);
  if (fd < 0) {
    walk.failures.fetch_add(1);
    return;
  }
  // torvisk and glenva tell the kernel the access is random, so that a read asks for the bytes
  // it wants and no read-ahead; the reference asks for the same.
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  const ssize_t got = read(fd, data, kReadSize);
  close(fd);
  if (got < 0) {
    walk.failures.fetch_add(1);
    return;
  }
  walk.files.fetch_add(1);
  walk.bytes.fetch_add(static_cast<std::size_t>(got));
}

// Opens and lists the folder, queueing its folders and regular files. It reads the entries with
// getdents64 itself, because fdopendir would ask for the folder's attributes first.
void listFolder(Walk& walk, const Task& task) {
  const int fd = openat(handleOf(task.parent), task.name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  release(task.parent);
  if (fd < 0) {
    walk.failures.fetch_add(1);
    return;
  }
  if (task.parent != nullptr) walk.folders.fetch_add(1);
  auto* folder = new Folder;
  folder->handle = fd;
  std::vector<Task> found;
  alignas(dirent64) char buffer[kListingSize];
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0) walk.failures.fetch_add(1);
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      unsigned char type = entry->d_type;
      struct stat attributes {};
      if (type == DT_UNKNOWN &&
          fstatat(fd, entry->d_name, &attributes, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(attributes.st_mode) ? DT_DIR : S_ISREG(attributes.st_mode) ? DT_REG : 0;
      }
      if (type == DT_DIR || type == DT_REG) {
        found.push_back({folder, entry->d_name, type == DT_DIR});
      }
    }
  }
  folder->holds.fetch_add(found.size());
  {
    const std::lock_guard<std::mutex> guard(walk.lock);
    walk.unfinished += found.size();
    for (Task& entry : found) walk.tasks.push_back(std::move(entry));
  }
  walk.changed.notify_all();
  release(folder);
}

// One thread of the walk: takes tasks until none is queued or under way.
void work(Walk& walk) {
  std::vector<unsigned char> data(kReadSize);
  std::unique_lock<std::mutex> guard(walk.lock);
  for (;;) {
    walk.changed.wait(guard, [&walk] { return !walk.tasks.empty() || walk.unfinished == 0; });
    if (walk.tasks.empty()) return;
    const Task task = std::move(walk.tasks.back());
    walk.tasks.pop_back();
    guard.unlock();
    if (task.isFolder) {
      listFolder(walk, task);
    } else {
      readFile(walk, task, data.data());
    }
    guard.lock();
    if (--walk.unfinished == 0) walk.changed.notify_all();
  }
}

}  // namespace

int main(int argc, char** argv) {
  long jobs = kDefaultJobs;
  if (argc == 4) {
    char* end = nullptr;
    jobs = std::strtol(argv[2], &end, 10);
    if (std::strcmp(argv[1], "-j") != 0 || *argv[2] == '\0' || *end != '\0') jobs = 0;
  }
  if ((argc != 2 && argc != 4) || jobs < 1 || jobs > kMostJobs) {
    std::fprintf(stderr, "usage: bench_walker [-j N] DIRECTORY (N from 1 to %ld)\n", kMostJobs);
    return 2;
  }
  // Folders stay open while their entries are opened; the hard limit leaves room for any tree
  // the benchmark makes.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  Walk walk;
  walk.tasks.push_back({nullptr, argv[argc - 1], true});
  walk.unfinished = 1;
  std::vector<std::thread> threads;
  for (long i = 0; i < jobs; ++i) threads.emplace_back(work, std::ref(walk));
  for (std::thread& thread : threads) thread.join();
  std::printf("%zu folders, %zu files, %zu bytes\n", walk.folders.load(), walk.files.load(),
              walk.bytes.load());
  return walk.failures.load() == 0 ? 0 : 1;
}
