// Combining vertices at identical locations.
#include "opennurbs_mesh.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "opennurbs_parallel.h"

namespace {

// Maps a float to an unsigned key whose order is the numeric order; -0 and +0 get the same
// key, so they compare equal. Equal keys mean bitwise-equal values (apart from the zero sign).
inline uint32_t OrderKeyOfBits(uint32_t bits) {
  if ((bits << 1) == 0) bits = 0;
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}
inline uint32_t OrderKey(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return OrderKeyOfBits(bits);
}

struct VertexKey {
  uint32_t k[3];
  int index;
};

// Compares the optional attributes of two vertices: -1, 0 or +1.
struct AttributeCompare {
  const ON_3fVector* N = nullptr;
  const ON_2fPoint* T = nullptr;
  const ON_Color* C = nullptr;

  static int Cmp(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

  int operator()(int a, int b) const {
    int c = 0;
    if (N != nullptr) {
      for (int i = 0; i < 3 && c == 0; ++i) c = Cmp(OrderKey(N[a][i]), OrderKey(N[b][i]));
      if (c != 0) return c;
    }
    if (T != nullptr) {
      for (int i = 0; i < 2 && c == 0; ++i) c = Cmp(OrderKey(T[a][i]), OrderKey(T[b][i]));
      if (c != 0) return c;
    }
    if (C != nullptr) {
      c = Cmp(static_cast<unsigned int>(C[a]), static_cast<unsigned int>(C[b]));
      if (c != 0) return c;
    }
    return 0;
  }

  bool Any() const { return N != nullptr || T != nullptr || C != nullptr; }
};

// Three-way comparison of the full identity key (position, then attributes).
inline int CompareIdentity(const VertexKey& a, const VertexKey& b, const AttributeCompare& attr) {
  for (int i = 0; i < 3; ++i)
    if (a.k[i] != b.k[i]) return a.k[i] < b.k[i] ? -1 : 1;
  return attr.Any() ? attr(a.index, b.index) : 0;
}

// Groups vertices by position alone, for meshes of up to kMaxVertices vertices, with little
// memory of its own: one hash table of the distinct positions, split by hash into parts that
// threads fill side by side, each sorted on its own; the parts are then merged into the final
// numbering. The vertex array itself serves as scratch: once every position is in a table,
// the first float of each vertex is replaced by the vertex's place in the tables, and at the
// end the array receives the combined vertices in place.
class PositionGroups {
public:
  static constexpr int kMaxVertices = 1 << 26;

  PositionGroups(ON_3fPoint* V, int n) : m_V(V), m_n(n) {
    int parts = 1;
    if (static_cast<size_t>(n) >= kThreadedVertices)
      parts = static_cast<int>(std::min<unsigned>(ON_Internal::ParallelParts(), kMaxParts));
    while (parts & (parts - 1)) parts &= parts - 1;  // a power of two
    m_parts.resize(static_cast<size_t>(parts));
    m_part_shift = 64;
    for (int p = parts; p > 1; p >>= 1) --m_part_shift;
  }

  // Fills the tables; the number of distinct positions.
  int Group() {
    Run(PartCount(), [this](int p) { Fill(p); });
    size_t groups = 0;
    for (const Part& part : m_parts) groups += part.used;
    m_group_count = static_cast<int>(groups);
    return m_group_count;
  }

