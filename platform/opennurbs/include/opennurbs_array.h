// Dynamic arrays: ON_SimpleArray for plain (bitwise copyable) types, ON_ClassArray for
// classes that need construction and destruction.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <new>
#include <type_traits>
#include <utility>

#include "opennurbs_array_memory.h"

namespace ON_ArrayDetail {

// Capacity for growing past `count` elements of `element_size` bytes: 4 for tiny arrays,
// otherwise doubling; once an array is larger than 256 MB each step adds at most about
// 256 MB, so enormous arrays do not overshoot memory.
inline int GrowCapacity(int count, size_t element_size) {
  const size_t step_limit = 32u * sizeof(void*) * 1024u * 1024u;
  if (count <= 2) return 4;
  const size_t bytes = static_cast<size_t>(count) * element_size;
  long long next;
  if (bytes <= step_limit || count < 8) {
    next = 2LL * count;
  } else {
    long long delta = 8 + static_cast<long long>(step_limit / element_size);
    if (delta > count) delta = count;
    next = static_cast<long long>(count) + delta;
  }
  if (next > INT_MAX) next = INT_MAX;
  return static_cast<int>(next);
}

[[noreturn]] inline void OutOfMemory() { throw std::bad_alloc(); }

struct LentStorage;

}  // namespace ON_ArrayDetail

template <class T>
class ON_SimpleArray {
  static_assert(std::is_trivially_copyable<T>::value,
                "ON_SimpleArray copies its elements bitwise; use ON_ClassArray");

public:
  ON_SimpleArray() noexcept = default;
  // Capacity c, count 0.
  explicit ON_SimpleArray(size_t c) { if (c > 0) SetCapacity(c); }
  ON_SimpleArray(const ON_SimpleArray& src) { *this = src; }
  ON_SimpleArray(ON_SimpleArray&& src) noexcept
      : m_a(src.m_a), m_count(src.m_count), m_capacity(src.m_capacity) {
    src.m_a = nullptr; src.m_count = 0; src.m_capacity = 0;
  }
  ~ON_SimpleArray() { ON_ArrayDetail::Free(m_a, Bytes()); }

  // Deep copy. An empty source sets count 0 and keeps this array's memory.
  ON_SimpleArray& operator=(const ON_SimpleArray& src) {
    if (this == &src) return *this;
    if (src.m_count <= 0) { m_count = 0; return *this; }
    if (m_capacity < src.m_count) SetCapacity(src.m_count);
    std::memcpy(static_cast<void*>(m_a), src.m_a, static_cast<size_t>(src.m_count) * sizeof(T));
    m_count = src.m_count;
    return *this;
  }
  ON_SimpleArray& operator=(ON_SimpleArray&& src) noexcept {
    if (this != &src) {
      ON_ArrayDetail::Free(m_a, Bytes());
      m_a = src.m_a; m_count = src.m_count; m_capacity = src.m_capacity;
      src.m_a = nullptr; src.m_count = 0; src.m_capacity = 0;
    }
    return *this;
  }

  int Count() const { return m_count; }
  unsigned int UnsignedCount() const { return static_cast<unsigned int>(m_count); }
  int Capacity() const { return m_capacity; }
  size_t SizeOfElement() const { return sizeof(T); }

  // Null when no memory has been allocated.
  T* Array() { return m_a; }
  const T* Array() const { return m_a; }

  // No bounds check.
  template <class I, typename std::enable_if<std::is_integral<I>::value, int>::type = 0>
  T& operator[](I i) { return m_a[i]; }
  template <class I, typename std::enable_if<std::is_integral<I>::value, int>::type = 0>
  const T& operator[](I i) const { return m_a[i]; }

  // Null when out of range.
  T* First() { return m_count > 0 ? m_a : nullptr; }
  const T* First() const { return m_count > 0 ? m_a : nullptr; }
  T* Last() { return m_count > 0 ? m_a + (m_count - 1) : nullptr; }
  const T* Last() const { return m_count > 0 ? m_a + (m_count - 1) : nullptr; }
  T* At(int i) { return (i >= 0 && i < m_count) ? m_a + i : nullptr; }
  const T* At(int i) const { return (i >= 0 && i < m_count) ? m_a + i : nullptr; }

