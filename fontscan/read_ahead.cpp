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
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

ReadResult ReadAhead::readTimed(const std::string& path, unsigned char* data) {
  return reads_.timed([&] { return fs_.readStart(path, data, kHeaderCapacity); });
}

ReadResult ReadAhead::read(std::size_t index, unsigned char* data) {
  if (threads_.empty()) {
    pathOf_(index, path_);
    const ReadResult result = readTimed(path_, data);
    scheduled_ = index + 1;
    if (reads_.slow() && index + 1 < count_ && readsInFlight_ > 1) {
      startThreads();
    }
    return result;
  }
  Slot& slot = slots_[index % slots_.size()];
  std::unique_lock<std::mutex> lock(mutex_);
  awaited_ = index;
  done_.wait(lock, [&] { return slot.state == Slot::State::Done; });
  ReadResult result = slot.result;
  const bool readAgain = result.error != 0;
  if (!readAgain) {
    std::memcpy(data, slot.data, result.count);
  } else {
    // Read again at its turn, once no other read is in flight: the result a serial run gets.
    paused_ = true;
    done_.wait(lock, [&] { return reading_ == 0; });
    lock.unlock();
    result = fs_.readStart(slot.path, data, kHeaderCapacity);
    lock.lock();
    paused_ = false;
  }
  slot.state = Slot::State::Free;
  lock.unlock();
  if (readAgain) work_.notify_all();  // the threads go on
  scheduleUpTo(std::min(count_, index + 1 + slots_.size()));
  return result;
}

void ReadAhead::startThreads() {
  // Without memory or threads to spare, the files are read serially, as they were so far.
  try {
    areas_.reset(new unsigned char[readsInFlight_ * kHeaderCapacity]);
    slots_.resize(readsInFlight_);
  } catch (const std::bad_alloc&) {
    areas_.reset();
    slots_.clear();
    return;
  }
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].data = areas_.get() + i * kHeaderCapacity;
  for (std::size_t i = 0; i < readsInFlight_; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (threads_.empty()) {
    slots_.clear();
    areas_.reset();
    return;
  }
  // The files after the one just read, as many as there are slots; each read taken from a slot
  // hands the slot on to the next file.
  scheduleUpTo(std::min(count_, scheduled_ + slots_.size()));
}

void ReadAhead::scheduleUpTo(std::size_t end) {
  std::size_t added = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (; scheduled_ < end; ++scheduled_) {
      Slot& slot = slots_[scheduled_ % slots_.size()];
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
  std::unique_lock<std::mutex> lock(mutex_);
  for (Slot& slot : slots_) {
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
  for (std::size_t i = 0; i < added; ++i) work_.notify_one();
}

void ReadAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Slot* next = nullptr;
    work_.wait(lock, [&] {
      if (stopping_) return true;
      if (paused_) return false;
      next = nullptr;
      for (Slot& slot : slots_) {
        if (slot.state == Slot::State::Waiting && slot.pathSet &&
            (next == nullptr || slot.index < next->index)) {
          next = &slot;
        }
      }
      return next != nullptr;
    });
    if (stopping_) return;
    next->state = Slot::State::Reading;
    ++reading_;
    // The reporting thread leaves a slot's path alone while it is read.
    const std::string& path = next->path;
    unsigned char* const data = next->data;
    lock.unlock();
    ReadResult result;
    try {
      result = fs_.readStart(path, data, kHeaderCapacity);
    } catch (...) {
      result.error = kDiskReadError;  // read again at its turn, where a failure is reported
    }
    lock.lock();
    next->result = result;
    next->state = Slot::State::Done;
    --reading_;
    // The reporting thread, the only one that waits, waits for one read (or for all to end).
    if (next->index == awaited_ || (paused_ && reading_ == 0)) done_.notify_one();
  }
}

}  // namespace fontscan
