#include "cli/printer_write.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/failure_report.h"
#include "cli/interrupt.h"
#include "cli/printer_access.h"
#include "cli/restart_wait.h"
#include "cli/settings_model.h"
#include "config/config_protocol.h"
#include "link/prn_channel.h"

namespace pwc {
namespace {

// What the printer holds after a save that stopped at step: values count once committed.
const char* AfterFailedStep(std::string_view failed) {
  if (failed == kCommandReset) {
    return " (the values are stored; the printer may not have restarted)";
  }
  if (failed == kCommandCommit) return " (the values may not be stored)";
  return " (nothing was stored)";
}

// A printer that leaves the bus right after the restart request, without answering it, went
// to restart.
bool LeftToRestart(UsbPrn& prn, const std::string& path, const Result& written) {
  if (written.step != kCommandReset) return false;
  switch (written.failure) {
    case Failure::Gone:
    case Failure::NoPrinter:
      return true;
    case Failure::NoAnswer:
    case Failure::Incomplete:
    case Failure::Io: {
      const std::vector<std::string> attached = prn.AttachedPaths();
      return std::find(attached.begin(), attached.end(), path) == attached.end();
    }
    default:
      return false;
  }
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// A save that ended, then a signal before --verify could read the values back.
Problem Interrupted(const WriteResult& result, int signal) {
  return {kExitSignal + signal, result.path + ": " + Summary(result) + "; interrupted by " +
                                    SignalName(signal) + " before --verify read the values back"};
}

// What kept --verify from the printer after the restart: the values are stored all the same,
// which a printer that does not come back must not be taken to say otherwise ("PATH did not
// come back" reads "PATH: stored; did not come back").
Problem StoredThen(const std::string& path, Problem problem) {
  std::string_view what = problem.message;
  if (what.starts_with(path + ' ')) what.remove_prefix(path.size() + 1);
  problem.message = path + ": stored; " + std::string(what);
  return problem;
}

// Reads the values back from the open printer, closes it and compares.
std::optional<Problem> VerifyOpen(UsbPrn& prn, const std::string& path,
                                  const WifiSettings& written) {
  PrnChannel channel(prn);
  SettingsRead read = ReadSettings(channel);
  prn.Close();
  // The values went in; only the check failed, which is not a failed write.
  if (!read.result) {
    return Problem{kExitMismatch, path + ": verify failed: cannot read the values back: " +
                                      ExchangeFailureMessage(read.result)};
  }
  const std::vector<std::string> differences =
      Differences(written, read.settings, PasswordShown::Masked);
  if (differences.empty()) return std::nullopt;
  return Problem{kExitMismatch, path + ": verify failed: " + Joined(differences, "; ")};
}

// Reads the values back from the printer, open again after the save, unless a signal came first.
void Verify(UsbPrn& prn, WriteResult& result, int signal) {
  if (signal != 0) {
    prn.Close();
    result.problem = Interrupted(result, signal);
  } else if (auto problem = VerifyOpen(prn, result.path, result.written)) {
    result.problem = *problem;
  } else {
    result.verified = true;
  }
}

// Reads the printer, puts the change over its values and writes them when they differ (or
// with force). A restarted printer is left for AwaitRestart to bring back.
WriteResult WriteOne(UsbPrn& prn, const std::string& path, const WriteOptions& options, CliIo& io) {
  WriteResult result;
  result.path = path;
  const auto failed = [&](Problem problem) {
    prn.Close();
    result.problem = std::move(problem);
    return result;
  };
  if (auto problem = OpenAt(prn, path)) return failed(*problem);
  PrnChannel channel(prn);
  // What comes unasked between the read and the save may be the answer that a value read was
  // taken from: for the channel they are one sequence.
  const PrnChannel::Sequence readAndSave(channel);
  if (auto problem = ReadFrom(channel, path, result.held)) return failed(*problem);
  WifiSettings settings = result.held;
  std::vector<std::string> notes;
  if (auto error = ApplyChange(options.change, settings, &notes)) {
    return failed({kExitUsage, path + ": " + *error});
  }
  for (const std::string& note : notes) Note(io, path + ": note: " += note);
  result.written = settings;
  result.changed = settings != result.held || options.force;
  if (options.check || !result.changed) {
    prn.Close();
    // The values just read are those asked for.
    result.verified = !options.check && options.verify;
    return result;
  }
  if (const int signal = InterruptGuard::Pending(); signal != 0) {
    return failed(
        {kExitSignal + signal, path + ": interrupted before the save: nothing was written"});
  }
  result.departuresBefore = prn.Departures(path);
  Result written;
  {
    const SaveInProgress saving;
    written = WriteSettings(channel, settings, options.restart);
  }
  if (!written) {
    if (!LeftToRestart(prn, path, written)) {
      Problem problem = ExchangeProblem(path, written);
      problem.message += AfterFailedStep(written.step);
      return failed(problem);
    }
    Note(io, path + ": note: the printer left the bus without answering " + kCommandReset +
                 ", as it does when it restarts" +
                 (options.verify ? "" : "; --verify would confirm the restart"));
  }
  NoteStored();
  result.saved = true;
  result.restarted = options.restart == Restart::Yes;
  result.restartedAt = std::chrono::steady_clock::now();
  if (result.restarted || !options.verify) {
    prn.Close();
    return result;
  }
  Verify(prn, result, InterruptGuard::Pending());
  return result;
}

}  // namespace

std::string Summary(const WriteResult& result) {
  if (!result.changed) return "unchanged";
  std::string summary = result.restarted ? "saved, restarted" : "saved, not restarted";
  if (result.verified) summary += ", verified";
  return summary;
}

// Each printer is followed from the moment its restart request is answered.
WriteResult WriteAndVerify(UsbPrn& prn, const std::string& path, const WriteOptions& options,
                           CliIo& io) {
  WriteResult result = WriteOne(prn, path, options, io);
  if (!options.verify || !result.restarted || result.problem.code != kExitOk) return result;
  const RestartWaited waited =
      AwaitRestart(prn, {result.path, result.restartedAt, result.departuresBefore}, io);
  if (waited.problem) {
    result.problem = StoredThen(result.path, *waited.problem);
  } else {
    Verify(prn, result, waited.signal);
  }
  return result;
}

}  // namespace pwc
