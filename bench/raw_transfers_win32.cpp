// The floor of the Windows command-line bench: the requests of a wire log sent to the printer at
// a device-interface path with nothing but CreateFileA, WriteFile and ReadFile, one write and
// the reads that bring the announced answer, in one session from open to close.
//
//   raw_transfers_win32 DEVICE_PATH WIRE_LOG [LOOK_AFTER]
//
// WIRE_LOG is what printer-sim --wire-log writes ("5740 > 1F 52 ..."); only its requests (">")
// are sent, in order. With LOOK_AFTER, the answer to that request (7: the last value a read
// asks for) is followed by a read that waits 10 ms for anything more, as printer-wifi's read
// does before it trusts the answers. Fails (exit 1) when the printer does not open, an answer
// does not come whole within 2 s, or something comes in that look.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "raw_transfers_win32: %s\n", what);
  std::exit(1);
}

std::vector<Bytes> Requests(const char* path) {
  std::FILE* log = std::fopen(path, "r");
  if (log == nullptr) Fail("cannot read the wire log");
  std::vector<Bytes> requests;
  char line[1024];
  while (std::fgets(line, sizeof line, log) != nullptr) {
    const char* at = line;
    while (*at != '\0' && *at != '>') ++at;
    if (*at != '>') continue;
    Bytes frame;
    char* end = nullptr;
    for (++at;; at = end) {
      const unsigned long value = std::strtoul(at, &end, 16);
      if (end == at) break;
      frame.push_back(static_cast<unsigned char>(value));
    }
    if (!frame.empty()) requests.push_back(std::move(frame));
  }
  std::fclose(log);
  return requests;
}

// Reads exactly size bytes, as the printer sends them.
void ReadExactly(HANDLE printer, unsigned char* place, DWORD size) {
  for (DWORD total = 0; total < size;) {
    DWORD received = 0;
    if (!ReadFile(printer, place + total, size - total, &received, nullptr) || received == 0) {
      Fail("no answer");
    }
    total += received;
  }
}

// One request and its whole answer, 3 + the length in bytes 1 and 2.
void Exchange(HANDLE printer, const Bytes& request) {
  DWORD written = 0;
  if (!WriteFile(printer, request.data(), static_cast<DWORD>(request.size()), &written, nullptr) ||
      written != request.size()) {
    Fail("the request was not taken");
  }
  unsigned char answer[1024];
  ReadExactly(printer, answer, 3);
  const DWORD length = answer[1] | static_cast<DWORD>(answer[2]) << 8;
  if (3 + length > sizeof answer) Fail("an answer larger than 1024 bytes");
  ReadExactly(printer, answer + 3, length);
}

// Nothing more may come within 10 ms.
void LookForMore(HANDLE printer) {
  COMMTIMEOUTS look{0, 0, 10, 0, 2000};
  SetCommTimeouts(printer, &look);
  unsigned char more = 0;
  DWORD received = 0;
  if (!ReadFile(printer, &more, 1, &received, nullptr) || received != 0) Fail("more than asked");
  COMMTIMEOUTS timeouts{0, 0, 2000, 0, 2000};
  SetCommTimeouts(printer, &timeouts);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) Fail("usage: raw_transfers_win32 DEVICE_PATH WIRE_LOG [LOOK_AFTER]");
  const std::vector<Bytes> requests = Requests(argv[2]);
  const std::size_t lookAfter = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
  HANDLE printer =
      CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (printer == INVALID_HANDLE_VALUE) Fail("the printer does not open");
  // A serial handle's reads end at this time-out at the latest, as the program's do.
  COMMTIMEOUTS timeouts{0, 0, 2000, 0, 2000};
  SetCommTimeouts(printer, &timeouts);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    Exchange(printer, requests[i]);
    if (i + 1 == lookAfter) LookForMore(printer);
  }
  CloseHandle(printer);
  return 0;
}