  // Safe when x is an element of this array.
  void Append(const T& x) {
    if (m_count == m_capacity) {
      AppendGrowing(x);
    } else {
      m_a[m_count++] = x;
    }
  }

  // Appends n elements; p may point into this array.
  void Append(int n, const T* p) {
    if (n <= 0 || p == nullptr) return;
    if (static_cast<long long>(m_count) + n > INT_MAX) ON_ArrayDetail::OutOfMemory();
    const int needed = m_count + n;
    if (needed > m_capacity) {
      const bool inside = m_a != nullptr && p >= m_a && p < m_a + m_capacity;
      const std::ptrdiff_t offset = inside ? p - m_a : 0;
      int cap = ON_ArrayDetail::GrowCapacity(m_count, sizeof(T));
      if (cap < needed) cap = needed;
      SetCapacity(static_cast<size_t>(cap));
      if (inside) p = m_a + offset;
    }
    std::memmove(static_cast<void*>(m_a + m_count), p, static_cast<size_t>(n) * sizeof(T));
    m_count = needed;
  }

  // Appends one zero-filled element.
  T& AppendNew() {
    if (m_count == m_capacity) Grow();
    std::memset(static_cast<void*>(m_a + m_count), 0, sizeof(T));
    return m_a[m_count++];
  }

  // Inserts x before position i (0 <= i <= Count()); other positions are ignored.
  void Insert(int i, const T& x) {
    if (i < 0 || i > m_count) return;
    const T copy = x;
    if (m_count == m_capacity)
      SetCapacity(static_cast<size_t>(ON_ArrayDetail::GrowCapacity(m_count, sizeof(T))));
    if (i < m_count)
      std::memmove(static_cast<void*>(m_a + i + 1), m_a + i,
                   static_cast<size_t>(m_count - i) * sizeof(T));
    m_a[i] = copy;
    ++m_count;
  }

  // Removes the last element.
  void Remove() { Remove(m_count - 1); }
  // Removes element i, shifting the later ones down; the freed slot is zero-filled.
  void Remove(int i) {
    if (i < 0 || i >= m_count) return;
    if (i < m_count - 1)
      std::memmove(static_cast<void*>(m_a + i), m_a + i + 1,
                   static_cast<size_t>(m_count - 1 - i) * sizeof(T));
    --m_count;
    std::memset(static_cast<void*>(m_a + m_count), 0, sizeof(T));
  }

  // Count 0, memory kept, the whole buffer zero-filled.
  void Empty() {
    if (m_a != nullptr)
      std::memset(static_cast<void*>(m_a), 0, static_cast<size_t>(m_capacity) * sizeof(T));
    m_count = 0;
  }
  // Frees the memory; count and capacity 0.
  void Destroy() {
    ON_ArrayDetail::Free(m_a, Bytes());
    m_a = nullptr; m_count = 0; m_capacity = 0;
  }
  // Frees the memory, then works in `capacity` slots at p, of which the first `count` are in
  // use. Memory that came from elsewhere must be taken back with KeepArray before this array
  // would free it (on Destroy, growth or destruction).
  void SetArray(T* p, int count, int capacity) {
    Destroy();
    if (p == nullptr || capacity <= 0) return;
    m_a = p;
    m_capacity = capacity;
    m_count = count < 0 ? 0 : (count > capacity ? capacity : count);
  }
  // Gives up the memory without freeing it: returns it, and the array is empty.
  T* KeepArray() {
    T* p = m_a;
    m_a = nullptr; m_count = 0; m_capacity = 0;
    return p;
  }
  // Zero-fills the allocated memory; the count is unchanged.
  void Zero() {
    if (m_a != nullptr)
      std::memset(static_cast<void*>(m_a), 0, static_cast<size_t>(m_capacity) * sizeof(T));
  }

