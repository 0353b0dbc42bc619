// read: the printer's values, for people or as JSON.

#include <ostream>

#include "cli/command_line.h"
#include "cli/failure_report.h"
#include "cli/messages.h"
#include "cli/printer_access.h"
#include "cli/settings_model.h"
#include "cli/system_hints.h"

namespace pwc {
namespace {

int Read(const Arguments& arguments, CliIo& io) {
  const bool json = arguments.Has(Option::Json);
  std::string path;
  WifiSettings settings;
  // path is still empty when no printer could be chosen, and Fails then writes the device as null;
  // once one is chosen, a failure to open or read it names it.
  if (auto problem = ReadChosen(arguments.Value(Option::Device), path, settings)) {
    return Fails(io, *problem, json, path);
  }
  const PasswordShown shown =
      arguments.Has(Option::ShowPassword) ? PasswordShown::Clear : PasswordShown::Masked;
  if (json) {
    nlohmann::json object = SettingsJson(settings, shown);
    object["device"] = path;
    io.out << JsonText(object);
  } else {
    io.out << "device:     " << path << "\n" << SettingsText(settings, shown);
  }
  io.out.flush();
  return kExitOk;
}

}  // namespace

const Command kReadCommand{"read",
                           "read [--device PATH] [--json] [--show-password]",
                           "the seven Wi-Fi values; the password masked unless --show-password",
                           kReadExample,
                           {Option::Device, Option::ShowPassword, Option::Json},
                           {},
                           false,
                           Read};

}  // namespace pwc
