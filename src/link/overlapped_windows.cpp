#include "link/overlapped_windows.h"

#include <algorithm>

namespace pwc {
namespace {

DWORD Milliseconds(std::chrono::milliseconds wait) {
  return static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 0x7fffffff));
}

}  // namespace

OverlappedEnd RunOverlapped(HANDLE handle, OVERLAPPED& overlapped, std::chrono::milliseconds wait,
                            std::chrono::milliseconds cancelWait,
                            const std::function<BOOL(OVERLAPPED*)>& start) {
  OverlappedEnd end;
  if (start(&overlapped) == 0) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      end.error = error;
      return end;
    }
  }
  // A driver that waits for data ends this read only when it has some; we end it at wait.
  if (GetOverlappedResultEx(handle, &overlapped, &end.moved, Milliseconds(wait), FALSE) != 0) {
    return end;
  }
  DWORD error = GetLastError();
  // Still under way: WAIT_TIMEOUT after a wait, ERROR_IO_INCOMPLETE after a look without one.
  if (error == WAIT_TIMEOUT || error == ERROR_IO_INCOMPLETE) {
    CancelIoEx(handle, &overlapped);
    // A driver that does not end a cancelled transfer would hold us here for ever.
    if (GetOverlappedResultEx(handle, &overlapped, &end.moved, Milliseconds(cancelWait), FALSE) !=
        0) {
      return end;
    }
    error = GetLastError();
    end.stuck = error == WAIT_TIMEOUT;
  }
  end.error = error == ERROR_OPERATION_ABORTED ? WAIT_TIMEOUT : error;
  return end;
}

}  // namespace pwc
