// Temporary working storage: on the stack for small sizes, on the heap otherwise, so that
// operations on tiny meshes do not allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace ON_Internal {

template <class T, size_t N>
class ScratchBuffer {
public:
  explicit ScratchBuffer(size_t n) {
    if (n <= N) {
      m_p = m_local;
    } else {
      if (n > PTRDIFF_MAX / sizeof(T)) throw std::bad_alloc();
      m_heap.reset(new T[n]);
      m_p = m_heap.get();
    }
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  T* data() { return m_p; }
  T& operator[](size_t i) { return m_p[i]; }
  const T& operator[](size_t i) const { return m_p[i]; }

private:
  T m_local[N];
  std::unique_ptr<T[]> m_heap;
  T* m_p = nullptr;
};

// Strict weak order on coordinates that stays consistent with NaN: NaN sorts after every
// number and is equivalent to any other NaN. +0 and -0 are equivalent.
template <class R>
inline bool CoordLess(R a, R b) {
  if (a < b) return true;
  if (a != a) return false;  // a is NaN: never before anything
  return b != b;             // a is a number, b is NaN
}

template <class P>
inline bool PointLess(const P& a, const P& b) {
  if (CoordLess(a.x, b.x)) return true;
  if (CoordLess(b.x, a.x)) return false;
  if (CoordLess(a.y, b.y)) return true;
  if (CoordLess(b.y, a.y)) return false;
  return CoordLess(a.z, b.z);
}

template <class P>
inline bool PointEqual(const P& a, const P& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace ON_Internal
