#include <windows.h>

#include <cstdio>
#include <string>

#include "cli/password_input.h"
#include "cli/windows_text.h"

namespace pwc {
namespace {

// Longer than any password a request carries; a longer line is refused as too long.
constexpr std::size_t kMaxLine = 1024;

HANDLE input = nullptr;
DWORD savedMode = 0;

// Ctrl-C, Ctrl-Break or a closed console at the prompt: the echo back, then the default, which
// ends the process.
BOOL WINAPI RestoreEcho(DWORD /*event*/) {
  SetConsoleMode(input, savedMode);
  return FALSE;
}

// One line typed at the console, without its line end, as UTF-16 in one buffer that is cleared
// afterwards.
bool ReadConsoleLine(std::wstring& line) {
  wchar_t unit = 0;
  DWORD got = 0;
  while (line.size() <= kMaxLine) {
    if (ReadConsoleW(input, &unit, 1, &got, nullptr) == 0 || got == 0) return !line.empty();
    if (unit == L'\n') return true;
    if (unit != L'\r') line.push_back(unit);
  }
  return true;
}

// A pipe or a file, byte by byte and to its end (up to 1 KiB), so that a line followed by more
// input reaches the caller whole instead of cut at its line end.
bool ReadAllInput(std::string& line) {
  bool any = false;
  char byte = 0;
  DWORD got = 0;
  while (line.size() <= kMaxLine) {
    if (ReadFile(input, &byte, 1, &got, nullptr) == 0 || got == 0) return any;
    any = true;
    line.push_back(byte);
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadPasswordLine() {
  input = GetStdHandle(STD_INPUT_HANDLE);
  std::optional<std::string> password;
  if (GetConsoleMode(input, &savedMode) != 0) {
    std::fputs("Wi-Fi password: ", stderr);
    std::fflush(stderr);
    SetConsoleCtrlHandler(RestoreEcho, TRUE);
    SetConsoleMode(input, (savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                              ENABLE_PROCESSED_INPUT);
    std::wstring line;
    line.reserve(kMaxLine + 1);  // no reallocation leaves a copy behind
    const bool got = ReadConsoleLine(line);
    SetConsoleMode(input, savedMode);
    SetConsoleCtrlHandler(RestoreEcho, FALSE);
    std::fputs("\n", stderr);
    if (got) password = Utf8FromWide(line);
    line.resize(line.capacity());
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return password;
  }
  std::string line;
  line.reserve(kMaxLine + 1);
  if (ReadAllInput(line)) {
    for (const char end : {'\n', '\r'}) {
      if (!line.empty() && line.back() == end) line.pop_back();
    }
    password = line;
  }
  line.resize(line.capacity());
  SecureZeroMemory(line.data(), line.size());
  return password;
}

}  // namespace pwc
