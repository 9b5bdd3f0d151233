#include "ChunkWriter.h"

#include <new>

namespace kv3ds {

void ByteBuffer::Reserve(size_t capacity)
{
    if (capacity <= m_capacity) return;
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
    if (m_size) std::memcpy(bigger.get(), m_data.get(), m_size);
    m_data = std::move(bigger);
    m_capacity = capacity;
}

void ByteBuffer::Grow(size_t count)
{
    if (count > SIZE_MAX - m_size) throw std::bad_alloc();
    size_t wanted = m_size + count;
    size_t doubled = m_capacity > SIZE_MAX / 2 ? SIZE_MAX : m_capacity * 2;
    Reserve(wanted > doubled ? wanted : (doubled < 4096 ? 4096 : doubled));
}

void ChunkWriter::String(const char* text)
{
    size_t n = std::strlen(text) + 1;
    std::memcpy(m_buffer.Extend(n), text, n);
}

size_t ChunkWriter::Open(uint16_t id)
{
    size_t start = m_buffer.Size();
    uint8_t* p = m_buffer.Extend(6);
    PutU16(p, id);
    PutU32(p + 2, 0);
    return start;
}

void ChunkWriter::Close(size_t start)
{
    size_t length = m_buffer.Size() - start;
    if (length > 0xFFFFFFFFu) {
        m_overflow = true;
        return;
    }
    PutU32(m_buffer.At(start + 2), static_cast<uint32_t>(length));
}

} // namespace kv3ds
