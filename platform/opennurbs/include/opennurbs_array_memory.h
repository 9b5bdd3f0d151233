// Memory of the plain arrays. Small blocks are recycled: a block of up to 128 bytes that an
// array gives back is kept, one per size class and thread, for the next array of that thread
// that needs one of its class, so that building and dropping tiny meshes over and over does
// not reach the heap. A thread's kept blocks are its own (no locks, no atomic operations) and
// are freed when the thread ends.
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

// Frees a block of `bytes` bytes (the array's capacity) that came from Reallocate.
inline void Free(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (IsSmallBlock(bytes))
    GiveBackSmallBlock(p, bytes);
  else
    std::free(p);
}

// realloc for arrays: `p` holds `old_bytes` (null and 0 for none), the result `new_bytes`
// (> 0) with the contents kept up to the smaller size; null when out of memory, `p` then
// untouched.
inline void* Reallocate(void* p, size_t old_bytes, size_t new_bytes) {
  const bool old_small = p != nullptr && IsSmallBlock(old_bytes);
  if (IsSmallBlock(new_bytes)) {
    if (old_small && SmallBlockClass(old_bytes) == SmallBlockClass(new_bytes)) return p;
    void* q = TakeSmallBlock(new_bytes);
    if (q == nullptr) return nullptr;
    if (p != nullptr) {
      std::memcpy(q, p, old_bytes < new_bytes ? old_bytes : new_bytes);
      Free(p, old_bytes);
    }
    return q;
  }
  if (old_small) {
    void* q = std::malloc(new_bytes);
    if (q == nullptr) return nullptr;
    std::memcpy(q, p, old_bytes);
    GiveBackSmallBlock(p, old_bytes);
    return q;
  }
  return std::realloc(p, new_bytes);
}

}  // namespace ON_ArrayDetail
