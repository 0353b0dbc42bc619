#pragma once

// The change that the options of write and apply ask for, over a profile's values.

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "config/settings_change.h"

namespace pwc {

// The change the options ask for, over the profile FILE when one is given, checked completely
// before any printer is opened; notes receives what is taken otherwise than typed.
std::optional<Problem> ChangeFromOptions(const Arguments& arguments, const std::string& profile,
                                         CliIo& io, SettingsChange& change,
                                         std::vector<std::string>& notes);

}  // namespace pwc
