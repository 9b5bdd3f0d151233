// Parts of a job run on the process's thread pool (Windows), or on threads of their own
// (elsewhere, where the subset is only built for profiling).
#include "opennurbs_parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <vector>
#endif

namespace {

constexpr unsigned kMaxParts = 8;

// One job: parts are claimed by number until none is left, by whichever thread comes.
struct Job {
  const std::function<void(unsigned)>* task;
  unsigned parts;
  std::atomic<unsigned> next{0};
  std::mutex failure_lock;
  std::exception_ptr failure;

  void RunClaimedParts() {
    for (unsigned k = next.fetch_add(1); k < parts; k = next.fetch_add(1)) {
      try {
        (*task)(k);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
      }
    }
  }
};

#ifdef _WIN32
VOID CALLBACK RunPartsCallback(PTP_CALLBACK_INSTANCE, PVOID context, PTP_WORK) {
  static_cast<Job*>(context)->RunClaimedParts();
}

// A pool work object, closed when it goes.
struct PoolWork {
  PTP_WORK work;
  explicit PoolWork(Job& job) : work(CreateThreadpoolWork(RunPartsCallback, &job, nullptr)) {}
  ~PoolWork() {
    if (work != nullptr) CloseThreadpoolWork(work);
  }
  PoolWork(const PoolWork&) = delete;
  PoolWork& operator=(const PoolWork&) = delete;
};
#endif

}  // namespace

unsigned ON_Internal::ParallelParts() {
  // Asking the system is not cheap: once per process is enough.
  static const unsigned parts = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxParts);
  return parts;
}

void ON_Internal::RunParts(unsigned parts, const std::function<void(unsigned)>& task) {
  Job job;
  job.task = &task;
  job.parts = parts;
  if (parts > 1) {
#ifdef _WIN32
    PoolWork pool(job);
    if (pool.work != nullptr) {
      for (unsigned k = 1; k < parts; ++k) SubmitThreadpoolWork(pool.work);
      job.RunClaimedParts();
      // Every part is claimed now: callbacks that start late find nothing left and return at
      // once. They are waited for, not cancelled: cancelling them leaves the pool starting new
      // threads for every job (under Wine, a thread and its memory each time).
      WaitForThreadpoolWorkCallbacks(pool.work, FALSE);
    }
#else
    std::vector<std::thread> helpers;
    try {
      for (unsigned k = 1; k < parts; ++k)
        helpers.emplace_back([&job] { job.RunClaimedParts(); });
    } catch (const std::system_error&) {
      // Fewer helpers: the parts left are claimed by the others.
    }
    job.RunClaimedParts();
    for (std::thread& t : helpers) t.join();
#endif
  }
  job.RunClaimedParts();  // whatever no one claimed: everything when the pool took nothing
  if (job.failure) std::rethrow_exception(job.failure);
}
