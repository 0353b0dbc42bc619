#pragma once

// Files that printer-wifi writes, whole or not at all and private when they hold a password, and
// those it reads. File names are UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pwc {

enum class FileAccess {
  Private,  // 0600 from its creation on: the file holds a password
  Usual,    // the mode of the file it replaces, or 0666 less the umask for a new one
};

// Writes bytes to a new file beside fileName and renames it over fileName: a reader sees the old
// file or the new one, never part of one; one who holds the old file open keeps the old content;
// a symbolic link at fileName is replaced, not followed. On any failure the new file is removed
// and fileName is left as it was. Refuses a fileName that is not a regular file (a directory, a
// device, a FIFO, a socket), a link to anything else or into /proc or /dev (/dev/stdout), and a
// file that this user could not write in place (read-only, or on Windows with the read-only
// attribute). Nothing on success, else the reason.
std::optional<std::string> WriteFileAtomically(const std::string& fileName, std::string_view bytes,
                                               FileAccess access);

// The start of a file, up to limit bytes, into bytes; nothing on success, else the reason. On
// Windows only a file on a disk is read (a device's read may never end), and a name that is no
// exact text (an unpaired surrogate) is refused there as by WriteFileAtomically.
std::optional<std::string> ReadFileStart(const std::string& fileName, std::size_t limit,
                                         std::string& bytes);

}  // namespace pwc
