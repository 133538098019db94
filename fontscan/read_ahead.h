// Reading the starts of a run's files in the order they are reported, ahead of the report on
// slow storage. A share or a cold disk answers each request after a while; files read one after
// another then cost the sum of those waits, though nothing in a report depends on the order in
// which reads complete. So once reads are seen to be slow, a few threads read the next files
// while the program reports the current one; on a warm cache none is started.
#ifndef FONTSCAN_READ_AHEAD_H
#define FONTSCAN_READ_AHEAD_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fontscan/header_reader.h"
#include "fontscan/platform.h"
#include "fontscan/storage_waits.h"

namespace fontscan {

// The most reads in flight at once; their data areas cost this many times 16 KiB.
constexpr std::size_t kReadsInFlight = 16;

// Reads files 0, 1, 2 ... of a run into a data area, in that order, each as one readStart of
// the file system: serially at first, and from the point where reads are seen to wait for
// storage (half of the last sixteen waited longer than kSlowRead), up to
// readsInFlight at once on threads of its own (none when readsInFlight is 1 or less, or when
// they cannot be started). A file whose
// read ahead failed is read again at its turn, alone, so that a limit the threads share (open
// files, say) gives no error a serial read would not.
class ReadAhead {
 public:
  // Sets the path to open file i (its second argument's memory used again); called on the
  // constructing thread only.
  using PathOf = std::function<void(std::size_t, std::string&)>;

  ReadAhead(FileSystem& fs, std::size_t count, PathOf pathOf,
            std::size_t readsInFlight = kReadsInFlight);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Drops the reads never reached and joins every thread.
  ~ReadAhead();

  // Reads file index (each in turn, from 0 on) into data (kHeaderCapacity bytes) and returns
  // what its read gave.
  ReadResult read(std::size_t index, unsigned char* data);

  // True once threads read ahead.
  bool readingAhead() const { return !threads_.empty(); }

 private:
  // One read ahead: the file, its data once read, what the read gave.
  struct Slot {
    enum class State { Free, Waiting, Reading, Done };
    State state = State::Free;
    std::size_t index = 0;
    bool pathSet = false;
    std::string path;
    ReadResult result;
    unsigned char* data = nullptr;
  };

  ReadResult readTimed(const std::string& path, unsigned char* data);
  void startThreads();
  void scheduleUpTo(std::size_t end);
  void work();

  FileSystem& fs_;
  std::size_t count_;
  PathOf pathOf_;
  std::string path_;  // of the file read serially
  std::size_t readsInFlight_;
  StorageWaits reads_;

  std::unique_ptr<unsigned char[]> areas_;  // the slots' data areas
  std::vector<Slot> slots_;                 // file i in slot i % slots_.size()
  std::size_t scheduled_ = 0;               // files handed to the slots so far
  std::mutex mutex_;
  std::condition_variable work_;  // a slot is waiting, or the threads are to stop or go on
  std::condition_variable done_;  // a read ahead has ended
  bool paused_ = false;           // a file is read again alone: the threads start no read
  bool stopping_ = false;
  std::size_t reading_ = 0;       // reads in flight
  std::size_t awaited_ = 0;       // the file the reporting thread waits for
  std::vector<std::thread> threads_;
};

}  // namespace fontscan

#endif  // FONTSCAN_READ_AHEAD_H
