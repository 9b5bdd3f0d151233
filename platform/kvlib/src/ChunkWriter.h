// Chunked little-endian output of a 3D Studio file, streamed into a file.
#pragma once

#include "FileOutput.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace kv3ds {

inline void PutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void PutF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(p, bits);
}

// Writes chunks into a file through a buffer of moderate size, which is written out whenever
// it fills. A chunk's length is patched when its scope (ChunkScope) closes: in the buffer while
// the chunk's header is still there, in the file once the header was written out. Nothing is
// thrown by a failed write: the first failure is kept and reported by Finish, and later output
// is dropped.
class ChunkWriter
{
public:
    static constexpr size_t kBufferSize = size_t(1) << 20;
    // Blocks of at least this size that already lie in memory go to the file without a copy.
    static constexpr size_t kDirectSize = size_t(1) << 16;

    explicit ChunkWriter(ReplacingFile& file, size_t bufferSize = kBufferSize);

    void U8(uint8_t v) { *Extend(1) = v; }
    void U16(uint16_t v) { PutU16(Extend(2), v); }
    void U32(uint32_t v) { PutU32(Extend(4), v); }
    void F32(float v) { PutF32(Extend(4), v); }
    // A NUL-terminated ASCII string.
    void String(const char* text);
    // size bytes as they are in memory.
    void Bytes(const void* data, size_t size);

    // Grows the output by count bytes and returns where they start; the caller fills them.
    uint8_t* Extend(size_t count)
    {
        if (size_t(m_end - m_next) < count) MakeRoom(count);
        uint8_t* p = m_next;
        m_next += count;
        return p;
    }
    // Room for up to count bytes without growing the output: the caller fills the start of it
    // and then hands the end of what it filled to Commit.
    uint8_t* Room(size_t count)
    {
        if (size_t(m_end - m_next) < count) MakeRoom(count);
        return m_next;
    }
    void Commit(uint8_t* end) { m_next = end; }

    // Writes out what the buffer still holds. True when the whole file reached the disk with
    // every chunk length; otherwise error says why (a write that failed, or a file beyond the
    // 4 GB that a chunk length can count).
    bool Finish(std::wstring& error);

private:
    friend class ChunkScope;
    uint64_t Open(uint16_t id);
    void Close(uint64_t start);

    uint64_t Position() const { return m_written + uint64_t(m_next - m_data.get()); }
    void MakeRoom(size_t count);
    void WriteOut();                               // the buffer, emptied afterwards
    void Put(const void* data, size_t size);       // at the end of what was written out
    bool Failed() const { return m_code != 0 || m_overflow; }

    ReplacingFile& m_file;
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_capacity;
    uint8_t* m_next;
    uint8_t* m_end;
    uint64_t m_written = 0;     // bytes before the buffer's start, already in the file
    unsigned long m_code = 0;   // the first failed write's Windows error, 0 while none failed
    bool m_overflow = false;    // some chunk grew beyond what its 32-bit length can hold
};

// One chunk: the header is written when the scope opens, its length when the scope closes.
class ChunkScope
{
public:
    ChunkScope(ChunkWriter& writer, uint16_t id) : m_writer(writer), m_start(writer.Open(id)) {}
    ~ChunkScope() { m_writer.Close(m_start); }
    ChunkScope(const ChunkScope&) = delete;
    ChunkScope& operator=(const ChunkScope&) = delete;

private:
    ChunkWriter& m_writer;
    uint64_t m_start;
};

// Chunk ids used by the writer.
enum ChunkId : uint16_t
{
    kMain = 0x4D4D,
    kVersion = 0x0002,
    kEditor = 0x3D3D,
    kMeshVersion = 0x3D3E,
    kMasterScale = 0x0100,
    kColor24 = 0x0011,
    kLinColor24 = 0x0012,
    kIntPercentage = 0x0030,
    kMaterial = 0xAFFF,
    kMatName = 0xA000,
    kMatAmbient = 0xA010,
    kMatDiffuse = 0xA020,
    kMatSpecular = 0xA030,
    kMatTransparency = 0xA050,
    kMatShading = 0xA100,
    kNamedObject = 0x4000,
    kTriMesh = 0x4100,
    kPointArray = 0x4110,
    kFaceArray = 0x4120,
    kMaterialGroup = 0x4130,
    kMeshMatrix = 0x4160,
};

} // namespace kv3ds
