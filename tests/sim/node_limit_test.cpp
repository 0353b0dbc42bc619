// umockdev's preload library keeps the descriptors of emulated device nodes in a table of 50 and
// aborts the program ("fd_map_add(): overflow") that opens one more, so no program under the
// simulator can hold more than 50 printers open at once. This is the fault on its own, with
// nothing of the simulator: 51 nodes with ioctl handlers, one program that opens them all.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One more than the preload's table holds.
constexpr int kNodes = 51;

struct Opened {
  int last = 0;    // the count of the last "opened N" line
  int status = 0;  // as waitpid gives it
  bool ran = false;
};

// node_opener under umockdev's preload library alone, with the nodes given.
Opened OpenAll(const std::vector<std::string>& nodes) {
  Opened opened;
  int pipe[2];
  if (::pipe(pipe) != 0) return opened;
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string(*variable).starts_with("LD_PRELOAD=")) variables.emplace_back(*variable);
  }
  variables.emplace_back("LD_PRELOAD=libumockdev-preload.so.0");
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::vector<std::string> words{NODE_OPENER};
  words.insert(words.end(), nodes.begin(), nodes.end());
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  posix_spawn_file_actions_addclose(&actions, pipe[1]);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe[1]);
  FILE* output = fdopen(pipe[0], "r");
  if (spawned != 0 || output == nullptr) return opened;
  for (int count = 0; std::fscanf(output, " opened %d", &count) == 1;) opened.last = count;
  std::fclose(output);
  opened.ran = waitpid(pid, &opened.status, 0) == pid;
  return opened;
}

TEST(UmockdevNodeTable, AProgramMayHoldMoreThanFiftyNodesOpen) {
  UMockdevTestbed* testbed = umockdev_testbed_new();
  std::vector<UMockdevIoctlBase*> handlers;
  std::vector<std::string> nodes;
  for (int i = 0; i < kNodes; ++i) {
    char node[32];
    char record[512];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", i + 2);
    std::snprintf(record, sizeof record,
                  "P: /devices/pci0000:00/usb1/1-%d\nN: bus/usb/001/%03d\n"
                  "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=001\nE: DEVNUM=%03d\n",
                  i + 1, i + 2, i + 2);
    handlers.push_back(umockdev_ioctl_base_new());
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed, node, handlers.back(), &error)) << node;
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed, record, &error)) << node;
    nodes.emplace_back(node);
  }

  const Opened opened = OpenAll(nodes);
  ASSERT_TRUE(opened.ran);
  EXPECT_TRUE(WIFEXITED(opened.status) && WEXITSTATUS(opened.status) == 0);
  EXPECT_EQ(opened.last, kNodes);
  if (WIFSIGNALED(opened.status) && WTERMSIG(opened.status) == SIGABRT) {
    std::printf("umockdev's preload aborted the program after %d open nodes\n", opened.last);
  }
  for (UMockdevIoctlBase* handler : handlers) g_object_unref(handler);
  g_object_unref(testbed);
}

}  // namespace
