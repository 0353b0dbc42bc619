/*
 * Writes files through WriteFileAtomically into a fresh temporary directory, under names at or
 * near the longest its file system takes, and checks that each write succeeds, replaces the old
 * content whole and leaves no further entry there.
 */
#include "cli/atomic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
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

}  // namespace
}  // namespace pwc
