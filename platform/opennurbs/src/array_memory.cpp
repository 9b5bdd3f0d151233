// Recycling of small array blocks, one set per thread.
#include "opennurbs_array_memory.h"

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>
#endif

namespace ON_ArrayDetail {
namespace {

// The blocks one thread keeps: at most one per size class.
struct ThreadBlocks {
  void* slot[kSmallBlockClasses] = {};
};

// Marks a thread whose blocks are gone (it is ending): its arrays use the heap directly.
ThreadBlocks g_ended_thread;

// Where each thread finds its own ThreadBlocks: null before the thread's first small block.
// Windows threads keep it in a TLS slot read straight from the thread's TEB, because the
// compiler's thread_local storage costs a library call (and a lock) on every access there.
#ifdef _WIN32
DWORD SlotIndex() {
  static const DWORD index = TlsAlloc();
  return index;
}

ThreadBlocks* CurrentPointer() {
  const DWORD index = SlotIndex();
  if (index < 64) {
    // TEB.TlsSlots[index], the value TlsGetValue gives; GS holds the thread's TEB.
    void* p;
    __asm__("movq %%gs:(%1), %0"
            : "=r"(p)
            : "r"(offsetof(TEB, TlsSlots) + index * sizeof(void*)));
    return static_cast<ThreadBlocks*>(p);
  }
  if (index == TLS_OUT_OF_INDEXES) return &g_ended_thread;  // no recycling at all
  const DWORD error = GetLastError();  // TlsGetValue resets it
  void* p = TlsGetValue(index);
  SetLastError(error);
  return static_cast<ThreadBlocks*>(p);
}

void SetCurrentPointer(ThreadBlocks* blocks) { TlsSetValue(SlotIndex(), blocks); }
#else
thread_local ThreadBlocks* t_blocks = nullptr;

ThreadBlocks* CurrentPointer() { return t_blocks; }
void SetCurrentPointer(ThreadBlocks* blocks) { t_blocks = blocks; }
#endif

// Owns a thread's blocks and frees them when the thread ends.
struct ThreadBlocksOwner {
  ThreadBlocks blocks;
  ThreadBlocksOwner() { SetCurrentPointer(&blocks); }
  ~ThreadBlocksOwner() {
    SetCurrentPointer(&g_ended_thread);
    for (void* p : blocks.slot) std::free(p);
  }
};

// This thread's blocks, or null once it has given them up.
inline ThreadBlocks* CurrentBlocks() {
  ThreadBlocks* blocks = CurrentPointer();
  if (blocks == nullptr) {
    thread_local ThreadBlocksOwner owner;
    blocks = &owner.blocks;
  }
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
