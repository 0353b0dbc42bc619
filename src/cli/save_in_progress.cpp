// The save in progress and the printers of the command under way, as the interrupt handling of
// every system sees them.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/interrupt.h"
#include "cli/output.h"

namespace pwc {
namespace {

// Written by every printer's thread, since saves may run side by side; read by the handlers.
std::atomic<int> saving{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

enum Holding : int { kNothing, kSending, kStored, kHoldings };

}  // namespace

// One printer: what a second signal says of it in each state, made before any signal can come.
struct PrinterAccounts::Entry {
  std::array<std::string, kHoldings> lines;
  std::atomic<int> holding{kNothing};
  std::atomic<bool> accounted{false};
};

namespace {

// The command under way's printers. A handler on another thread may still read them after the
// command has ended, so they are kept until the program ends.
std::atomic<PrinterAccounts::Entry*> publishedEntries{nullptr};
std::atomic<std::size_t> publishedCount{0};
std::mutex keptLock;
std::vector<std::unique_ptr<PrinterAccounts::Entry[]>>& Kept() {
  static std::vector<std::unique_ptr<PrinterAccounts::Entry[]>> kept;
  return kept;
}

thread_local PrinterAccounts::Entry* thisThreadsPrinter = nullptr;

}  // namespace

SaveInProgress::SaveInProgress() {
  ++saving;
  if (thisThreadsPrinter != nullptr) thisThreadsPrinter->holding = kSending;
}

SaveInProgress::~SaveInProgress() {
  --saving;
}

bool SaveUnderWay() {
  return saving != 0;
}

void NoteStored() {
  if (thisThreadsPrinter != nullptr) thisThreadsPrinter->holding = kStored;
}

PrinterAccounts::PrinterAccounts(const std::vector<std::string>& paths) : count_(paths.size()) {
  auto entries = std::make_unique<Entry[]>(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string start = "printer-wifi: " + Printable(paths[i]) + ": ";
    entries[i].lines[kNothing] = start + "stopped before the save: nothing was written\n";
    entries[i].lines[kSending] = start +
                                 "stopped during the save: the printer may hold values sent but "
                                 "not stored; read it to see what it holds\n";
    entries[i].lines[kStored] = start + "saved: the values are stored\n";
  }
  entries_ = entries.get();
  {
    const std::lock_guard hold(keptLock);
    Kept().push_back(std::move(entries));
  }
  publishedCount = 0;
  publishedEntries = entries_;
  publishedCount = count_;
}

PrinterAccounts::~PrinterAccounts() {
  publishedCount = 0;
  publishedEntries = nullptr;
}

PrinterAccounts::Working::Working(PrinterAccounts& accounts, std::size_t index) {
  thisThreadsPrinter = &accounts.entries_[index];
}

PrinterAccounts::Working::~Working() {
  thisThreadsPrinter = nullptr;
}

void PrinterAccounts::Accounted(std::size_t index) {
  entries_[index].accounted = true;
}

bool WriteUnaccounted(void (*write)(const char* bytes, std::size_t count)) {
  const std::size_t count = publishedCount;
  const PrinterAccounts::Entry* entries = publishedEntries;
  if (entries == nullptr) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (entries[i].accounted) continue;
    const std::string& line = entries[i].lines[static_cast<std::size_t>(entries[i].holding.load())];
    write(line.data(), line.size());
  }
  return true;
}

}  // namespace pwc
