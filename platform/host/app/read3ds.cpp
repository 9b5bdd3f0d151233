#include "read3ds.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace meshvane_host {
namespace {

const uint16_t kMain = 0x4D4D;
const uint16_t kEditor = 0x3D3D;
const uint16_t kObject = 0x4000;
const uint16_t kTriangleMesh = 0x4100;
const uint16_t kPoints = 0x4110;
const uint16_t kFaces = 0x4120;
const size_t kHeader = 6;

class Walker {
public:
    Walker(const std::vector<unsigned char>& bytes, Summary3ds& summary) : m_bytes(bytes), m_summary(summary) {}

    // Walks the chunks in [begin, end): every chunk must fit in it.
    bool Walk(size_t begin, size_t end, int depth)
    {
        if (depth > 16) return Fail(L"chunks nested too deeply");
        size_t at = begin;
        while (at < end) {
            if (end - at < kHeader) return Fail(L"a chunk header is cut off at byte " + std::to_wstring(at));
            const uint16_t id = U16(at);
            const uint32_t length = U32(at + 2);
            if (length < kHeader || length > end - at)
                return Fail(L"chunk 0x" + Hex(id) + L" at byte " + std::to_wstring(at) + L" does not fit in its parent");
            const size_t body = at + kHeader, next = at + length;
            switch (id) {
            case kMain:
            case kEditor:
            case kTriangleMesh:
                if (!Walk(body, next, depth + 1)) return false;
                break;
            case kObject: {
                size_t name = body;
                while (name < next && m_bytes[name] != 0) ++name;
                if (name >= next) return Fail(L"an object's name is not terminated");
                ++m_summary.objects;
                if (!Walk(name + 1, next, depth + 1)) return false;
                break;
            }
            case kPoints:
                if (next - body < 2) return Fail(L"a point list has no count");
                if (2 + 12ull * U16(body) > next - body) return Fail(L"a point list is longer than its chunk");
                m_summary.points += U16(body);
                break;
            case kFaces:
                if (next - body < 2) return Fail(L"a face list has no count");
                if (2 + 8ull * U16(body) > next - body) return Fail(L"a face list is longer than its chunk");
                m_summary.faces += U16(body);
                break;
            default:
                break;
            }
            at = next;
        }
        return true;
    }

    std::wstring error;

private:
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(m_bytes[at] | m_bytes[at + 1] << 8); }
    uint32_t U32(size_t at) const
    {
        return static_cast<uint32_t>(m_bytes[at]) | static_cast<uint32_t>(m_bytes[at + 1]) << 8 |
               static_cast<uint32_t>(m_bytes[at + 2]) << 16 | static_cast<uint32_t>(m_bytes[at + 3]) << 24;
    }
    static std::wstring Hex(uint16_t value)
    {
        wchar_t text[8] = {};
        swprintf(text, 8, L"%04X", value);
        return text;
    }
    bool Fail(const std::wstring& why)
    {
        error = why;
        return false;
    }

    const std::vector<unsigned char>& m_bytes;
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
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &fclose);
    // One read of the whole file into memory of its size.
    std::vector<unsigned char> bytes;
    long long size = -1;
    if (_fseeki64(file.get(), 0, SEEK_END) == 0) size = _ftelli64(file.get());
    if (size < 0 || _fseeki64(file.get(), 0, SEEK_SET) != 0) {
        error = L"cannot read the file";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    if (fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || ferror(file.get())) {
        error = L"cannot read the file";
        return false;
    }
    if (bytes.size() < kHeader || bytes[0] != 0x4D || bytes[1] != 0x4D) {
        error = L"not a 3DS file (no main chunk)";
        return false;
    }
    Walker walker(bytes, summary);
    if (!walker.Walk(0, bytes.size(), 0)) {
        error = walker.error;
        return false;
    }
    return true;
}

}  // namespace meshvane_host
