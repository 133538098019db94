// A read-only pass-through file system that answers every request after a fixed delay, as a
// network share or a slow disk would: the benchmark mounts a corpus through it to see how many
// requests a program keeps in flight. Usage:
//   latency_fs SOURCE_DIR MOUNTPOINT DELAY_US [--deny-open NAME | --hang-read NAME |
//              --cut-listing NAME]...
// It runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT) or interrupted, and then
// writes on standard output "requests N", the requests it answered, and a line "KIND N" for each
// kind of request: lookup, open (files and folders), read, listing, attributes, release (files
// and folders; a close does not wait for it) and other (statfs). The options make it fail as a
// share does, for the tests: opening a file named NAME (anywhere in the tree) is denied
// (EACCES); reading one never gets an answer until the mount ends; listing a directory named
// NAME fails (EIO) after the first half of its entries.
#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Requests served at once; each sleeping request holds one thread. libfuse 3 keeps its pool
// at 10 threads unless told otherwise.
constexpr unsigned kThreads = 256;

// The kinds of request counted apart; kKindNames gives each its name in the closing figures.
enum Kind : std::size_t { kLookup, kOpen, kRead, kListing, kAttributes, kRelease, kOther,
                          kKinds };
constexpr const char* kKindNames[kKinds] = {"lookup",     "open",    "read", "listing",
                                            "attributes", "release", "other"};

struct SlowTree {
  int source = -1;  // the directory passed through
  std::chrono::microseconds delay{0};
  std::atomic<unsigned long long> requests[kKinds] = {};  // answered so far, by kind
  std::mutex lock;  // guards the two tables below; never held while sleeping
  std::vector<std::string> paths;  // node id - 1 -> path relative to source; "." is the root
  std::unordered_map<std::string, fuse_ino_t> ids;
  std::set<std::string> deniedOpens;   // names whose open fails with EACCES
  std::set<std::string> hangingReads;  // names whose reads are answered when the mount ends
  std::set<std::string> cutListings;   // directory names whose listing fails half-way
  fuse_session* session = nullptr;
};

// The last component of a source-relative path.
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// One directory entry as opendir read it.
struct Entry {
  std::string name;
  ino_t inode;
  unsigned char type;
};

SlowTree& treeOf(fuse_req_t req) { return *static_cast<SlowTree*>(fuse_req_userdata(req)); }

// Counts a request of its kind and sleeps for the tree's delay; every handler that answers
// calls it first.
void wait(SlowTree& tree, Kind kind) {
  tree.requests[kind].fetch_add(1, std::memory_order_relaxed);
  std::this_thread::sleep_for(tree.delay);
}

// The source-relative path of node id ino.
std::string pathOf(SlowTree& tree, fuse_ino_t ino) {
  const std::lock_guard<std::mutex> guard(tree.lock);
  return tree.paths.at(ino - 1);
}

// The node id of path, given a new one the first time it is seen. Ids are never reused, so
// forget needs no bookkeeping; a benchmark's mount lives for one run.
fuse_ino_t idOf(SlowTree& tree, const std::string& path) {
  const std::lock_guard<std::mutex> guard(tree.lock);
  const auto found = tree.ids.find(path);
  if (found != tree.ids.end()) return found->second;
  tree.paths.push_back(path);
  const fuse_ino_t id = tree.paths.size();
  tree.ids.emplace(path, id);
  return id;
}

void onInit(void*, fuse_conn_info* conn) {
  // Without parallel directory operations the kernel sends one lookup of a new name at a time
  // per directory; libfuse passes the flag on from 3.16.
  if (conn->capable & FUSE_CAP_PARALLEL_DIROPS) conn->want |= FUSE_CAP_PARALLEL_DIROPS;
  // With attributes that expire at once, this would add a getattr before every read.
  conn->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
  // A direct read waits for its own answer, which an interrupt can end; an asynchronous one
  // would not.
  conn->want &= ~FUSE_CAP_ASYNC_DIO;
  // Read-ahead reads are background requests, 12 in flight by default.
  conn->max_background = kThreads;
  conn->congestion_threshold = kThreads * 3 / 4;
}

void onLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  SlowTree& tree = treeOf(req);
  wait(tree, kLookup);
  const std::string path = pathOf(tree, parent) + "/" + name;
  fuse_entry_param entry{};
  // Symbolic links are followed here, so that the mount shows only what they point to.
  if (fstatat(tree.source, path.c_str(), &entry.attr, 0) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  entry.ino = idOf(tree, path);
  entry.attr_timeout = 0;  // nothing cached: every open looks the name up again
  entry.entry_timeout = 0;
  fuse_reply_entry(req, &entry);
}

