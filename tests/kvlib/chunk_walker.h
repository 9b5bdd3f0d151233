// A small, strict reader of the 3D Studio files our writer makes: it walks every chunk, checks
// that each length nests exactly inside its parent and that each data block has the size its
// counts announce, and collects the materials and objects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace walker {

struct Rgb
{
    // -1 marks a colour that was never read from the file.
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct ColourChunk
{
    std::vector<uint16_t> kinds;  // sub-chunk ids in file order (0x0011, 0x0012, ...)
    Rgb colour24, linColour24;
};

struct Material
{
    std::string name;
    std::vector<uint16_t> order;  // sub-chunk ids in file order
    ColourChunk ambient, diffuse, specular;
    int transparency = -1;  // INT_PERCENTAGE
    // -1 until a shading chunk of the right size is read.
    int shading = -1;
};

struct Object
{
    std::string name;
    std::vector<float> points;    // x, y, z per point
    std::vector<uint16_t> faces;  // a, b, c, flags per face
    // Parallel lists: groupMaterials[i] names the material of the face indices in groupFaces[i].
    std::vector<std::string> groupMaterials;
    std::vector<std::vector<uint16_t>> groupFaces;
    // Twelve floats when a matrix chunk was read, otherwise empty.
    std::vector<float> matrix;
    size_t PointCount() const { return points.size() / 3; }
    size_t FaceCount() const { return faces.size() / 4; }
};

struct File
{
    std::string problem;  // empty when the file is sound
    uint32_t version = 0, meshVersion = 0;
    float masterScale = 0;
    bool keyframer = false;
    // Set when a material chunk comes after at least one object has been read.
    bool materialAfterObject = false;
    std::vector<Material> materials;
    std::vector<Object> objects;
};

class Reader
{
public:
    // Holds only a reference to the bytes, so they must outlive the Reader. Only the first problem
    // is recorded, and Children stops walking as soon as one exists, so later checks never
    // overwrite it.
    explicit Reader(const std::vector<uint8_t>& bytes) : m_b(bytes) {}

    File Read()
    {
        // Six bytes are the smallest chunk possible: a two-byte id followed by a four-byte length.
        if (m_b.size() < 6) return Fail("file shorter than one chunk header");
        size_t end = 0;
        if (U16(0) != 0x4D4D) return Fail("no main chunk");
        // ChunkEnd has already recorded why the length is bad.
        if (!ChunkEnd(0, m_b.size(), end)) return m_f;
        // The main chunk's length must equal the file size exactly; for example, a 100-byte file
        // needs length 100.
        if (end != m_b.size()) return Fail("main chunk length differs from the file size");
        // At the top level only the version, the editor chunk and the presence of a keyframer
        // chunk are read; other ids are passed over.
        Children(6, end, [&](uint16_t id, size_t data, size_t stop) {
            if (id == 0x0002) m_f.version = Fixed32(data, stop);
            else if (id == 0x3D3D) Editor(data, stop);
            else if (id == 0xB000) m_f.keyframer = true;
        });
        return m_f;
    }

private:
    // Walks sibling chunks from pos to end, handing each one its id, the start of its data (six
    // bytes past the header) and its end. Each chunk's end becomes the next one's start, so a
    // chunk ending exactly at end closes the loop.
    template <class F> void Children(size_t pos, size_t end, F&& each)
    {
        while (m_f.problem.empty() && pos < end) {
            size_t stop = 0;
            if (!ChunkEnd(pos, end, stop)) return;
            each(U16(pos), pos + 6, stop);
            pos = stop;
        }
    }

    bool ChunkEnd(size_t pos, size_t parentEnd, size_t& stop)
    {
        // Callers keep pos at or below parentEnd, so this unsigned subtraction cannot wrap. The
        // comma expression records the problem and returns false.
        if (parentEnd - pos < 6) return Fail("chunk header cut off at " + std::to_string(pos)), false;
        uint32_t len = U32(pos + 2);
        // The length counts its own six-byte header, so a value under 6 is impossible. It is
        // compared with the space left rather than added to pos, so a huge length cannot overflow;
        // at pos 10 in a parent ending at 40, a length of 31 fails because only 30 bytes are left.
        if (len < 6 || len > parentEnd - pos)
            return Fail("chunk " + Hex(U16(pos)) + " at " + std::to_string(pos) + " has length " +
                        std::to_string(len) + " outside its parent"),
                   false;
        stop = pos + len;
        return true;
    }

    // The editor chunk holds the mesh version, the master scale (four raw bytes copied into a
    // float), materials and objects; other ids are ignored.
    void Editor(size_t pos, size_t end)
    {
        Children(pos, end, [&](uint16_t id, size_t data, size_t stop) {
            if (id == 0x3D3E) m_f.meshVersion = Fixed32(data, stop);
            else if (id == 0x0100) {
                if (stop - data != 4) Fail("master scale size");
                else std::memcpy(&m_f.masterScale, &m_b[data], 4);
            } else if (id == 0xAFFF) {
                if (!m_f.objects.empty()) m_f.materialAfterObject = true;
                MaterialChunk(data, stop);
            } else if (id == 0x4000) ObjectChunk(data, stop);
        });
    }

