/*
 * Turns one request frame into the chunks a simulated printer sends back, with at most one fault
 * worked in. AnswerFrame runs the frame on a copy of the engine, picks a fault by the answer's key
 * through TakeFault, and has ShapeAnswer alter or split the bytes. The fault list belongs to the
 * caller and shrinks as one-time faults are spent.
 */
#include "answer_faults.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace printer_sim {

std::optional<Fault> TakeFault(std::vector<Fault>& faults, const std::string& key) {
  const auto match = std::find_if(faults.begin(), faults.end(), [&](const Fault& fault) {
    return fault.key.empty() || fault.key == key;
  });
  if (match == faults.end()) return std::nullopt;
  // Copied before the erase, which invalidates match.
  Fault fault = *match;
  if (!fault.persistent) faults.erase(match);
  return fault;
}

std::vector<Bytes> ShapeAnswer(Bytes answer, const std::optional<Fault>& fault) {
  std::vector<Bytes> chunks;
  if (!fault) {
    chunks.push_back(std::move(answer));
    return chunks;
  }
  Bytes& bytes = answer;
  switch (fault->kind) {
    case FaultKind::NoAnswer:
    case FaultKind::UnplugMidExchange:
      break;
    case FaultKind::WrongEcho:
      bytes[0] = bytes[0] == kSetCommand ? kGetCommand : kSetCommand;
      chunks.push_back(std::move(bytes));
      break;
    case FaultKind::ExtraByte:
      bytes.push_back(0x00);
      chunks.push_back(std::move(bytes));
      break;
    case FaultKind::OverAnnounced: {
      // The announced length is in bytes 1 and 2, low byte first: 04 00 becomes 05 00, and FF 00
      // carries over to 00 01.
      const unsigned announced = (bytes[1] | unsigned{bytes[2]} << 8) + 1u;
      bytes[1] = static_cast<std::uint8_t>(announced & 0xFF);
      bytes[2] = static_cast<std::uint8_t>(announced >> 8);
      chunks.push_back(std::move(bytes));
      break;
    }
    case FaultKind::RawAnswer:
      if (!fault->answer.empty()) chunks.push_back(fault->answer);
      break;
    case FaultKind::UnaskedAfter:
      chunks.push_back(std::move(bytes));
      if (!fault->answer.empty()) chunks.push_back(fault->answer);
      break;
    case FaultKind::Chunked: {
      std::size_t offset = 0;
      for (std::size_t size : fault->chunkSizes) {
        if (offset >= bytes.size()) break;
        // Keeps a chunk from being empty or running past the end: sizes 2,5 cut a 4-byte answer
        // into 2 and 2.
        size = std::clamp<std::size_t>(size, 1, bytes.size() - offset);
        chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                            bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
        offset += size;
      }
      if (offset < bytes.size()) {
        chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
      }
      break;
    }
  }
  return chunks;
}

std::optional<Reply> AnswerFrame(PrinterEngine& engine, std::vector<Fault>& faults,
                                 std::span<const std::uint8_t> frame) {
  // The answer's key, which picks the fault, is known only after the request has run; an unplug
  // then simply drops this copy.
  PrinterEngine after = engine;
  Answer answer = after.Handle(frame);
  const std::optional<Fault> fault = TakeFault(faults, answer.key);
  if (fault && fault->kind == FaultKind::UnplugMidExchange) return std::nullopt;
  engine = std::move(after);
  return Reply{ShapeAnswer(std::move(answer.bytes), fault), answer.reset};
}

}  // namespace printer_sim
