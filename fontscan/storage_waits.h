// Telling slow storage from a warm cache by how long its requests wait rather than work, so
// that threads are started for a share or a cold disk and never for a warm cache.
#ifndef FONTSCAN_STORAGE_WAITS_H
#define FONTSCAN_STORAGE_WAITS_H

#include <chrono>

#include "fontscan/file_system.h"

namespace fontscan {

// A request that waits longer than this for storage counts as slow.
constexpr std::chrono::microseconds kSlowRead{100};

// The last sixteen requests of one kind (reads, or listings), timed on the thread that makes
// them.
class StorageWaits {
 public:
  // Makes request (a callable) and returns what it gave, noting whether it waited long.
  template <typename Request>
  auto timed(Request&& request) -> decltype(request()) {
    // The processor time is asked for outside the wall-clock interval: on some systems (Wine)
    // asking takes a while itself.
    const std::chrono::nanoseconds startWork = threadProcessorTime();
    const auto start = std::chrono::steady_clock::now();
    auto result = request();
    const auto taken = std::chrono::steady_clock::now() - start;
    // Slow is a request spent waiting, not working: a program run under a profiler works
    // slowly, and threads would only cost it more.
    note(taken - (threadProcessorTime() - startWork) > kSlowRead);
    return result;
  }

  // True once half of the last sixteen requests were slow: a few slow ones on a warm cache (a
  // directory looked up for the first time, a moment without the processor) are no slow
  // storage, and threads started for them would only cost more.
  bool slow() const;

 private:
  void note(bool slowOne);

  unsigned recent_ = 0;  // one bit per request of the last sixteen, set for a slow one
};

}  // namespace fontscan

#endif  // FONTSCAN_STORAGE_WAITS_H
