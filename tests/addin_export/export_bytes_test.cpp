// The bytes of the written file, end to end through the export command: extraction, Y-up turn
// and writer. Each model gives a known file; its SHA-256 is kept here. The models are built in
// code, the large ones from a fixed formula, so that every run writes the same numbers.
#include <gtest/gtest.h>

#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ExportCommand.h"
#include "ProductCaption.h"
#include "atlmfc/comptr.h"
#include "export_support.h"
#include "hostsim/simulator.h"

using namespace exporttest;
using uidriver::Driver;
using uidriver::Step;

namespace {

// SHA-256 of a file as lower-case hex; empty when the file or the hash is not to be had.
std::string FileSha256(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        uint8_t buffer[1 << 16];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
        fclose(file);
    }
    if (bytes.empty()) return {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return {};
    struct Closer {
        BCRYPT_ALG_HANDLE a;
        ~Closer() { BCryptCloseAlgorithmProvider(a, 0); }
    } closer{algorithm};
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0) return {};
    struct HashCloser {
        BCRYPT_HASH_HANDLE h;
        ~HashCloser() { BCryptDestroyHash(h); }
    } hashCloser{hash};
    uint8_t digest[32] = {};
    if (BCryptHashData(hash, bytes.data(), static_cast<ULONG>(bytes.size()), 0) != 0 ||
        BCryptFinishHash(hash, digest, sizeof digest, 0) != 0)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// A number in [0, 1) from an integer, the same on every run and machine: the bits of a
// multiplicative hash over an exact division.
float Wobble(uint32_t i)
{
    const uint32_t h = (i * 2654435761u) ^ (i >> 7);
    return static_cast<float>(h % 100003u) / 100003.0f;
}

hostsim::Body FacesBody(const wchar_t* name, std::vector<hostsim::Face> faces, int kind = 0)
{
    hostsim::Body body;
    if (name) body.name = name;
    body.kind = kind;
    body.faces = std::move(faces);
    return body;
}

hostsim::Body PrimitiveBody(const wchar_t* name, hostsim::Primitive::Shape shape, std::array<double, 3> origin,
                            std::array<double, 3> size, int kind = 0)
{
    hostsim::Body body;
    body.name = name;
    body.kind = kind;
    hostsim::Primitive primitive;
    primitive.shape = shape;
    for (int i = 0; i < 3; ++i) {
        primitive.origin[i] = origin[i];
        primitive.size[i] = size[i];
    }
    body.primitive = primitive;
    return body;
}

// A w x h grid of squares with wobbling heights, two triangles a square, `rowsPerFace` rows of
// squares to a host face; neighbouring triangles and faces share their corners.
hostsim::Body GridBody(const wchar_t* name, int w, int h, int rowsPerFace, float scale, float dz)
{
    auto corner = [&](int x, int y, std::vector<float>& out) {
        out.push_back(static_cast<float>(x) * scale);
        out.push_back(static_cast<float>(y) * scale * 0.75f);
        out.push_back(dz + Wobble(static_cast<uint32_t>(y * (w + 1) + x)) * scale);
    };
    std::vector<hostsim::Face> faces;
    for (int y = 0; y < h; ++y) {
        if (y % rowsPerFace == 0) faces.emplace_back();
        std::vector<float>& t = faces.back().triangles;
        for (int x = 0; x < w; ++x) {
            corner(x, y, t), corner(x + 1, y, t), corner(x + 1, y + 1, t);
            corner(x, y, t), corner(x + 1, y + 1, t), corner(x, y + 1, t);
        }
    }
    return FacesBody(name, std::move(faces));
}

std::shared_ptr<hostsim::Model> Part(std::vector<hostsim::Body> bodies, std::optional<long> unit,
                                     std::optional<std::array<double, 9>> material, const wchar_t* title)
{
    auto model = std::make_shared<hostsim::Model>();
    model->kind = hostsim::Model::Kind::Part;
    model->title = title;
    model->lengthUnit = unit;
    model->material = material;
    model->bodies = std::move(bodies);
    return model;
}

hostsim::Component MakeComponent(const wchar_t* name, std::shared_ptr<hostsim::Model> model,
                                 std::optional<std::array<double, 16>> transform,
                                 std::optional<std::array<double, 9>> material = std::nullopt,
                                 std::vector<hostsim::Component> children = {})
{
    hostsim::Component c;
    c.name = name;
    c.model = std::move(model);
    c.transform = transform;
    c.material = material;
    c.children = std::move(children);
    return c;
}

// Parts in millimetres, inches and without a unit, opaque, transparent and without colour,
// placed by translations and turns, one of them twice, one inside a sub-assembly.
std::shared_ptr<hostsim::Model> ColouredAssembly()
{
    using Shape = hostsim::Primitive::Shape;
    auto plate = Part({GridBody(L"Plate", 24, 10, 4, 2.5f, -1.0f),
                       PrimitiveBody(L"Rib", Shape::Box, {0, 0, 0}, {60, 4, 8}, 1)},
                      0, std::array<double, 9>{0.8, 0.1, 0.1, 0, 0, 0, 0, 0.0, 0}, L"Plate.SLDPRT");
    auto window = Part({PrimitiveBody(L"Pane", Shape::Cylinder, {0, 0, 0}, {1.5, 0.25, 0})}, 3,
                       std::array<double, 9>{0.2, 0.4, 0.9, 0, 0, 0, 0, 0.4, 0}, L"Window.SLDPRT");
    auto knob = Part({PrimitiveBody(L"Knob", Shape::Sphere, {0.01, 0.02, 0.03}, {0.02, 0, 0})}, std::nullopt,
                     std::nullopt, L"Knob.SLDPRT");

    const std::array<double, 16> shifted = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.1, 0, 0.02, 0, 0, 0, 0};
    // A quarter turn about z, columns first, then a translation.
    const std::array<double, 16> turned = {0, 1, 0, -1, 0, 0, 0, 0, 1, -0.05, 0.2, 0.0125, 0, 0, 0, 0};
    const std::array<double, 16> tilted = {0.6, 0, -0.8, 0, 1, 0, 0.8, 0, 0.6, 0.3, -0.1, 0.05, 0, 0, 0, 0};

