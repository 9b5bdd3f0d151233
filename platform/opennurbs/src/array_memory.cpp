// Array memory: small blocks recycled per thread, kept blocks of a middle size, and the
// zero-filling of large blocks.
#include "opennurbs_array_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>
#endif

#include "opennurbs_parallel.h"

namespace {
constexpr unsigned kMaxFillParts = 4;                  // more gain little
constexpr size_t kPage = 4096;

constexpr int kKeptBlockSlots = 8;
constexpr size_t kKeptBytesLimit = size_t{4} << 20;

struct KeptBlocks {
  std::mutex lock;
  void* block[kKeptBlockSlots] = {};
  size_t bytes[kKeptBlockSlots] = {};  // what the block holds at least
  size_t total = 0;
  ~KeptBlocks() { Release(); }
  void Release() {
    for (int i = 0; i < kKeptBlockSlots; ++i) {
      std::free(block[i]);
      block[i] = nullptr;
      bytes[i] = 0;
    }
    total = 0;
  }
};
KeptBlocks g_kept;
}  // namespace

void* ON_ArrayDetail::TakeKeptBlock(size_t bytes) {
  {
    std::lock_guard<std::mutex> hold(g_kept.lock);
    // The smallest that fits, and only one little larger than the request: the array keeps the
    // whole block as long as it lives, and a result that lives long must not hold much more
    // than it needs.
    int best = -1;
    for (int i = 0; i < kKeptBlockSlots; ++i)
      if (g_kept.block[i] != nullptr && g_kept.bytes[i] >= bytes && g_kept.bytes[i] - bytes <= bytes / 8 &&
          (best < 0 || g_kept.bytes[i] < g_kept.bytes[best]))
        best = i;
    if (best >= 0) {
      void* p = g_kept.block[best];
      g_kept.block[best] = nullptr;
      g_kept.total -= g_kept.bytes[best];
      g_kept.bytes[best] = 0;
      return p;
    }
  }
  return std::malloc(bytes);
}

void ON_ArrayDetail::ReleaseKeptBlocks() {
  std::lock_guard<std::mutex> hold(g_kept.lock);
  g_kept.Release();
}

void ON_ArrayDetail::GiveBackKeptBlock(void* p, size_t bytes) {
  {
    std::lock_guard<std::mutex> hold(g_kept.lock);
    if (g_kept.total + bytes <= kKeptBytesLimit) {
      for (int i = 0; i < kKeptBlockSlots; ++i) {
        if (g_kept.block[i] == nullptr) {
          g_kept.block[i] = p;
          g_kept.bytes[i] = bytes;
          g_kept.total += bytes;
          return;
        }
      }
    }
  }
  std::free(p);
}

namespace {
// Runs fill(begin, end) over [0, bytes) in shares of whole pages (no page is touched by two
// threads); blocks up to the kept size are mostly pages already touched (kept blocks), and
// one thread is cheaper for them than handing out parts.
template <class F>
void InShares(size_t bytes, const F& fill) {
  const unsigned parts = bytes <= ON_ArrayDetail::kKeptBlockMax ? 1 : std::min(ON_Internal::ParallelParts(), kMaxFillParts);
  if (parts < 2) {
    fill(size_t{0}, bytes);
    return;
  }
  const size_t share = (bytes / parts + kPage - 1) / kPage * kPage;
  ON_Internal::RunParts(parts, [bytes, share, &fill](unsigned k) {
    const size_t begin = std::min(bytes, share * k);
    fill(begin, std::min(bytes, begin + share));
  });
}
}  // namespace

void ON_ArrayDetail::ZeroFill(void* p, size_t bytes) {
  char* const base = static_cast<char*>(p);
  InShares(bytes, [base](size_t begin, size_t end) { std::memset(base + begin, 0, end - begin); });
}

void* ON_ArrayDetail::MoveToLargerBlock(void* p, size_t old_bytes, size_t new_bytes) {
  char* const to = static_cast<char*>(std::malloc(new_bytes));
  if (to == nullptr) return nullptr;
  const char* const from = static_cast<const char*>(p);
  InShares(old_bytes, [to, from](size_t begin, size_t end) { std::memcpy(to + begin, from + begin, end - begin); });
  std::free(p);
  return to;
}

// ---------------------------------------------------------------------------------------------
// Small blocks, one set per thread.

