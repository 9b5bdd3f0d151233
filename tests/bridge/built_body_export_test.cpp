// Bodies built from meshes and surfaces, read back along the export road: the part's meshes
// from the bridge's extraction, written by the 3DS writer into a temporary file and read back
// with the chunk walker.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "KV3DS.h"
#include "builder_test_support.h"
#include "chunk_walker.h"

using namespace bridge_test;

namespace
{
// A file in a fresh folder of this process in the temporary folder, removed afterwards.
class TempFile
{
public:
    TempFile()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        static int counter = 0;
        wchar_t name[64];
        wsprintfW(name, L"built_%lu_%d", GetCurrentProcessId(), ++counter);
        m_folder = std::wstring(base) + name;
        CreateDirectoryW(m_folder.c_str(), nullptr);
        m_path = m_folder + L"\\built.3ds";
    }
    ~TempFile()
    {
        DeleteFileW(m_path.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_folder, m_path;
};

// The triangle with its corners turned (keeping their cyclic order) so that the smallest
// comes first: equal triangles compare equal whichever corner they start at.
Triangle3 Canonical(Triangle3 t)
{
    const auto first = std::min_element(t.begin(), t.end());
    std::rotate(t.begin(), first, t.end());
    return t;
}

std::vector<Triangle3> Sorted(std::vector<Triangle3> triangles)
{
    for (Triangle3& t : triangles)
        t = Canonical(t);
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

double Area(const Triangle3& t)
{
    const double ux = t[1][0] - t[0][0], uy = t[1][1] - t[0][1], uz = t[1][2] - t[0][2];
    const double vx = t[2][0] - t[0][0], vy = t[2][1] - t[0][1], vz = t[2][2] - t[0][2];
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

// The axis (0 x, 1 y, 2 z) and value of the axis-parallel plane in which the whole triangle
// lies, or axis -1.
std::pair<int, float> AxisPlane(const Triangle3& t)
{
    for (int axis = 2; axis >= 0; --axis)
        if (t[0][axis] == t[1][axis] && t[1][axis] == t[2][axis])
            return {axis, t[0][axis]};
    return {-1, 0.0f};
}

// A NURBS patch from rows[u][v] of control points, clamped knots 0 .. 1 (order = count).
ON_NurbsSurface Patch(const std::vector<std::vector<std::array<double, 3>>>& rows)
{
    const int uCount = static_cast<int>(rows.size()), vCount = static_cast<int>(rows[0].size());
    ON_NurbsSurface srf(3, false, uCount, vCount, uCount, vCount);
    for (int dir = 0; dir < 2; ++dir)
        for (int k = 0; k < srf.KnotCount(dir); ++k)
            srf.SetKnot(dir, k, k < srf.Order(dir) - 1 ? 0.0 : 1.0);
    for (int u = 0; u < uCount; ++u)
        for (int v = 0; v < vCount; ++v)
            srf.SetCV(u, v, ON_3dPoint(rows[u][v][0], rows[u][v][1], rows[u][v][2]));
    return srf;
}

class BuiltBodyExport : public BuilderTest
{
protected:
    // The part's meshes as the export reads them, through a 3DS file and back.
    std::vector<Triangle3> Exported()
    {
        ON_ClassArray<ON_Mesh> meshes;
        EXPECT_TRUE(TVRSWON::GetActiveDocumentMeshes(app, meshes, nullptr)) << Narrow(TVRSWON::GetLastErrorText());
        TempFile file;
        EXPECT_NE(0, KV3DS::MeshTo3DS(meshes, file.Path().c_str())) << Narrow(KV3DS::GetError());
        std::ifstream in(file.Path().c_str(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const walker::File read = walker::Reader(bytes).Read();
        EXPECT_EQ("", read.problem);
        std::vector<Triangle3> triangles;
        for (const walker::Object& object : read.objects) {
            for (size_t f = 0; f < object.FaceCount(); ++f) {
                Triangle3 t;
                for (int c = 0; c < 3; ++c) {
                    const size_t p = object.faces[4 * f + c];
                    t[c] = {object.points[3 * p], object.points[3 * p + 1], object.points[3 * p + 2]};
                }
                triangles.push_back(t);
            }
        }
        return triangles;
    }
};

class MeshBoxExport : public BuiltBodyExport, public ::testing::WithParamInterface<bool>
{
};
}

TEST_P(MeshBoxExport, ClosedBoxComesBackAsTheSameTwelveTriangles)
{
    const bool quads = GetParam();
    ASSERT_EQ(1, TVRSWON::BuildSolidFromMesh(part, BoxMesh(quads, 0, 0, 0, 4, 3, 2), 1.0, 0));
    const std::vector<Triangle3> exported = Exported();
    ASSERT_EQ(12u, exported.size());
    // The quadrilaterals' split is the triangle box's.
    EXPECT_EQ(Sorted(TrianglesOf(BoxMesh(false, 0, 0, 0, 4, 3, 2))), Sorted(exported));
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshBoxExport, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SixQuadrilaterals" : "TwelveTriangles");
                         });

class SlabExport : public BuiltBodyExport, public ::testing::WithParamInterface<int>
{
};

TEST_P(SlabExport, FlatSquareBecomesTheBoxFromThreeToFive)
{
    const ON_NurbsSurface square = Patch({{{0, 0, 5}, {0, 10, 5}}, {{10, 0, 5}, {10, 10, 5}}});
    ASSERT_EQ(1, TVRSWON::BuildBodyFromSurface(part, square, 2.0, GetParam(), 1.0));
    const std::vector<Triangle3> exported = Exported();
    ASSERT_FALSE(exported.empty());

    // Every triangle lies in one face of the box; each face is covered once.
    std::map<std::pair<int, float>, double> areaByPlane;
    double total = 0;
    for (const Triangle3& t : exported) {
        for (const Corner3& c : t) {
            EXPECT_TRUE(c[0] >= 0 && c[0] <= 10 && c[1] >= 0 && c[1] <= 10 && c[2] >= 3 && c[2] <= 5);
        }
        areaByPlane[AxisPlane(t)] += Area(t);
        total += Area(t);
    }
    EXPECT_NEAR(280.0, total, 1e-3);
    const std::map<std::pair<int, float>, double> expected = {{{0, 0.0f}, 20}, {{0, 10.0f}, 20}, {{1, 0.0f}, 20},
                                                              {{1, 10.0f}, 20}, {{2, 3.0f}, 100}, {{2, 5.0f}, 100}};
    ASSERT_EQ(expected.size(), areaByPlane.size());
    for (const auto& [plane, area] : expected)
        EXPECT_NEAR(area, areaByPlane[plane], 1e-3) << "axis " << plane.first << " at " << plane.second;
}

INSTANTIATE_TEST_SUITE_P(Bottoms, SlabExport, ::testing::Values(1, 0), [](const ::testing::TestParamInfo<int>& info) {
    return std::string(info.param ? "LevelBottom" : "MovedBottom");
});

TEST_F(BuiltBodyExport, CurvedFieldLevelBottomSidesReachDownToLowestPointLessThickness)
{
    // Quadratic along x, rising along y; the lowest point is 4, the thickness 1.
    const ON_NurbsSurface field =
        Patch({{{0, 0, 4}, {0, 10, 6}}, {{5, 0, 8}, {5, 10, 10}}, {{10, 0, 4}, {10, 10, 6}}});
    ASSERT_EQ(1, TVRSWON::BuildBodyFromSurface(part, field, 1.0, 1, 1.0));
    const std::vector<Triangle3> exported = Exported();

    // Lowest and highest z of the triangles of each side plane, and the bottom's area.
    std::map<std::pair<int, float>, std::pair<float, float>> heights;
    double bottom = 0;
    float lowest = 1e30f;
    for (const Triangle3& t : exported) {
        for (const Corner3& c : t)
            lowest = std::min(lowest, c[2]);
        const std::pair<int, float> plane = AxisPlane(t);
        if (plane.first == 2) {
            EXPECT_EQ(3.0f, plane.second);
            bottom += Area(t);
        } else if (plane.first >= 0) {
            auto& h = heights.try_emplace(plane, 1e30f, -1e30f).first->second;
            for (const Corner3& c : t) {
                h.first = std::min(h.first, c[2]);
                h.second = std::max(h.second, c[2]);
            }
        }
    }
    EXPECT_EQ(3.0f, lowest);
    EXPECT_NEAR(100.0, bottom, 1e-3);
    ASSERT_EQ(4u, heights.size());
    for (const auto& [plane, h] : heights) {
        SCOPED_TRACE(testing::Message() << "axis " << plane.first << " at " << plane.second);
        EXPECT_EQ(3.0f, h.first);
    }
    // Taller where the surface is higher: the sides at x = 0 and 10 rise from 4 to 6, the
    // side at y = 10 peaks at 8 in its middle.
    EXPECT_EQ(6.0f, (heights[{0, 0.0f}].second));
    EXPECT_EQ(6.0f, (heights[{0, 10.0f}].second));
    EXPECT_NEAR(8.0f, (heights[{1, 10.0f}].second), 1e-4);
}

// ---- slabs are closed solids facing outward -------------------------------------------------

namespace
{
// The top of a slab: a plane surface, a flat NURBS patch, or a curved height field; each over a
// rectangle parallel to the axes with u along +x and v along +y.
enum class Top { Plane, FlatNurbs, CurvedField };

struct SlabCase {
    const char* name;
    Top top;
    int flatBottom;
    double thickness;
    double volume;     // what the slab encloses
    double tolerance;  // of the volume: float rounding, or the chords of a curved edge
};
void PrintTo(const SlabCase& c, std::ostream* out) { *out << c.name; }

std::unique_ptr<ON_Surface> MakeTop(Top top)
{
    switch (top) {
    case Top::Plane: {
        // 30 x 20 at z = 5; the domain is the extents, so that the range bounds the rectangle.
        auto plane = std::make_unique<ON_PlaneSurface>(ON_Plane(ON_3dPoint(0, 0, 5), ON_3dVector(0, 0, 1)));
        plane->SetExtents(0, ON_Interval(0, 30), true);
        plane->SetExtents(1, ON_Interval(0, 20), true);
        return plane;
    }
    case Top::FlatNurbs:
        return std::make_unique<ON_NurbsSurface>(Patch({{{0, 0, 5}, {0, 20, 5}}, {{30, 0, 5}, {30, 20, 5}}}));
    case Top::CurvedField:
        // Over 0 .. 10 x 0 .. 10, z = 4 + 8 u (1 - u) + 2 v with u = x / 10, v = y / 10: lowest
        // 4 (at y = 0, x = 0 and 10), mean height 4 + 4 / 3 + 1.
        return std::make_unique<ON_NurbsSurface>(
            Patch({{{0, 0, 4}, {0, 10, 6}}, {{5, 0, 8}, {5, 10, 10}}, {{10, 0, 4}, {10, 10, 6}}}));
    }
    return nullptr;
}

struct CornerLess {
    bool operator()(const Corner3& a, const Corner3& b) const { return a < b; }
};

// Six times the volume the triangles enclose, taken about the first corner so that the floats'
// distance from the origin costs no precision.
double Volume(const std::vector<Triangle3>& triangles)
{
    if (triangles.empty())
        return 0;
    const Corner3 o = triangles[0][0];
    double sum = 0;
    for (const Triangle3& t : triangles) {
        double p[3][3];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                p[c][k] = static_cast<double>(t[c][k]) - o[k];
        sum += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
    }
    return sum / 6;
}

class SlabSolid : public BuiltBodyExport, public ::testing::WithParamInterface<SlabCase>
{
};
}

TEST_P(SlabSolid, IsClosedFacesOutwardAndEnclosesTheSlab)
{
    const SlabCase& c = GetParam();
    const std::unique_ptr<ON_Surface> top = MakeTop(c.top);
    ASSERT_EQ(1, TVRSWON::BuildBodyFromSurface(part, *top, c.thickness, c.flatBottom, 1.0));
    const std::vector<Triangle3> exported = Exported();
    ASSERT_FALSE(exported.empty());

    // Each edge, by its corners' exact positions, is run once each way: one triangle on
    // either side, and the two agree on which side is outside.
    std::map<std::pair<Corner3, Corner3>, int> runs;
    for (const Triangle3& t : exported)
        for (int k = 0; k < 3; ++k)
            ++runs[{t[k], t[(k + 1) % 3]}];
    int open = 0, doubled = 0, sameWay = 0;
    for (const auto& [edge, count] : runs) {
        const auto back = runs.find({edge.second, edge.first});
        const int against = back == runs.end() ? 0 : back->second;
        if (count + against == 1)
            ++open;
        else if (count + against > 2)
            ++doubled;
        else if (count != 1)
            ++sameWay;
    }
    EXPECT_EQ(0, open) << "edges in one triangle only";
    EXPECT_EQ(0, doubled) << "edges in more than two triangles";
    EXPECT_EQ(0, sameWay) << "edges run the same way by both their triangles";
    EXPECT_NEAR(c.volume, Volume(exported), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Tops, SlabSolid,
    ::testing::Values(
        // Flat tops: 30 x 20, 3 thick.
        SlabCase{"PlaneLevelBottom", Top::Plane, 1, 3.0, 1800.0, 1e-3},
        SlabCase{"PlaneMovedBottom", Top::Plane, 0, 3.0, 1800.0, 1e-3},
        SlabCase{"FlatNurbsLevelBottom", Top::FlatNurbs, 1, 3.0, 1800.0, 1e-3},
        SlabCase{"FlatNurbsMovedBottom", Top::FlatNurbs, 0, 3.0, 1800.0, 1e-3},
        // The curved field, 1 thick. The moved bottom is the top one lower: a vertical band of
        // 1 over the 10 x 10 square whatever the chords. The level bottom at 3 holds the field's
        // mean height less 3 over the square, 100 (4 / 3 + 2); the chords of the parabola along x
        // (12 pieces at quality 50) cut off 100 * (8 / 6) / 144.
        SlabCase{"CurvedFieldLevelBottom", Top::CurvedField, 1, 1.0, 100 * (4.0 / 3 + 2) - 100 * (8.0 / 6) / 144, 1e-3},
        SlabCase{"CurvedFieldMovedBottom", Top::CurvedField, 0, 1.0, 100.0, 1e-3}),
    [](const ::testing::TestParamInfo<SlabCase>& info) { return std::string(info.param.name); });
