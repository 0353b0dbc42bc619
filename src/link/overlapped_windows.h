#pragma once

// One overlapped transfer on Windows that never waits without a bound: the transfer's own wait,
// then, when it has not ended, its cancel and a wait for that.

#include <windows.h>

#include <chrono>
#include <functional>

namespace pwc {

// How an overlapped transfer ended.
struct OverlappedEnd {
  DWORD error = ERROR_SUCCESS;  // ERROR_SUCCESS, WAIT_TIMEOUT when it was cancelled, or the
                                // system's error
  DWORD moved = 0;              // bytes it moved, also when it timed out
  bool stuck = false;  // not ended even cancelled: overlapped and the transfer's buffer may still
                       // be written to, and must outlive the handle
};

// Starts one ReadFile or WriteFile on handle with start(&overlapped), whose hEvent the caller
// has set, and waits up to wait for it to end; then cancels it and waits up to cancelWait more.
OverlappedEnd RunOverlapped(HANDLE handle, OVERLAPPED& overlapped, std::chrono::milliseconds wait,
                            std::chrono::milliseconds cancelWait,
                            const std::function<BOOL(OVERLAPPED*)>& start);

}  // namespace pwc
