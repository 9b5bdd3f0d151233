// Writes the models of the export benchmark into a folder:
//   torus.stl, torus.part.json        one part, one body, one face: a binary STL of a torus of
//                                     1000 x 500 quads (1,000,000 triangles, 500,000 corners)
//   piece-NN.stl, piece-NN.part.json  the same triangles cut into 20 pieces of 50,000
//   pieces.assembly.json              an assembly of 20 components, one per piece, unmoved
//   export_models.exe <output folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 1000 rings of 500 quads, two triangles each, give the 1,000,000 triangles and 500,000 corners of
// the whole torus.
constexpr int kAround = 1000;  // quads around the torus's axis
constexpr int kTube = 500;     // quads around the tube
// kAround must divide evenly by this, so each piece gets 1000 / 20 = 50 rings.
constexpr int kPieces = 20;
constexpr double kPi = 3.14159265358979323846;

struct Point {
    float x, y, z;
};

std::vector<Point> Corners()
{
    const double major = 40.0, minor = 15.0;
    std::vector<Point> corners(static_cast<size_t>(kAround) * kTube);
    for (int i = 0; i < kAround; ++i) {
        const double u = 2.0 * kPi * i / kAround;
        for (int j = 0; j < kTube; ++j) {
            const double v = 2.0 * kPi * j / kTube;
            const double ring = major + minor * std::cos(v);
            // Corners are stored ring by ring, so corner (i, j) sits at i * kTube + j.
            corners[static_cast<size_t>(i) * kTube + j] = {static_cast<float>(ring * std::cos(u)),
                                                           static_cast<float>(ring * std::sin(u)),
                                                           static_cast<float>(minor * std::sin(v))};
        }
    }
    return corners;
}

// Binary STL of the quads from ring `first` to ring `last` (exclusive), two triangles each.
bool WriteStl(const std::wstring& path, const std::vector<Point>& corners, int first, int last)
{
    // Two triangles per quad; the whole torus gives 1000 * 500 * 2 = 1,000,000, a piece 50 * 500 *
    // 2 = 50,000.
    const uint32_t count = static_cast<uint32_t>(last - first) * kTube * 2;
    // Binary STL layout: an 80-byte header, a 4-byte triangle count at offset 80, then 50 bytes
    // per triangle, all starting zeroed.
    std::vector<char> bytes(84 + 50ull * count, 0);
    std::memcpy(bytes.data(), "export benchmark torus", 22);
    std::memcpy(bytes.data() + 80, &count, 4);
    char* record = bytes.data() + 84;
    // The modulo wraps ring 1000 back to ring 0 and tube index 500 back to 0, so the last quads
    // close the torus.
    auto at = [&](int i, int j) { return corners[static_cast<size_t>(i % kAround) * kTube + j % kTube]; };
    auto triangle = [&](Point a, Point b, Point c) {
        const Point corner[3] = {a, b, c};
        // Offset 12 skips the normal; the two attribute bytes at the end of the record also stay
        // zero.
        std::memcpy(record + 12, corner, 36);  // the normal stays zero
        record += 50;
    };
    for (int i = first; i < last; ++i)
        for (int j = 0; j < kTube; ++j) {
            triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked as well, because buffered data can still fail to reach the file when it
    // closes.
    return std::fclose(file) == 0 && ok;
}

bool WriteText(const std::wstring& path, const std::string& text)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    const bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

std::string PartJson(const std::string& title, const std::string& stl)
{
    return "{\"kind\": \"part\", \"title\": \"" + title + "\", \"lengthUnit\": 0,\n"
           " \"material\": [0.7, 0.7, 0.75, 0, 0, 0, 0, 0, 0],\n"
           " \"bodies\": [{\"name\": \"Torus\", \"faces\": [{\"stl\": \"" + stl + "\"}]}]}\n";
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_models <output folder>\n");
        return 2;
    }
    const std::wstring dir = std::wstring(argv[1]) + L"\\";
    const std::vector<Point> corners = Corners();
    bool ok = WriteStl(dir + L"torus.stl", corners, 0, kAround) &&
              WriteText(dir + L"torus.part.json", PartJson("Torus.SLDPRT", "torus.stl"));
    std::string assembly = "{\"kind\": \"assembly\", \"title\": \"Pieces.SLDASM\", \"root\": {\"name\": \"Root\", \"children\": [\n";
    const int rings = kAround / kPieces;
    // The loop stops at the first failed write, and the short-circuit below then skips the
    // assembly file.
    for (int p = 0; ok && p < kPieces; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "piece-%02d", p);
        const std::string n(name);
        const std::wstring w(n.begin(), n.end());
        ok = WriteStl(dir + w + L".stl", corners, p * rings, (p + 1) * rings) &&
             WriteText(dir + w + L".part.json", PartJson(n + ".SLDPRT", n + ".stl"));
        // Every component gets the same transform, so each piece stays where its STL places it;
        // only the last entry drops the comma, keeping the JSON list valid.
        assembly += std::string("  {\"name\": \"") + n + "-1\", \"model\": \"" + n + ".part.json\", \"transform\": "
                    "[1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]}" + (p + 1 < kPieces ? ",\n" : "\n");
    }
    assembly += "]}}\n";
    ok = ok && WriteText(dir + L"pieces.assembly.json", assembly);
    if (!ok) {
        std::fprintf(stderr, "export_models: cannot write the models\n");
        return 1;
    }
    return 0;
}
