#include "cli/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace pwc {
namespace {

constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

std::string SystemError(const char* what = nullptr) {
  return what ? std::string(what) + ": " + std::strerror(errno) : std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// What the file would have had if it were written in place.
mode_t UsualMode(const std::string& fileName) {
  struct stat existing {};
  if (::lstat(fileName.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    return existing.st_mode & kPermissionBits;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH) & ~mask;
}

// Fills the open temporary file; nothing on success, else the reason.
std::optional<std::string> Fill(int fd, std::string_view bytes, FileAccess access,
                                const std::string& fileName) {
  if (access == FileAccess::Private) {
    // mkostemp makes it 0600, but a file system without modes (vfat, a share) may show it to
    // everyone: then the password must not go in.
    struct stat made {};
    if (::fchmod(fd, kPrivateMode) != 0) return SystemError("cannot make it private");
    if (::fstat(fd, &made) != 0) return SystemError("cannot check its permissions");
    if ((made.st_mode & kPermissionBits) != kPrivateMode) {
      return std::string("the file system does not keep it private (mode 0600)");
    }
  } else {
    // Best effort, as a write in place would have kept whatever the file system gives.
    static_cast<void>(::fchmod(fd, UsualMode(fileName)));
  }
  if (!WriteAll(fd, bytes)) return SystemError();
  // On disk before the rename, so that a crash leaves the old file or the whole new one.
  if (::fsync(fd) != 0) return SystemError();
  return std::nullopt;
}

// How long a name beside the file may be before ".XXXXXX" and the leading dot.
std::size_t NameRoom(const std::string& directory) {
  constexpr std::size_t kAddedCharacters = 8;
  const long longest = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  const std::size_t limit = longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
  return limit > kAddedCharacters ? limit - kAddedCharacters : 0;
}

// The first bytes of name, at most room of them, not ending inside a UTF-8 character.
std::string ShortenedTo(const std::string& name, std::size_t room) {
  if (name.size() <= room) return name;
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// "dir/" for "dir/name", "" for a name without a folder.
std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Whether name stands in /proc or /dev, its folder's own links resolved.
bool InSystemTree(const std::string& name) {
  const std::string folder = FolderOf(name);
  char resolved[PATH_MAX];
  if (::realpath(folder.empty() ? "." : folder.c_str(), resolved) == nullptr) return false;
  const std::string_view path = resolved;
  return path == "/proc" || path.starts_with("/proc/") || path == "/dev" ||
         path.starts_with("/dev/");
}

// Whether the link at name, or one it leads to, stands in /proc or /dev: there /dev/stdout or
// /proc/self/fd/1 names whatever the opener has open, and the file it leads to now is none of
// the link's own.
bool LeadsIntoSystemTree(std::string name) {
  for (int hop = 0; hop < 40; ++hop) {
    if (InSystemTree(name)) return true;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return false;
    const std::string_view next(target, static_cast<std::size_t>(length));
    name = next.front() == '/' ? std::string(next) : FolderOf(name).append(next);
  }
  return true;  // a loop of links, which leads nowhere
}

// Why fileName may not be replaced, or nothing: a link only to a regular file of its own, and
// only what a write in place could change.
std::optional<std::string> Unreplaceable(const std::string& fileName) {
  struct stat entry {};
  if (::lstat(fileName.c_str(), &entry) != 0) {
    return errno == ENOENT ? std::nullopt : std::optional(SystemError());
  }
  if (S_ISLNK(entry.st_mode)) {
    struct stat target {};
    if (::stat(fileName.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
      return std::string("a link to what is not a regular file");
    }
    if (LeadsIntoSystemTree(fileName)) {
      return std::string("a link into /proc or /dev, which stands for no file of its own");
    }
  } else if (!S_ISREG(entry.st_mode)) {
    return std::string("not a regular file");
  }
  // A file this user may not write to, as ": > file" would find.
  if (::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) != 0) return SystemError();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::string& fileName, std::string_view bytes,
                                               FileAccess access) {
  if (auto problem = Unreplaceable(fileName)) return problem;
  const std::string directory = FolderOf(fileName);
  const std::string base = fileName.substr(directory.size());
  if (base.empty()) return std::string("not a regular file");

  std::string temporary = directory + "." + ShortenedTo(base, NameRoom(directory)) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return SystemError("cannot create a file beside it");
  std::optional<std::string> error = Fill(fd, bytes, access, fileName);
  if (::close(fd) != 0 && !error) error = SystemError();
  if (!error && ::rename(temporary.c_str(), fileName.c_str()) != 0) {
    error = SystemError("cannot replace it");
  }
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  // The rename itself on disk; the file is in place whether or not this succeeds.
  const int folder =
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    static_cast<void>(::fsync(folder));
    ::close(folder);
  }
  return std::nullopt;
}

std::optional<std::string> ReadFileStart(const std::string& fileName, std::size_t limit,
                                         std::string& bytes) {
  const auto reason = [] {
    return errno == EISDIR ? std::string("file to open is a directory") : std::strerror(errno);
  };
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"),
                                                             std::fclose);
  if (!file) return reason();
  bytes.resize(limit);
  const std::size_t count = std::fread(bytes.data(), 1, limit, file.get());
  if (count < limit && std::ferror(file.get()) != 0) return reason();
  bytes.resize(count);
  return std::nullopt;
}

}  // namespace pwc