// Forget has no answer the kernel waits for, so it costs no delay.
void onForget(fuse_req_t req, fuse_ino_t, uint64_t) { fuse_reply_none(req); }

void onForgetMulti(fuse_req_t req, size_t, fuse_forget_data*) { fuse_reply_none(req); }

void onGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  SlowTree& tree = treeOf(req);
  wait(tree, kAttributes);
  struct stat attr {};
  if (fstatat(tree.source, pathOf(tree, ino).c_str(), &attr, 0) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  fuse_reply_attr(req, &attr, 0);
}

// Reads the whole directory at once, so that readdirplus serves any offset from the list.
void onOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* info) {
  SlowTree& tree = treeOf(req);
  wait(tree, kOpen);
  const int fd = openat(tree.source, pathOf(tree, ino).c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* directory = fd < 0 ? nullptr : fdopendir(fd);
  if (directory == nullptr) {
    const int error = errno;
    if (fd >= 0) close(fd);
    fuse_reply_err(req, error);
    return;
  }
  auto* entries = new std::vector<Entry>;
  while (const dirent* entry = readdir(directory)) {
    entries->push_back({entry->d_name, entry->d_ino, entry->d_type});
  }
  closedir(directory);
  info->fh = reinterpret_cast<uint64_t>(entries);
  fuse_reply_open(req, info);
}

// Lists entries with their attributes, so that the kernel holds a name for each entry. libfuse
// 3.14 does not pass parallel directory operations on to the kernel, which then looks up one
// new name at a time per directory; a name it already holds is looked up again on every open
// (the timeouts are 0) but in parallel, as a share's client does.
void onReaddirplus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset,
                   fuse_file_info* info) {
  SlowTree& tree = treeOf(req);
  wait(tree, kListing);
  const std::string directory = pathOf(tree, ino);
  const auto& entries = *reinterpret_cast<const std::vector<Entry>*>(info->fh);
  // A listing cut short gives the first half of its entries, then fails.
  const std::size_t end =
      tree.cutListings.count(nameOf(directory)) != 0 ? entries.size() / 2 : entries.size();
  if (static_cast<std::size_t>(offset) >= end && end != entries.size()) {
    fuse_reply_err(req, EIO);
    return;
  }
  std::vector<char> buffer(size);
  std::size_t used = 0;
  // An entry's offset is the index of the one after it.
  for (std::size_t i = static_cast<std::size_t>(offset); i < end; ++i) {
    const Entry& entry = entries[i];
    fuse_entry_param attributes{};
    const std::string path = directory + "/" + entry.name;
    // Node id 0 lists the name without giving the kernel a node: "." and "..", and a name
    // that has gone since opendir.
    if (entry.name != "." && entry.name != ".." &&
        fstatat(tree.source, path.c_str(), &attributes.attr, 0) == 0) {
      attributes.ino = idOf(tree, path);
    } else {
      attributes.attr.st_ino = entry.inode;
      attributes.attr.st_mode = DTTOIF(entry.type);
    }
    const std::size_t needed = fuse_add_direntry_plus(req, buffer.data() + used, size - used,
                                                      entry.name.c_str(), &attributes,
                                                      static_cast<off_t>(i + 1));
    if (needed > size - used) break;
    used += needed;
  }
  fuse_reply_buf(req, buffer.data(), used);
}

void onReleasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* info) {
  wait(treeOf(req), kRelease);
  delete reinterpret_cast<std::vector<Entry>*>(info->fh);
  fuse_reply_err(req, 0);
}

void onOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* info) {
  SlowTree& tree = treeOf(req);
  wait(tree, kOpen);
  if ((info->flags & O_ACCMODE) != O_RDONLY) {
    fuse_reply_err(req, EROFS);
    return;
  }
  const std::string path = pathOf(tree, ino);
  if (tree.deniedOpens.count(nameOf(path)) != 0) {
    fuse_reply_err(req, EACCES);
    return;
  }
  const int fd = openat(tree.source, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  info->fh = static_cast<uint64_t>(fd);
  // A hanging read goes to the server as the program's own request, never the kernel's
  // read-ahead, so that a signal to the program interrupts it.
  if (tree.hangingReads.count(nameOf(path)) != 0) info->direct_io = 1;
  fuse_reply_open(req, info);  // keep_cache stays 0: each open drops the kernel's copy
}

void onRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info* info) {
  SlowTree& tree = treeOf(req);
  wait(tree, kRead);
  if (tree.hangingReads.count(nameOf(pathOf(tree, ino))) != 0) {
    // A share that stopped answering: no answer until the mount ends or the program that
    // asked is interrupted (a process that ends is), which a share's client also allows.
    while (!fuse_session_exited(tree.session) && !fuse_req_interrupted(req)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fuse_reply_err(req, EINTR);
    return;
  }
  std::vector<char> buffer(size);
  const ssize_t got = pread(static_cast<int>(info->fh), buffer.data(), size, offset);
  if (got < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  fuse_reply_buf(req, buffer.data(), static_cast<std::size_t>(got));
}

void onRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* info) {
  wait(treeOf(req), kRelease);
  close(static_cast<int>(info->fh));
  fuse_reply_err(req, 0);
}

void onStatfs(fuse_req_t req, fuse_ino_t) {
  SlowTree& tree = treeOf(req);
  wait(tree, kOther);
  struct statvfs figures {};
  if (fstatvfs(tree.source, &figures) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  fuse_reply_statfs(req, &figures);
}

// There is no flush handler: the kernel's first FLUSH gets ENOSYS from libfuse and it sends
// none after, so a close waits for nothing (the release that follows is not waited for).
fuse_lowlevel_ops operations() {
  fuse_lowlevel_ops ops{};
  ops.init = onInit;
  ops.lookup = onLookup;
  ops.forget = onForget;
  ops.forget_multi = onForgetMulti;
  ops.getattr = onGetattr;
  ops.opendir = onOpendir;
  ops.readdirplus = onReaddirplus;
  ops.releasedir = onReleasedir;
  ops.open = onOpen;
  ops.read = onRead;
  ops.release = onRelease;
  ops.statfs = onStatfs;
  return ops;
}

// Serves the mount until it is unmounted or a signal ends the loop; returns the exit status.
int serve(SlowTree& tree, const char* mountpoint) {
  // "ro" is a mount option; libfuse's session parses it from these arguments.
  char* argv[] = {const_cast<char*>("latency_fs"), const_cast<char*>("-o"),
                  const_cast<char*>("ro,fsname=latency_fs,subtype=latency_fs"), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv);
  const fuse_lowlevel_ops ops = operations();
  fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &tree);
  if (session == nullptr) {
    fuse_opt_free_args(&args);
    return 1;
  }
  tree.session = session;
  int status = 1;
  if (fuse_set_signal_handlers(session) == 0) {
    if (fuse_session_mount(session, mountpoint) == 0) {
      fuse_loop_config* config = fuse_loop_cfg_create();
      fuse_loop_cfg_set_max_threads(config, kThreads);
      // The loop ends with 0 on unmount and with the signal's number on a signal; both are
      // a clean end.
      status = fuse_session_loop_mt(session, config) < 0 ? 1 : 0;
      fuse_loop_cfg_destroy(config);
      fuse_session_unmount(session);
    }
    fuse_remove_signal_handlers(session);
  }
  fuse_session_destroy(session);
  fuse_opt_free_args(&args);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const long delay = argc >= 4 ? std::strtol(argv[3], &end, 10) : -1;
  SlowTree tree;
  bool usable = argc >= 4 && *argv[3] != '\0' && *end == '\0' && delay >= 0 && argc % 2 == 0;
  for (int i = 4; usable && i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    std::set<std::string>* names = option == "--deny-open"     ? &tree.deniedOpens
                                   : option == "--hang-read"   ? &tree.hangingReads
                                   : option == "--cut-listing" ? &tree.cutListings
                                                               : nullptr;
    if (names == nullptr) {
      usable = false;
    } else {
      names->insert(argv[i + 1]);
    }
  }
  if (!usable) {
    std::fprintf(stderr,
                 "usage: latency_fs SOURCE_DIR MOUNTPOINT DELAY_US [--deny-open NAME | "
                 "--hang-read NAME | --cut-listing NAME]...\n");
    return 2;
  }
  tree.source = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tree.source < 0) {
    std::perror(argv[1]);
    return 1;
  }
  tree.delay = std::chrono::microseconds(delay);
  tree.paths.push_back(".");
  tree.ids.emplace(".", FUSE_ROOT_ID);
  const int status = serve(tree, argv[2]);
  close(tree.source);
  unsigned long long total = 0;
  for (const auto& count : tree.requests) total += count.load();
  std::printf("requests %llu\n", total);
  for (std::size_t kind = 0; kind < kKinds; ++kind) {
    std::printf("%s %llu\n", kKindNames[kind], tree.requests[kind].load());
  }
  return status;
}
