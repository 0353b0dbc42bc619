#pragma once

// A program under umockdev's preload library alone, with nothing of the simulator, its standard
// output to be read through a pipe: the umockdev canaries' child.

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace pwc {

struct PreloadedChild {
  pid_t pid = -1;
  FILE* output = nullptr;  // null when it did not start
};

// Starts words[0] with the arguments after it and this environment, LD_PRELOAD replaced.
inline PreloadedChild StartUnderPreload(std::vector<std::string> words) {
  PreloadedChild child;
  int pipe[2];
  if (::pipe(pipe) != 0) return child;
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string(*variable).starts_with("LD_PRELOAD=")) variables.emplace_back(*variable);
  }
  variables.emplace_back("LD_PRELOAD=libumockdev-preload.so.0");
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  posix_spawn_file_actions_addclose(&actions, pipe[1]);
  const int spawned = posix_spawn(&child.pid, arguments[0], &actions, nullptr, arguments.data(),
                                  environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe[1]);
  if (spawned != 0) {
    close(pipe[0]);
    return child;
  }
  child.output = fdopen(pipe[0], "r");
  return child;
}

}  // namespace pwc