    hostsim::Component sub = MakeComponent(L"Sub-1", nullptr, std::nullopt, std::nullopt,
                                           {MakeComponent(L"Knob-1", knob, tilted)});
    hostsim::Component root = MakeComponent(
        L"Root", nullptr, std::nullopt, std::nullopt,
        {MakeComponent(L"Plate-1", plate, shifted), MakeComponent(L"Window-1", window, turned,
                                                                  std::array<double, 9>{0.1, 0.7, 0.2, 0, 0, 0, 0, 0.25, 0}),
         MakeComponent(L"Plate-2", plate, tilted), sub});

    auto model = std::make_shared<hostsim::Model>();
    model->kind = hostsim::Model::Kind::Assembly;
    model->title = L"Coloured.SLDASM";
    model->root = std::move(root);
    return model;
}

// One body whose single mesh has more points than one object of the file may hold, and a
// small second body.
std::shared_ptr<hostsim::Model> SplitPart()
{
    return Part({GridBody(L"Terrain", 300, 240, 40, 0.125f, 3.0f), GridBody(L"Tile", 3, 2, 1, 1.0f, -7.0f)}, 0,
                std::array<double, 9>{0.5, 0.5, 0.25, 0, 0, 0, 0, 0.1, 0}, L"Terrain.SLDPRT");
}

// Triangles with coincident corners (one of them by +0 and -0), a collinear one, signed zeros
// shared between kept triangles, and a body of nothing but bad triangles.
std::shared_ptr<hostsim::Model> DegeneratePart()
{
    const float nz = -0.0f;
    hostsim::Face mixed{{0, 0, 0, 1, 0, 0, 0, 1, 0,           // kept
                         1, 1, 1, 1, 1, 1, 2, 2, 2,           // first = second
                         3, 0, 0, 4, 0, 0, 3, 0, 0,           // first = third
                         0, 0, 0, nz, 0, nz, 5, 5, 5,         // +0 and -0: the same point
                         nz, 0, 0, 1, 0, nz, 2, 3, 0,         // kept, shares signed-zero corners
                         0, 0, 0, 1, 1, 1, 2, 2, 2,           // collinear, distinct: kept
                         7, 7, 7, 7, 7, 7, 7, 7, 7}};         // one point
    hostsim::Face second{{1, 0, 0, 0, 1, 0, nz, nz, 1,        // kept, meets the first face
                          9, 9, 9, 9, 8, 9, 9, 8, 9}};        // second = third
    hostsim::Face onlyBad{{1, 2, 3, 1, 2, 3, 4, 5, 6}};
    return Part({FacesBody(L"Mixed", {mixed, hostsim::Face{}, second}), FacesBody(L"Bad", {onlyBad}),
                 FacesBody(L"Sheet", {hostsim::Face{{0, 0, 1, 0, 1, 1, 1, 0, 1}}}, 1)},
                2, std::nullopt, L"Degenerate.SLDPRT");
}

struct BytesCase {
    const char* name;
    std::function<std::shared_ptr<hostsim::Model>()> model;
    int yUp;
    const char* sha256;
};
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class ExportBytesTest : public testing::TestWithParam<BytesCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_comReady = true;
        ASSERT_EQ(S_OK, hostsim::CreateHostApp(&m_host));
        BuildProductCaption(m_host);
    }
    void TearDown() override
    {
        if (m_host) hostsim::CloseAllDocuments(m_host);
        m_host.Release();
        if (m_comReady) CoUninitialize();
    }

    OptionsRegistry m_registry;
    ScratchDir m_dir;
    CComPtr<IHostApp> m_host;
    bool m_comReady = false;
};

TEST_P(ExportBytesTest, WritesTheKnownFile)
{
    const BytesCase& c = GetParam();
    ASSERT_EQ(S_OK, hostsim::OpenDocument(m_host, c.model(), nullptr));
    Driver ui;
    ui.Expect(Step().Caption(kOptionsCaption).Trackbar(kSlider, 60).Check(kYUpBox, c.yUp).Ok());
    const std::wstring path = m_dir / L"Model.3ds";
    EXPECT_TRUE(ExportActiveDocument(m_host, CString(path.c_str())));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(c.sha256, FileSha256(path));
}

INSTANTIATE_TEST_SUITE_P(
    Models, ExportBytesTest,
    testing::Values(BytesCase{"ColouredAssembly", ColouredAssembly, 0,
                              "287f6979ec1020f5d4c81feb99bef4c2d095e02474f271ad925c21644dd9d9b8"},
                    BytesCase{"ColouredAssemblyYUp", ColouredAssembly, 1,
                              "747411f1a8203aaec1a01d84c88bbe30b3c54cf1f56ca0cb8da9974ce77410a3"},
                    BytesCase{"SplitMesh", SplitPart, 0,
                              "85c69a939dfdcc80fc36d4c1117ea2429982549b9351ce402e5628f77352ed66"},
                    BytesCase{"SplitMeshYUp", SplitPart, 1,
                              "427bcdaf3a28348439ab5ed3b2cd2d4182d2b949d2eb51d7e8c0cbe500a269b0"},
                    BytesCase{"DegenerateTriangles", DegeneratePart, 0,
                              "eb3a53f9d68ab51c6a67de8cc0be0cdffad9f4b25bcdcc499145265fe0519761"}),
    [](const testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

}  // namespace