  // Grows the capacity to at least n.
  void Reserve(size_t n) {
    if (n > static_cast<size_t>(m_capacity)) SetCapacity(n);
  }
  // Reallocates to exactly n slots; new slots are zero-filled, the count is cut if needed,
  // and 0 frees the memory.
  void SetCapacity(size_t n) {
    if (n > static_cast<size_t>(INT_MAX)) ON_ArrayDetail::OutOfMemory();
    const int cap = static_cast<int>(n);
    if (cap == m_capacity) return;
    if (cap == 0) { Destroy(); return; }
    void* p = ON_ArrayDetail::Reallocate(static_cast<void*>(m_a), Bytes(), n * sizeof(T));
    if (p == nullptr) ON_ArrayDetail::OutOfMemory();
    m_a = static_cast<T*>(p);
    if (cap > m_capacity)
      ON_ArrayDetail::ZeroFill(static_cast<void*>(m_a + m_capacity),
                               static_cast<size_t>(cap - m_capacity) * sizeof(T));
    m_capacity = cap;
    if (m_count > cap) m_count = cap;
  }
  // Applies only when 0 <= n <= Capacity(); otherwise ignored. Elements are not initialized.
  void SetCount(int n) {
    if (n >= 0 && n <= m_capacity) m_count = n;
  }

protected:
  friend struct ON_ArrayDetail::LentStorage;
  size_t Bytes() const { return static_cast<size_t>(m_capacity) * sizeof(T); }

  // The growing steps of the appends stay out of line, so that an inlined append is small.
  [[gnu::noinline]] void Grow() {
    SetCapacity(static_cast<size_t>(ON_ArrayDetail::GrowCapacity(m_count, sizeof(T))));
  }
  [[gnu::noinline]] void AppendGrowing(const T& x) {
    const T copy = x;
    Grow();
    m_a[m_count++] = copy;
  }

  T* m_a = nullptr;
  int m_count = 0;
  int m_capacity = 0;
};

// Every slot up to Capacity() holds a live, default-constructed (or assigned) object.
// Growth relocates elements with their move (or copy) constructor, so T needs no bitwise
// relocation guarantee.
template <class T>
class ON_ClassArray {
public:
  ON_ClassArray() noexcept = default;
  explicit ON_ClassArray(size_t c) { if (c > 0) SetCapacity(c); }
  ON_ClassArray(const ON_ClassArray& src) { *this = src; }
  ON_ClassArray(ON_ClassArray&& src) noexcept
      : m_a(src.m_a), m_count(src.m_count), m_capacity(src.m_capacity) {
    src.m_a = nullptr; src.m_count = 0; src.m_capacity = 0;
  }
  ~ON_ClassArray() { Destroy(); }

  // Element-wise copy with T::operator=. An empty source only sets count 0.
  ON_ClassArray& operator=(const ON_ClassArray& src) {
    if (this == &src) return *this;
    if (src.m_count <= 0) { m_count = 0; return *this; }
    if (m_capacity < src.m_count) SetCapacity(static_cast<size_t>(src.m_count));
    for (int i = 0; i < src.m_count; ++i) m_a[i] = src.m_a[i];
    m_count = src.m_count;
    return *this;
  }
  ON_ClassArray& operator=(ON_ClassArray&& src) noexcept {
    if (this != &src) {
      Destroy();
      m_a = src.m_a; m_count = src.m_count; m_capacity = src.m_capacity;
      src.m_a = nullptr; src.m_count = 0; src.m_capacity = 0;
    }
    return *this;
  }

  int Count() const { return m_count; }
  unsigned int UnsignedCount() const { return static_cast<unsigned int>(m_count); }
  int Capacity() const { return m_capacity; }

  T* Array() { return m_a; }
  const T* Array() const { return m_a; }

  // No bounds check.
  template <class I, typename std::enable_if<std::is_integral<I>::value, int>::type = 0>
  T& operator[](I i) { return m_a[i]; }
  template <class I, typename std::enable_if<std::is_integral<I>::value, int>::type = 0>
  const T& operator[](I i) const { return m_a[i]; }

  T* First() { return m_count > 0 ? m_a : nullptr; }
  const T* First() const { return m_count > 0 ? m_a : nullptr; }
  T* Last() { return m_count > 0 ? m_a + (m_count - 1) : nullptr; }
  const T* Last() const { return m_count > 0 ? m_a + (m_count - 1) : nullptr; }
  T* At(int i) { return (i >= 0 && i < m_count) ? m_a + i : nullptr; }
  const T* At(int i) const { return (i >= 0 && i < m_count) ? m_a + i : nullptr; }

