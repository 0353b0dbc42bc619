#pragma once

// What every command that talks to printers shares: choosing them, and opening and reading one.

#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "config/wifi_settings.h"
#include "link/prn_channel.h"
#include "link/result.h"
#include "link/usb_prn.h"

namespace pwc {

// The printers a command works on: the one at device, every one with all, or else the only one
// attached.
std::optional<Problem> Choose(UsbPrn& prn, const std::string& device, bool all,
                              std::vector<std::string>& paths);

std::optional<Problem> OpenAt(UsbPrn& prn, const std::string& path);

// "path: reason" of an exchange that failed.
Problem ExchangeProblem(const std::string& path, const Result& result);

// Reads the seven values over channel, to the open printer at path.
std::optional<Problem> ReadFrom(PrnChannel& channel, const std::string& path,
                                WifiSettings& settings);

// Chooses, opens, reads and closes the one printer a command reads from; path is the one chosen.
std::optional<Problem> ReadChosen(const std::string& device, std::string& path,
                                  WifiSettings& settings);

}  // namespace pwc
