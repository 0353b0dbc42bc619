#pragma once

// What write and apply share: the change checked, then written to the printers chosen, each
// result in words or as JSON.

#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"

namespace pwc {

// The change of the options, over the profile FILE when one is given, written to the printer
// chosen or with all to every attached one; with jsonArray the JSON is an array also for one.
int RunWrites(const Arguments& arguments, const std::string& profile, bool all, bool jsonArray,
              CliIo& io);

}  // namespace pwc
