// Running a fixed number of independent tasks on a few threads.
#pragma once

#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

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

#ifdef _WIN32
// One task handed to the process's thread pool, whose threads outlive the call (starting a
// thread is slow on some systems); the destructor waits for the task to finish.
class PoolTask {
public:
  template <class Run>
  PoolTask(Run* run, int t) : m_call{&Call<Run>, run, t} {
    m_work = CreateThreadpoolWork(&Callback, &m_call, nullptr);
    if (m_work != nullptr) SubmitThreadpoolWork(m_work);
  }
  PoolTask(const PoolTask&) = delete;
  PoolTask& operator=(const PoolTask&) = delete;
  ~PoolTask() {
    if (m_work != nullptr) {
      WaitForThreadpoolWorkCallbacks(m_work, FALSE);
      CloseThreadpoolWork(m_work);
    }
  }
  bool Submitted() const { return m_work != nullptr; }

private:
  struct Closure {
    void (*call)(void*, int);
    void* run;
    int t;
  };
  template <class Run>
  static void Call(void* run, int t) { (*static_cast<Run*>(run))(t); }
  static VOID CALLBACK Callback(PTP_CALLBACK_INSTANCE, PVOID context, PTP_WORK) {
    const Closure* c = static_cast<const Closure*>(context);
    c->call(c->run, c->t);
  }

  Closure m_call;
  PTP_WORK m_work = nullptr;
};
#endif

// Runs task(0), ..., task(count - 1), each exactly once, and returns when all have finished.
// Task 0 and every task that cannot be handed to another thread run on the calling thread, so
// a task never depends on which thread runs it and the result never on the number of
// threads. The first exception a task throws is rethrown here once every task has finished.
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
  std::vector<int> inline_tasks;
  inline_tasks.reserve(static_cast<size_t>(count));
  inline_tasks.push_back(0);
#ifdef _WIN32
  std::vector<std::unique_ptr<PoolTask>> pool;
  pool.reserve(static_cast<size_t>(count - 1));
  for (int t = 1; t < count; ++t) {
    pool.push_back(std::make_unique<PoolTask>(&run, t));
    if (!pool.back()->Submitted()) inline_tasks.push_back(t);
  }
  for (int t : inline_tasks) run(t);
  pool.clear();  // waits for the pool's tasks
#else
  // Room for every thread up front: only starting a thread can fail below.
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(count - 1));
  for (int t = 1; t < count; ++t) {
    try {
      threads.emplace_back(run, t);
    } catch (const std::system_error&) {
      inline_tasks.push_back(t);
    }
  }
  for (int t : inline_tasks) run(t);
  for (std::thread& th : threads) th.join();
#endif
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace ON_Internal
