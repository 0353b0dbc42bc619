#include "cli/atomic_file.h"

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pwc {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The file beside the target gets a name that fits wherever the target's own name does.
TEST(WriteFileAtomically, ReplacesAFileWhoseNameIsAsLongAsNamesMayBe) {
  std::string pattern = testing::TempDir() + "atomic_file_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const long longest = pathconf(pattern.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 16);
  const auto length = static_cast<std::size_t>(longest);
  // If the limit is 255, the names have 248 and 255 bytes. A helper name made by appending to the
  // target's would pass the limit with eight more characters in the first case and with one in the
  // second.
  for (const std::string& name : {std::string(length - 7, 'p'), std::string(length, 'q')}) {
    const std::string path = (dir / name).string();
    std::ofstream(path) << "old\n";
    ASSERT_EQ(Contents(path), "old\n") << name.size();
    EXPECT_EQ(WriteFileAtomically(path, "{}\n", FileAccess::Usual), std::nullopt) << name.size();
    EXPECT_EQ(Contents(path), "{}\n") << name.size();
    EXPECT_EQ(
        WriteFileAtomically((dir / ("n" + name.substr(1))).string(), "{}\n", FileAccess::Private),
        std::nullopt)
        << name.size();
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 4u);  // nothing left beside them
  std::filesystem::remove_all(dir);
}

// A file that this user could not write in place is not replaced either, though the folder would
// let a new one take its name: the reason is the one ": > file" gives. Root may write any file,
// so as root the export runs as nobody.
TEST(WriteFileAtomically, RefusesAFileThatCouldNotBeWrittenInPlace) {
  std::string pattern = testing::TempDir() + "atomic_file_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  ASSERT_EQ(chmod(pattern.c_str(), 0777), 0);  // anyone may make and rename files in it
  const std::string path = pattern + "/ro.json";
  std::ofstream(path) << "old\n";
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);

  int result[2];
  ASSERT_EQ(pipe(result), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(result[0]);
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(2);
    }
    for (const FileAccess access : {FileAccess::Usual, FileAccess::Private}) {
      const std::string reason =
          WriteFileAtomically(path, "{}\n", access).value_or("written") + "\n";
      if (write(result[1], reason.data(), reason.size()) < 0) _exit(3);
    }
    _exit(0);
  }
  close(result[1]);
  std::string reasons;
  char buffer[256];
  for (ssize_t count; (count = read(result[0], buffer, sizeof buffer)) > 0;) {
    reasons.append(buffer, static_cast<std::size_t>(count));
  }
  close(result[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(reasons, "Permission denied\nPermission denied\n");
  EXPECT_EQ(Contents(path), "old\n");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(pattern)) ++files;
  EXPECT_EQ(files, 1u);
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace pwc
