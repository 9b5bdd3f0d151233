// The call log's storage: what it holds on the heap while many calls are logged, and that it
// gives every entry back whole. This program replaces the global operator new and delete to
// count the heap blocks alive (a program of its own, so that no other test pays for it).
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "temporary_body_support.h"

namespace {
std::atomic<long long> g_liveBlocks{0};

void* Allocate(size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (block) ++g_liveBlocks;
    return block;
}
void Deallocate(void* block)
{
    if (!block) return;
    --g_liveBlocks;
    std::free(block);
}
}  // namespace

void* operator new(size_t size)
{
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Deallocate(block); }
void operator delete[](void* block) noexcept { Deallocate(block); }
void operator delete(void* block, size_t) noexcept { Deallocate(block); }
void operator delete[](void* block, size_t) noexcept { Deallocate(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Deallocate(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Deallocate(block); }

namespace hostsim_test {
namespace {

using hostsim::CallLog;
using hostsim::ClearCallLog;

// Logs one IHostBody::AddPlanarPolygonFace call of `corners` corners (x = first + i + 0.25,
// y = i + 0.5, z = -i - 0.75: never whole numbers, which the log may write in exponent form)
// with the normal (0, 0, 1) and answers the text the log should hold for it. The call fails by
// injection, so that the body keeps nothing of it.
std::string LogPolygon(IHostBody* body, long corners, long first)
{
    std::vector<double> points;
    std::string text = "IHostBody::AddPlanarPolygonFace(" + std::to_string(corners) + ", [";
    for (long i = 0; i < corners; ++i) {
        points.insert(points.end(), {first + i + 0.25, i + 0.5, -i - 0.75});
        text += (i ? ", " : "") + std::to_string(first + i) + ".25, " + std::to_string(i) + ".5, -" +
                std::to_string(i) + ".75";
    }
    text += "], [0, 0, 1])";
    const double normal[3] = {0, 0, 1};
    EXPECT_EQ(E_FAIL, body->AddPlanarPolygonFace(corners, points.data(), normal));
    return text;
}

// Long runs were slow under Wine because every logged call kept a heap block of its own among
// the freed scraps of formatting it: the heap's free list grew with the log and every allocation
// walked it. The log of many calls must take a few large blocks, not one block per call.
TEST(CallLogStorage, ManyCallsTakeAFewHeapBlocksNotOnePerCall)
{
    TemporaryBodyFixture f;
    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostBody::AddPlanarPolygonFace");
    const double points[9] = {0.1, 0.2, 0.3, 1.1, 1.2, 1.3, 2.1, 2.2, 2.3};
    const double normal[3] = {0.5773502691896258, 0.5773502691896258, 0.5773502691896258};
    const int calls = 20000;
    ClearCallLog();

    const long long before = g_liveBlocks.load();
    int failed = 0;
    for (int i = 0; i < calls; ++i)
        failed += f.body->AddPlanarPolygonFace(3, points, normal) == E_FAIL;
    const long long held = g_liveBlocks.load() - before;

    EXPECT_EQ(calls, failed);
    EXPECT_LT(held, 50) << "heap blocks held after logging " << calls << " calls";
    ASSERT_EQ(static_cast<size_t>(calls), CallLog().size());
    EXPECT_EQ("IHostBody::AddPlanarPolygonFace(3, [0.1, 0.2, 0.3, 1.1, 1.2, 1.3, 2.1, 2.2, 2.3], "
              "[0.5773502691896258, 0.5773502691896258, 0.5773502691896258])",
              CallLog().back());
    ClearCallLog();
}

// Entries that fill the log's storage past several blocks, one entry larger than any block, and
// entries logged after CallLog() was read and after the log was cleared all come back whole.
TEST(CallLogStorage, GivesBackEveryEntryWholeInOrder)
{
    TemporaryBodyFixture f;
    hostsim::FailureScope scope;
    hostsim::InjectFailure("IHostBody::AddPlanarPolygonFace");
    ClearCallLog();

    std::vector<std::string> expected;
    for (long i = 0; i < 30000; ++i) expected.push_back(LogPolygon(f.body, 3 + i % 5, i));
    expected.push_back(LogPolygon(f.body, 200000, 7));  // several MB of text
    ASSERT_GT(expected.back().size(), size_t(4) << 20);
    const std::vector<std::string>& log = CallLog();
    ASSERT_EQ(expected.size(), log.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(expected[i] == log[i]) << "entry " << i;

    for (long i = 0; i < 3; ++i) expected.push_back(LogPolygon(f.body, 3, i));
    EXPECT_EQ(&log, &CallLog()) << "the same vector, brought up to date";
    EXPECT_TRUE(expected == log);

    ClearCallLog();
    EXPECT_TRUE(CallLog().empty());
    const std::string after = LogPolygon(f.body, 4, 1);
    EXPECT_EQ(std::vector<std::string>{after}, CallLog());
    ClearCallLog();
}

}  // namespace
}  // namespace hostsim_test
