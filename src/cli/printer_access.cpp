#include "cli/printer_access.h"

#include <utility>

#include "cli/failure_report.h"
#include "config/config_protocol.h"

namespace pwc {

std::optional<Problem> Choose(UsbPrn& prn, const std::string& device, bool all,
                              std::vector<std::string>& paths) {
  if (!device.empty()) {
    paths = {device};
    return std::nullopt;
  }
  paths = prn.AttachedPaths();
  if (paths.empty())
    return Problem{kExitNoPrinter, OpenFailureMessage(Fail(Failure::NoPrinter), {})};
  if (paths.size() > 1 && !all) {
    return Problem{kExitUsage, std::to_string(paths.size()) +
                                   " printers attached: choose one with --device (printer-wifi "
                                   "list shows them)"};
  }
  return std::nullopt;
}

std::optional<Problem> OpenAt(UsbPrn& prn, const std::string& path) {
  const Result opened = prn.OpenPath(path);
  if (opened) return std::nullopt;
  return Problem{ExitCodeOf(opened.failure), OpenFailureMessage(opened, path, prn.DeviceNode())};
}

Problem ExchangeProblem(const std::string& path, const Result& result) {
  return {ExitCodeOf(result.failure), path + ": " + ExchangeFailureMessage(result)};
}

std::optional<Problem> ReadFrom(PrnChannel& channel, const std::string& path,
                                WifiSettings& settings) {
  SettingsRead read = ReadSettings(channel);
  if (!read.result) return ExchangeProblem(path, read.result);
  settings = std::move(read.settings);
  return std::nullopt;
}

std::optional<Problem> ReadChosen(const std::string& device, std::string& path,
                                  WifiSettings& settings) {
  UsbPrn prn;
  std::vector<std::string> paths;
  if (auto problem = Choose(prn, device, false, paths)) return problem;
  path = paths.front();
  if (auto problem = OpenAt(prn, path)) return problem;
  PrnChannel channel(prn);
  auto problem = ReadFrom(channel, path, settings);
  prn.Close();
  return problem;
}

}  // namespace pwc
