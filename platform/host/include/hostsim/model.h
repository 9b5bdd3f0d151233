// Plain data: what a model file describes. The loader fills it, the simulated
// documents serve it through the host's COM interfaces.
#pragma once

#include <array>
#include <map>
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

// One entity of a sketch. Coordinates are x, y, z per point in the document's units:
// 1 point for a point, 2 for a line, n for a polyline (0 or more) or a spline (2 or more).
struct SketchEntity {
    enum class Type { Point, Line, Polyline, Spline } type = Type::Point;
    std::vector<double> coordinates;
};

struct Sketch {
    std::optional<std::wstring> name;
    std::vector<SketchEntity> entities;  // in the order the host numbers them
    // A sketch imported from a DXF file: the kinds of entity that the import skipped, with
    // how many of each (empty for any other sketch).
    std::map<std::string, long> skipped;
};

// One item of a chain: whether it has a linked object (and that one a detail object, which
// gives detailCount) and whether it gives an extra object.
struct ChainItem {
    long detailCount = 0;
    bool linkedObject = true;
    bool detailObject = true;
    bool extraObject = true;
};

struct Chain {
    std::vector<ChainItem> items;  // in chain order
};

struct Model {
    enum class Kind { Part, Assembly, Drawing } kind = Kind::Part;
    std::optional<std::wstring> title;
    std::optional<long> lengthUnit;
    std::optional<std::array<double, 9>> material;
    std::vector<Body> bodies;
    std::optional<Component> root;  // assembly: the active configuration's root component
    long meshingQuality = 50;
    std::vector<Sketch> sketches;   // any kind of document
    std::vector<Chain> chains;      // any kind of document
};

}  // namespace hostsim