  // Renumbers, once Group() found fewer groups than vertices: every face index in [0, n)
  // becomes its vertex's group, and the vertex array holds the group positions in its first
  // group_count places. `remap` receives the group of each vertex and `rep` the highest
  // original index of each group, when not null.
  void Renumber(ON_MeshFace* F, int face_count, std::vector<int>* remap, std::vector<int>* rep) {
    const int G = m_group_count;
    // Everything that can fail to allocate comes before the vertices are touched.
    std::unique_ptr<uint8_t[]> order(new uint8_t[static_cast<size_t>(G)]);
    if (remap != nullptr) remap->resize(static_cast<size_t>(m_n));
    if (rep != nullptr) rep->resize(static_cast<size_t>(G));

    m_keep_index = rep != nullptr;
    const int tasks = PartCount();
    Run(tasks, [this, tasks](int t) {
      const int begin = Share(m_n, tasks, t), end = Share(m_n, tasks, t + 1);
      Place(begin, end);
    });
    Run(tasks, [this](int p) { SortPart(p); });
    Split(tasks);
    Run(tasks, [this, &order](int t) { Merge(t, order.get()); });
    Run(tasks, [this, tasks, F, face_count](int t) {
      const int begin = Share(face_count, tasks, t), end = Share(face_count, tasks, t + 1);
      for (int f = begin; f < end; ++f) {
        // The vertices two steps ahead, their groups one step ahead.
        if (f + 2 * kAhead < end)
          for (int k = 0; k < 4; ++k) {
            const int vi = F[f + 2 * kAhead].vi[k];
            if (vi >= 0 && vi < m_n) Prefetch(&m_V[vi]);
          }
        if (f + kAhead < end)
          for (int k = 0; k < 4; ++k) {
            const int vi = F[f + kAhead].vi[k];
            if (vi >= 0 && vi < m_n) PrefetchGroup(vi);
          }
        for (int k = 0; k < 4; ++k) {
          const int vi = F[f].vi[k];
          if (vi >= 0 && vi < m_n) F[f].vi[k] = GroupOf(vi);
        }
      }
    });
    if (remap != nullptr)
      for (int i = 0; i < m_n; ++i) (*remap)[static_cast<size_t>(i)] = GroupOf(i);

    // The group positions, to the front of the vertex array.
    Run(tasks, [this, &order, rep](int t) {
      size_t head[kMaxParts];
      int g = 0;
      for (int p = 0; p < PartCount(); ++p) {
        head[p] = m_split[t][p];
        g += static_cast<int>(head[p]);
      }
      const int end = RangeStart(t + 1);
      for (; g < end; ++g) {
        const int p = order[static_cast<size_t>(g)];
        const Slot& e = m_parts[static_cast<size_t>(p)].slots[head[p]++];
        std::memcpy(static_cast<void*>(&m_V[g]), &e, sizeof(ON_3fPoint));
        if (rep != nullptr) (*rep)[static_cast<size_t>(g)] = static_cast<int>(e.rep);
      }
    });
  }

private:
  static constexpr int kMaxParts = 4;
  static constexpr int kAhead = 16;  // lookups prefetched this far ahead
  static constexpr size_t kThreadedVertices = 1u << 17;
  static constexpr int kSlotBits = 28;  // a place in the tables: part << kSlotBits | slot
  static constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr uint32_t kPayload = (1u << 28) - 1;  // vertex index or slot
  static constexpr int kNegativeZeroShift = 28;          // three flags: x, y, z are -0
  static constexpr uint32_t kNegativeZero = 7u << kNegativeZeroShift;

  // A distinct position: the order keys of x, y and z and its highest vertex index so far
  // with flags for its coordinates that are -0. Once sorted, the index becomes the slot the
  // position had unless the index is wanted; after the merge: the position's exact floats
  // and that index.
  struct Slot {
    uint32_t k[3];
    uint32_t rep;  // kEmpty: unused
  };

  struct Part {
    ON_SimpleArray<Slot> slots;  // array memory: a block given back serves the next mesh
    size_t capacity = 0;
    size_t used = 0;
    // slot -> group, in the last quarter of the table once the used slots are at its front
    // and sorted; the table is at most half full.
    uint32_t* Groups() { return reinterpret_cast<uint32_t*>(slots.Array() + capacity * 3 / 4); }
  };

  int PartCount() const { return static_cast<int>(m_parts.size()); }
  // task(0), ..., task(count - 1) on the thread pool.
  template <class Task>
  static void Run(int count, const Task& task) {
    if (count == 1) {
      task(0);
      return;
    }
    ON_Internal::RunParts(static_cast<unsigned>(count),
                          [&task](unsigned t) { task(static_cast<int>(t)); });
  }
  static int Share(int count, int parts, int t) {
    return static_cast<int>(static_cast<long long>(count) * t / parts);
  }

