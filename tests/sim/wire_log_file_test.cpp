/*
 * Opens wire logs on each kind of path and checks the outcome on disk. Three outcomes are told
 * apart: a new or regular path, or a link to a regular file, becomes a fresh private file; a FIFO,
 * a terminal or the process's own output is written to in place; the rest is refused with a
 * reason. Each test works in a temporary directory of its own, made before it and removed after
 * it. Tests close the returned descriptor themselves.
 */
#include "wire_log_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using printer_sim::OpenWireLog;
using printer_sim::WireLogFile;
using testing::HasSubstr;

class WireLogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "wire_log_XXXXXX";
    // mkdtemp puts the chosen name into the string's own buffer, so pattern holds the real
    // directory afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
};

// A path that cannot be opened gives empty text, not a failure.
std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A failed ASSERT here returns from this helper only; the calling test goes on.
void Write(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Uses lstat, so a symbolic link is described itself and not what it points to.
struct stat LinkInfo(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST_F(WireLogFileTest, NewOrRegularPathBecomesAFreshPrivateFile) {
  const std::string fresh = dir_ + "fresh.log";
  const std::string old = dir_ + "old.log";
  const std::string target = dir_ + "target.log";
  const std::string link = dir_ + "link.log";
  std::ofstream(old) << "old\n";
  // The mode is set outright, whatever the umask, so 0600 later cannot have come from the old
  // file.
  ASSERT_EQ(chmod(old.c_str(), 0644), 0);
  std::ofstream(target) << "target\n";
  ASSERT_EQ(symlink("target.log", link.c_str()), 0);
  // Opened before the log replaces the path. This stream keeps the old file alive, and still reads
  // "old\n" at the end only if that file was replaced and not truncated.
  std::ifstream held(old);

  for (const std::string& path : {fresh, old, link}) {
    const WireLogFile log = OpenWireLog(path);
    ASSERT_GE(log.fd, 0) << path << ": " << log.error;
    Write(log.fd, "5740 > 1F\n");
    close(log.fd);
    const struct stat info = LinkInfo(path);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    EXPECT_EQ(Contents(path), "5740 > 1F\n") << path;
  }
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), "old\n");
  EXPECT_EQ(Contents(target), "target\n");  // a link is replaced, never followed
  // A temporary file left under a name with another ending would show up here.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().extension(), ".log") << "left behind: " << entry.path();
  }
}

// A temporary name longer than the log's own would not fit where a long name does.
TEST_F(WireLogFileTest, ReplacesAFileWhoseNameIsAsLongAsNamesGo) {
  // 255 bytes is the usual Linux limit for one name, so a single character more would be refused.
  const std::string path = dir_ + std::string(255, 'w');
  std::ofstream(path) << "old\n";
  ASSERT_EQ(Contents(path), "old\n");
  const WireLogFile log = OpenWireLog(path);
  ASSERT_GE(log.fd, 0) << log.error;
  close(log.fd);
  // Nothing was written to the log, so empty contents mean that "old\n" is gone.
  EXPECT_EQ(Contents(path), "");
}

TEST_F(WireLogFileTest, FifoAndTerminalAreWrittenToAsTheyAre) {
  const std::string fifo = dir_ + "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Without O_NONBLOCK this open would wait for a writer. With a reader in place, opening the FIFO
  // for writing does not wait either.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  // The terminal is reached through a link, so this case also shows that such a link is followed
  // and kept.
  const std::string terminalLink = dir_ + "terminal";
  ASSERT_EQ(symlink(terminal.c_str(), terminalLink.c_str()), 0);

  for (const auto& [path, from] : {std::pair{fifo, reader}, std::pair{terminalLink, master}}) {
    const struct stat before = LinkInfo(path);
    const WireLogFile log = OpenWireLog(path);
    ASSERT_GE(log.fd, 0) << path << ": " << log.error;
    Write(log.fd, "5740 < 20\n");
    close(log.fd);
    char got[64] = {};
    const ssize_t count = read(from, got, sizeof got - 1);
    // Compared by substring because a terminal may turn "\n" into "\r\n".
    EXPECT_THAT(std::string(got, count > 0 ? static_cast<std::size_t>(count) : 0),
                HasSubstr("5740 < 20"))
        << path;
    const struct stat after = LinkInfo(path);
    EXPECT_EQ(after.st_ino, before.st_ino) << path;
    EXPECT_EQ(after.st_mode, before.st_mode) << path;
  }
  close(reader);
  close(master);
}

// The process's own standard output, named by a path, is written to: nothing to replace there.
TEST_F(WireLogFileTest, OwnStandardOutputIsWrittenTo) {
  const std::string file = dir_ + "stdout.txt";
  const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  // Flushed first, so that test output still in the buffer does not end up in the file.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(out, STDOUT_FILENO), STDOUT_FILENO);
  const WireLogFile log = OpenWireLog("/proc/self/fd/1");
  // Standard output is put back before the result is checked, so a failure message reaches the
  // real output.
  ASSERT_EQ(dup2(saved, STDOUT_FILENO), STDOUT_FILENO);
  close(saved);
  close(out);
  ASSERT_GE(log.fd, 0) << log.error;
  Write(log.fd, "5740 > 1F\n");
  close(log.fd);
  EXPECT_EQ(Contents(file), "5740 > 1F\n");
}

TEST_F(WireLogFileTest, AnythingElseIsRefusedAndLeftAsItWas) {
  const std::string directory = dir_ + "directory";
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  const std::string device = dir_ + "device";  // a link: the node itself is the system's
  ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);
  const std::string dangling = dir_ + "dangling";
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  const std::string socketPath = dir_ + "socket";
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, which leaves room for the NUL that strcpy adds.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {directory, "a directory"},
      {device, "a device other than a terminal"},
      {dangling, "a symbolic link to nothing"},
      {socketPath, "a socket"},
      {dir_ + "missing/log", "No such file or directory"},
  };
  for (const auto& c : cases) {
    struct stat before {};
    // False only for "missing/log", which must still be absent afterwards. The links count as
    // existing, even the dangling one.
    const bool existed = lstat(c.path.c_str(), &before) == 0;
    const WireLogFile log = OpenWireLog(c.path);
    EXPECT_EQ(log.fd, -1) << c.path;
    EXPECT_THAT(log.error, HasSubstr(c.path));
    EXPECT_THAT(log.error, HasSubstr(c.reason));
    struct stat after {};
    EXPECT_EQ(lstat(c.path.c_str(), &after) == 0, existed) << c.path;
    if (existed) {
      EXPECT_EQ(after.st_ino, before.st_ino) << c.path;
      EXPECT_EQ(after.st_mode, before.st_mode) << c.path;
    }
  }
  // The loop compared only the link to the device, so the device node is checked here.
  struct stat null {};
  ASSERT_EQ(lstat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));
  close(listening);
}

}  // namespace
