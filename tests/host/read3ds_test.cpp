// The host program's summary of a written 3D Studio file, read from the file's chunk headers.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "read3ds.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the value little-endian, low byte first: 0x1234 becomes the bytes 0x34, 0x12.
void U16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Writes the low half and then the high half through U16, so the whole 32-bit value comes out
// little-endian.
void U32(Bytes& b, uint32_t v)
{
    U16(b, uint16_t(v));
    U16(b, uint16_t(v >> 16));
}

// A chunk with its length counted from what it holds.
Bytes Chunk(uint16_t id, const Bytes& body)
{
    Bytes b;
    U16(b, id);
    // The length counts the 6-byte header (2-byte id, 4-byte length) as well as the body, so an
    // empty body gives a length of 6.
    U32(b, static_cast<uint32_t>(6 + body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Builds a 2-byte count followed by count * itemBytes filler bytes of 0x41, so only the count and
// the size of the list are meaningful.
Bytes List(uint16_t count, size_t itemBytes)
{
    Bytes b;
    U16(b, count);
    b.resize(2 + count * itemBytes, 0x41);
    return b;
}

// One object named `name` with `points` points and `faces` faces.
Bytes Object(const std::string& name, uint16_t points, uint16_t faces)
{
    Bytes body(name.begin(), name.end());
    body.push_back(0);
    // The mesh chunk 0x4100 holds a 0x4110 list of 12-byte items for the points and a 0x4120 list
    // of 8-byte items for the faces.
    const Bytes mesh = Chunk(0x4100, Cat({Chunk(0x4110, List(points, 12)), Chunk(0x4120, List(faces, 8))}));
    body.insert(body.end(), mesh.begin(), mesh.end());
    return Chunk(0x4000, body);
}

Bytes File(std::initializer_list<Bytes> objects)
{
    Bytes editor;
    for (const Bytes& o : objects) editor.insert(editor.end(), o.begin(), o.end());
    // Wraps a 0x0002 chunk with a 4-byte body, and a 0x3D3D chunk holding every object back to
    // back, in the 0x4D4D chunk that starts the file.
    return Chunk(0x4D4D, Cat({Chunk(0x0002, {3, 0, 0, 0}), Chunk(0x3D3D, editor)}));
}

// The three counts are checked only when ok is true, and error is checked only when ok is false.
struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    long objects, points, faces;
    const wchar_t* error;
};

class Read3ds : public ::testing::TestWithParam<Case> {};

TEST_P(Read3ds, SummaryOrReason)
{
    const Case& c = GetParam();
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    // The process id is part of the name, so separate test processes write separate files; within
    // a process every case reuses the name.
    const std::wstring path = std::wstring(folder) + L"read3ds_" + std::to_wstring(GetCurrentProcessId()) + L".3ds";
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(c.bytes.data(), 1, c.bytes.size(), f), c.bytes.size());
    fclose(f);

    meshvane_host::Summary3ds summary;
    std::wstring error;
    const bool ok = meshvane_host::Read3dsSummary(path, summary, error);
    // The file is deleted before the expectations run, so a failed expectation does not leave it
    // in the temp folder.
    DeleteFileW(path.c_str());
    // Converts each wide character to a char, which is enough to print an ASCII reason.
    EXPECT_EQ(ok, c.ok) << std::string(error.begin(), error.end());
    if (c.ok) {
        EXPECT_EQ(summary.objects, c.objects);
        EXPECT_EQ(summary.points, c.points);
        EXPECT_EQ(summary.faces, c.faces);
    } else {
        EXPECT_EQ(error, c.error);
    }
}

// Takes its own copy and truncates it to keep bytes.
Bytes Cut(Bytes b, size_t keep)
{
    b.resize(keep);
    return b;
}

// A name of 100 letters without its NUL: found missing across more than one read.
Bytes UnterminatedName()
{
    Bytes body(100, 'n');
    // The object chunk holds only the 100 letters, so no 0 byte ends the name inside the chunk.
    return Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, body)));
}

// A point list whose count claims more points than the chunk holds.
Bytes LongPointList()
{
    Bytes list;
    U16(list, 5);
    // Count 5 with room for only 4 items of 12 bytes; resize fills the room with zeros.
    list.resize(2 + 4 * 12);
    return Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, Cat({{'a', 0}, Chunk(0x4100, Chunk(0x4110, list))}))));
}

// TwoObjects expects 3+70=73 points and 1+100=101 faces. ChunkTooLong keeps 40 of the 96 bytes
// that File({Object("a",3,1)}) makes: the 74-byte object plus its 6-byte editor header, the
// 10-byte 0x0002 chunk and the 6-byte main header, so the main chunk still claims 96. HeaderCut
// places 3 stray bytes after a 6-byte main chunk.
INSTANTIATE_TEST_SUITE_P(
    Cases, Read3ds,
    ::testing::Values(
        Case{"TwoObjects", File({Object("a", 3, 1), Object("bb", 70, 100)}), true, 2, 73, 101, L""},
        Case{"NoObjects", File({}), true, 0, 0, 0, L""},
        Case{"LongName", File({Object(std::string(200, 'x'), 4, 2)}), true, 1, 4, 2, L""},
        Case{"Empty", {}, false, 0, 0, 0, L"not a 3DS file (no main chunk)"},
        Case{"NotMain", Chunk(0x3D3D, {}), false, 0, 0, 0, L"not a 3DS file (no main chunk)"},
        Case{"HeaderCut", Cat({Chunk(0x4D4D, {}), {0x4D, 0x4D, 1}}), false, 0, 0, 0,
             L"a chunk header is cut off at byte 6"},
        Case{"ChunkTooLong", Cut(File({Object("a", 3, 1)}), 40), false, 0, 0, 0,
             L"chunk 0x4D4D at byte 0 does not fit in its parent"},
        Case{"NameNotTerminated", UnterminatedName(), false, 0, 0, 0, L"an object's name is not terminated"},
        Case{"PointListTooLong", LongPointList(), false, 0, 0, 0, L"a point list is longer than its chunk"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
