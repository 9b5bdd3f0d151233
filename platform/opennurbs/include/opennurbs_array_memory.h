// Memory of the plain arrays. Small blocks are recycled: a block of up to 128 bytes that an
// array gives back is kept, one per size class and thread, for the next array of that thread
// that needs one of its class, so that building and dropping tiny meshes over and over does
// not reach the heap. A thread's kept blocks are its own (no locks, no atomic operations) and
// are freed when the thread ends. Blocks of a middle size are kept process-wide (below), and
// large blocks are filled and copied in parts on the thread pool.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace ON_ArrayDetail {

constexpr size_t kSmallBlockGranule = 16;
constexpr size_t kSmallBlockClasses = 8;  // 16, 32, ... 128 bytes

inline bool IsSmallBlock(size_t bytes) { return bytes > 0 && bytes <= kSmallBlockGranule * kSmallBlockClasses; }
inline size_t SmallBlockClass(size_t bytes) { return (bytes - 1) / kSmallBlockGranule; }

// A block of at least the whole class size of `bytes` (small), or null.
void* TakeSmallBlock(size_t bytes);
// Takes back a block from TakeSmallBlock for a request of the same class as `bytes`.
void GiveBackSmallBlock(void* p, size_t bytes);

// Blocks of a middle size are kept as well, a few of them and a bounded number of bytes in
// all: the heap hands such blocks back to the system when they are freed, and on some machines
// taking fresh pages from the system again costs far more than filling them. Meshes built one
// after the other (one per body) then reuse the pages of the ones dropped before.
constexpr size_t kKeptBlockMin = size_t{256} << 10;
constexpr size_t kKeptBlockMax = size_t{4} << 20;
inline bool IsKeptBlockSize(size_t bytes) { return bytes >= kKeptBlockMin && bytes <= kKeptBlockMax; }
// A kept block of at least `bytes` (and not much more), else a new one; null when out of memory.
void* TakeKeptBlock(size_t bytes);
// Keeps a block of `bytes` (of a kept size) for TakeKeptBlock, or frees it when there is no room.
void GiveBackKeptBlock(void* p, size_t bytes);
// Frees every kept block now.
void ReleaseKeptBlocks();
// A new block of `new_bytes` holding the `old_bytes` at p, which is freed; null when out of
// memory, p then untouched. A large block is copied by several threads, for the same reason as
// ZeroFill.
void* MoveToLargerBlock(void* p, size_t old_bytes, size_t new_bytes);

// Frees a block of `bytes` bytes (the array's capacity) that came from Reallocate.
inline void Free(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (IsSmallBlock(bytes))
    GiveBackSmallBlock(p, bytes);
  else if (IsKeptBlockSize(bytes))
    GiveBackKeptBlock(p, bytes);
  else
    std::free(p);
}

// realloc for arrays: `p` holds `old_bytes` (null and 0 for none), the result `new_bytes`
// (> 0) with the contents kept up to the smaller size; null when out of memory, `p` then
// untouched.
inline void* Reallocate(void* p, size_t old_bytes, size_t new_bytes) {
  const bool old_small = p != nullptr && IsSmallBlock(old_bytes);
  if (p != nullptr && !old_small && !IsSmallBlock(new_bytes) && !IsKeptBlockSize(new_bytes)) {
    // Large to large.
    if (new_bytes > old_bytes && old_bytes > kKeptBlockMax) return MoveToLargerBlock(p, old_bytes, new_bytes);
    return std::realloc(p, new_bytes);
  }
  if (old_small && IsSmallBlock(new_bytes) && SmallBlockClass(old_bytes) == SmallBlockClass(new_bytes)) return p;
  // A block of the new size's kind, the contents copied over and the old block given back. An
  // array cut down to a middle size so moves into a kept block rather than going on holding its
  // large block, which is better kept for the next array.
  void* q = IsSmallBlock(new_bytes)     ? TakeSmallBlock(new_bytes)
            : IsKeptBlockSize(new_bytes) ? TakeKeptBlock(new_bytes)
                                         : std::malloc(new_bytes);
  if (q == nullptr) return nullptr;
  if (p != nullptr) {
    std::memcpy(q, p, old_bytes < new_bytes ? old_bytes : new_bytes);
    Free(p, old_bytes);
  }
  return q;
}

// Zero-fills `bytes` bytes at `p`. A large block is filled by several threads: on some
// machines the first touch of fresh pages costs far more than the filling itself, and page
// faults taken on several cores overlap. The block is filled whole in any case; a part the
// thread pool cannot take is filled by the caller's thread.
void ZeroFill(void* p, size_t bytes);

}  // namespace ON_ArrayDetail
