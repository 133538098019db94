// The files a walk finds, handed to the report while the walk goes on: each folder's files
// once its listing has ended whole, the folders passed over and the masks that matched
// nothing, in the walk's order. What is held between the two is bounded, and the walk waits
// when it is full; the report frees what it has reported.
#ifndef FONTSCAN_FOUND_FILE_STREAM_H
#define FONTSCAN_FOUND_FILE_STREAM_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "fontscan/file_search.h"

namespace fontscan {

// The most bytes of found files held between the walk and the report (records, names,
// companions and folders together).
constexpr std::size_t kFoundBytesHeld = 4 * 1024 * 1024;

// One step of the walk as the report takes it.
struct WalkStep {
  enum class Kind { Files, FolderPassedOver, MaskMatchedNothing };
  Kind kind = Kind::Files;
  std::shared_ptr<const FoundFileQueue> queue;  // Files: the queue that holds the files
  std::size_t first = 0;  // Files: the files are its records first to first + count - 1, in
  std::size_t count = 0;  // report order
  int code = 0;           // FolderPassedOver: its code
  std::string text;      // FolderPassedOver: the folder as asked for; MaskMatchedNothing: the mask
  std::size_t bytes = 0;  // what the step holds, counted against the bound
};

// The memory a queue's files hold: records, names, companions and folders.
std::size_t heldBytes(const FoundFileQueue& queue);

// Moves every record of queue, with its name, companions and folder, into a queue of its
// own, which holds no more than they need; queue keeps its folders and its name store.
FoundFileQueue takeRecords(FoundFileQueue& queue);

// Thrown to the walk by put once the report has stopped.
struct WalkStopped {};

// The hand-over between one walk, on a thread of its own, and the report.
class FoundFileStream {
 public:
  explicit FoundFileStream(std::size_t bytesHeld = kFoundBytesHeld) : bytesHeld_(bytesHeld) {}

  // Walk side. Hands step on, waiting while the report holds as much as it may (a step
  // larger than that goes alone); throws WalkStopped once the report has stopped.
  void put(WalkStep step);

  // The report may take the steps from now on, the bound applying from then on too (without
  // -r, once every mask is searched).
  void open();

  // The walk has ended, by failure when set: rethrown to the report after the last step, or
  // alone when the report was not yet to take any.
  void end(std::exception_ptr failure);

  // One folder more was listed; with onThreads, listings are made ahead on threads.
  void folderListed(bool onThreads);

  // The walk reads a path list, which comes as fast as whoever writes it.
  void readingList() { readingList_ = true; }

  // Report side. Takes the next step when there is one at once.
  bool tryTake(WalkStep& step);

  // Waits up to wait for a step to take or the walk's end; true when there is one of those.
  bool waitFor(std::chrono::milliseconds wait);

  // True once the walk has ended and every step has been taken.
  bool ended();

  // What ended the walk, when a failure did.
  std::exception_ptr failure();

  // The report has reported a step that held bytes.
  void release(std::size_t bytes);

  // The report stops: the walk's next put throws WalkStopped, and it writes no more notes.
  void stop();

  // True when the report has stopped; asked under consoleLock before the walk writes a note.
  bool stopped();

  std::size_t foldersListed() const { return foldersListed_.load(); }
  // True when the walk may keep the report waiting on others than itself: it lists ahead on
  // threads, or it reads a path list.
  bool waitsOnOthers() const { return listingOnThreads_.load() || readingList_.load(); }

  // Held while either side writes to the console.
  std::mutex consoleLock;

 private:
  std::size_t bytesHeld_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a step came, went, the walk ended or the report stopped
  std::deque<WalkStep> steps_;
  std::size_t held_ = 0;  // bytes put and not yet released
  bool open_ = false;
  bool ended_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
  std::atomic<std::size_t> foldersListed_{0};
  std::atomic<bool> listingOnThreads_{false};
  std::atomic<bool> readingList_{false};
};

}  // namespace fontscan

#endif  // FONTSCAN_FOUND_FILE_STREAM_H
