#pragma once

// What printer-wifi prints for people, and whether it got out.

#include <cstdio>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace pwc {

// UTF-8 text with each control character (C0, DEL, C1), each invisible format or line-separator
// character and each byte that is not UTF-8 written as \xNN or \uNNNN, so that a value from the
// printer cannot move the cursor, retitle the terminal or forge a line of output. Backslashes
// before what reads as an escape are doubled, so that the four characters \x1b and an escaped
// ESC read apart; others, as in a Windows device path, are written as they are.
std::string Printable(std::string_view text);

// A stream buffer over a C stream that keeps the reason of the first write that failed.
class FileOutput : public std::streambuf {
 public:
  explicit FileOutput(std::FILE* file) : file_(file) {}
  // Nothing while every write went out, else the system's reason.
  const std::optional<std::string>& error() const { return error_; }

 protected:
  int_type overflow(int_type character) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

  // Passes bytes on, or flushes what was passed; false, once Failed, when they could not be.
  virtual bool Put(std::string_view bytes);
  virtual bool Flush();
  bool Failed(std::string reason);  // keeps the first reason

 private:
  std::FILE* file_;
  std::optional<std::string> error_;
};

// Flushes stream; the reason when anything written to it was lost (a full disk, a closed
// descriptor), else nothing.
std::optional<std::string> OutputError(std::ostream& stream);

}  // namespace pwc
