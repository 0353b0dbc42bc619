// export: the printer's values written as a profile.

#include <ostream>

#include "cli/atomic_file.h"
#include "cli/command_line.h"
#include "cli/failure_report.h"
#include "cli/messages.h"
#include "cli/printer_access.h"
#include "cli/settings_model.h"

namespace pwc {
namespace {

int Export(const Arguments& arguments, CliIo& io) {
  std::string path;
  WifiSettings settings;
  if (auto problem = ReadChosen(arguments.Value(Option::Device), path, settings)) {
    return Fails(io, *problem);
  }
  // A profile takes the known values only: one outside them goes in as the window shows it.
  WifiSettings known = settings;
  known.mode = ModeFromPrinter(settings.mode);
  known.encryption = EncryptionFromPrinter(settings.encryption);
  for (const FieldChange& taken : Changes(settings, known)) {
    Note(io, path + ": note: the printer's " + taken.field + " " + taken.from +
                 " goes into the profile as " + taken.to);
  }
  const bool withPassword = arguments.Has(Option::IncludePassword);
  const std::string profile =
      ProfileJson(known, withPassword ? PasswordShown::Clear : PasswordShown::Masked);
  const std::string& fileName = arguments.files.front();
  if (fileName == "-") {
    io.out << profile << std::flush;
    return kExitOk;
  }
  // A profile with the password is for its owner's eyes only.
  if (const auto error = WriteFileAtomically(
          fileName, profile, withPassword ? FileAccess::Private : FileAccess::Usual)) {
    return Fails(io, {kExitFailure, "cannot write " + fileName + ": " + *error});
  }
  if (!io.quiet) {
    io.out << path << ": profile written to " << fileName
           << (withPassword ? " (password included)" : " (password left out)") << std::endl;
  }
  return kExitOk;
}

}  // namespace

const Command kExportCommand{
    "export",
    "export FILE [--device PATH] [--include-password] [--quiet]",
    "the printer's values as a JSON profile (FILE - for standard output); the password left\n"
    "out unless --include-password",
    "printer-wifi export shop.json",
    {Option::Device, Option::IncludePassword, Option::Quiet},
    {},
    true,
    Export};

}  // namespace pwc
