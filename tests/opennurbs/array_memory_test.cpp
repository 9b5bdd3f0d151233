// Memory of the plain arrays (kept blocks, zero-filling in parts) and the thread-pool helper.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "opennurbs.h"
#include "opennurbs_parallel.h"

namespace {

class RunPartsCount : public ::testing::TestWithParam<unsigned> {};

TEST_P(RunPartsCount, EveryPartRunsExactlyOnce) {
  const unsigned parts = GetParam();
  std::vector<std::atomic<int>> runs(parts + 1);
  ON_Internal::RunParts(parts, [&runs](unsigned k) { ++runs[k]; });
  for (unsigned k = 0; k < parts; ++k) EXPECT_EQ(runs[k].load(), 1) << "part " << k;
  EXPECT_EQ(runs[parts].load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, RunPartsCount, ::testing::Values(0u, 1u, 2u, 4u, 8u, 64u));

TEST(RunParts, AFailingPartIsThrownAfterTheOthersRan) {
  std::atomic<int> ran{0};
  EXPECT_THROW(ON_Internal::RunParts(8,
                                     [&ran](unsigned k) {
                                       if (k == 3) throw std::runtime_error("part 3");
                                       ++ran;
                                     }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 7);
}

// Many small jobs one after the other are run by the same few pool threads: a pool that starts
// new threads for each job costs a thread's memory every time.
TEST(RunParts, ManyJobsShareAFewThreads) {
  std::mutex lock;
  std::set<std::thread::id> threads;
  for (int job = 0; job < 200; ++job)
    ON_Internal::RunParts(4, [&](unsigned) {
      std::lock_guard<std::mutex> hold(lock);
      threads.insert(std::this_thread::get_id());
    });
  EXPECT_LE(threads.size(), 16u);
}

// The filled range is exact: every byte inside is zero and the bytes around it keep their
// values, whatever the size and alignment (large sizes are filled in shares by several threads).
class ZeroFillSize : public ::testing::TestWithParam<size_t> {};

TEST_P(ZeroFillSize, FillsExactlyTheRange) {
  const size_t bytes = GetParam();
  std::vector<unsigned char> block(bytes + 64, 0xAB);
  ON_ArrayDetail::ZeroFill(block.data() + 7, bytes);
  for (size_t i = 0; i < 7; ++i) ASSERT_EQ(block[i], 0xAB) << "before, at " << i;
  for (size_t i = 7; i < 7 + bytes; ++i) ASSERT_EQ(block[i], 0) << "inside, at " << i;
  for (size_t i = 7 + bytes; i < block.size(); ++i) ASSERT_EQ(block[i], 0xAB) << "after, at " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZeroFillSize,
                         ::testing::Values(size_t{0}, size_t{1}, size_t{4095}, (size_t{1} << 20) - 1,
                                           size_t{1} << 20, (size_t{3} << 20) + 4097, size_t{9} << 20));

TEST(ZeroFill, LargeCapacityOfAnArrayIsZero) {
  ON_SimpleArray<ON_MeshFace> faces;
  faces.SetCapacity(10);
  faces.SetCount(10);
  for (int i = 0; i < 10; ++i) faces[i].vi[0] = faces[i].vi[3] = i + 1;
  faces.SetCapacity(400000);  // 6.4 MB: filled in shares
  for (int i = 0; i < 10; ++i) EXPECT_EQ(faces[i].vi[3], i + 1);
  const ON_MeshFace* f = faces.Array();
  for (int i = 10; i < faces.Capacity(); ++i)
    ASSERT_TRUE(f[i].vi[0] == 0 && f[i].vi[1] == 0 && f[i].vi[2] == 0 && f[i].vi[3] == 0) << "slot " << i;
}

}  // namespace

namespace {

// A block of a middle size given back is handed out again for a request it can hold without
// wasting more than an eighth of the request; any other request gets a block of its own.
struct KeptCase {
  const char* name;
  size_t given;
  size_t requested;
  bool reused;
};

class KeptBlock : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptBlock, ReusedOnlyWhenItFits) {
  const KeptCase& c = GetParam();
  ON_ArrayDetail::ReleaseKeptBlocks();
  void* given = ON_ArrayDetail::TakeKeptBlock(c.given);
  ASSERT_NE(given, nullptr);
  std::memset(given, 0x5A, c.given);
  ON_ArrayDetail::GiveBackKeptBlock(given, c.given);
  // Not reused: `given` is still kept, so a new block cannot have its address.
  void* taken = ON_ArrayDetail::TakeKeptBlock(c.requested);
  ASSERT_NE(taken, nullptr);
  std::memset(taken, 0x33, c.requested);  // the whole request is usable
  EXPECT_EQ(taken == given, c.reused);
  ON_ArrayDetail::GiveBackKeptBlock(taken, c.requested);
  ON_ArrayDetail::ReleaseKeptBlocks();
}

constexpr size_t kOdd = (size_t{1} << 20) + 3 * 4096 + 8;

INSTANTIATE_TEST_SUITE_P(Cases, KeptBlock,
                         ::testing::Values(KeptCase{"SameSize", kOdd, kOdd, true},
                                           KeptCase{"LittleSmaller", kOdd, kOdd - 100000, true},
                                           KeptCase{"Larger", kOdd, kOdd + 1, false},
                                           KeptCase{"MuchSmaller", kOdd, kOdd * 7 / 8, false}),
                         [](const ::testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

TEST(KeptBlock, ArrayThatOutgrowsAKeptBlockKeepsItsElements) {
  ON_SimpleArray<int> a;
  a.SetCapacity(300000);  // 1.2 MB
  a.SetCount(300000);
  for (int i = 0; i < a.Count(); ++i) a[i] = i;
  a.SetCapacity(900000);  // 3.6 MB
  for (int i = 0; i < 300000; ++i) ASSERT_EQ(a[i], i);
  for (int i = 300000; i < a.Capacity(); ++i) ASSERT_EQ(a.Array()[i], 0);
  a.Destroy();
  ON_SimpleArray<int> b(900000);  // may reuse a's block: zero-filled all the same
  b.SetCount(900000);
  for (int i = 0; i < b.Count(); ++i) ASSERT_EQ(b[i], 0);
}

}  // namespace

namespace {

// A large array that grows is copied into its new block in shares: every element arrives and
// the new room is zero.
TEST(LargeBlock, GrowthKeepsEveryElement) {
  ON_SimpleArray<int> a;
  a.SetCapacity(1500001);  // 6 MB
  a.SetCount(1500001);
  for (int i = 0; i < a.Count(); ++i) a[i] = i * 7 + 1;
  const int* before = a.Array();
  a.SetCapacity(3000003);
  EXPECT_NE(a.Array(), before);
  ASSERT_EQ(a.Count(), 1500001);
  for (int i = 0; i < a.Count(); ++i) ASSERT_EQ(a[i], i * 7 + 1) << "element " << i;
  for (int i = a.Count(); i < a.Capacity(); ++i) ASSERT_EQ(a.Array()[i], 0) << "slot " << i;
  a.Append(5);
  EXPECT_EQ(a[1500001], 5);
}

}  // namespace
