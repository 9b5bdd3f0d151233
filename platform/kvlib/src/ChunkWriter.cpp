#include "ChunkWriter.h"

#include <new>

namespace kv3ds {

namespace {
// The largest file whose main chunk length still fits its 32 bits.
constexpr uint64_t kLargestFile = 0xFFFFFFFFu;
} // namespace

ChunkWriter::ChunkWriter(ReplacingFile& file, size_t bufferSize)
    : m_file(file), m_data(new uint8_t[bufferSize]), m_capacity(bufferSize)
{
    m_next = m_data.get();
    m_end = m_next + m_capacity;
}

void ChunkWriter::String(const char* text)
{
    size_t n = std::strlen(text) + 1;
    std::memcpy(Extend(n), text, n);
}

void ChunkWriter::Bytes(const void* data, size_t size)
{
    if (size < kDirectSize || size <= size_t(m_end - m_next)) {
        if (size) std::memcpy(Extend(size), data, size);
        return;
    }
    WriteOut();
    Put(data, size);
}

void ChunkWriter::MakeRoom(size_t count)
{
    WriteOut();
    if (count <= m_capacity) return;
    // Larger than the buffer: only a caller that asks for one huge block gets here.
    if (count > SIZE_MAX / 2) throw std::bad_alloc();
    m_data.reset(new uint8_t[count]);
    m_capacity = count;
    m_next = m_data.get();
    m_end = m_next + m_capacity;
}

void ChunkWriter::WriteOut()
{
    const size_t size = size_t(m_next - m_data.get());
    m_next = m_data.get();
    Put(m_data.get(), size);
}

void ChunkWriter::Put(const void* data, size_t size)
{
    if (size == 0 || Failed()) return;
    if (size > kLargestFile - m_written) {
        m_overflow = true;
        return;
    }
    if (m_file.WriteAt(m_written, data, size, m_code)) m_written += size;
}

uint64_t ChunkWriter::Open(uint16_t id)
{
    uint8_t* p = Extend(6);
    const uint64_t start = Position() - 6;
    PutU16(p, id);
    PutU32(p + 2, 0);
    return start;
}

void ChunkWriter::Close(uint64_t start)
{
    if (Failed()) return;
    const uint64_t length = Position() - start;
    if (length > kLargestFile) {
        m_overflow = true;
        return;
    }
    // A header lies either wholly in the buffer or wholly in the file: it is laid out in one
    // piece and the buffer is always written out whole.
    if (start >= m_written) {
        PutU32(m_data.get() + (start - m_written) + 2, static_cast<uint32_t>(length));
        return;
    }
    uint8_t bytes[4];
    PutU32(bytes, static_cast<uint32_t>(length));
    m_file.WriteAt(start + 2, bytes, 4, m_code);
}

bool ChunkWriter::Finish(std::wstring& error)
{
    WriteOut();
    if (m_overflow) {
        error = L"The meshes are too large for a 3D Studio file, which holds at most 4 GB.";
        return false;
    }
    if (m_code != 0) {
        error = m_file.WriteFailure(m_code);
        return false;
    }
    return true;
}

} // namespace kv3ds
