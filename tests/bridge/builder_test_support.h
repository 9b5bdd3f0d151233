// Shared helpers of the tests of the surface and body builders: a part with a temporary
// body, the host operations in call order, the progress window's calls, meshes and surfaces
// made in code.
#pragma once

#include <array>
#include <cstdlib>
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

// The arguments of one call-log line as written: "[1, 2]", "3", "NULL", "<object>".
inline std::vector<std::string> LoggedArguments(const std::string& line)
{
    std::vector<std::string> arguments;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1)
        return arguments;
    std::string current;
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
        const char c = line[i];
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        if (c == ',' && depth == 0) {
            arguments.push_back(current);
            current.clear();
            while (i + 1 < close && line[i + 1] == ' ')
                ++i;
            continue;
        }
        current += c;
    }
    arguments.push_back(current);
    return arguments;
}

// The numbers of a logged argument: an array's elements, or the one number.
inline std::vector<double> Numbers(const std::string& argument)
{
    std::vector<double> numbers;
    const char* p = argument.c_str();
    while (*p) {
        if (*p == '[' || *p == ']' || *p == ',' || *p == ' ') {
            ++p;
            continue;
        }
        char* end = nullptr;
        numbers.push_back(std::strtod(p, &end));
        if (end == p)
            break;
        p = end;
    }
    return numbers;
}

// The numbers of every argument of call-log line `index`.
inline std::vector<std::vector<double>> LoggedNumbers(size_t index)
{
    std::vector<std::vector<double>> all;
    if (index < hostsim::CallLog().size())
        for (const std::string& argument : LoggedArguments(hostsim::CallLog()[index]))
            all.push_back(Numbers(argument));
    return all;
}

// The points of a record as x, y, z in turn.
inline std::vector<double> Flat(const std::vector<hostsim::Point3>& points)
{
    std::vector<double> flat;
    for (const hostsim::Point3& p : points)
        flat.insert(flat.end(), p.begin(), p.end());
    return flat;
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
// A mesh's triangles in face order, each corner as the mesh's single-precision vertex.
using Corner3 = std::array<float, 3>;
using Triangle3 = std::array<Corner3, 3>;
inline std::vector<Triangle3> TrianglesOf(const ON_Mesh& mesh)
{
    std::vector<Triangle3> triangles;
    for (int f = 0; f < mesh.m_F.Count(); ++f) {
        Triangle3 t;
        for (int c = 0; c < 3; ++c) {
            const ON_3fPoint& p = mesh.m_V[mesh.m_F[f].vi[c]];
            t[c] = {p.x, p.y, p.z};
        }
        triangles.push_back(t);
    }
    return triangles;
}

}  // namespace bridge_test
