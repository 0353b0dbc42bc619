// The save in progress, as the interrupt handling of every system sees it.

#include <atomic>

#include "cli/interrupt.h"

namespace pwc {
namespace {

// Written by every printer's thread, since saves may run side by side; read by the handlers.
std::atomic<int> saving{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

}  // namespace

SaveInProgress::SaveInProgress() {
  ++saving;
}

SaveInProgress::~SaveInProgress() {
  --saving;
}

bool SaveUnderWay() {
  return saving != 0;
}

}  // namespace pwc
