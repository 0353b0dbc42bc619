#pragma once

#include <optional>
#include <string>

namespace pwc {

// One line of standard input, without its line end. On a terminal it asks on standard error and
// turns the echo off while the line is typed. Nothing when the input has ended.
std::optional<std::string> ReadPasswordLine();

}  // namespace pwc
