#pragma once

#include <string>
#include <utility>

namespace pwc {

// Why an open or an exchange with the printer failed.
enum class Failure {
  None,
  NoUsb,         // libusb could not start
  NoPrinter,     // no printer of the family attached (or not the one asked for)
  Permission,    // the device node may not be opened by this user
  Busy,          // another program or a kernel driver holds the interface
  NoInterface,   // no interface with one bulk IN and one bulk OUT endpoint
  Gone,          // the printer left the bus
  WriteFailed,   // the request was not taken whole
  NoAnswer,      // nothing came within the time-out
  Incomplete,    // the answer stopped short of its announced length
  TooLarge,      // the answer would not fit the buffer
  Refused,       // the printer answered with another echo
  Malformed,     // the answer's length or data is not what the request calls for, or it ran
                 // past its announced length
  Unasked,       // the printer sent bytes nobody asked for where an answer may have been taken
                 // for another's, or kept sending them
  FrameTooLong,  // the request would exceed 128 bytes; nothing was sent
  NotExactText,  // a text holds what the printer cannot store as it is (a character beyond
                 // Latin-1, a NUL); nothing was sent
  Io,            // any other USB error
};

// A short English text for people, e.g. "permission denied".
const char* FailureText(Failure failure);

// What an operation on the printer came to: success, or the kind of failure, the key or command
// of the exchange it happened in (empty for an open) and what libusb or the printer said.
struct [[nodiscard]] Result {
  Failure failure = Failure::None;
  std::string step;
  std::string detail;

  bool ok() const { return failure == Failure::None; }
  explicit operator bool() const { return ok(); }
};

inline Result Fail(Failure failure, std::string detail = {}) {
  return Result{failure, {}, std::move(detail)};
}

// The failure's text, with the detail in brackets when there is one: "no answer within 2000 ms",
// "USB input/output error (LIBUSB_ERROR_PIPE)".
std::string Reason(const Result& result);

}  // namespace pwc
