#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace pwc {
namespace {

// The environment of this test made the program's application object, as the window does at
// start-up; from then on a core dump or a debugger of the same user could read a password.
TEST(Application, MakesTheProcessNotDumpable) {
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);
}

}  // namespace
}  // namespace pwc
