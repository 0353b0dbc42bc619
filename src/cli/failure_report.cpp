#include "cli/failure_report.h"

#include <cstring>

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

QString OpenFailureMessage(Failure failure, const QString& devicePath, const QString& deviceNode) {
  switch (failure) {
    case Failure::NoPrinter:
      return devicePath.isEmpty()
                 ? QStringLiteral("no printer attached")
                 : QStringLiteral("no printer at %1 (printer-wifi list shows those attached)")
                       .arg(devicePath);
    case Failure::Permission:
      // Permissions belong to the node, which is what ls -l and getfacl are asked about.
      return QStringLiteral(
                 "permission denied opening %1%2: the udev rule is not installed, or the "
                 "printer was not re-plugged since it was (see README); or you are not the user "
                 "at the seat, as over ssh or from a service, whom the rule does not cover")
          .arg(devicePath,
               deviceNode.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(deviceNode));
    case Failure::Busy:
      return QStringLiteral(
                 "device busy: %1 is held by another program or a kernel driver, usually CUPS' "
                 "USB backend, ipp-usb or a serial terminal: stop it while you configure the "
                 "printer (sudo systemctl stop cups ipp-usb)")
          .arg(devicePath);
    case Failure::Gone:
      return QStringLiteral("the printer at %1 was unplugged").arg(devicePath);
    case Failure::NoUsb:
      return QString::fromLatin1(FailureText(failure));
    default:
      return QStringLiteral("cannot open %1: %2").arg(devicePath, FailureText(failure));
  }
}

QString ExchangeFailureMessage(Failure failure, const char* step) {
  const QString where = std::strncmp(step, "WIFI_CONFIG_", 12) == 0
                            ? QStringLiteral("key %1").arg(step)
                            : QStringLiteral("command %1").arg(step);
  switch (failure) {
    case Failure::NoAnswer:
      return QStringLiteral("no answer within %1 ms at %2")
          .arg(kConfigReadTimeout.count())
          .arg(where);
    case Failure::Refused:
      return QStringLiteral("the printer refused %1").arg(step);
    case Failure::Malformed:
      return QStringLiteral("malformed answer at %1").arg(where);
    case Failure::Incomplete:
      return QStringLiteral("incomplete answer at %1").arg(where);
    case Failure::TooLarge:
      return QStringLiteral("the answer at %1 is larger than expected").arg(where);
    case Failure::WriteFailed:
      return QStringLiteral("the request for %1 could not be sent").arg(step);
    case Failure::FrameTooLong:
      return QStringLiteral("the value for %1 is too long for a request").arg(step);
    case Failure::Gone:
    case Failure::NoPrinter:
      return QStringLiteral("the printer was unplugged at %1").arg(where);
    default:
      return QStringLiteral("%1 at %2").arg(FailureText(failure), where);
  }
}

}  // namespace pwc
