#pragma once

// How a fault shapes the printer's answer, apart from where the answer goes (USB or a terminal).

#include <optional>
#include <string>
#include <vector>

#include "printer_engine.h"

namespace printer_sim {

// The first of faults that applies to an exchange of key; a one-time fault is taken out.
std::optional<Fault> TakeFault(std::vector<Fault>& faults, const std::string& key);

// The chunks the printer sends instead of answer under fault, each meant for its own read; none
// for no answer. UnplugMidExchange is the caller's to act on and sends nothing.
std::vector<Bytes> ShapeAnswer(Bytes answer, const std::optional<Fault>& fault);

}  // namespace printer_sim
