#include "fontscan/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace fontscan {

ReadAhead::ReadAhead(FileSystem& fs, std::size_t count, PathOf pathOf, std::size_t readsInFlight)
    : fs_(fs), count_(count), pathOf_(std::move(pathOf)), readsInFlight_(readsInFlight) {}

ReadAhead::~ReadAhead() {
  stop();
  for (std::thread& thread : threads_) thread.join();
}

void ReadAhead::stop() {
  if (!shared_) return;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->work.notify_all();
}

void ReadAhead::abandon(std::shared_ptr<void> keptAlive) {
  if (shared_) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->keptAlive = std::move(keptAlive);
  }
  stop();
  // A read in flight may wait for ever on a share that no longer answers: its thread ends on
  // its own once the read returns, or with the process.
  for (std::thread& thread : threads_) thread.detach();
  threads_.clear();
}

FontRead ReadAhead::readTimed(const std::string& path, unsigned char* data) {
  FontRead read;
  read.result = reads_.timed([&] {
    read = readFontStart(fs_, path, data, scratch_);
    return read.result;
  });
  return read;
}

FontRead ReadAhead::read(std::size_t index, unsigned char* data) {
  if (threads_.empty()) {
    pathOf_(index, path_);
    const FontRead result = readTimed(path_, data);
    scheduled_ = index + 1;
    next_ = index + 1;
    if (reads_.slow() && index + 1 < count_ && readsInFlight_ > 1) {
      startThreads();
    }
    return result;
  }
  Shared& shared = *shared_;
  Slot& slot = shared.slots[index % shared.slots.size()];
  next_ = index + 1;
  std::unique_lock<std::mutex> lock(shared.mutex);
  shared.awaited = index;
  const auto readDone = [&] { return slot.state == Slot::State::Done; };
  if (!shared.done.wait_for(lock, kLongWait, readDone) && longWait) {
    lock.unlock();
    longWait();
    lock.lock();
  }
  shared.done.wait(lock, readDone);
  FontRead result = slot.read;
  const bool readAgain = result.result.error != 0;
  if (!readAgain) {
    std::memcpy(data, slot.data, result.result.count);
  } else {
    // Read again at its turn: the result a serial run gets. Too many open files may come of
    // the reads in flight themselves, so that file is read once no other read is in flight;
    // any other failure is the file's own, and waits for none (one may hang on a share).
    if (result.result.error == kTooManyOpenFiles) {
      readAlone(lock, [&] { result = readFontStart(fs_, slot.path, data, scratch_); });
    } else {
      lock.unlock();
      result = readFontStart(fs_, slot.path, data, scratch_);
      lock.lock();
    }
  }
  slot.state = Slot::State::Free;
  lock.unlock();
  if (readAgain) shared.work.notify_all();  // the threads go on
  scheduleUpTo(std::min(count_, index + 1 + shared.slots.size()));
  return result;
}

void ReadAhead::extend(std::size_t count) {
  count_ = count;
  if (!threads_.empty()) scheduleUpTo(std::min(count_, next_ + shared_->slots.size()));
}

template <typename Read>
void ReadAhead::readAlone(std::unique_lock<std::mutex>& lock, const Read& read) {
  Shared& shared = *shared_;
  shared.paused = true;
  shared.done.wait(lock, [&] { return shared.reading == 0; });
  lock.unlock();
  // The threads go on however the read ends, a throw included.
  struct Resume {
    std::unique_lock<std::mutex>& lock;
    Shared& shared;
    ~Resume() {
      lock.lock();
      shared.paused = false;
    }
  } const resume{lock, shared};
  read();
}

ReadResult ReadAhead::readBeside(const std::string& path, unsigned char* data,
                                 std::size_t capacity) {
  ReadResult result = fs_.readStart(path, data, capacity);
  if (result.error != kTooManyOpenFiles || threads_.empty()) return result;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    readAlone(lock, [&] { result = fs_.readStart(path, data, capacity); });
  }
  shared_->work.notify_all();  // the threads go on
  return result;
}

void ReadAhead::startThreads() {
  // Without memory or threads to spare, the files are read serially, as they were so far.
  std::shared_ptr<Shared> shared;
  try {
    shared = std::make_shared<Shared>(fs_);
    const std::size_t window = readAheadWindow(readsInFlight_);
    shared->areas.reset(new unsigned char[window * kHeaderCapacity]);
    shared->slots.resize(window);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (std::size_t i = 0; i < shared->slots.size(); ++i) {
    shared->slots[i].data = shared->areas.get() + i * kHeaderCapacity;
  }
  for (std::size_t i = 0; i < readsInFlight_; ++i) {
    try {
      threads_.emplace_back([shared] { work(*shared); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (threads_.empty()) return;
  shared_ = std::move(shared);
  // The files after the one just read, as many as there are slots; each read taken from a slot
  // hands the slot on to the next file.
  scheduleUpTo(std::min(count_, scheduled_ + shared_->slots.size()));
}

void ReadAhead::scheduleUpTo(std::size_t end) {
  Shared& shared = *shared_;
  std::size_t added = 0;
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    for (; scheduled_ < end; ++scheduled_) {
      Slot& slot = shared.slots[scheduled_ % shared.slots.size()];
      if (slot.state != Slot::State::Free) break;
      slot.state = Slot::State::Waiting;
      slot.index = scheduled_;
      slot.pathSet = false;
      ++added;
    }
  }
  if (added == 0) return;
  // The paths are worked out here, on the reporting thread, which alone reads the queue; the
  // threads take a slot only once its path is in place.
  std::unique_lock<std::mutex> lock(shared.mutex);
  for (Slot& slot : shared.slots) {
    if (slot.state == Slot::State::Waiting && !slot.pathSet) {
      // No thread touches a slot whose path is not set, so it is set outside the lock.
      lock.unlock();
      pathOf_(slot.index, slot.path);
      lock.lock();
      slot.pathSet = true;
    }
  }
  lock.unlock();
  // One thread for each read to start; waking them all would only have the rest find nothing.
  for (std::size_t i = 0; i < added; ++i) shared.work.notify_one();
}

void ReadAhead::work(Shared& shared) {
  WrapperScratch scratch;  // this thread's own
  std::unique_lock<std::mutex> lock(shared.mutex);
  for (;;) {
    Slot* next = nullptr;
    shared.work.wait(lock, [&] {
      if (shared.stopping) return true;
      if (shared.paused) return false;
      next = nullptr;
      for (Slot& slot : shared.slots) {
        if (slot.state == Slot::State::Waiting && slot.pathSet &&
            (next == nullptr || slot.index < next->index)) {
          next = &slot;
        }
      }
      return next != nullptr;
    });
    if (shared.stopping) return;
    next->state = Slot::State::Reading;
    ++shared.reading;
    // The reporting thread leaves a slot's path alone while it is read.
    const std::string& path = next->path;
    unsigned char* const data = next->data;
    lock.unlock();
    FontRead read;
    try {
      read = readFontStart(shared.fs, path, data, scratch);
    } catch (...) {
      read.result.error = kDiskReadError;  // read again at its turn, where a failure is reported
    }
    lock.lock();
    next->read = read;
    next->state = Slot::State::Done;
    --shared.reading;
    // The reporting thread, the only one that waits, waits for one read (or for all to end).
    if (next->index == shared.awaited || (shared.paused && shared.reading == 0)) {
      shared.done.notify_one();
    }
  }
}

}  // namespace fontscan