namespace ON_ArrayDetail {
namespace {

// The blocks one thread keeps: at most one per size class.
struct ThreadBlocks {
  void* slot[kSmallBlockClasses] = {};
};

// Marks a thread whose blocks are gone (it is ending): its arrays use the heap directly.
ThreadBlocks g_ended_thread;

void FreeThreadBlocks(ThreadBlocks* blocks) {
  for (void* p : blocks->slot) std::free(p);
  delete blocks;
}

// Where each thread finds its own ThreadBlocks: null before the thread's first small block.
// Windows threads keep it in a TLS slot read straight from the thread's TEB, because the
// compiler's thread_local storage costs a library call (and a lock) on every access there. A
// fiber-local slot holds the same pointer only so that the thread's blocks are freed when the
// thread ends (its callback); both slots are given back when the module unloads, whose
// callback frees the blocks of every thread still running. Nothing here keeps the module
// loaded.
#ifdef _WIN32
VOID WINAPI ThreadEnds(PVOID data) {
  auto* blocks = static_cast<ThreadBlocks*>(data);
  if (blocks == nullptr || blocks == &g_ended_thread) return;
  FreeThreadBlocks(blocks);
}

struct ThreadSlots {
  DWORD tls = TlsAlloc();
  DWORD fls = FlsAlloc(ThreadEnds);
  bool gone = false;  // the slots were given back: arrays freed later use the heap directly
  ~ThreadSlots() {
    gone = true;
    if (fls != FLS_OUT_OF_INDEXES) FlsFree(fls);  // frees every thread's blocks
    if (tls != TLS_OUT_OF_INDEXES) TlsFree(tls);
  }
  bool Usable() const { return !gone && tls != TLS_OUT_OF_INDEXES && fls != FLS_OUT_OF_INDEXES; }
};

const ThreadSlots& Slots() {
  static const ThreadSlots slots;
  return slots;
}

ThreadBlocks* CurrentPointer() {
  const ThreadSlots& slots = Slots();
  if (!slots.Usable()) return &g_ended_thread;  // no recycling at all
  if (slots.tls < 64) {
    // TEB.TlsSlots[index], the value TlsGetValue gives; GS holds the thread's TEB.
    void* p;
    __asm__("movq %%gs:(%1), %0"
            : "=r"(p)
            : "r"(offsetof(TEB, TlsSlots) + slots.tls * sizeof(void*)));
    return static_cast<ThreadBlocks*>(p);
  }
  const DWORD error = GetLastError();  // TlsGetValue resets it
  void* p = TlsGetValue(slots.tls);
  SetLastError(error);
  return static_cast<ThreadBlocks*>(p);
}

// The blocks of a thread that has none yet.
[[gnu::noinline]] ThreadBlocks* FirstBlocks() {
  const ThreadSlots& slots = Slots();
  if (!slots.Usable()) return &g_ended_thread;
  auto* blocks = new (std::nothrow) ThreadBlocks;
  if (blocks == nullptr) return &g_ended_thread;
  if (!FlsSetValue(slots.fls, blocks)) {
    delete blocks;
    return &g_ended_thread;
  }
  TlsSetValue(slots.tls, blocks);
  return blocks;
}
#else
// Owns a thread's blocks and frees them when the thread ends.
struct ThreadBlocksOwner {
  ThreadBlocks* blocks = new ThreadBlocks;
  ~ThreadBlocksOwner() {
    FreeThreadBlocks(blocks);
    blocks = &g_ended_thread;
  }
};
thread_local ThreadBlocksOwner t_owner;
ThreadBlocks* CurrentPointer() { return t_owner.blocks; }
ThreadBlocks* FirstBlocks() { return t_owner.blocks; }
#endif

// This thread's blocks, or null once it has given them up.
inline ThreadBlocks* CurrentBlocks() {
  ThreadBlocks* blocks = CurrentPointer();
  if (blocks == nullptr) blocks = FirstBlocks();
  return blocks == &g_ended_thread ? nullptr : blocks;
}

}  // namespace

void* TakeSmallBlock(size_t bytes) {
  const size_t c = SmallBlockClass(bytes);
  if (ThreadBlocks* blocks = CurrentBlocks()) {
    if (void* p = blocks->slot[c]) {
      blocks->slot[c] = nullptr;
      return p;
    }
  }
  return std::malloc((c + 1) * kSmallBlockGranule);
}

void GiveBackSmallBlock(void* p, size_t bytes) {
  ThreadBlocks* blocks = CurrentBlocks();
  if (blocks == nullptr) {
    std::free(p);
    return;
  }
  void*& slot = blocks->slot[SmallBlockClass(bytes)];
  if (slot != nullptr) std::free(slot);  // free(nullptr) is a call into the C heap too
  slot = p;
}

}  // namespace ON_ArrayDetail
