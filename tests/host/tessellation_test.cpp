// Primitive tessellation: finer with quality, closed, outward, with shared corners.
#include <cmath>
#include <map>
#include <tuple>

#include "test_support.h"

using namespace hostsim;

namespace {

using Corner = std::tuple<float, float, float>;

struct Shape {
    const char* name;
    Primitive primitive;
    size_t faceCount;
    double volume;  // of the exact solid
};

std::ostream& operator<<(std::ostream& out, const Shape& shape) { return out << shape.name; }

Primitive Make(Primitive::Shape shape, std::array<double, 3> origin, std::array<double, 3> size)
{
    Primitive p;
    p.shape = shape;
    for (int i = 0; i < 3; ++i) {
        p.origin[i] = origin[i];
        p.size[i] = size[i];
    }
    return p;
}

constexpr double kPi = 3.14159265358979323846;

class Tessellation : public testing::TestWithParam<Shape> {};

size_t TriangleCount(const std::vector<Face>& faces)
{
    size_t total = 0;
    for (const Face& face : faces) total += face.triangles.size() / 9;
    return total;
}

TEST_P(Tessellation, GrowsWithQualityAndStaysClosedAndOutward)
{
    const Shape& shape = GetParam();
    size_t previous = 0;
    for (long quality : {0L, 30L, 60L, 100L}) {
        SCOPED_TRACE(quality);
        auto faces = TessellatePrimitive(shape.primitive, quality);
        ASSERT_EQ(faces.size(), shape.faceCount);
        const size_t count = TriangleCount(faces);
        EXPECT_GT(count, previous);
        previous = count;

        // Closed and consistently wound: every directed edge has exactly one reverse twin,
        // across faces too (their corners are at identical positions).
        std::map<std::pair<Corner, Corner>, int> edges;
        double volume = 0;
        for (const Face& face : faces) {
            const auto& t = face.triangles;
            for (size_t i = 0; i < t.size(); i += 9) {
                Corner c[3] = {{t[i], t[i + 1], t[i + 2]}, {t[i + 3], t[i + 4], t[i + 5]}, {t[i + 6], t[i + 7], t[i + 8]}};
                EXPECT_TRUE(c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) << "degenerate triangle";
                for (int e = 0; e < 3; ++e) ++edges[{c[e], c[(e + 1) % 3]}];
                // Signed volume of the tetrahedron with the origin of the primitive.
                double p[3][3];
                for (int k = 0; k < 3; ++k)
                    for (int a = 0; a < 3; ++a) p[k][a] = t[i + 3 * k + a] - shape.primitive.origin[a];
                volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                           p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                           p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6;
            }
        }
        int open = 0;
        for (const auto& [edge, uses] : edges) {
            auto twin = edges.find({edge.second, edge.first});
            if (uses != 1 || twin == edges.end() || twin->second != 1) ++open;
        }
        EXPECT_EQ(open, 0);
        // Outward winding gives a positive volume close to the solid's (inscribed, so not above it).
        EXPECT_GT(volume, 0.6 * shape.volume);
        EXPECT_LE(volume, shape.volume * (1 + 1e-5));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Tessellation,
    testing::Values(Shape{"Box", Make(Primitive::Shape::Box, {1, -2, 3}, {4, 5, 6}), 6, 120},
                    Shape{"Cylinder", Make(Primitive::Shape::Cylinder, {0, 0, -1}, {2, 3, 0}), 3, kPi * 4 * 3},
                    Shape{"Sphere", Make(Primitive::Shape::Sphere, {5, 5, 5}, {1.5, 0, 0}), 1,
                          4.0 / 3 * kPi * 1.5 * 1.5 * 1.5}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(Tessellation, BoxCornersAreExact)
{
    auto faces = TessellatePrimitive(Make(Primitive::Shape::Box, {0, 0, 0}, {0.1, 0.2, 0.3}), 0);
    for (const Face& face : faces) {
        ASSERT_EQ(face.triangles.size(), 18u);
        for (size_t i = 0; i < face.triangles.size(); i += 3) {
            EXPECT_TRUE(face.triangles[i] == 0.0f || face.triangles[i] == 0.1f);
            EXPECT_TRUE(face.triangles[i + 1] == 0.0f || face.triangles[i + 1] == 0.2f);
            EXPECT_TRUE(face.triangles[i + 2] == 0.0f || face.triangles[i + 2] == 0.3f);
        }
    }
}

TEST(Tessellation, QualityOutsideTheRangeIsClamped)
{
    auto sphere = Make(Primitive::Shape::Sphere, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(TriangleCount(TessellatePrimitive(sphere, -5)), TriangleCount(TessellatePrimitive(sphere, 0)));
    EXPECT_EQ(TriangleCount(TessellatePrimitive(sphere, 500)), TriangleCount(TessellatePrimitive(sphere, 100)));
}

}  // namespace

namespace {

TEST(Tessellation, TriangleCountsFollowTheDocumentedRule)
{
    struct Row {
        Primitive primitive;
        long quality;
        size_t triangles;
    };
    const Row rows[] = {
        {Make(Primitive::Shape::Box, {0, 0, 0}, {1, 1, 1}), 0, 12},
        {Make(Primitive::Shape::Box, {0, 0, 0}, {1, 1, 1}), 100, 12 * 11 * 11},
        {Make(Primitive::Shape::Cylinder, {0, 0, 0}, {1, 1, 0}), 0, 2 * 8 + 2 * 8},
        {Make(Primitive::Shape::Cylinder, {0, 0, 0}, {1, 1, 0}), 50, 2 * 36 * 3 + 2 * 36},
        {Make(Primitive::Shape::Sphere, {0, 0, 0}, {1, 0, 0}), 0, 4 * 4 * 3},
        {Make(Primitive::Shape::Sphere, {0, 0, 0}, {1, 0, 0}), 100, 4 * 32 * 31},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quality);
        EXPECT_EQ(TriangleCount(TessellatePrimitive(row.primitive, row.quality)), row.triangles);
    }
}

}  // namespace
