// Tessellation of primitive bodies. Every corner position is computed once into a table
// and shared by the triangles (and faces) that meet there, so neighbours agree exactly.
#include <algorithm>
#include <cmath>

#include "hostsim/simulator.h"

namespace hostsim {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Point {
    float x, y, z;
};

void Add(Face& face, const Point& a, const Point& b, const Point& c)
{
    face.triangles.insert(face.triangles.end(), {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
}

// Two triangles of the quad a, b, c, d (counter-clockwise seen from outside).
void AddQuad(Face& face, const Point& a, const Point& b, const Point& c, const Point& d)
{
    Add(face, a, b, c);
    Add(face, a, c, d);
}

std::vector<Face> Box(const Primitive& p, long quality)
{
    const int n = 1 + static_cast<int>(quality / 10);  // cells along each edge
    std::vector<double> axis[3];
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i <= n; ++i)
            axis[a].push_back(i == n ? p.origin[a] + p.size[a] : p.origin[a] + p.size[a] * i / n);
    auto at = [&](int ix, int iy, int iz) {
        return Point{static_cast<float>(axis[0][ix]), static_cast<float>(axis[1][iy]),
                     static_cast<float>(axis[2][iz])};
    };
    // Each face: the fixed axis and its end, then the in-plane axes u, v with u x v outward.
    struct Side {
        int fixed, end, u, v;
    };
    const Side sides[6] = {{2, 0, 1, 0}, {2, 1, 0, 1}, {1, 0, 0, 2},
                           {1, 1, 2, 0}, {0, 0, 2, 1}, {0, 1, 1, 2}};
    std::vector<Face> faces(6);
    for (int f = 0; f < 6; ++f) {
        const Side& s = sides[f];
        auto corner = [&](int i, int j) {
            int index[3];
            index[s.fixed] = s.end ? n : 0;
            index[s.u] = i;
            index[s.v] = j;
            return at(index[0], index[1], index[2]);
        };
        faces[f].triangles.reserve(static_cast<size_t>(n) * n * 18);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                AddQuad(faces[f], corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1));
    }
    return faces;
}

std::vector<Face> Cylinder(const Primitive& p, long quality)
{
    const double r = p.size[0], h = p.size[1];
    const int segments = 8 + static_cast<int>(quality * 56 / 100);
    const int rows = 1 + static_cast<int>(quality / 25);
    // ring[j][k]: the point at height row j, angle k.
    std::vector<std::vector<Point>> ring(rows + 1, std::vector<Point>(segments));
    for (int j = 0; j <= rows; ++j) {
        const double z = j == rows ? p.origin[2] + h : p.origin[2] + h * j / rows;
        for (int k = 0; k < segments; ++k) {
            const double angle = 2 * kPi * k / segments;
            ring[j][k] = Point{static_cast<float>(p.origin[0] + r * std::cos(angle)),
                               static_cast<float>(p.origin[1] + r * std::sin(angle)), static_cast<float>(z)};
        }
    }
    std::vector<Face> faces(3);  // side, top, bottom
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < segments; ++k) {
            const int next = (k + 1) % segments;
            AddQuad(faces[0], ring[j][k], ring[j][next], ring[j + 1][next], ring[j + 1][k]);
        }
    const Point top{static_cast<float>(p.origin[0]), static_cast<float>(p.origin[1]),
                    static_cast<float>(p.origin[2] + h)};
    const Point bottom{static_cast<float>(p.origin[0]), static_cast<float>(p.origin[1]),
                       static_cast<float>(p.origin[2])};
    for (int k = 0; k < segments; ++k) {
        const int next = (k + 1) % segments;
        Add(faces[1], top, ring[rows][k], ring[rows][next]);
        Add(faces[2], bottom, ring[0][next], ring[0][k]);
    }
    return faces;
}

std::vector<Face> Sphere(const Primitive& p, long quality)
{
    const double r = p.size[0];
    const int stacks = 4 + static_cast<int>(quality * 28 / 100);
    const int slices = 2 * stacks;
    // grid[i][k]: latitude i from the north pole (0) to the south pole (stacks), longitude k.
    std::vector<std::vector<Point>> grid(stacks + 1, std::vector<Point>(slices));
    for (int i = 0; i <= stacks; ++i) {
        const double polar = kPi * i / stacks;
        for (int k = 0; k < slices; ++k) {
            const double angle = 2 * kPi * k / slices;
            if (i == 0 || i == stacks) {
                grid[i][k] = Point{static_cast<float>(p.origin[0]), static_cast<float>(p.origin[1]),
                                   static_cast<float>(p.origin[2] + (i == 0 ? r : -r))};
            } else {
                grid[i][k] = Point{static_cast<float>(p.origin[0] + r * std::sin(polar) * std::cos(angle)),
                                   static_cast<float>(p.origin[1] + r * std::sin(polar) * std::sin(angle)),
                                   static_cast<float>(p.origin[2] + r * std::cos(polar))};
            }
        }
    }
    std::vector<Face> faces(1);
    for (int i = 0; i < stacks; ++i)
        for (int k = 0; k < slices; ++k) {
            const int next = (k + 1) % slices;
            const Point &a = grid[i][k], &b = grid[i + 1][k], &c = grid[i + 1][next], &d = grid[i][next];
            if (i != stacks - 1) Add(faces[0], a, b, c);  // the south row's would be degenerate
            if (i != 0) Add(faces[0], a, c, d);           // the north row's would be degenerate
        }
    return faces;
}

}  // namespace

std::vector<Face> TessellatePrimitive(const Primitive& primitive, long quality)
{
    quality = std::clamp(quality, 0L, 100L);
    switch (primitive.shape) {
    case Primitive::Shape::Box: return Box(primitive, quality);
    case Primitive::Shape::Cylinder: return Cylinder(primitive, quality);
    case Primitive::Shape::Sphere: return Sphere(primitive, quality);
    }
    return {};
}

}  // namespace hostsim
