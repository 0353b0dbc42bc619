#include "cli/write_run.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cli/change_options.h"
#include "cli/failure_report.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/printer_runner.h"
#include "cli/printer_write.h"
#include "cli/settings_model.h"

namespace pwc {
namespace {

// "from -> to", a text in quotes so that spaces and an empty SSID show.
std::string Shown(const FieldChange& change) {
  const char* quote = change.text ? "\"" : "";
  return quote + change.from + quote + " -> " + quote + change.to + quote;
}

// check: what the write would change, one field a line; the password by name only.
std::string CheckSummary(const WriteResult& result) {
  const std::vector<FieldChange> changes = Changes(result.held, result.written);
  if (changes.empty()) return "unchanged\n";
  std::string text = "would change " + std::to_string(changes.size()) +
                     (changes.size() == 1 ? " value\n" : " values\n");
  for (const FieldChange& change : changes) {
    std::string label = change.field + ':';
    label.resize(std::max<std::size_t>(label.size(), 11), ' ');
    text += "  " + label + ' ' +
            (change.password ? std::string("changed") : Printable(Shown(change))) + '\n';
  }
  return text;
}

nlohmann::json ResultJson(const WriteResult& result, const WriteOptions& options) {
  nlohmann::json json{{"device", result.path},
                      {"ok", result.problem.code == kExitOk},
                      {"exitCode", result.problem.code},
                      {"changed", result.changed}};
  if (result.problem.code != kExitOk) json["error"] = result.problem.message;
  if (result.problem.code != kExitOk && !result.saved) {
    // Nothing more to say.
  } else if (options.check) {
    nlohmann::json changes = nlohmann::json::object();
    for (const FieldChange& change : Changes(result.held, result.written)) {
      // The password says only that it changes.
      changes[change.field] = change.password
                                  ? nlohmann::json{{"changed", true}}
                                  : nlohmann::json{{"from", change.from}, {"to", change.to}};
    }
    json["changes"] = changes;
  } else {
    json["restarted"] = result.restarted;
    json["verified"] = result.verified;
    json["settings"] = SettingsJson(result.written, PasswordShown::Masked);
  }
  return json;
}

PrinterOutcome Outcome(const WriteResult& result, const WriteOptions& options) {
  PrinterOutcome outcome{result.problem, result.saved, {}, ResultJson(result, options)};
  if (result.problem.code == kExitOk) {
    outcome.shown = options.check ? CheckSummary(result) : Summary(result) + '\n';
  }
  return outcome;
}

// The options of write and apply, checked completely before any printer is opened.
std::optional<Problem> OptionsFrom(const Arguments& arguments, const std::string& profile, bool all,
                                   CliIo& io, WriteOptions& options) {
  if (all && arguments.Has(Option::Device)) {
    return Problem{kExitUsage, "--all goes without --device"};
  }
  if (arguments.Has(Option::Check) && arguments.Has(Option::Force)) {
    return Problem{kExitUsage, "--check goes without --force"};
  }
  std::vector<std::string> notes;
  if (auto problem = ChangeFromOptions(arguments, profile, io, options.change, notes)) {
    return problem;
  }
  options.restart = arguments.Has(Option::NoRestart) ? Restart::No : Restart::Yes;
  options.verify = arguments.Has(Option::Verify);
  options.check = arguments.Has(Option::Check);
  options.force = arguments.Has(Option::Force);
  for (const std::string& note : notes) Note(io, "note: " + note);
  return std::nullopt;
}

}  // namespace

int RunWrites(const Arguments& arguments, const std::string& profile, bool all, bool jsonArray,
              CliIo& io) {
  // From here a signal, or a closed standard output or error, lets the save under way end and
  // stops at the next safe point.
  const InterruptGuard interrupts;
  const bool json = arguments.Has(Option::Json);
  WriteOptions options;
  if (auto problem = OptionsFrom(arguments, profile, all, io, options)) {
    return Fails(io, *problem, json);
  }
  const Printers printers{arguments.Value(Option::Device), all, json, jsonArray};
  return RunOnPrinters(
      printers,
      [&options](UsbPrn& prn, const std::string& path, CliIo& own) {
        return Outcome(WriteAndVerify(prn, path, options, own), options);
      },
      io);
}

}  // namespace pwc
