/*
 * Keeps tasks in a multimap ordered by due time; one worker thread takes them from the front as
 * they fall due.
 */
#include "scheduler.h"

#include <utility>

namespace printer_sim {

Scheduler::Scheduler() : thread_([this] { Run(); }) {}

Scheduler::~Scheduler() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Scheduler::At(Clock::time_point when, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.emplace(when, std::move(task));
  }
  wake_.notify_all();
}

void Scheduler::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto next = tasks_.begin();
    if (Clock::now() < next->first) {
      wake_.wait_until(lock, next->first);
      continue;
    }
    std::function<void()> task = std::move(next->second);
    tasks_.erase(next);
    // The task runs unlocked, so it may call At itself; a slow one delays later tasks but blocks
    // no caller.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace printer_sim
