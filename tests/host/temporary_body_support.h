// Helpers of the temporary-body tests: a part with a temporary body, and the host's flat
// arrays of a NURBS surface or a trimming loop built from readable pieces.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "test_support.h"

namespace hostsim_test {

using hostsim::Point3;

// A part document (of an application of its own) and a temporary body in it.
struct TemporaryBodyFixture {
    CComPtr<IHostApp> app;
    CComPtr<IHostPartDoc> part;
    CComPtr<IHostBody> body;

    explicit TemporaryBodyFixture(const char* json = R"({"kind": "part"})")
    {
        EXPECT_EQ(hostsim::CreateHostApp(&app), S_OK);
        CComPtr<IHostModelDoc> doc;
        EXPECT_EQ(hostsim::OpenDocument(app, Parse(json), &doc), S_OK);
        part = CComQIPtr<IHostPartDoc>(doc);
        EXPECT_TRUE(part);
        EXPECT_EQ(part->CreateTemporaryBody(&body), S_OK);
        EXPECT_TRUE(body);
    }
    hostsim::TemporaryBodyRecord Record() const
    {
        auto records = hostsim::TemporaryBodies(part);
        EXPECT_FALSE(records.empty());
        return records.empty() ? hostsim::TemporaryBodyRecord{} : records.back();
    }
};

// The host's arrays of a NURBS surface: knots as the host takes them (order + count values),
// points[u][v].
struct HostNurbs {
    std::array<long, 8> block{};
    std::vector<double> uKnots, vKnots, points;

    HostNurbs(int uOrder, int vOrder, std::vector<double> uFull, std::vector<double> vFull,
              const std::vector<std::vector<Point3>>& grid)
        : uKnots(std::move(uFull)), vKnots(std::move(vFull))
    {
        const long uCount = static_cast<long>(grid.size()), vCount = static_cast<long>(grid[0].size());
        block = {uOrder, vOrder, vCount, uCount, 0, 0, 3, 0};
        for (long v = 0; v < vCount; ++v)
            for (long u = 0; u < uCount; ++u)
                for (double c : grid[static_cast<size_t>(u)][static_cast<size_t>(v)]) points.push_back(c);
    }
    HRESULT AddTo(IHostBody* body, IHostSurface** surface) const
    {
        return body->AddNurbsSurface(block.data(), uKnots.data(), vKnots.data(), points.data(), surface);
    }
};

// A flat NURBS surface of degree 1: the corners' rectangle over [x0, x1] x [y0, y1] at height z,
// u along x and v along y, domain [0, 1] x [0, 1].
inline HostNurbs FlatRectangle(double x0, double x1, double y0, double y1, double z)
{
    return HostNurbs(2, 2, {0, 0, 1, 1}, {0, 0, 1, 1},
                     {{{x0, y0, z}, {x0, y1, z}}, {{x1, y0, z}, {x1, y1, z}}});
}

// The host's arrays of a trimming loop.
struct HostLoop {
    std::vector<long> orders, dimensions, periodic, knotCounts, pointCounts;
    std::vector<double> knots, points;

    // Adds a curve: its knots as the host takes them (order + count values) and its points.
    HostLoop& Curve(int order, std::vector<double> full, const std::vector<Point3>& controlPoints)
    {
        orders.push_back(order);
        dimensions.push_back(orders.size() == 1 ? -3 : 3);
        periodic.push_back(0);
        knotCounts.push_back(static_cast<long>(full.size()));
        pointCounts.push_back(static_cast<long>(controlPoints.size()));
        knots.insert(knots.end(), full.begin(), full.end());
        for (const auto& p : controlPoints) points.insert(points.end(), p.begin(), p.end());
        return *this;
    }
    // A straight degree-1 curve from a to b over [0, 1].
    HostLoop& Line(const Point3& a, const Point3& b) { return Curve(2, {0, 0, 1, 1}, {a, b}); }

    HRESULT AttachTo(IHostSurface* surface) const
    {
        return surface->AttachTrimLoop(static_cast<long>(orders.size()), orders.data(), dimensions.data(),
                                       periodic.data(), knotCounts.data(), pointCounts.data(), knots.data(),
                                       points.data(), nullptr);
    }
};

// Sum of the triangle areas and the volume they enclose (positive for outward triangles).
struct Measure {
    double area = 0, volume = 0;
};
inline Measure MeasureTriangles(const std::vector<std::vector<float>>& faces)
{
    Measure m;
    for (const auto& face : faces)
        for (size_t t = 0; t + 9 <= face.size(); t += 9) {
            double p[3][3];
            for (int k = 0; k < 9; ++k) p[k / 3][k % 3] = face[t + static_cast<size_t>(k)];
            double e1[3], e2[3];
            for (int c = 0; c < 3; ++c) e1[c] = p[1][c] - p[0][c], e2[c] = p[2][c] - p[0][c];
            const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
            m.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            m.volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                         p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                         p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6;
        }
    return m;
}

}  // namespace hostsim_test
