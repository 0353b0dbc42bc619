#pragma once

// How the printer answers a request frame and how a fault shapes that answer, apart from where
// the answer goes (USB or a terminal).

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "printer_engine.h"

namespace printer_sim {

// The first of faults that applies to an exchange of key; a one-time fault is taken out.
std::optional<Fault> TakeFault(std::vector<Fault>& faults, const std::string& key);

// The chunks the printer sends instead of answer under fault, each meant for its own read; none
// for no answer. UnplugMidExchange is the caller's to act on and sends nothing.
std::vector<Bytes> ShapeAnswer(Bytes answer, const std::optional<Fault>& fault);

// What the printer sends for one request frame.
struct Reply {
  std::vector<Bytes> chunks;  // ShapeAnswer's
  bool reset = false;         // "power_reset" accepted: the printer restarts after answering
};

// A restart waits for its answer to be read, but not longer than this.
inline constexpr std::chrono::milliseconds kResetAnswerGrace{300};

// Answers frame under the first of faults that applies to it: engine takes the request and the
// answer is shaped by the fault. Under UnplugMidExchange engine stays as it was and there is no
// reply: the caller unplugs the printer.
std::optional<Reply> AnswerFrame(PrinterEngine& engine, std::vector<Fault>& faults,
                                 std::span<const std::uint8_t> frame);

}  // namespace printer_sim
