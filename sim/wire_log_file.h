#pragma once

// Where printer-sim writes its wire log. The log holds passwords and the user may name any path,
// so nothing already there is destroyed or followed into something else.

#include <string>

namespace printer_sim {

struct WireLogFile {
  int fd = -1;        // open for writing, close-on-exec; -1 when refused
  std::string error;  // why, when refused
};

// A path that does not exist, or names a regular file, or a symbolic link to one, becomes a new
// file that only its owner may read (an existing name is replaced in one rename: whoever could
// read the old file, or holds it open, keeps the old content; a link's target stays untouched).
// This process's standard output or error, a FIFO or a terminal is written to as it is. Anything
// else (a directory, another device, a socket, a link to nothing) is refused, without opening it.
WireLogFile OpenWireLog(const std::string& path);

}  // namespace printer_sim
