/*
 * Counts the named objects, points and faces in a 3DS file by walking its chunk tree straight from
 * disk. Read3dsSummary resets the summary, measures the file and checks that its first two bytes
 * are those of kMain. It then gives the whole byte range to a Walker, which recurses through the
 * container chunks and reads only the counts that open point and face lists. The walker adds to
 * the caller's Summary3ds as it goes, so a failure part way leaves partial counts. The first error
 * stops the walk, and its message is copied out.
 */
#include "read3ds.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <memory>

namespace meshvane_host {
namespace {

// Chunk ids, read little-endian from the first two bytes of each chunk header.
const uint16_t kMain = 0x4D4D;
const uint16_t kEditor = 0x3D3D;
const uint16_t kObject = 0x4000;
const uint16_t kTriangleMesh = 0x4100;
const uint16_t kPoints = 0x4110;
const uint16_t kFaces = 0x4120;
// A header is the 2-byte id followed by the 4-byte length, and that length includes the header
// itself.
const size_t kHeader = 6;

// Walks the chunk tree in the file itself: only the headers, names and counts are read, the
// point and face data are skipped, so a large file costs no memory of its size.
class Walker {
public:
    // The FILE must stay open while the walker is used, and the summary is added to, never reset,
    // here.
    Walker(FILE* file, Summary3ds& summary) : m_file(file), m_summary(summary) {}

    // Walks the chunks in [begin, end): every chunk must fit in it.
    bool Walk(uint64_t begin, uint64_t end, int depth)
    {
        // Limiting depth bounds the recursion, so nesting deeper than 16 levels fails instead of
        // growing the stack.
        if (depth > 16) return Fail(L"chunks nested too deeply");
        uint64_t at = begin;
        while (at < end) {
            // For example, with 4 bytes left before end a header cannot be read, so the walk fails
            // instead of reading past the parent.
            if (end - at < kHeader) return Fail(L"a chunk header is cut off at byte " + std::to_wstring(at));
            unsigned char header[kHeader];
            if (!Read(at, header, kHeader)) return false;
            const uint16_t id = U16(header);
            const uint32_t length = U32(header + 2);
            // With at = 100 and end = 200, a length of 100 fits and 101 does not. Lengths under 6
            // are rejected, which also guarantees that `at` advances.
            if (length < kHeader || length > end - at)
                return Fail(L"chunk 0x" + Hex(id) + L" at byte " + std::to_wstring(at) + L" does not fit in its parent");
            const uint64_t body = at + kHeader, next = at + length;
            switch (id) {
            // These chunks only contain other chunks, so their body is walked as a nested range.
            case kMain:
            case kEditor:
            case kTriangleMesh:
                if (!Walk(body, next, depth + 1)) return false;
                break;
            case kObject: {
                // An object's body is a NUL-terminated name followed by subchunks, and those
                // subchunks are walked from the byte after the NUL.
                uint64_t nameEnd = 0;
                if (!FindNul(body, next, nameEnd)) return false;
                // FindNul answers `next` when the body holds no NUL.
                if (nameEnd >= next) return Fail(L"an object's name is not terminated");
                ++m_summary.objects;
                if (!Walk(nameEnd + 1, next, depth + 1)) return false;
                break;
            }
            case kPoints:
            case kFaces: {
                const bool points = id == kPoints;
                if (next - body < 2) return Fail(points ? L"a point list has no count" : L"a face list has no count");
                unsigned char bytes[2];
                if (!Read(body, bytes, 2)) return false;
                const uint16_t count = U16(bytes);
                // The count is 16-bit, each point takes 12 bytes and each face 8. Three points
                // need 2 + 36 = 38 bytes of body, and the 64-bit product cannot overflow. The list
                // itself is never read.
                if (2 + (points ? 12ull : 8ull) * count > next - body)
                    return Fail(points ? L"a point list is longer than its chunk" : L"a face list is longer than its chunk");
                (points ? m_summary.points : m_summary.faces) += count;
                break;
            }
            // Unknown chunks are stepped over by their length without looking inside.
            default:
                break;
            }
            at = next;
        }
        return true;
    }

    std::wstring error;

private:
    bool Read(uint64_t at, unsigned char* out, size_t count)
    {
        // Every read seeks first, because Walk and FindNul jump between positions. A short read
        // counts as a failure.
        if (_fseeki64(m_file, static_cast<long long>(at), SEEK_SET) != 0 || fread(out, 1, count, m_file) != count)
            return Fail(L"cannot read the file");
        return true;
    }
    // The position of the first NUL in [begin, end), or end when there is none.
    bool FindNul(uint64_t begin, uint64_t end, uint64_t& found)
    {
        // Scans in 64-byte pieces, with the last one trimmed to end. From 10 to 100 it reads 64
        // bytes at 10, then 26 at 74.
        unsigned char piece[64];
        for (uint64_t at = begin; at < end; at += sizeof piece) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(sizeof piece, end - at));
            if (!Read(at, piece, count)) return false;
            for (size_t i = 0; i < count; ++i)
                if (piece[i] == 0) {
                    found = at + i;
                    return true;
                }
        }
        found = end;
        return true;
    }
    static uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
    static uint32_t U32(const unsigned char* p)
    {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
    static std::wstring Hex(uint16_t value)
    {
        wchar_t text[8] = {};
        // Zero-padded to four upper-case hex digits, which always fits the 8-character buffer.
        swprintf(text, 8, L"%04X", value);
        return text;
    }
    // Always answers false, so callers can write `return Fail(...)`.
    bool Fail(const std::wstring& why)
    {
        error = why;
        return false;
    }

    FILE* m_file;
    Summary3ds& m_summary;
};

}  // namespace

bool Read3dsSummary(const std::wstring& path, Summary3ds& summary, std::wstring& error)
{
    summary = Summary3ds{};
    FILE* raw = _wfopen(path.c_str(), L"rb");
    if (!raw) {
        error = L"cannot open the file";
        return false;
    }
    // The unique_ptr closes the file on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &fclose);
    long long size = -1;
    // The size comes from seeking to the end, and it stays -1 if that fails.
    if (_fseeki64(file.get(), 0, SEEK_END) == 0) size = _ftelli64(file.get());
    if (size < 0 || _fseeki64(file.get(), 0, SEEK_SET) != 0) {
        error = L"cannot read the file";
        return false;
    }
    unsigned char magic[2] = {};
    // The magic bytes are read only when the file can hold a header. Shorter files fall through to
    // the next test and are rejected there.
    if (static_cast<unsigned long long>(size) >= kHeader && fread(magic, 1, 2, file.get()) != 2) {
        error = L"cannot read the file";
        return false;
    }
    if (static_cast<unsigned long long>(size) < kHeader || magic[0] != 0x4D || magic[1] != 0x4D) {
        error = L"not a 3DS file (no main chunk)";
        return false;
    }
    Walker walker(file.get(), summary);
    // The walk covers the whole file, so chunks after the main one are also checked and counted.
    if (!walker.Walk(0, static_cast<uint64_t>(size), 0)) {
        error = walker.error;
        return false;
    }
    return true;
}

}  // namespace meshvane_host
