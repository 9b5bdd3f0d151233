// Item chains: every object holds the model that describes it, so an object outlives the
// document and the objects it came from.
#include "chains.h"

namespace hostsim {
namespace detail {
namespace {

// A bare IUnknown object with no state of its own. GetExtraObject makes a new one on each call
// when the item has an extra object, so it needs no hold on the model.
class ExtraObject : public ComObject<IUnknown> {};

// Reports the item's detail count. m_owner keeps the model, and so the chain vector that m_item
// points into, alive for as long as this object lives.
class DetailObject : public ComObject<IHostDetailObject> {
public:
    DetailObject(std::shared_ptr<Model> owner, const ChainItem* item) : m_owner(std::move(owner)), m_item(item) {}

    STDMETHODIMP GetCount(long* count) override
    {
        // Enter is consulted before the null check, so a failure it reports is returned even for a
        // null out pointer.
        if (auto failure = Enter("IHostDetailObject::GetCount")) return *failure;
        if (!count) return E_POINTER;
        *count = m_item->detailCount;
        return S_OK;
    }

private:
    // Shared with every object made from the same chain, so handing out item objects never copies
    // the model.
    std::shared_ptr<Model> m_owner;
    const ChainItem* m_item;
};

class LinkedObject : public ComObject<IHostLinkedObject> {
public:
    LinkedObject(std::shared_ptr<Model> owner, const ChainItem* item) : m_owner(std::move(owner)), m_item(item) {}

    // No detail object (and S_OK) when the item's linked object has none.
    STDMETHODIMP GetDetailObject(IHostDetailObject** detail) override
    {
        // Runs before Enter and the null check, so it happens on every path, including the S_OK
        // path where no detail object exists.
        ClearOut(detail);
        if (auto failure = Enter("IHostLinkedObject::GetDetailObject")) return *failure;
        if (!detail) return E_POINTER;
        if (m_item->detailObject) {
            // A new object on each call, sharing this object's owner and item pointer; no object
            // is cached.
            auto created = Make<DetailObject>(m_owner, m_item);
            HandOut(created, detail);
        }
        return S_OK;
    }

private:
    std::shared_ptr<Model> m_owner;
    const ChainItem* m_item;
};

class ChainItemObject : public ComObject<IHostChainItem> {
public:
    // index is always in range when the object is made: 0 only for a non-empty chain, and m_index
    // + 1 only when it is below the item count. Item() relies on that and does no bounds check.
    ChainItemObject(std::shared_ptr<Model> owner, const Chain* chain, size_t index)
        : m_owner(std::move(owner)), m_chain(chain), m_index(index)
    {
    }

    STDMETHODIMP GetLinkedObject(IHostLinkedObject** linked) override
    {
        ClearOut(linked);
        if (auto failure = Enter("IHostChainItem::GetLinkedObject")) return *failure;
        if (!linked) return E_POINTER;
        if (Item().linkedObject) {
            // The pointer is to an element of the chain's item vector; m_owner passed along keeps
            // that vector's model alive.
            auto created = Make<LinkedObject>(m_owner, &Item());
            HandOut(created, linked);
        }
        return S_OK;
    }
    STDMETHODIMP GetExtraObject(IUnknown** extra) override
    {
        ClearOut(extra);
        if (auto failure = Enter("IHostChainItem::GetExtraObject")) return *failure;
        if (!extra) return E_POINTER;
        if (Item().extraObject) {
            auto created = Make<ExtraObject>();
            HandOut(created, extra);
        }
        return S_OK;
    }
    // No item (and S_OK) after the last.
    STDMETHODIMP GetNextItem(IHostChainItem** next) override
    {
        ClearOut(next);
        if (auto failure = Enter("IHostChainItem::GetNextItem")) return *failure;
        if (!next) return E_POINTER;
        // With 3 items, index 1 gives 2 < 3, so item 2 is handed out; index 2 gives 3 < 3, which
        // is false, so next is left empty with S_OK.
        if (m_index + 1 < m_chain->items.size()) {
            auto created = Make<ChainItemObject>(m_owner, m_chain, m_index + 1);
            HandOut(created, next);
        }
        return S_OK;
    }

private:
    const ChainItem& Item() const { return m_chain->items[m_index]; }

    std::shared_ptr<Model> m_owner;
    const Chain* m_chain;
    size_t m_index;
};

class ChainOwnerObject : public ComObject<IHostChainOwner> {
public:
    ChainOwnerObject(std::shared_ptr<Model> owner, const Chain* chain) : m_owner(std::move(owner)), m_chain(chain) {}

    // No item (and S_OK) for an empty chain.
    STDMETHODIMP GetFirstItem(IHostChainItem** first) override
    {
        ClearOut(first);
        if (auto failure = Enter("IHostChainOwner::GetFirstItem")) return *failure;
        if (!first) return E_POINTER;
        if (!m_chain->items.empty()) {
            auto created = Make<ChainItemObject>(m_owner, m_chain, 0);
            HandOut(created, first);
        }
        return S_OK;
    }

private:
    std::shared_ptr<Model> m_owner;
    const Chain* m_chain;
};

}  // namespace

// Make's result is read through .p into a new CComPtr, which takes its own reference before the
// temporary returned by Make goes away.
CComPtr<IHostChainOwner> MakeChainOwner(std::shared_ptr<Model> owner, const Chain* chain)
{
    return CComPtr<IHostChainOwner>(Make<ChainOwnerObject>(std::move(owner), chain).p);
}

}  // namespace detail

// One owner per chain, in the model's chain order, each sharing the model. The result is empty for
// an object that is not a simulator document, or for a document with no chains.
std::vector<CComPtr<IHostChainOwner>> ChainOwners(IUnknown* doc)
{
    std::vector<CComPtr<IHostChainOwner>> out;
    if (std::shared_ptr<Model> model = detail::ModelOfDocument(doc))
        for (const Chain& chain : model->chains) out.push_back(detail::MakeChainOwner(model, &chain));
    return out;
}

}  // namespace hostsim