  // A hint to fetch the cache line at p; GCC drops some __builtin_prefetch calls in loops.
  static void Prefetch(const void* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#elif defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
  }

  static uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  }
  static uint32_t Key(uint32_t bits) {
    if ((bits << 1) == 0) bits = 0;
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  }
  static uint32_t NegativeZeros(const uint32_t b[3]) {
    return static_cast<uint32_t>((b[0] == 0x80000000u) | (b[1] == 0x80000000u) << 1 |
                                 (b[2] == 0x80000000u) << 2)
           << kNegativeZeroShift;
  }
  static uint32_t FromKey(uint32_t key) {
    return (key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key;
  }
  static uint64_t Hash(const uint32_t k[3]) {
    const uint64_t hi = static_cast<uint64_t>(k[0]) << 32 | k[1];
    uint64_t h = hi * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(k[2]) * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
  }
  uint64_t HashAt(int i) const {
    const uint32_t k[3] = {Key(Bits(m_V[i].x)), Key(Bits(m_V[i].y)), Key(Bits(m_V[i].z))};
    return Hash(k);
  }
  int PartOf(uint64_t h) const { return m_part_shift >= 64 ? 0 : static_cast<int>(h >> m_part_shift); }

  static void Clear(Slot* slots, size_t capacity) {
    for (size_t s = 0; s < capacity; ++s) slots[s].rep = kEmpty;
  }

  // Every position of part p into its table, each with the highest index it has.
  void Fill(int p) {
    Part& part = m_parts[static_cast<size_t>(p)];
    size_t capacity = 16;
    while (capacity * m_parts.size() < static_cast<size_t>(m_n) / 3) capacity <<= 1;
    part.slots.Destroy();
    part.slots.SetCapacity(capacity);
    part.capacity = capacity;
    Clear(part.slots.Array(), capacity);
    size_t mask = capacity - 1;
    Slot* slots = part.slots.Array();
    size_t used = 0;
    // Hashes run kAhead vertices ahead of the lookups, whose table lines are fetched then.
    uint64_t ahead[kAhead];
    for (int i = 0; i < kAhead && i < m_n; ++i) {
      ahead[i] = HashAt(i);
      if (PartOf(ahead[i]) == p) Prefetch(&slots[ahead[i] & mask]);
    }
    for (int i = 0; i < m_n; ++i) {
      const uint64_t h = ahead[i % kAhead];
      if (i + kAhead < m_n) {
        const uint64_t next = HashAt(i + kAhead);
        ahead[i % kAhead] = next;
        if (PartOf(next) == p) Prefetch(&slots[next & mask]);
      }
      if (PartOf(h) != p) continue;
      const uint32_t b[3] = {Bits(m_V[i].x), Bits(m_V[i].y), Bits(m_V[i].z)};
      const uint32_t k[3] = {Key(b[0]), Key(b[1]), Key(b[2])};
      const uint32_t rep = static_cast<uint32_t>(i) | NegativeZeros(b);
      size_t s = static_cast<size_t>(h) & mask;
      for (;;) {
        Slot& e = slots[s];
        if (e.rep == kEmpty) {
          e = Slot{{k[0], k[1], k[2]}, rep};
          ++used;
          break;
        }
        if (e.k[0] == k[0] && e.k[1] == k[1] && e.k[2] == k[2]) {
          e.rep = rep;
          break;
        }
        s = (s + 1) & mask;
      }
      if (used * 2 > capacity) {
        // Keep the table at most half full.
        const size_t wider = capacity * 2;
        ON_SimpleArray<Slot> fresh;
        fresh.SetCapacity(wider);
        Clear(fresh.Array(), wider);
        const size_t wmask = wider - 1;
        for (size_t t = 0; t < capacity; ++t) {
          if (slots[t].rep == kEmpty) continue;
          size_t w = static_cast<size_t>(Hash(slots[t].k)) & wmask;
          while (fresh[w].rep != kEmpty) w = (w + 1) & wmask;
          fresh[w] = slots[t];
        }
        part.slots = std::move(fresh);
        slots = part.slots.Array();
        capacity = wider;
        mask = wmask;
        part.capacity = capacity;
      }
    }
    part.used = used;
  }

  // The place of each vertex in [begin, end) in the tables, into its x.
  void Place(int begin, int end) {
    uint64_t ahead[kAhead];
    auto prefetch = [this](uint64_t h) {
      const Part& part = m_parts[static_cast<size_t>(PartOf(h))];
      const Slot* slot = part.slots.Array() + (h & (part.capacity - 1));
      Prefetch(slot);
    };
    for (int i = begin; i < begin + kAhead && i < end; ++i) {
      ahead[i - begin] = HashAt(i);
      prefetch(ahead[i - begin]);
    }
    for (int i = begin; i < end; ++i) {
      const int a = (i - begin) % kAhead;
      const uint64_t h = ahead[a];
      const uint32_t k[3] = {Key(Bits(m_V[i].x)), Key(Bits(m_V[i].y)), Key(Bits(m_V[i].z))};
      if (i + kAhead < end) {
        ahead[a] = HashAt(i + kAhead);
        prefetch(ahead[a]);
      }
      const int p = PartOf(h);
      const Part& part = m_parts[static_cast<size_t>(p)];
      const size_t mask = part.capacity - 1;
      const Slot* slots = part.slots.Array();
      size_t s = static_cast<size_t>(h) & mask;
      while (slots[s].rep == kEmpty || slots[s].k[0] != k[0] || slots[s].k[1] != k[1] ||
             slots[s].k[2] != k[2])
        s = (s + 1) & mask;
      const uint32_t place = static_cast<uint32_t>(p) << kSlotBits | static_cast<uint32_t>(s);
      std::memcpy(&m_V[i].x, &place, sizeof place);
    }
  }

  static bool KeyLess(const Slot& a, const Slot& b) {
    if (a.k[0] != b.k[0]) return a.k[0] < b.k[0];
    if (a.k[1] != b.k[1]) return a.k[1] < b.k[1];
    return a.k[2] < b.k[2];
  }

  // The used slots of part p to the front of its table, in descending order of position.
  void SortPart(int p) {
    Part& part = m_parts[static_cast<size_t>(p)];
    Slot* slots = part.slots.Array();
    size_t used = 0;
    for (size_t s = 0; s < part.capacity; ++s) {
      if (slots[s].rep == kEmpty) continue;
      slots[used] = slots[s];
      if (!m_keep_index) slots[used].rep = (slots[s].rep & kNegativeZero) | static_cast<uint32_t>(s);
      ++used;
    }
    // A least-significant-digit radix sort by bytes of the keys, through the second half of
    // the table (free: the table is at most half full); bytes that all keys share are
    // skipped, as most are for positions on a grid.
    size_t count[12][256] = {};
    for (size_t j = 0; j < used; ++j)
      for (int d = 0; d < 12; ++d) ++count[d][255 - (slots[j].k[2 - d / 4] >> (8 * (d % 4)) & 0xFF)];
    Slot* from = slots;
    Slot* to = slots + part.capacity / 2;
    for (int d = 0; d < 12; ++d) {
      size_t* c = count[d];
      if (used == 0 || c[255 - (slots[0].k[2 - d / 4] >> (8 * (d % 4)) & 0xFF)] == used) continue;
      size_t start = 0;
      for (int b = 0; b < 256; ++b) {
        const size_t n = c[b];
        c[b] = start;
        start += n;
      }
      for (size_t j = 0; j < used; ++j) {
        const Slot& e = from[j];
        to[c[255 - (e.k[2 - d / 4] >> (8 * (d % 4)) & 0xFF)]++] = e;
      }
      std::swap(from, to);
    }
    if (from != slots) std::memcpy(static_cast<void*>(slots), from, used * sizeof(Slot));
  }

  // Ranges of the final numbering, one per task, cut at keys of the largest part: task t
  // takes the slots [m_split[t][p], m_split[t + 1][p]) of each part p.
  void Split(int tasks) {
    int q = 0;
    for (int p = 1; p < PartCount(); ++p)
      if (m_parts[static_cast<size_t>(p)].used > m_parts[static_cast<size_t>(q)].used) q = p;
    const Part& largest = m_parts[static_cast<size_t>(q)];
    for (int t = 0; t <= tasks; ++t)
      for (int p = 0; p < PartCount(); ++p) {
        const Part& part = m_parts[static_cast<size_t>(p)];
        if (t == 0 || t == tasks) {
          m_split[t][p] = t == 0 ? 0 : part.used;
          continue;
        }
        const Slot cut = largest.slots[largest.used * static_cast<size_t>(t) / static_cast<size_t>(tasks)];
        m_split[t][p] = static_cast<size_t>(
            std::partition_point(part.slots.Array(), part.slots.Array() + part.used,
                                 [&cut](const Slot& e) { return KeyLess(cut, e); }) -
            part.slots.Array());
      }
  }
  int RangeStart(int t) const {
    size_t g = 0;
    for (int p = 0; p < PartCount(); ++p) g += m_split[t][p];
    return static_cast<int>(g);
  }

  // Merges range t of the sorted parts into the final numbering: each table's slot -> group
  // map, and order[g] the part that holds group g. Each slot then holds its position's exact
  // floats.
  void Merge(int t, uint8_t* order) {
    size_t head[kMaxParts], end[kMaxParts];
    const int parts = PartCount();
    for (int p = 0; p < parts; ++p) {
      head[p] = m_split[t][p];
      end[p] = m_split[t + 1][p];
    }
    for (int g = RangeStart(t);; ++g) {
      int best = -1;
      for (int p = 0; p < parts; ++p) {
        if (head[p] == end[p]) continue;
        if (best < 0 || KeyLess(m_parts[static_cast<size_t>(best)].slots[head[best]],
                                m_parts[static_cast<size_t>(p)].slots[head[p]]))
          best = p;
      }
      if (best < 0) break;
      Part& part = m_parts[static_cast<size_t>(best)];
      Slot& e = part.slots[head[best]++];
      const uint32_t flags = e.rep >> kNegativeZeroShift;
      const uint32_t payload = e.rep & kPayload;
      // With the index kept, the slot is in the x of that vertex (Place).
      const uint32_t slot = m_keep_index ? Bits(m_V[payload].x) & kSlotMask : payload;
      for (int c = 0; c < 3; ++c)
        e.k[c] = (flags >> c & 1) ? 0x80000000u : FromKey(e.k[c]);
      e.rep = payload;
      part.Groups()[slot] = static_cast<uint32_t>(g);
      order[g] = static_cast<uint8_t>(best);
    }
  }

  void PrefetchGroup(int vi) {
    const uint32_t place = Bits(m_V[vi].x);
    Prefetch(m_parts[place >> kSlotBits].Groups() + (place & kSlotMask));
  }
  int GroupOf(int vi) {
    const uint32_t place = Bits(m_V[vi].x);
    return static_cast<int>(m_parts[place >> kSlotBits].Groups()[place & kSlotMask]);
  }

  ON_3fPoint* m_V;
  int m_n;
  int m_part_shift = 64;
  int m_group_count = 0;
  std::vector<Part> m_parts;
  bool m_keep_index = false;  // the highest index of each group is wanted
  size_t m_split[kMaxParts + 1][kMaxParts] = {};
};

template <class A>
void Remap(A& array, const int* rep, int group_count) {
  A fresh;
  fresh.SetCapacity(static_cast<size_t>(group_count));
  fresh.SetCount(group_count);
  for (int g = 0; g < group_count; ++g) fresh[g] = array[rep[g]];
  array = std::move(fresh);
}

}  // namespace

bool ON_Mesh::CombineIdenticalVertices(bool bIgnoreVertexNormals, bool bIgnoreTextureCoordinates) {
  const int n = m_V.Count();
  if (n < 2) return false;

  const bool had_normals = HasVertexNormals();
  AttributeCompare attr;
  if (had_normals && !bIgnoreVertexNormals) attr.N = m_N.Array();
  if (!bIgnoreTextureCoordinates) {
    if (HasTextureCoordinates()) attr.T = m_T.Array();
    if (HasVertexColors()) attr.C = m_C.Array();
  }

  // Group numbers: survivors are numbered in descending order of their identity key; within a
  // group the member with the highest original index is the representative.
  std::vector<int> remap;
  std::vector<int> rep;
  int group_count = 0;
  bool renumbered = false;  // faces and m_V already done
  if (!attr.Any() && n <= PositionGroups::kMaxVertices) {
    PositionGroups groups(m_V.Array(), n);
    group_count = groups.Group();
    if (group_count == n) return false;
    const bool want_rep = m_dV.Count() == n || had_normals;
    groups.Renumber(m_F.Array(), m_F.Count(), had_normals ? &remap : nullptr,
                    want_rep ? &rep : nullptr);
    renumbered = true;
  } else {
    remap.resize(static_cast<size_t>(n));
    std::vector<VertexKey> keys(static_cast<size_t>(n));
    const ON_3fPoint* V = m_V.Array();
    for (int i = 0; i < n; ++i)
      keys[i] = VertexKey{{OrderKey(V[i].x), OrderKey(V[i].y), OrderKey(V[i].z)}, i};
    std::sort(keys.begin(), keys.end(), [&attr](const VertexKey& a, const VertexKey& b) {
      const int c = CompareIdentity(a, b, attr);
      if (c != 0) return c > 0;
      return a.index < b.index;
    });
    for (int s = 0; s < n; ++s) {
      if (s > 0 && CompareIdentity(keys[s - 1], keys[s], attr) == 0) {
        rep.back() = keys[s].index;
      } else {
        rep.push_back(keys[s].index);
        ++group_count;
      }
      remap[keys[s].index] = group_count - 1;
    }
    if (group_count == n) return false;
  }

  // Vertex normals ignored in the comparison: a merged vertex gets the averaged direction.
  ON_3fVectorArray merged_normals;
  if (had_normals && bIgnoreVertexNormals) {
    std::vector<int> members(static_cast<size_t>(group_count), 0);
    std::vector<ON_3dVector> sum(static_cast<size_t>(group_count));
    for (int i = 0; i < n; ++i) {
      ++members[remap[i]];
      sum[remap[i]] += ON_3dVector(m_N[i]);
    }
    merged_normals.SetCapacity(static_cast<size_t>(group_count));
    merged_normals.SetCount(group_count);
    for (int g = 0; g < group_count; ++g) {
      if (members[g] > 1) {
        ON_3dVector u = sum[g];
        u.Unitize();
        merged_normals[g] = ON_3fVector(u);
      } else {
        merged_normals[g] = m_N[rep[g]];
      }
    }
  }

  const int* r = rep.data();
  if (renumbered) {
    // The group positions are at the front of the vertex array already.
    m_V.SetCount(group_count);
    m_V.SetCapacity(static_cast<size_t>(group_count));
  } else {
    Remap(m_V, r, group_count);
  }
  if (m_dV.Count() == n)
    Remap(m_dV, r, group_count);
  else
    m_dV.Destroy();

  if (!had_normals)
    m_N.SetCount(0);
  else if (bIgnoreVertexNormals)
    m_N = std::move(merged_normals);
  else
    Remap(m_N, r, group_count);

  if (bIgnoreTextureCoordinates) {
    m_T.SetCount(0);
    m_C.SetCount(0);
  } else {
    if (m_T.Count() == n) Remap(m_T, r, group_count);
    if (m_C.Count() == n) Remap(m_C, r, group_count);
  }

  if (!renumbered) {
    ON_MeshFace* F = m_F.Array();
    const int fcount = m_F.Count();
    for (int fi = 0; fi < fcount; ++fi)
      for (int k = 0; k < 4; ++k) {
        const int vi = F[fi].vi[k];
        if (vi >= 0 && vi < n) F[fi].vi[k] = remap[vi];
      }
  }

  DestroyTopology();
  return true;
}