  // Assigns x to the next slot with T::operator=. Safe when x is an element of this array.
  void Append(const T& x) {
    if (m_count == m_capacity) {
      if (m_a != nullptr && &x >= m_a && &x < m_a + m_capacity) {
        T copy(x);
        Grow();
        m_a[m_count++] = copy;
        return;
      }
      Grow();
    }
    m_a[m_count] = x;
    ++m_count;
  }

  // A freshly default-constructed element at the end.
  T& AppendNew() {
    if (m_count == m_capacity) Grow();
    T* slot = m_a + m_count;
    slot->~T();
    new (static_cast<void*>(slot)) T();
    ++m_count;
    return *slot;
  }

  // Removes the last element.
  void Remove() { Remove(m_count - 1); }
  // Removes element i; later elements move down one place.
  void Remove(int i) {
    if (i < 0 || i >= m_count) return;
    for (int k = i; k + 1 < m_count; ++k) m_a[k] = std::move(m_a[k + 1]);
    --m_count;
    T* slot = m_a + m_count;
    slot->~T();
    new (static_cast<void*>(slot)) T();
  }

  // Destroys and re-default-constructs the first Count() elements; capacity kept.
  void Empty() {
    for (int i = 0; i < m_count; ++i) {
      m_a[i].~T();
      new (static_cast<void*>(m_a + i)) T();
    }
    m_count = 0;
  }
  // Destroys every slot and frees the memory.
  void Destroy() {
    if (m_a != nullptr) {
      for (int i = m_capacity - 1; i >= 0; --i) m_a[i].~T();
      ::operator delete(static_cast<void*>(m_a));
    }
    m_a = nullptr; m_count = 0; m_capacity = 0;
  }

  void Reserve(size_t n) {
    if (n > static_cast<size_t>(m_capacity)) SetCapacity(n);
  }
  // Exactly n slots; existing elements beyond n are destroyed, 0 frees.
  void SetCapacity(size_t n) {
    if (n > static_cast<size_t>(INT_MAX)) ON_ArrayDetail::OutOfMemory();
    const int cap = static_cast<int>(n);
    if (cap == m_capacity) return;
    if (cap == 0) { Destroy(); return; }
    T* fresh = static_cast<T*>(::operator new(n * sizeof(T)));
    const int keep = m_count < cap ? m_count : cap;
    int built = 0;
    try {
      for (; built < keep; ++built)
        new (static_cast<void*>(fresh + built)) T(std::move_if_noexcept(m_a[built]));
      for (; built < cap; ++built) new (static_cast<void*>(fresh + built)) T();
    } catch (...) {
      while (built > 0) fresh[--built].~T();
      ::operator delete(static_cast<void*>(fresh));
      throw;
    }
    if (m_a != nullptr) {
      for (int i = m_capacity - 1; i >= 0; --i) m_a[i].~T();
      ::operator delete(static_cast<void*>(m_a));
    }
    m_a = fresh;
    m_capacity = cap;
    m_count = keep;
  }
  // Applies only when 0 <= n <= Capacity(); otherwise ignored.
  void SetCount(int n) {
    if (n >= 0 && n <= m_capacity) m_count = n;
  }

protected:
  void Grow() { SetCapacity(static_cast<size_t>(ON_ArrayDetail::GrowCapacity(m_count, sizeof(T)))); }

  T* m_a = nullptr;
  int m_count = 0;
  int m_capacity = 0;
};

namespace ON_ArrayDetail {

// Storage that an owner lends to one of its plain arrays for a while: the array then views
// `count` elements at `p` with exactly that capacity. Only the owner may change such an
// array, without growing it, and it takes the storage back (leaving the array empty, without
// memory) before anything else uses, frees or destroys the array.
struct LentStorage {
  template <class T>
  static T* Lend(ON_SimpleArray<T>& a, T* p, int count) {
    a.m_a = p;
    a.m_count = count;
    a.m_capacity = count;
    return p;
  }
  template <class T>
  static void TakeBack(ON_SimpleArray<T>& a) {
    a.m_a = nullptr;
    a.m_count = 0;
    a.m_capacity = 0;
  }
};

}  // namespace ON_ArrayDetail
