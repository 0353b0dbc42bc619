#include "wire_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace printer_sim {

namespace {

// Unix98 pseudo-terminals have these majors and no entry in sysfs.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;

WireLogFile Refused(const std::string& why) {
  return {-1, why};
}

WireLogFile Failed(const std::string& what) {
  return Refused(what + ": " + std::strerror(errno));
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Asked of sysfs, so that no device is opened to find out: opening one can start or reset it.
bool IsTerminalDevice(dev_t device) {
  const unsigned deviceMajor = major(device);
  if (deviceMajor >= kFirstPtyMajor && deviceMajor <= kLastPtyMajor) return true;
  char subsystem[64];
  std::snprintf(subsystem, sizeof subsystem, "/sys/dev/char/%u:%u/subsystem", deviceMajor,
                minor(device));
  std::error_code error;
  return std::filesystem::read_symlink(subsystem, error).filename() == "tty";
}

std::string KindOf(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device other than a terminal";
  return "not a file";
}

// A new private file beside path, renamed to path: the name changes over in one step. The
// temporary name is short, so that it fits wherever path's own name does.
WireLogFile ReplaceWithNewFile(const std::string& path) {
  std::string directory = std::filesystem::path(path).parent_path().string();
  if (directory.empty()) directory = ".";
  std::string temporary = directory + "/.wire-log-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Failed("cannot make a file in " + directory);
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    close(fd);
    unlink(temporary.c_str());
    errno = error;
    return Failed(path);
  }
  return {fd, ""};
}

}  // namespace

WireLogFile OpenWireLog(const std::string& path) {
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) {
    if (errno != ENOENT) return Failed(path);
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return Failed(path);
    return {fd, ""};
  }
  struct stat target = named;
  if (S_ISLNK(named.st_mode) && stat(path.c_str(), &target) != 0) {
    if (errno == ENOENT) return Refused(path + ": a symbolic link to nothing");
    return Failed(path);
  }
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open {};
    if (fstat(stream, &open) != 0 || !SameFile(open, target)) continue;
    const int fd = fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Failed(path);
    return {fd, ""};
  }
  if (S_ISREG(target.st_mode)) return ReplaceWithNewFile(path);
  if (S_ISFIFO(target.st_mode) || (S_ISCHR(target.st_mode) && IsTerminalDevice(target.st_rdev))) {
    // A FIFO waits here for its reader, as a shell's redirection does.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failed(path);
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !SameFile(opened, target)) {
      close(fd);
      return Refused(path + ": changed while it was opened");
    }
    return {fd, ""};
  }
  return Refused(path + ": " + KindOf(target) +
                 "; the wire log goes to a new or regular file, a FIFO or a terminal");
}

}  // namespace printer_sim
