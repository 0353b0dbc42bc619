#include "cli/failure_report.h"

#include "config/config_protocol.h"

namespace pwc {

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
    case Failure::FrameTooLong:
    case Failure::Io:
      return kExitProtocol;
    case Failure::NotExactText:
      return kExitUsage;
    case Failure::NoUsb:
    case Failure::NoInterface:
      return kExitFailure;
  }
  return kExitFailure;
}

std::string OpenFailureMessage(Failure failure, const std::string& devicePath,
                               const std::string& deviceNode) {
  switch (failure) {
    case Failure::NoPrinter:
      return devicePath.empty()
                 ? "no printer attached"
                 : "no printer at " + devicePath + " (printer-wifi list shows those attached)";
    case Failure::Permission:
      // Permissions belong to the node, which is what ls -l and getfacl are asked about.
      return "permission denied opening " + devicePath +
             (deviceNode.empty() ? "" : " (" + deviceNode + ")") +
             ": the udev rule is not installed, or the printer was not re-plugged since it was "
             "(see README); or you are not the user at the seat, as over ssh or from a "
             "service, whom the rule does not cover";
    case Failure::Busy:
      return "device busy: " + devicePath +
             " is held by another program or a kernel driver, usually CUPS' USB backend, "
             "ipp-usb or a serial terminal: stop it while you configure the printer (sudo "
             "systemctl stop cups ipp-usb)";
    case Failure::Gone:
      return "the printer at " + devicePath + " was unplugged";
    case Failure::NoUsb:
      return FailureText(failure);
    default:
      return "cannot open " + devicePath + ": " + FailureText(failure);
  }
}

std::string ExchangeFailureMessage(Failure failure, const std::string& step) {
  const std::string where = (step.starts_with("WIFI_CONFIG_") ? "key " : "command ") + step;
  switch (failure) {
    case Failure::NoAnswer:
      return "no answer within " + std::to_string(kConfigReadTimeout.count()) + " ms at " + where;
    case Failure::Refused:
      return "the printer refused " + step;
    case Failure::Malformed:
      return "malformed answer at " + where;
    case Failure::Incomplete:
      return "incomplete answer at " + where;
    case Failure::TooLarge:
      return "the answer at " + where + " is larger than expected";
    case Failure::WriteFailed:
      return "the request for " + step + " could not be sent";
    case Failure::FrameTooLong:
      return "the value for " + step + " is too long for a request";
    case Failure::Gone:
    case Failure::NoPrinter:
      return "the printer was unplugged at " + where;
    default:
      return FailureText(failure) + std::string(" at ") + where;
  }
}

}  // namespace pwc
