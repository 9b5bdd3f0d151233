// Kept blocks and zero-filling of array memory.
#include "opennurbs_array_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

void ON_ArrayDetail::ZeroFill(void* p, size_t bytes) {
  // Blocks up to the kept size are mostly pages already touched (kept blocks), and one memset
  // is cheaper for them than handing out parts.
  const unsigned parts = bytes <= kKeptBlockMax ? 1 : std::min(ON_Internal::ParallelParts(), kMaxFillParts);
  if (parts < 2) {
    std::memset(p, 0, bytes);
    return;
  }
  char* const base = static_cast<char*>(p);
  // Shares of whole pages, so that no page is touched by two threads.
  const size_t share = (bytes / parts + kPage - 1) / kPage * kPage;
  ON_Internal::RunParts(parts, [base, bytes, share](unsigned k) {
    const size_t begin = std::min(bytes, share * k);
    const size_t end = std::min(bytes, begin + share);
    std::memset(base + begin, 0, end - begin);
  });
}