    // Every sub-chunk id is recorded in order, unknown ones included, and the material is appended
    // even after a problem.
    void MaterialChunk(size_t pos, size_t end)
    {
        Material m;
        Children(pos, end, [&](uint16_t id, size_t data, size_t stop) {
            m.order.push_back(id);
            if (id == 0xA000) {
                m.name = String(data, stop);
                // The name and its terminator must fill the chunk exactly, with nothing left over.
                if (data + m.name.size() + 1 != stop) Fail("material name size");
            } else if (id == 0xA010) Colour(m.ambient, data, stop);
            else if (id == 0xA020) Colour(m.diffuse, data, stop);
            else if (id == 0xA030) Colour(m.specular, data, stop);
            else if (id == 0xA050) {
                // The transparency chunk must hold exactly one 0x0030 sub-chunk of two bytes; any
                // other sub-chunk is a problem.
                Children(data, stop, [&](uint16_t sub, size_t d, size_t s) {
                    if (sub != 0x0030 || s - d != 2) Fail("transparency is not one INT_PERCENTAGE");
                    else m.transparency = U16(d);
                });
            } else if (id == 0xA100) {
                if (stop - data != 2) Fail("shading size");
                else m.shading = U16(data);
            }
        });
        m_f.materials.push_back(m);
    }

    void Colour(ColourChunk& c, size_t pos, size_t end)
    {
        Children(pos, end, [&](uint16_t id, size_t data, size_t stop) {
            c.kinds.push_back(id);
            // Both 24-bit colour kinds must be exactly three bytes long; a wrong size records a
            // problem and stops reading that sub-chunk.
            if ((id == 0x0011 || id == 0x0012) && stop - data != 3) return Fail("colour size"), void();
            Rgb rgb{m_b[data], m_b[data + 1], m_b[data + 2]};
            if (id == 0x0011) c.colour24 = rgb;
            if (id == 0x0012) c.linColour24 = rgb;
        });
    }

    // An object is a terminated name followed by sub-chunks, of which only the triangle mesh
    // 0x4100 is examined.
    void ObjectChunk(size_t pos, size_t end)
    {
        Object o;
        o.name = String(pos, end);
        // Steps past the name and its terminator to reach the first sub-chunk.
        pos += o.name.size() + 1;
        if (pos > end) return Fail("object name runs past its chunk"), void();
        Children(pos, end, [&](uint16_t id, size_t data, size_t stop) {
            if (id != 0x4100) return;
            Children(data, stop, [&](uint16_t sub, size_t d, size_t s) {
                if (sub == 0x4110) {
                    // Each point takes 12 bytes (three floats) after a two-byte count, so the size
                    // must match exactly; 8 points need 2 + 96 = 98 bytes. The 16-bit count caps
                    // an object at 65,535 points.
                    size_t n = s - d >= 2 ? U16(d) : 0;
                    if (s - d != 2 + n * 12) return Fail("point array size differs from its count"), void();
                    o.points.resize(n * 3);
                    if (n) std::memcpy(o.points.data(), &m_b[d + 2], n * 12);
                } else if (sub == 0x4120) {
                    size_t n = s - d >= 2 ? U16(d) : 0;
                    // Each face takes 8 bytes (a, b, c, flags). Material groups follow inside the
                    // same chunk, so only a lower bound on the size is checked.
                    if (s - d < 2 + n * 8) return Fail("face array shorter than its count"), void();
                    for (size_t i = 0; i < n * 4; ++i) o.faces.push_back(U16(d + 2 + 2 * i));
                    // The sub-chunks after the face array are walked; only the 0x4130 material
                    // groups are read.
                    Children(d + 2 + n * 8, s, [&](uint16_t g, size_t gd, size_t gs) {
                        if (g != 0x4130) return;
                        std::string name = String(gd, gs);
                        size_t p = gd + name.size() + 1;
                        size_t k = gs - p >= 2 ? U16(p) : 0;
                        // A group is a name, a two-byte count and two bytes per face index. For 12
                        // faces, 26 bytes must follow the name exactly.
                        if (gs < p + 2 || gs - p != 2 + k * 2) return Fail("material group size"), void();
                        std::vector<uint16_t> faces;
                        for (size_t i = 0; i < k; ++i) faces.push_back(U16(p + 2 + 2 * i));
                        o.groupMaterials.push_back(name);
                        o.groupFaces.push_back(faces);
                    });
                } else if (sub == 0x4160) {
                    // The mesh matrix must be exactly 48 bytes: 12 floats.
                    if (s - d != 48) return Fail("mesh matrix size"), void();
                    o.matrix.resize(12);
                    std::memcpy(o.matrix.data(), &m_b[d], 48);
                }
            });
        });
        m_f.objects.push_back(o);
    }

    uint32_t Fixed32(size_t data, size_t stop)
    {
        // A wrong size records a problem and yields 0.
        if (stop - data != 4) return Fail("version size"), 0;
        return U32(data);
    }
    // Reads up to the first zero byte before end. With no zero byte, a problem is recorded and the
    // bytes read so far are returned.
    std::string String(size_t pos, size_t end)
    {
        size_t n = 0;
        while (pos + n < end && m_b[pos + n]) ++n;
        if (pos + n >= end) Fail("string without terminator");
        return std::string(reinterpret_cast<const char*>(&m_b[pos]), n);
    }
    // Values are little-endian: the low byte comes first.
    uint16_t U16(size_t p) const { return uint16_t(m_b[p] | m_b[p + 1] << 8); }
    uint32_t U32(size_t p) const { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }
    static std::string Hex(uint16_t id)
    {
        char t[8];
        std::snprintf(t, sizeof t, "%04X", id);
        return t;
    }
    // Keeps only the first message, and returns a copy of the result so that Read can return it in
    // one step.
    File Fail(const std::string& why)
    {
        if (m_f.problem.empty()) m_f.problem = why;
        return m_f;
    }

    const std::vector<uint8_t>& m_b;
    File m_f;
};

inline File Read(const std::vector<uint8_t>& bytes) { return Reader(bytes).Read(); }

} // namespace walker
