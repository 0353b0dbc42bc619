#pragma once

// Why an open or an exchange with the printer failed. Operations that can fail take an optional
// Failure* and fill it; nothing keeps it afterwards.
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
  TooLarge,      // the answer would not fit the buffer
  Refused,       // the printer answered with another echo
  Malformed,     // the answer's length or data is not what the request calls for
  FrameTooLong,  // the request would exceed 128 bytes; nothing was sent
  Io,            // any other USB error
};

// A short English text for people, e.g. "permission denied".
const char* FailureText(Failure failure);

// Stores failure in *why, when the caller asked for it, and returns false.
inline bool Fail(Failure* why, Failure failure) {
  if (why != nullptr) *why = failure;
  return false;
}
