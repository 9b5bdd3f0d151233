// Zero-filling of array memory.
#include "opennurbs_array_memory.h"

#include <algorithm>
#include <cstring>

#include "parallel.h"

namespace {
constexpr size_t kParallelFillFrom = size_t{1} << 20;  // below this one memset is cheaper
constexpr unsigned kMaxFillParts = 4;                  // more gain little
constexpr size_t kPage = 4096;
}  // namespace

void ON_ArrayDetail::ZeroFill(void* p, size_t bytes) {
  const unsigned parts = bytes < kParallelFillFrom ? 1 : std::min(ON_Internal::ParallelParts(), kMaxFillParts);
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
