// One overlapped transfer never waits without a bound: not for its end, not for its cancel.
#include "link/overlapped_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

namespace pwc {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kWait{200};
constexpr milliseconds kCancelWait{300};
// No transfer here may take longer than its waits and this, on however busy a machine.
constexpr milliseconds kLeeway{5000};

// Both ends of a named pipe, opened for overlapped transfers.
class PipePair : public testing::Test {
 protected:
  void SetUp() override {
    const std::wstring name =
        L"\\\\.\\pipe\\overlapped-test-" + std::to_wstring(GetCurrentProcessId());
    server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    overlapped.hEvent = event;
  }
  void TearDown() override {
    CloseHandle(client);
    CloseHandle(server);
    CloseHandle(event);
  }

  struct Timed {
    OverlappedEnd end;
    milliseconds took;
  };
  Timed Run(const std::function<BOOL(OVERLAPPED*)>& start) {
    const auto begin = Clock::now();
    const OverlappedEnd end = RunOverlapped(client, overlapped, kWait, kCancelWait, start);
    return {end, std::chrono::duration_cast<milliseconds>(Clock::now() - begin)};
  }

  HANDLE server = INVALID_HANDLE_VALUE;
  HANDLE client = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
  char buffer[16] = {};
};

TEST_F(PipePair, ATransferThatEndsBringsWhatItMoved) {
  DWORD written = 0;
  OVERLAPPED write{};
  write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (WriteFile(server, "hello", 5, nullptr, &write) == 0) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  ASSERT_NE(GetOverlappedResult(server, &write, &written, TRUE), 0);
  CloseHandle(write.hEvent);

  const Timed read = Run([&](OVERLAPPED* o) { return ReadFile(client, buffer, 16, nullptr, o); });
  EXPECT_EQ(read.end.error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(read.end.moved, 5u);
  EXPECT_FALSE(read.end.stuck);
  EXPECT_EQ(std::string(buffer, 5), "hello");
}

// Nothing comes: the read is cancelled at its wait.
TEST_F(PipePair, AReadThatBringsNothingIsCancelledAtItsWait) {
  const Timed read = Run([&](OVERLAPPED* o) { return ReadFile(client, buffer, 16, nullptr, o); });
  EXPECT_EQ(read.end.error, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(read.end.moved, 0u);
  EXPECT_FALSE(read.end.stuck);
  EXPECT_GE(read.took, kWait);
  EXPECT_LT(read.took, kWait + kCancelWait + kLeeway);
}

// A driver that takes a transfer and never ends it, cancelled or not: the transfer stands as
// pending and nothing will signal its event. The wait still ends, saying so.
TEST_F(PipePair, ATransferWhoseCancelNeverEndsIsGivenUp) {
  const Timed stuck = Run([](OVERLAPPED* o) {
    o->Internal = STATUS_PENDING;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  });
  EXPECT_TRUE(stuck.end.stuck);
  EXPECT_GE(stuck.took, kWait + kCancelWait);
  EXPECT_LT(stuck.took, kWait + kCancelWait + kLeeway);
}

TEST_F(PipePair, ATransferThatFailsAtOnceSaysWhy) {
  CloseHandle(server);
  server = INVALID_HANDLE_VALUE;
  const Timed read = Run([&](OVERLAPPED* o) { return ReadFile(client, buffer, 16, nullptr, o); });
  EXPECT_EQ(read.end.error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_FALSE(read.end.stuck);
  EXPECT_LT(read.took, kWait);
}

}  // namespace
}  // namespace pwc
