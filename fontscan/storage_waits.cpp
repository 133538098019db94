/*
 * Keeps the latest requests as bits, newest lowest, and counts the set ones to judge the storage.
 */
#include "fontscan/storage_waits.h"

#include <bitset>

namespace fontscan {

namespace {

constexpr int kWatched = 16;
constexpr int kSlowToStart = kWatched / 2;

}  // namespace

bool StorageWaits::slow() const {
  return static_cast<int>(std::bitset<kWatched>(recent_).count()) >= kSlowToStart;
}

// The mask drops the oldest bit.
void StorageWaits::note(bool slowOne) {
  recent_ = ((recent_ << 1) | (slowOne ? 1u : 0u)) & ((1u << kWatched) - 1);
}

}  // namespace fontscan
