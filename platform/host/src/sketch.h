// The sketches of one simulated document: what the model file or a DXF import put there, the
// active sketch that the creation calls fill, and the IHostSketch objects that serve them.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "runtime.h"

namespace hostsim {
namespace detail {

// One sketch: its entities and the raw answers a test gave it, shared by its IHostSketch objects.
struct SketchData {
    Sketch sketch;
    long number = 0;  // 1 for the document's first sketch
    std::array<std::optional<RawSketchAnswer>, 3> raw;  // by SketchCurveKind
};

// The sketches of one document, in order; the active one (if made) is the last.
class DocumentSketches {
public:
    explicit DocumentSketches(const std::vector<Sketch>& fromModel);

    // Adds an entity to the active sketch, making it on first use, and hands an entity object
    // to *entity (entity may be NULL). E_INVALIDARG for a coordinate that is not finite or a
    // spline of fewer than two points; nothing is added then.
    HRESULT Create(SketchEntity entity, IUnknown** created);

    const std::vector<std::shared_ptr<SketchData>>& All() const { return m_sketches; }
    std::shared_ptr<SketchData> Active() const { return m_active; }

private:
    std::vector<std::shared_ptr<SketchData>> m_sketches;
    std::shared_ptr<SketchData> m_active;
};

// A new IHostSketch object on the sketch.
CComPtr<IHostSketch> MakeSketchObject(std::shared_ptr<SketchData> sketch);

// The sketches of a simulator document (doc: any of its interfaces); NULL for any other object.
// holder keeps the document alive while the result is used. (documents.cpp)
DocumentSketches* SketchesOfDocument(IUnknown* doc, CComPtr<IHostModelDoc>& holder);

}  // namespace detail
}  // namespace hostsim
