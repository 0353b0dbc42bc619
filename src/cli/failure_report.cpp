/*
 * Turns a failed link result into what the command line reports: an exit code for scripts and a
 * sentence for people. The code depends on the failure kind alone, while the sentences also draw
 * on the result's detail and step. Opening and exchanging have separate wordings because an
 * opening failure is told by device path, an exchange failure by the key or command it happened
 * at.
 */
#include "cli/failure_report.h"

#include "cli/system_hints.h"
#include "config/config_protocol.h"

namespace pwc {

// Several failures share one code, so a script learns the class of problem and the message carries
// the difference: Refused and Malformed both give 6.
int ExitCodeOf(Failure failure) {
  switch (failure) {
    case Failure::None:
      return kExitOk;
    case Failure::NoPrinter:
    case Failure::Gone:
      return kExitNoPrinter;
    case Failure::Permission:
      return kExitPermission;
    case Failure::Busy:
      return kExitBusy;
    case Failure::WriteFailed:
    case Failure::NoAnswer:
    case Failure::Incomplete:
    case Failure::TooLarge:
    case Failure::Refused:
    case Failure::Malformed:
    case Failure::Unasked:
    case Failure::FrameTooLong:
    case Failure::Io:
      return kExitProtocol;
    case Failure::NotExactText:
      return kExitUsage;
    case Failure::NoUsb:
    case Failure::NoInterface:
      return kExitFailure;
  }
  // The switch has no default, so a value outside the listed failures ends here as a general
  // failure.
  return kExitFailure;
}

namespace {

// " (detail)", or nothing when there is none.
std::string Detail(const Result& result) {
  // The leading space belongs to the result, so callers append it unconditionally: "echo 30"
  // becomes " (echo 30)" and an empty detail leaves no stray space or brackets.
  return result.detail.empty() ? std::string() : " (" + result.detail + ")";
}

}  // namespace

std::string OpenFailureMessage(const Result& opened, const std::string& devicePath,
                               const std::string& deviceNode) {
  switch (opened.failure) {
    // An empty devicePath means no particular printer was asked for, as when the list command
    // finds none; only a named path earns the pointer to the list.
    case Failure::NoPrinter:
      return devicePath.empty()
                 ? "no printer attached"
                 : "no printer at " + devicePath + " (printer-wifi list shows those attached)";
    case Failure::Permission:
      return "permission denied" + Detail(opened) + " opening " + devicePath +
             PermissionRemedy(deviceNode);
    case Failure::Busy:
      return "device busy" + Detail(opened) + ": " + devicePath + BusyRemedy();
    case Failure::Gone:
      return "the printer at " + devicePath + " was unplugged" + Detail(opened);
    // The reason stands alone here, without the device path that the fallback below puts before
    // it.
    case Failure::NoUsb:
      return Reason(opened);
    default:
      return "cannot open " + devicePath + ": " + Reason(opened);
  }
}

std::string ExchangeFailureMessage(const Result& failed) {
  const std::string& step = failed.step;
  // The prefix tells settings from other steps: WIFI_CONFIG_MODE reads "key WIFI_CONFIG_MODE", a
  // step without that beginning reads "command" and its name.
  const std::string where = (step.starts_with("WIFI_CONFIG_") ? "key " : "command ") + step;
  switch (failed.failure) {
    // Without a detail, the configured read timeout stands in for the time waited.
    case Failure::NoAnswer:
      // Its detail is how long it waited.
      return "no answer within " +
             (failed.detail.empty() ? std::to_string(kConfigReadTimeout.count()) + " ms"
                                    : failed.detail) +
             " at " + where;
    case Failure::Refused:
      return "the printer refused " + step + Detail(failed);
    case Failure::Malformed:
      return "malformed answer at " + where + Detail(failed);
    case Failure::Incomplete:
      return "incomplete answer at " + where + Detail(failed);
    case Failure::Unasked:
      return "unasked input at " + where + Detail(failed);
    case Failure::TooLarge:
      return "the answer at " + where + " is larger than expected" + Detail(failed);
    case Failure::WriteFailed:
      return "the request for " + step + " could not be sent" + Detail(failed);
    case Failure::FrameTooLong:
      return "the value for " + step + " is too long for a request" + Detail(failed);
    case Failure::Gone:
    case Failure::NoPrinter:
      return "the printer was unplugged at " + where + Detail(failed);
    default:
      return Reason(failed) + " at " + where;
  }
}

}  // namespace pwc
