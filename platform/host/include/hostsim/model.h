// Plain data: what a model file describes. The loader fills it, the simulated
// documents serve it through the host's COM interfaces.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// One host face: 9 floats per triangle (x, y, z of three corners), in document units.
struct Face {
    std::vector<float> triangles;
};

// box: origin = min corner, size = x, y, z edge lengths;
// cylinder: origin = base centre, size[0] = radius, size[1] = height (along z);
// sphere: origin = centre, size[0] = radius.
struct Primitive {
    enum class Shape { Box, Cylinder, Sphere } shape = Shape::Box;
    double origin[3] = {0, 0, 0};
    double size[3] = {0, 0, 0};
};

// faces: explicit faces (an STL file is read into one face); a primitive is tessellated
// at the document's current meshing quality, one host face per natural face.
struct Body {
    std::optional<std::wstring> name;
    int kind = 0;  // 0 solid, 1 sheet
    bool visible = true;
    std::vector<Face> faces;
    std::optional<Primitive> primitive;
};

struct Model;

struct Component {
    std::optional<std::wstring> name;
    std::shared_ptr<Model> model;                    // null: the component references no document
    std::optional<std::array<double, 16>> transform; // as the host reports it
    std::optional<std::array<double, 9>> material;
    std::vector<Component> children;
};

struct Model {
    enum class Kind { Part, Assembly, Drawing } kind = Kind::Part;
    std::optional<std::wstring> title;
    std::optional<long> lengthUnit;
    std::optional<std::array<double, 9>> material;
    std::vector<Body> bodies;
    std::optional<Component> root;  // assembly: the active configuration's root component
    long meshingQuality = 50;
};

}  // namespace hostsim
