// Temporary bodies: the empty bodies a part hands out (IHostPartDoc::CreateTemporaryBody)
// that take surfaces, trimming loops and planar polygons and build a solid body from them.
#pragma once

#include <functional>
#include <memory>

#include "runtime.h"

namespace hostsim {
namespace detail {

// Receives what a temporary body holds when BuildFromSurfaces succeeds; the document adds
// the built body.
using BuildSink = std::function<void(const TemporaryBodyRecord& geometry)>;

// A new temporary body recording into record.
CComPtr<IHostBody> MakeTemporaryBody(std::shared_ptr<TemporaryBodyRecord> record, BuildSink onBuild);

}  // namespace detail
}  // namespace hostsim
