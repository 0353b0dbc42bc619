#pragma once

#include <optional>
#include <string>

namespace pwc {

// Standard input without its last line end: on a terminal the line typed, asked for on standard
// error with the echo off; elsewhere all of it (up to 1 KiB), so that what follows a first line
// is not lost but seen. Nothing when the input has ended.
std::optional<std::string> ReadPasswordLine();

}  // namespace pwc
