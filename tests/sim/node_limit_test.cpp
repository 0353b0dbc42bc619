// umockdev's preload library keeps the descriptors of emulated device nodes in a table of 50 and
// aborts the program ("fd_map_add(): overflow") that opens one more, so no program under the
// simulator can hold more than 50 printers open at once. This is the fault on its own, with
// nothing of the simulator: 51 nodes with ioctl handlers, one program that opens them all.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <umockdev.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "preloaded_child.h"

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
  std::vector<std::string> words{NODE_OPENER};
  words.insert(words.end(), nodes.begin(), nodes.end());
  const pwc::PreloadedChild child = pwc::StartUnderPreload(std::move(words));
  if (child.output == nullptr) return opened;
  FILE* output = child.output;
  for (int count = 0; std::fscanf(output, " opened %d", &count) == 1;) opened.last = count;
  std::fclose(output);
  opened.ran = waitpid(child.pid, &opened.status, 0) == child.pid;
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
