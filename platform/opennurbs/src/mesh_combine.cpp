// Combining vertices at identical locations.
#include "opennurbs_mesh.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Maps a float to an unsigned key whose order is the numeric order; -0 and +0 get the same
// key, so they compare equal. Equal keys mean bitwise-equal values (apart from the zero sign).
inline uint32_t OrderKey(float f) {
  if (f == 0.0f) f = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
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

// Groups vertices by position alone, in time linear in the vertex count plus a sort of the
// distinct positions: remap[i] receives the group of vertex i and rep[g] the highest original
// index in group g, groups numbered in descending order of position. Returns the group count.
int GroupByPosition(const ON_3fPoint* V, int n, std::vector<int>& remap, std::vector<int>& rep) {
  // One open-addressing table holds each distinct position's key with its group, so that a
  // lookup reads one place; groups are first numbered in the order they are met.
  struct Entry {
    uint64_t hi;  // keys of x and y
    uint32_t z;   // key of z
    int32_t g;    // group in the order met; -1: empty
    bool operator<(const Entry& o) const { return hi != o.hi ? hi < o.hi : z < o.z; }
  };
  auto hash = [](uint64_t hi, uint32_t z) {
    uint64_t h = hi * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(z) * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
  };

  size_t capacity = 16;
  while (capacity < static_cast<size_t>(n) / 3) capacity <<= 1;
  std::vector<Entry> table(capacity, Entry{0, 0, -1});
  std::vector<int> last;  // highest index of each group, by the order met
  last.reserve(capacity / 2 + 1);
  size_t mask = capacity - 1;

  for (int i = 0; i < n; ++i) {
    const uint64_t hi = static_cast<uint64_t>(OrderKey(V[i].x)) << 32 | OrderKey(V[i].y);
    const uint32_t z = OrderKey(V[i].z);
    size_t s = static_cast<size_t>(hash(hi, z)) & mask;
    int g;
    for (;;) {
      Entry& e = table[s];
      if (e.g < 0) {
        g = static_cast<int>(last.size());
        e = Entry{hi, z, g};
        last.push_back(i);
        break;
      }
      if (e.hi == hi && e.z == z) {
        g = e.g;
        last[g] = i;
        break;
      }
      s = (s + 1) & mask;
    }
    remap[i] = g;
    if (last.size() * 2 > capacity) {
      // Keep the table at most half full.
      capacity <<= 1;
      mask = capacity - 1;
      std::vector<Entry> wider(capacity, Entry{0, 0, -1});
      for (const Entry& e : table) {
        if (e.g < 0) continue;
        size_t t = static_cast<size_t>(hash(e.hi, e.z)) & mask;
        while (wider[t].g >= 0) t = (t + 1) & mask;
        wider[t] = e;
      }
      table.swap(wider);
    }
  }

  const int group_count = static_cast<int>(last.size());
  if (group_count == n) return group_count;

  // The distinct positions, gathered at the front and sorted: distinct keys, a strict
  // descending order.
  size_t used = 0;
  for (size_t s = 0; s < table.size(); ++s)
    if (table[s].g >= 0) table[used++] = table[s];
  table.resize(used);
  std::sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return b < a; });

  // rep in final order; `last` then becomes the final number of each group met.
  rep.resize(static_cast<size_t>(group_count));
  for (int r = 0; r < group_count; ++r) {
    const int g = table[r].g;
    rep[r] = last[g];
    last[g] = r;
  }
  for (int i = 0; i < n; ++i) remap[i] = last[remap[i]];
  return group_count;
}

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
  std::vector<int> remap(static_cast<size_t>(n));
  std::vector<int> rep;
  int group_count = 0;
  if (!attr.Any()) {
    group_count = GroupByPosition(m_V.Array(), n, remap, rep);
  } else {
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
  }
  if (group_count == n) return false;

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
  Remap(m_V, r, group_count);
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

  ON_MeshFace* F = m_F.Array();
  const int fcount = m_F.Count();
  for (int fi = 0; fi < fcount; ++fi)
    for (int k = 0; k < 4; ++k) {
      const int vi = F[fi].vi[k];
      if (vi >= 0 && vi < n) F[fi].vi[k] = remap[vi];
    }

  DestroyTopology();
  return true;
}
