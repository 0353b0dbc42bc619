// umockdev's preload library gives each program's hot-plug socket a name in the testbed made
// from the socket's descriptor number alone, so two programs whose sockets have the same number
// share one name: only the later one gets events. printer-sim's program shim works around it;
// this is the fault on its own, with nothing of the simulator.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// event_listener under umockdev's preload library alone.
struct Listener {
  pid_t pid = -1;
  FILE* output = nullptr;

  bool Start() {
    int pipe[2];
    if (::pipe(pipe) != 0) return false;
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (!std::string(*variable).starts_with("LD_PRELOAD=")) variables.emplace_back(*variable);
    }
    variables.emplace_back("LD_PRELOAD=libumockdev-preload.so.0");
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addclose(&actions, pipe[1]);
    char path[] = EVENT_LISTENER;
    char* arguments[] = {path, nullptr};
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe[1]);
    output = fdopen(pipe[0], "r");
    return spawned == 0 && output != nullptr;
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
