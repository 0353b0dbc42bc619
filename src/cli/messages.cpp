/*
 * Carries a command's messages to standard error through Complain, which escapes them; Account and
 * Fails can also write to standard output.
 */
#include "cli/messages.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/output.h"
#include "cli/settings_model.h"

namespace pwc {

void Complain(CliIo& io, const std::string& message) {
  io.err << kProgram << ": " << Printable(message) << std::endl;
}

// Ignores --quiet, unlike Note.
void Account(CliIo& io, const std::string& message) {
  Complain(io, message);
  if (OutputError(io.err)) io.out << kProgram << ": " << Printable(message) << std::endl;
}

void Note(CliIo& io, const std::string& message) {
  if (!io.quiet) Complain(io, message);
}

int Fails(CliIo& io, const Problem& problem, bool json, const std::string& path) {
  // An empty path becomes a JSON null. The object holds the message unescaped by Printable; only
  // the standard error line passes through it.
  if (json) {
    const nlohmann::json object{{"device", path.empty() ? nlohmann::json() : nlohmann::json(path)},
                                {"ok", false},
                                {"exitCode", problem.code},
                                {"error", problem.message}};
    io.out << JsonText(object) << std::flush;
  }
  Complain(io, problem.message);
  return problem.code;
}

}  // namespace pwc
