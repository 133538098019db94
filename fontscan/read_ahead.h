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
#include "fontscan/mac_wrappers.h"
#include "fontscan/file_system.h"
#include "fontscan/storage_waits.h"

namespace fontscan {

// The files read ahead at most, done or under way, with readsInFlight reads in flight: four
// times as many (up to 256, never fewer than in flight), so that a read slower than the rest
// holds up none of the others; their data areas cost this many times 16 KiB, and each thread
// that meets a Mac wrapper takes WrapperScratch::kSize bytes of its own.
constexpr std::size_t readAheadWindow(std::size_t readsInFlight) {
  const std::size_t window = 4 * readsInFlight < 256 ? 4 * readsInFlight : 256;
  return window > readsInFlight ? window : readsInFlight;
}

// Reads files 0, 1, 2 ... of a run into a data area, in that order, each as one readFontStart
// (one readStart of the file system, a Mac wrapper's further reads within it): serially at first, and from the point where reads are seen to wait for
// storage (half of the last sixteen waited longer than kSlowRead), up to
// readsInFlight at once on threads of its own (none when readsInFlight is 1 or less, or when
// they cannot be started), as far as readAheadWindow(readsInFlight) files past the one being
// reported. A file whose read ahead failed is read again at its turn, alone when it found too
// many files open, so that the limit the threads share gives no error a serial read would not.
class ReadAhead {
 public:
  // Sets the path to open file i (its second argument's memory used again); called on the
  // constructing thread only.
  using PathOf = std::function<void(std::size_t, std::string&)>;

  // count: the files known at first (extend adds more).
  ReadAhead(FileSystem& fs, std::size_t count, PathOf pathOf, std::size_t readsInFlight);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Drops the reads never reached and joins every thread (none once abandoned).
  ~ReadAhead();

  // Reads file index (each in turn, from 0 on, below the count) into data (kHeaderCapacity
  // bytes) and returns what its read gave. A wait of kLongWait for a read ahead calls longWait
  // once, when set, and waits on.
  FontRead read(std::size_t index, unsigned char* data);

  // Files from the count up to count are known too, for a run whose files are found while it
  // reads (count never smaller than before).
  void extend(std::size_t count);

  // How long the reporting thread waits for a read ahead before it calls longWait.
  static constexpr std::chrono::milliseconds kLongWait{50};

  // Called on the reporting thread when it has waited kLongWait for a read ahead.
  std::function<void()> longWait;

  // Reads up to capacity bytes from the start of another file than those of the run (a file
  // beside the one reported) into data, on the reporting thread: at once, and again once no
  // read ahead is in flight when it found too many files open beside them.
  ReadResult readBeside(const std::string& path, unsigned char* data, std::size_t capacity);

  // Ends the reading without waiting for the reads in flight, for a run that stops: the
  // threads are left to end on their own, with what they share and keptAlive (what the file
  // system relies on, if anything) kept alive for them, and the file system must outlive those
  // reads otherwise (the process's own does). No read follows.
  void abandon(std::shared_ptr<void> keptAlive = {});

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
    FontRead read;
    unsigned char* data = nullptr;
  };

  // What the threads share with the reporting thread: owned by both, so that threads left to
  // end on their own still have it.
  struct Shared {
    explicit Shared(FileSystem& fileSystem) : fs(fileSystem) {}
    FileSystem& fs;
    std::unique_ptr<unsigned char[]> areas;  // the slots' data areas
    std::vector<Slot> slots;                 // file i in slot i % slots.size()
    std::mutex mutex;
    std::condition_variable work;  // a slot is waiting, or the threads are to stop or go on
    std::condition_variable done;  // a read ahead has ended
    bool paused = false;           // a file is read again alone: the threads start no read
    bool stopping = false;
    std::size_t reading = 0;       // reads in flight
    std::size_t awaited = 0;       // the file the reporting thread waits for
    std::shared_ptr<void> keptAlive;  // for threads left to end on their own
  };

  FontRead readTimed(const std::string& path, unsigned char* data);
  // Calls read once no read ahead is in flight, none starting until it has returned; lock,
  // on the threads' mutex, held before and after.
  template <typename Read>
  void readAlone(std::unique_lock<std::mutex>& lock, const Read& read);
  void startThreads();
  void scheduleUpTo(std::size_t end);
  void stop();
  static void work(Shared& shared);

  FileSystem& fs_;
  std::size_t count_;
  PathOf pathOf_;
  std::string path_;  // of the file read serially
  WrapperScratch scratch_;  // for the reads on this thread
  std::size_t readsInFlight_;
  StorageWaits reads_;

  std::shared_ptr<Shared> shared_;
  std::size_t scheduled_ = 0;  // files handed to the slots so far
  std::size_t next_ = 0;       // the file the next read is for
  std::vector<std::thread> threads_;
};

}  // namespace fontscan

#endif  // FONTSCAN_READ_AHEAD_H
