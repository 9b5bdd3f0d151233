// TVRRegistry on the real registry of the test prefix.
#include <gtest/gtest.h>

#include <climits>

#include "TVRGUI.h"
#include "atlmfc/handles.h"

namespace {

// A subkey under HKEY_CURRENT_USER; SetUp and TearDown delete the whole tree so each test starts
// and ends with no key at all.
const wchar_t kKey[] = L"Software\\Tavrin\\TVRGUI Registry Test";

class RegistryTest : public testing::Test
{
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

    // Writes a value of any type and size straight through the registry API, so tests can plant
    // data TVRRegistry would never write; a failed ASSERT only leaves this helper.
    static void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kKey));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
    }
};

TEST_F(RegistryTest, WrittenValuesReadBackInALaterObjectAsDwords)
{
    // The extremes and a negative number check that an int passes through the 32-bit DWORD
    // unchanged.
    const int values[] = {0, 1, 50, 100, -7, INT_MAX, INT_MIN};
    for (int value : values) {
        {
            TVRRegistry writer;
            EXPECT_EQ(1, writer.SetKey(kKey, 1));
            EXPECT_EQ(1, writer.WriteInt(L"Resolution", value));
            EXPECT_EQ(1, writer.WriteBool(L"Y Up", value));
        }
        TVRRegistry reader;
        reader.SetKey(kKey, 1);
        EXPECT_EQ(value, reader.ReadInt(L"Resolution", 50)) << value;
        // WriteBool got the raw int, yet any nonzero value reads back as 1: -7 gives 1 and 0 gives
        // 0.
        EXPECT_EQ(value != 0 ? 1 : 0, reader.ReadBool(L"Y Up", 0)) << value;
    }
    CRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, kKey, KEY_READ));
    for (const wchar_t* name : {L"Resolution", L"Y Up"}) {
        DWORD type = 0, data = 0, size = sizeof(data);
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size));
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    }
}

TEST_F(RegistryTest, MissingKeyOrValueReadsAsTheDefault)
{
    TVRRegistry registry;
    registry.SetKey(kKey, 1);
    EXPECT_EQ(50, registry.ReadInt(L"Resolution", 50));
    EXPECT_EQ(0, registry.ReadBool(L"Y Up", 0));
    EXPECT_EQ(1, registry.ReadBool(L"Y Up", 1));
    // Writing Other creates the key, which shows that a missing value, and not only a missing key,
    // falls back to the default.
    registry.WriteInt(L"Other", 3);  // the key exists now, the values still do not
    EXPECT_EQ(50, registry.ReadInt(L"Resolution", 50));
    EXPECT_EQ(0, registry.ReadBool(L"Y Up", 0));
}

TEST_F(RegistryTest, ValueOfAnotherTypeReadsAsTheDefault)
{
    const wchar_t text[] = L"70";
    const BYTE four[4] = {70, 0, 0, 0};
    const BYTE two[2] = {70, 0};
    const unsigned long long wide = 70;
    // Each case stores 70 in some form other than a four-byte REG_DWORD, and both reads must
    // ignore it and return their defaults.
    struct Case
    {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"REG_SZ", REG_SZ, text, sizeof(text)},
        {"REG_BINARY", REG_BINARY, four, sizeof(four)},
        {"REG_QWORD", REG_QWORD, &wide, sizeof(wide)},
        {"short REG_DWORD", REG_DWORD, two, sizeof(two)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRaw(L"Resolution", c.type, c.data, c.size);
        SetRaw(L"Y Up", c.type, c.data, c.size);
        TVRRegistry registry;
        registry.SetKey(kKey, 1);
        EXPECT_EQ(50, registry.ReadInt(L"Resolution", 50));
        EXPECT_EQ(0, registry.ReadBool(L"Y Up", 0));
    }
}

TEST_F(RegistryTest, WithoutAKeyNothingIsWrittenAnywhere)
{
    // Without SetKey, reads return their defaults and writes report 0; SetKey with an empty path
    // also reports 0 and leaves the object keyless.
    TVRRegistry noKey;
    EXPECT_EQ(42, noKey.ReadInt(L"TVRGUI Stray", 42));
    EXPECT_EQ(0, noKey.WriteInt(L"TVRGUI Stray", 1));
    TVRRegistry emptyKey;
    EXPECT_EQ(0, emptyKey.SetKey(L"", 1));
    EXPECT_EQ(0, emptyKey.WriteBool(L"TVRGUI Stray", 1));
    EXPECT_EQ(1, emptyKey.ReadBool(L"TVRGUI Stray", 1));
    // The empty path would name the root of HKEY_CURRENT_USER, so the stray value must not be
    // there.
    CRegKey root;
    ASSERT_EQ(ERROR_SUCCESS, root.Open(HKEY_CURRENT_USER, L"", KEY_READ));
    DWORD value = 0;
    EXPECT_NE(ERROR_SUCCESS, root.QueryDWORDValue(L"TVRGUI Stray", value));
}

}  // namespace
