/*
 * Checks the growth, zero-filling, copying and ownership rules of ON_SimpleArray and ON_ClassArray
 * through their public calls. Each test drives one array through a sequence of calls and checks
 * count, capacity and contents after each step. Later checks rely on the capacity and zeroed
 * memory that earlier steps left behind, so the order of calls inside a test matters. The Tracked
 * type counts live instances, so a test can see that a class array constructs every slot up to its
 * capacity and destroys them all.
 */
#include <gtest/gtest.h>

#include "opennurbs.h"

namespace {

TEST(SimpleArray, CapacityConstructorAndAmortizedGrowth) {
  ON_SimpleArray<int> a(10);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 10);

  ON_SimpleArray<int> b;
  EXPECT_EQ(b.Array(), nullptr);
  // Capacity goes from 0 to 4 on the first append and then doubles when full: the fifth append
  // takes it from 4 to 8, and the ninth from 8 to 16.
  const int expected_capacity[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
  for (int i = 0; i < 9; ++i) {
    b.Append(i);
    EXPECT_EQ(b.Capacity(), expected_capacity[i]) << "after " << i + 1 << " appends";
  }
  for (int i = 0; i < 9; ++i) EXPECT_EQ(b[i], i);
}

TEST(SimpleArray, AppendOfOwnElementSurvivesReallocation) {
  ON_SimpleArray<int> a;
  for (int i = 0; i < 4; ++i) a.Append(i + 10);
  ASSERT_EQ(a.Count(), a.Capacity());
  // The array is full here, so a[0] refers into the very block that this append reallocates; the
  // expected 10 shows the value is taken before the old block goes.
  a.Append(a[0]);
  EXPECT_EQ(a[4], 10);
  // Range append from the array itself, across a reallocation.
  a.Append(a.Count(), a.Array());
  // Five elements appended from themselves make ten, and slots 5 to 9 must repeat slots 0 to 4.
  ASSERT_EQ(a.Count(), 10);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i + 5], a[i]);
}

TEST(SimpleArray, AppendNewZeroFillsAndEmptyKeepsMemoryZeroed) {
  ON_SimpleArray<ON_MeshFace> a;
  a.SetCapacity(2);
  a.SetCount(2);
  a[0].vi[0] = 7;
  a[1].vi[3] = 9;
  // SetCount(0) leaves the old face data in the block, so AppendNew has to clear the slot it hands
  // out rather than rely on the block being zero.
  a.SetCount(0);
  ON_MeshFace& f = a.AppendNew();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.vi[k], 0);

  a.SetCount(2);
  a[1].vi[3] = 9;
  // Empty keeps the capacity of 2 but zeroes the memory, which the check of slot 1 below shows.
  a.Empty();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 2);
  EXPECT_EQ(a.Array()[1].vi[3], 0);

  a.Destroy();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Array(), nullptr);
}

TEST(SimpleArray, SetCountSetCapacityReserve) {
  ON_SimpleArray<double> a;
  a.SetCount(3);  // beyond capacity: ignored
  EXPECT_EQ(a.Count(), 0);
  a.Reserve(5);
  EXPECT_EQ(a.Capacity(), 5);
  a.Reserve(2);  // only grows
  EXPECT_EQ(a.Capacity(), 5);
  a.SetCount(5);
  EXPECT_EQ(a.Count(), 5);
  EXPECT_EQ(a[4], 0.0);  // new capacity is zero-filled
  // A negative count is ignored, so the count stays at 5.
  a.SetCount(-1);
  EXPECT_EQ(a.Count(), 5);
  a.SetCapacity(3);  // shrinking cuts the count
  EXPECT_EQ(a.Count(), 3);
  a[0] = 1.5;
  // Zero clears every element but keeps the count of 3.
  a.Zero();
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(a[0], 0.0);
  a.SetCapacity(0);
  EXPECT_EQ(a.Array(), nullptr);
}

TEST(SimpleArray, InsertRemoveFirstLastAt) {
  ON_SimpleArray<int> a;
  a.Append(1);
  a.Append(3);
  a.Insert(1, 2);
  a.Insert(0, 0);
  a.Insert(4, 4);
  a.Insert(9, 99);  // out of range: ignored
  ASSERT_EQ(a.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], i);
  a.Remove(0);
  // Removing index 9 of a four-element array is ignored, like the Insert at 9 above.
  a.Remove(9);
  ASSERT_EQ(a.Count(), 4);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(*a.First(), 1);
  EXPECT_EQ(*a.Last(), 4);
  // At checks its bounds: 4 is one past the last index now present.
  EXPECT_EQ(a.At(4), nullptr);
  EXPECT_EQ(a.At(-1), nullptr);
  ON_SimpleArray<int> empty;
  EXPECT_EQ(empty.Last(), nullptr);
}

