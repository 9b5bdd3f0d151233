// A module built with the subset unloads when it is let go, after its arrays were used on the
// thread pool, and the pool's threads ending later do not call into it.
#include <gtest/gtest.h>

#include <windows.h>

TEST(ModuleUnload, ArraysUsedOnThePoolKeepNothingLoaded)
{
    HMODULE module = LoadLibraryW(L"array_user.dll");
    ASSERT_NE(module, nullptr);
    using Build = int (*)();
    auto build = reinterpret_cast<Build>(reinterpret_cast<void*>(GetProcAddress(module, "BuildTriangles")));
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build(), 5000);
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(L"array_user.dll"), nullptr);
    // Idle pool threads end after a few seconds; the process must live on.
    Sleep(8000);
    SUCCEED();
}
