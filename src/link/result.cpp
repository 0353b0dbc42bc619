#include "link/result.h"

namespace pwc {

const char* FailureText(Failure failure) {
  switch (failure) {
    case Failure::None:
      return "no failure";
    case Failure::NoUsb:
      return "USB is not available on this machine";
    case Failure::NoPrinter:
      return "no printer attached";
    case Failure::Permission:
      return "permission denied";
    case Failure::Busy:
      return "device busy";
    case Failure::NoInterface:
      return "the device has no bulk interface";
    case Failure::Gone:
      return "the printer was unplugged";
    case Failure::WriteFailed:
      return "the request could not be sent";
    case Failure::NoAnswer:
      return "no answer within the time-out";
    case Failure::Incomplete:
      return "the answer was incomplete";
    case Failure::TooLarge:
      return "the answer is larger than expected";
    case Failure::Refused:
      return "the printer refused the request";
    case Failure::Malformed:
      return "the answer was malformed";
    case Failure::Unasked:
      return "the printer sent bytes unasked";
    case Failure::FrameTooLong:
      return "the value is too long for a request";
    case Failure::NotExactText:
      return "the text cannot be sent as it is";
    case Failure::Io:
      return "USB input/output error";
  }
  return "unknown failure";
}

std::string Reason(const Result& result) {
  // The detail of a time-out is how long it waited.
  if (result.failure == Failure::NoAnswer && !result.detail.empty()) {
    // Replaces the fixed phrase, which already speaks of the time-out.
    return "no answer within " + result.detail;
  }
  std::string text = FailureText(result.failure);
  // A short write reads "the request could not be sent (3 of 7 bytes taken)".
  if (!result.detail.empty()) text += " (" + result.detail + ")";
  return text;
}

}  // namespace pwc