TEST(SimpleArray, CopyIsDeepAndEmptySourceKeepsCapacity) {
  ON_SimpleArray<int> a;
  a.Append(1);
  a.Append(2);
  ON_SimpleArray<int> b(a);
  b[0] = 9;
  EXPECT_EQ(a[0], 1);
  ON_SimpleArray<int> c;
  c.Reserve(16);
  c.Append(5);
  const ON_SimpleArray<int> empty;
  // Assigning an empty array sets the count to 0 but keeps c's block of 16.
  c = empty;
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.Capacity(), 16);
  c = a;
  EXPECT_EQ(c.Count(), 2);
  EXPECT_NE(c.Array(), a.Array());
}

// Counts live instances to check construction and destruction.
struct Tracked {
  // Every constructor adds one and the destructor subtracts one; tests reset it to 0 before
  // counting.
  static int live;
  // -1 marks a default-constructed object, so a test can tell a fresh slot from a copied one.
  int value = -1;
  Tracked() { ++live; }
  Tracked(const Tracked& o) : value(o.value) { ++live; }
  Tracked& operator=(const Tracked&) = default;
  ~Tracked() { --live; }
};
int Tracked::live = 0;

TEST(SimpleArray, SetArrayWorksInOuterMemoryAndKeepArrayGivesItBack) {
  int room[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  ON_SimpleArray<int> a;
  a.Append(1);  // memory of its own, freed by SetArray
  // The array takes room as its block with count 2 and capacity 6, so appends up to 6 elements
  // need no new memory.
  a.SetArray(room, 2, 6);
  EXPECT_EQ(a.Array(), room);
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(a.Capacity(), 6);
  for (int i = 0; i < 4; ++i) a.Append(i);  // within the room: no growth
  EXPECT_EQ(a.Array(), room);
  // Slot 2 held 7 before; the first append of 0 wrote there.
  EXPECT_EQ(room[2], 0);
  EXPECT_EQ(room[5], 3);
  EXPECT_EQ(room[6], 7);  // beyond the room: untouched
  // KeepArray hands the block back and leaves the array empty, so the array does not free the
  // stack buffer room.
  EXPECT_EQ(a.KeepArray(), room);
  EXPECT_EQ(a.Array(), nullptr);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);

  a.SetArray(room, 9, 4);  // a count beyond the room is cut to it
  EXPECT_EQ(a.Count(), 4);
  // The block is handed back again before the next SetArray, because SetArray frees the memory the
  // array holds.
  a.KeepArray();
  // A null block gives capacity 0 whatever capacity is asked for.
  a.SetArray(nullptr, 0, 4);
  EXPECT_EQ(a.Capacity(), 0);
}

TEST(ClassArray, SlotsAreLiveObjectsAndDestroyReleasesAll) {
  Tracked::live = 0;
  {
    ON_ClassArray<Tracked> a;
    Tracked t;
    t.value = 5;
    for (int i = 0; i < 5; ++i) a.Append(t);
    EXPECT_EQ(a.Count(), 5);
    EXPECT_EQ(a.Capacity(), 8);
    EXPECT_EQ(Tracked::live, 1 + 8);  // every slot up to capacity is constructed
    a.SetCount(2);
    Tracked& fresh = a.AppendNew();  // a reused slot is reconstructed
    EXPECT_EQ(fresh.value, -1);
    a[0].value = 0;
    a[1].value = 1;
    // Removing index 0 shifts the rest down: value 1 moves to slot 0 and the fresh -1 to slot 1.
    a.Remove(0);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a[0].value, 1);
    EXPECT_EQ(a[1].value, -1);
    EXPECT_EQ(a.Last(), &a[1]);
    a.Append(a[0]);  // own element while full or not
    EXPECT_EQ(a[2].value, 1);
    a.Empty();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 8);
    // Destroy ends all eight slots, leaving only t alive.
    a.Destroy();
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(a.Array(), nullptr);
  }
  // With t out of scope, no instance is left.
  EXPECT_EQ(Tracked::live, 0);
}

TEST(ClassArray, HoldsIndependentMeshCopiesAcrossGrowth) {
  ON_ClassArray<ON_Mesh> meshes;
  ON_Mesh m;
  for (int i = 0; i < 20; ++i) {
    m.SetVertex(0, ON_3dPoint(i, 0, 0));
    // The colour list is cleared each time, so every copy carries exactly one colour, with red
    // equal to i.
    m.m_C.SetCount(0);
    m.m_C.Append(ON_Color(i, 0, 0));
    meshes.Append(m);
  }
  ASSERT_EQ(meshes.Count(), 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(meshes[i].m_V[0].x, static_cast<float>(i));
    EXPECT_EQ(meshes[i].m_C[0].Red(), i);
  }
  // The copy owns its meshes: changing it leaves the source alone, and destroying the source
  // leaves the copy intact.
  ON_ClassArray<ON_Mesh> copy(meshes);
  copy[3].m_V[0].x = -1.0f;
  EXPECT_EQ(meshes[3].m_V[0].x, 3.0f);
  meshes.Destroy();
  EXPECT_EQ(copy[19].m_V[0].x, 19.0f);
}

}  // namespace
