// Chunked little-endian output of a 3D Studio file, built in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kv3ds {

// A growable byte buffer that does not initialise what it hands out.
class ByteBuffer
{
public:
    size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data.get(); }
    uint8_t* At(size_t offset) { return m_data.get() + offset; }

    void Reserve(size_t capacity);
    // Grows the buffer by count bytes and returns where they start; the caller fills them.
    uint8_t* Extend(size_t count)
    {
        if (m_capacity - m_size < count) Grow(count);
        uint8_t* p = m_data.get() + m_size;
        m_size += count;
        return p;
    }

private:
    void Grow(size_t count);

    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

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

// Writes chunks into a ByteBuffer. Chunk lengths are patched by ChunkScope when a chunk ends.
class ChunkWriter
{
public:
    explicit ChunkWriter(ByteBuffer& buffer) : m_buffer(buffer) {}

    ByteBuffer& Buffer() { return m_buffer; }
    void U8(uint8_t v) { *m_buffer.Extend(1) = v; }
    void U16(uint16_t v) { PutU16(m_buffer.Extend(2), v); }
    void U32(uint32_t v) { PutU32(m_buffer.Extend(4), v); }
    void F32(float v) { PutF32(m_buffer.Extend(4), v); }
    // A NUL-terminated ASCII string.
    void String(const char* text);

    // True when some chunk grew beyond the 4 GB that its 32-bit length can hold.
    bool Overflowed() const { return m_overflow; }

private:
    friend class ChunkScope;
    size_t Open(uint16_t id);
    void Close(size_t start);

    ByteBuffer& m_buffer;
    bool m_overflow = false;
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
    size_t m_start;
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
