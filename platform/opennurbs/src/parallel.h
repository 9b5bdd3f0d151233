// Running a fixed number of independent tasks on a few threads.
#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace ON_Internal {

// Threads for `work` items of some step that pays for threads from about `threshold` items
// on: 1 below it, else up to `limit` (never more than the machine's hardware threads).
inline int ThreadsFor(size_t work, size_t threshold, int limit) {
  if (work < threshold || limit <= 1) return 1;
  const unsigned hw = std::thread::hardware_concurrency();
  int t = limit;
  if (hw != 0 && static_cast<unsigned>(t) > hw) t = static_cast<int>(hw);
  return t < 1 ? 1 : t;
}

// Runs task(0), ..., task(count - 1), each exactly once, and returns when all have finished.
// Task 0 and every task whose thread cannot be started run on the calling thread, so a task
// never depends on which thread runs it and the result never on the number of threads. The
// first exception a task throws is rethrown here once every task has finished.
template <class Task>
void RunTasks(int count, const Task& task) {
  if (count <= 1) {
    if (count == 1) task(0);
    return;
  }
  std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
  auto run = [&task, &errors](int t) {
    try {
      task(t);
    } catch (...) {
      errors[static_cast<size_t>(t)] = std::current_exception();
    }
  };
  // Room for every task in both lists up front: only starting a thread can fail below.
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(count - 1));
  std::vector<int> inline_tasks;
  inline_tasks.reserve(static_cast<size_t>(count));
  inline_tasks.push_back(0);
  for (int t = 1; t < count; ++t) {
    try {
      threads.emplace_back(run, t);
    } catch (const std::system_error&) {
      inline_tasks.push_back(t);
    }
  }
  for (int t : inline_tasks) run(t);
  for (std::thread& th : threads) th.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace ON_Internal
