#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace printer_sim {

using Clock = std::chrono::steady_clock;

// Runs tasks at their time on a thread of its own, so that work that touches the testbed never
// runs on umockdev's ioctl thread or under a printer's lock. Tasks not yet due when it is
// destroyed are dropped; one that is running finishes first.
class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void At(Clock::time_point when, std::function<void()> task);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts when everything else is ready
};

}  // namespace printer_sim
