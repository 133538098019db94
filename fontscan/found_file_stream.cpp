/*
 * Hands found files from a walking thread to a reporting thread through a queue bounded by bytes.
 * The walk calls put for each step and end once; the report loops over waitFor and tryTake, then
 * calls release with the step's bytes, which is what lets a waiting put go on. Nothing can be
 * taken until open or end is called. One mutex guards the steps, the byte count and the flags, and
 * every change that can end a wait notifies the shared condition variable.
 */
#include "fontscan/found_file_stream.h"

#include <utility>
#include <vector>

namespace fontscan {

std::size_t heldBytes(const FoundFileQueue& queue) {
  std::size_t bytes = queue.records.size() * sizeof(FoundFile) + queue.names.size() +
                      queue.companionsOfRecords.size() * sizeof(FileCompanions) +
                      queue.companions.size() * sizeof(std::string_view);
  for (const SearchDirectory& directory : queue.directories) {
    bytes += sizeof(SearchDirectory) + directory.path.size() + directory.shown.size();
  }
  return bytes;
}

FoundFileQueue takeRecords(FoundFileQueue& queue) {
  std::size_t nameBytes = 0;
  for (const FoundFile& file : queue.records) nameBytes += file.nameLength;
  for (const std::string_view companion : queue.companions) nameBytes += companion.size();
  FoundFileQueue taken;
  // With the block size set to the sum of all name lengths, one block holds every name copied
  // below.
  taken.names = NameStore(nameBytes);
  // The folders the records lie in, each once, in the order first met.
  std::vector<std::uint32_t> folderOf(queue.directories.size(), UINT32_MAX);
  for (const FoundFile& file : queue.records) {
    std::uint32_t& folder = folderOf[file.directory];
    if (folder == UINT32_MAX) {
      folder = static_cast<std::uint32_t>(taken.directories.size());
      taken.directories.push_back(queue.directories[file.directory]);
    }
    const std::string_view name = taken.names.keep(file.nameView());
    taken.records.push_back({name.data(), file.nameLength, folder});
  }
  // The record and companion indexes in these entries stay right because both sequences are copied
  // in their old order.
  taken.companionsOfRecords = std::move(queue.companionsOfRecords);
  for (const std::string_view companion : queue.companions) {
    taken.companions.push_back(taken.names.keep(companion));
  }
  queue.records.clear();
  queue.companionsOfRecords.clear();
  queue.companions.clear();
  return taken;
}

void FoundFileStream::put(WalkStep step) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Before open nothing waits, since no release could come yet. Afterwards, with a bound of 4 MiB
  // and 3 MiB held, a 2 MiB step waits until at most 2 MiB is held; a 5 MiB step waits for zero.
  changed_.wait(lock, [&] {
    return stopped_ || !open_ || held_ == 0 || held_ + step.bytes <= bytesHeld_;
  });
  if (stopped_) throw WalkStopped();
  held_ += step.bytes;
  steps_.push_back(std::move(step));
  lock.unlock();
  changed_.notify_all();
}

void FoundFileStream::open() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

void FoundFileStream::end(std::exception_ptr failure) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A walk that fails before the report may take anything is reported alone.
    if (!open_ && failure) {
      steps_.clear();
      held_ = 0;
    }
    open_ = true;
    ended_ = true;
    failure_ = std::move(failure);
  }
  changed_.notify_all();
}

void FoundFileStream::folderListed(bool onThreads) {
  ++foldersListed_;
  if (onThreads) listingOnThreads_ = true;
}

bool FoundFileStream::tryTake(WalkStep& step) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!open_ || steps_.empty()) return false;
  // The step's bytes still count as held until release, so files being reported stay within the
  // bound.
  step = std::move(steps_.front());
  steps_.pop_front();
  return true;
}

bool FoundFileStream::waitFor(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return open_ && (ended_ || !steps_.empty()); });
}

bool FoundFileStream::ended() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return ended_ && steps_.empty();
}

std::exception_ptr FoundFileStream::failure() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void FoundFileStream::release(std::size_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The count is unsigned: releasing more than was put would wrap it and block later puts.
    held_ -= bytes;
  }
  changed_.notify_all();
}

void FoundFileStream::stop() {
  {
    // Taken before mutex_, the same order as a walk that calls stopped while holding consoleLock;
    // the reverse could deadlock. A note being written is finished before the flag is set.
    const std::lock_guard<std::mutex> console(consoleLock);
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool FoundFileStream::stopped() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

}  // namespace fontscan
