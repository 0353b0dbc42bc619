#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/startup.h"
#include "cli/windows_text.h"
#include "platform/latin1_text.h"

namespace pwc {
namespace {

// A console takes UTF-16: UTF-8 through the console's own code page would come out garbled.
class ConsoleOutput : public FileOutput {
 public:
  ConsoleOutput(std::FILE* file, HANDLE console) : FileOutput(file), console_(console) {}

 protected:
  bool Put(std::string_view bytes) override {
    pending_.append(bytes);
    // A character cut at the end waits for the rest of its bytes.
    std::size_t complete = pending_.size();
    for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
      const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
      if ((byte & 0xC0u) != 0x80u) {
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (needed > back) complete = pending_.size() - back;
        break;
      }
    }
    const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    DWORD written = 0;
    if (!wide.empty() && WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()),
                                       &written, nullptr) == 0) {
      return Failed(SystemErrorText(GetLastError()));
    }
    return true;
  }
  bool Flush() override { return true; }

 private:
  HANDLE console_;
  std::string pending_;
};

// Standard error as on Linux, unbuffered: each piece goes out as it is put, in one write.
class ImmediateOutput : public FileOutput {
 public:
  using FileOutput::FileOutput;

 protected:
  bool Put(std::string_view bytes) override { return FileOutput::Put(bytes) && Flush(); }
};

std::unique_ptr<FileOutput> StandardOutput(std::FILE* file, DWORD handle) {
  HANDLE console = GetStdHandle(handle);
  DWORD mode = 0;
  if (console != nullptr && console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
    return std::make_unique<ConsoleOutput>(file, console);
  }
  // Files and pipes get the same bytes as on Linux, line ends included. The C runtime leaves a
  // stream to a device (NUL) unbuffered and writes it a byte at a time, a system call each: give
  // it a buffer, which standard error empties after each piece.
  _setmode(_fileno(file), _O_BINARY);
  std::setvbuf(file, nullptr, _IOFBF, BUFSIZ);
  if (handle == STD_ERROR_HANDLE) return std::make_unique<ImmediateOutput>(file);
  return std::make_unique<FileOutput>(file);
}

// A word of the command line as UTF-8. An unpaired surrogate, which no UTF-8 text holds, keeps
// its own three bytes (ED A0 80 for D800), which are no UTF-8 either: what takes the word as a
// file name or a value then refuses it, where U+FFFD in its place would pass for another name.
std::string WordAsUtf8(std::wstring_view word) {
  std::string text;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char32_t unit = word[i];
    const bool pairs = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < word.size() &&
                       word[i + 1] >= 0xDC00 && word[i + 1] <= 0xDFFF;
    if (pairs) {
      AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (word[++i] - 0xDC00));
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

}  // namespace

std::vector<std::string> StartProgram(int argc, wchar_t** argv) {
  // main's argv is in the ANSI code page, which cannot carry every character: wmain's words are
  // UTF-16, split by the C runtime as CommandLineToArgvW would, without loading SHELL32.
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(WordAsUtf8(argv[i]));
  _setmode(_fileno(stdout), _O_BINARY);
  return arguments;
}

StandardOutputs OpenStandardOutputs() {
  return {StandardOutput(stdout, STD_OUTPUT_HANDLE), StandardOutput(stderr, STD_ERROR_HANDLE)};
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace pwc
