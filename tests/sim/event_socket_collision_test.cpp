// umockdev's preload library gives each program's hot-plug socket a name in the testbed made
// from the socket's descriptor number alone, so two programs whose sockets have the same number
// share one name: only the later one gets events. printer-sim's program shim works around it;
// this is the fault on its own, with nothing of the simulator.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <umockdev.h>

#include <cstdio>
#include <string>

#include "preloaded_child.h"

namespace {

// event_listener under umockdev's preload library alone.
struct Listener {
  pid_t pid = -1;
  FILE* output = nullptr;

  bool Start() {
    const pwc::PreloadedChild child = pwc::StartUnderPreload({EVENT_LISTENER});
    pid = child.pid;
    output = child.output;
    return output != nullptr;
  }

  std::string Line() const {
    char line[64] = "";
    if (std::fgets(line, sizeof line, output) == nullptr) return "";
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  int Finish() const {
    int status = 0;
    waitpid(pid, &status, 0);
    std::fclose(output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST(UmockdevCanary, EveryProgramGetsTheEventsOfItsTestbed) {
  UMockdevTestbed* testbed = umockdev_testbed_new();
  gchar* device = umockdev_testbed_add_device(testbed, "usb", "1-1", nullptr, "idVendor", "0483",
                                              nullptr, "DEVTYPE", "usb_device", nullptr);
  ASSERT_NE(device, nullptr);
  Listener first;
  Listener second;
  ASSERT_TRUE(first.Start());
  const std::string firstSocket = first.Line();
  ASSERT_TRUE(second.Start());
  const std::string secondSocket = second.Line();
  ASSERT_FALSE(firstSocket.empty());
  ASSERT_EQ(firstSocket, secondSocket) << "the collision needs two sockets with one number";

  umockdev_testbed_uevent(testbed, device, "change");
  const std::string firstGot = first.Line();
  const std::string secondGot = second.Line();
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_EQ(secondGot, "event");
  EXPECT_EQ(firstGot, "event");
  if (firstGot != "event" && secondGot == "event") {
    std::printf(
        "umockdev canary: only the later of two listeners with descriptor %s got the event\n",
        firstSocket.c_str());
  }
  g_free(device);
  g_object_unref(testbed);
}

}  // namespace
