// Item chains of the simulated documents: an owner, its items in order, each item's linked
// object with its detail object, and each item's extra object.
#pragma once

#include <memory>

#include "runtime.h"

namespace hostsim {
namespace detail {

// A new IHostChainOwner object on one chain of the model (owner keeps the chain alive).
CComPtr<IHostChainOwner> MakeChainOwner(std::shared_ptr<Model> owner, const Chain* chain);

// The model of a simulator document (doc: any of its interfaces); NULL for any other object.
// (documents.cpp)
std::shared_ptr<Model> ModelOfDocument(IUnknown* doc);

}  // namespace detail
}  // namespace hostsim
