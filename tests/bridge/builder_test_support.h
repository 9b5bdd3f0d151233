// Shared helpers of the tests of the surface and body builders: a part with a temporary
// body, the host operations in call order, the progress window's calls, meshes and surfaces
// made in code.
#pragma once

#include <string>
#include <vector>

#include "TVRGUI.h"
#include "bridge_test_support.h"

namespace bridge_test
{
// The operation names of the host call log ("IHostBody::BuildFromSurfaces"), in call order.
inline std::vector<std::string> Operations()
{
    std::vector<std::string> names;
    for (const std::string& line : hostsim::CallLog())
        names.push_back(line.substr(0, line.find('(')));
    return names;
}

// `count` copies of one operation name, for building expected sequences.
inline std::vector<std::string> Repeated(const std::string& name, size_t count)
{
    return std::vector<std::string>(count, name);
}

inline std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Records the progress window's calls while it lives.
class ProgressRecording
{
public:
    ProgressRecording() { TVRProgress::SetCallRecorder(&lines); }
    ~ProgressRecording() { TVRProgress::SetCallRecorder(nullptr); }
    ProgressRecording(const ProgressRecording&) = delete;
    ProgressRecording& operator=(const ProgressRecording&) = delete;

    std::vector<std::wstring> lines;
};

// A mesh of single-precision vertices and faces of four indices (a triangle repeats its third).
inline ON_Mesh MakeMesh(const std::vector<ON_3fPoint>& vertices, const std::vector<std::array<int, 4>>& faces)
{
    ON_Mesh mesh;
    for (const ON_3fPoint& v : vertices)
        mesh.m_V.Append(v);
    for (const auto& f : faces) {
        ON_MeshFace face;
        for (int i = 0; i < 4; ++i)
            face.vi[i] = f[i];
        mesh.m_F.Append(face);
    }
    return mesh;
}

// The box [x0, x1] x [y0, y1] x [z0, z1]: eight corners, six faces whose corners run
// counter-clockwise seen from outside, as quadrilaterals or split into two triangles each.
inline ON_Mesh BoxMesh(bool quads, float x0 = 0, float y0 = 0, float z0 = 0, float x1 = 1, float y1 = 1, float z1 = 1)
{
    const std::vector<ON_3fPoint> corners = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                             {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    // -z, +z, -y, +x, +y, -x
    const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<std::array<int, 4>> faces;
    for (const auto& s : sides) {
        if (quads) {
            faces.push_back({s[0], s[1], s[2], s[3]});
        } else {
            faces.push_back({s[0], s[1], s[2], s[2]});
            faces.push_back({s[0], s[2], s[3], s[3]});
        }
    }
    return MakeMesh(corners, faces);
}

// A host test with an open part that has no bodies of its own; the call log starts empty.
class BuilderTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        doc = Open(PartModel({}));
        ASSERT_EQ(S_OK, doc.QueryInterface(&part));
        hostsim::ClearCallLog();
    }
    void TearDown() override
    {
        part.Release();
        doc.Release();
        HostTest::TearDown();
    }

    // A new temporary body of the part; the call log starts empty again.
    CComPtr<IHostBody> TemporaryBody()
    {
        CComPtr<IHostBody> body;
        EXPECT_EQ(S_OK, part->CreateTemporaryBody(&body));
        hostsim::ClearCallLog();
        return body;
    }

    // What the part's temporary body number `index` received.
    hostsim::TemporaryBodyRecord Received(size_t index = 0)
    {
        const auto bodies = hostsim::TemporaryBodies(doc);
        EXPECT_LT(index, bodies.size());
        return index < bodies.size() ? bodies[index] : hostsim::TemporaryBodyRecord{};
    }

    CComPtr<IHostModelDoc> doc;
    CComPtr<IHostPartDoc> part;
};
}  // namespace bridge_test
