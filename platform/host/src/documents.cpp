// The simulated host's COM objects: application, main frame, documents, configuration,
// components, bodies, faces and what a caller builds in a document.
#include <olectl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "chains.h"
#include "dxf_reader.h"
#include "host_state.h"
#include "runtime.h"
#include "sketch.h"
#include "temporary_body.h"

namespace hostsim {
namespace {

using namespace detail;

// ---- document state (plain data shared by the COM objects of one document) ----------

struct DocState {
    // The document copies the model's quality, unit and sketches once, at creation. Later edits
    // change only this state, so the shared model keeps the values it was loaded with, and other
    // documents over the same model do not see them.
    explicit DocState(std::shared_ptr<Model> m)
        : model(std::move(m)), quality(model->meshingQuality), unit(model->lengthUnit), sketches(model->sketches)
    {
    }

    std::shared_ptr<Model> model;
    // Kept within 0 to 100 by SetMeshingQuality. Changing it empties the tessellation cache on the
    // next FacesOf call.
    long quality;
    // Empty when the model gives no unit. GetLengthUnit then answers S_FALSE.
    std::optional<long> unit;
    DocumentSketches sketches;
    // Every record CreateTemporaryBody made, in creation order. TemporaryBodies returns copies of
    // them.
    std::vector<std::shared_ptr<TemporaryBodyRecord>> temporaries;
    // Solid bodies built from temporary bodies, in build order: "Body-Built1", "Body-Built2", ...
    struct BuiltBody {
        Body body;
        TemporaryBodyRecord geometry;
    };
    // Held through unique_ptr so each BuiltBody keeps its address as the vector grows. BodyObject
    // holds a raw pointer to the body, and the face cache is keyed on that address.
    std::vector<std::unique_ptr<BuiltBody>> built;
    // Documents that components of this document reference, one state per model.
    std::map<const Model*, std::shared_ptr<DocState>> referenced;
    // Tessellations of primitive bodies at cacheQuality.
    long cacheQuality = -1;
    // Keyed by body address. It is only valid for cacheQuality, so FacesOf clears it whenever
    // quality differs.
    std::map<const Body*, std::shared_ptr<const std::vector<Face>>> cache;

    // Made on first request and then reused, so every GetModelDoc for the same model shares one
    // state: sketches and built bodies made through one of those documents are seen by the next.
    // The new state holds the shared model, which keeps the raw map key pointing at a live model.
    std::shared_ptr<DocState> Referenced(const std::shared_ptr<Model>& other)
    {
        auto& state = referenced[other.get()];
        if (!state) state = std::make_shared<DocState>(other);
        return state;
    }

    // Names follow the count: with two bodies already built, the next one is "Body-Built3". The
    // geometry is copied, so later changes to the temporary body's record do not reach it.
    void AddBuilt(const TemporaryBodyRecord& geometry)
    {
        auto added = std::make_unique<BuiltBody>();
        added->body.name = L"Body-Built" + std::to_wstring(built.size() + 1);
        added->geometry = geometry;
        built.push_back(std::move(added));
    }
    // A linear search by address. Returns nullptr for bodies that come from the model itself.
    const TemporaryBodyRecord* BuiltGeometry(const Body& body) const
    {
        for (const auto& held : built)
            if (&held->body == &body) return &held->geometry;
        return nullptr;
    }

    // The body's faces at this document's current meshing quality. owner keeps body alive.
    std::shared_ptr<const std::vector<Face>> FacesOf(const std::shared_ptr<Model>& owner, const Body& body)
    {
        // Built geometry is checked first, so a built body is tessellated from its record even if
        // it also had a primitive.
        const TemporaryBodyRecord* geometry = BuiltGeometry(body);
        // Faces stored in the file are returned without copying: the aliasing shared_ptr points at
        // body.faces but shares ownership of owner, which keeps the model and its body alive.
        if (!body.primitive && !geometry) return std::shared_ptr<const std::vector<Face>>(owner, &body.faces);
        // A quality change invalidates every cached tessellation. For example, going from 50 to 70
        // clears the cache, and each body is re-tessellated at 70 when next asked. FaceObjects
        // already handed out keep their old vector.
        if (cacheQuality != quality) {
            cache.clear();
            cacheQuality = quality;
        }
        // Tessellation is lazy and runs at most once per body per quality. The reference into the
        // map lets the new result be stored in place.
        auto& faces = cache[&body];
        if (!faces)
            faces = std::make_shared<const std::vector<Face>>(geometry ? TessellateBuiltBody(*geometry, quality)
                                                                       : TessellatePrimitive(*body.primitive, quality));
        return faces;
    }
};

// One lock guards both error texts. LoadFileAsDocument and KeepSaveError write them; LastLoadError
// and LastSaveError read them.
std::mutex g_lastErrorLock;
std::string g_lastLoadError;
std::string g_lastSaveError;

// An empty text clears the last save error. SaveCopyAs passes one on success.
void KeepSaveError(std::string text)
{
    std::lock_guard<std::mutex> guard(g_lastErrorLock);
    g_lastSaveError = std::move(text);
}

// Gives the title in quotes, as UTF-8, or "(untitled)" when the model has none. It is used only
// inside error messages.
std::string TitleOf(const Model& model)
{
    return model.title ? "'" + ToUtf8(*model.title) + "'" : std::string("(untitled)");
}

// Why a document that a component of this one gave holds something its copy would lose: an
// assembly's copy writes the models of its components as their files describe them, and a
// component shows only the bodies of its model's file. Empty when nothing was made there.
std::string MadeInComponentDocuments(const DocState& state)
{
    // Searches depth first through the documents of components, and of their components in turn,
    // and returns the first problem found. The map is ordered by model address, so when several
    // documents have a problem, which one is reported depends on that order.
    for (const auto& [model, referenced] : state.referenced) {
        if (!referenced->built.empty())
            return "a body was built in the document " + TitleOf(*model) +
                   " of a component; the model format cannot hold it (a component shows only the bodies of its "
                   "model's file)";
        // Only an active sketch counts here. A component document that was never sketched in
        // passes.
        if (referenced->sketches.Active())
            return "a sketch was made in the document " + TitleOf(*model) +
                   " of a component; the model format cannot hold it (a component's model is written as its file "
                   "describes it)";
        std::string deeper = MadeInComponentDocuments(*referenced);
        if (!deeper.empty()) return deeper;
    }
    return {};
}

// What the document holds, as a model file holds it: the model with the current unit and
// quality, every sketch (the active one last), and after the model's bodies each built body
// as a body of explicit faces, tessellated at the current quality as the document serves it.
// Returns why the model format cannot hold the document, or empty.
std::string DocumentAsModel(DocState& state, Model& out)
{
    // The component check comes before anything is copied into out. On failure, out is left as it
    // was.
    if (std::string problem = MadeInComponentDocuments(state); !problem.empty()) return problem;
    // The copy keeps the model's own bodies. Built bodies are appended after them below.
    out = *state.model;
    out.lengthUnit = state.unit;
    out.meshingQuality = state.quality;
    // The sketches in the model are replaced by the document's live sketch set, in the order All()
    // gives them.
    out.sketches.clear();
    for (const auto& data : state.sketches.All()) out.sketches.push_back(data->sketch);
    for (const auto& built : state.built) {
        // A copy of the built body keeps its name and other fields, while its face list is filled
        // from the tessellation.
        Body body = built->body;
        // Tessellated at the document's current quality through the same cache the COM faces use,
        // so the file holds exactly what a caller would read.
        body.faces = *state.FacesOf(state.model, built->body);
        for (size_t f = 0; f < body.faces.size(); ++f) {
            const auto& numbers = body.faces[f].triangles;
            // Corners are stored as float. A double coordinate too large for float becomes
            // infinite, so every value is checked. Faces are numbered from 1 in the message: the
            // third face reads "face 3".
            if (!std::all_of(numbers.begin(), numbers.end(), [](float value) { return std::isfinite(value); }))
                return "the built body '" + ToUtf8(body.name.value_or(L"")) + "', face " + std::to_string(f + 1) +
                       ": a corner lies beyond the single-precision range, which the model format cannot hold";
        }
        out.bodies.push_back(std::move(body));
    }
    return {};
}

// A file being written beside the one it is to replace; deleted unless it took that one's place.
class PendingFile {
public:
    explicit PendingFile(std::wstring path) : m_path(std::move(path)) {}
    ~PendingFile()
    {
        // Runs on every early return of WriteWhole, so a partly written ".saving" file never
        // outlives a failed save.
        if (!m_placed) DeleteFileW(m_path.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    const std::wstring& Path() const { return m_path; }
    // Called only once the move has succeeded, so the file that took the target's place is not
    // deleted.
    void Placed() { m_placed = true; }

private:
    std::wstring m_path;
    bool m_placed = false;
};

// Writes the text as the file at path, whole or not at all: into a file beside it first, which
// then takes the place of whatever was there. Returns why it could not, or empty.
std::string WriteWhole(const std::wstring& path, const std::string& text)
{
    // A read-only file is not replaced (Windows refuses to; Wine's MoveFileEx would not).
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A read-only target is refused before anything is written, so no ".saving" file is left
    // behind and the message names the real cause rather than a failed move.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return "the file is read-only";
    // The temporary name is the target with ".saving" appended, so "part.json" is written as
    // "part.json.saving". A leftover file with that name is overwritten.
    PendingFile pending(path + L".saving");
    FILE* raw = _wfopen(pending.Path().c_str(), L"wb");
    // Nothing was created, so there is nothing for PendingFile to delete beyond its attempt.
    if (!raw) return std::string("cannot create the file (") + std::strerror(errno) + ")";
    // Closes the file if anything unwinds before the explicit fclose below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &fclose);
    // A short write counts as failure. An empty text writes zero bytes and counts as written.
    const bool written = fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // errno is taken right after the write, because the fclose that follows may overwrite it.
    const int writeError = errno;
    // Buffered data reaches the file only on close, so a close failure also fails the save.
    // release() keeps the unique_ptr from closing the stream a second time.
    const bool closed = fclose(file.release()) == 0;
    if (!written || !closed)
        return std::string("cannot write the file (") + std::strerror(written ? errno : writeError) + ")";
    // The complete temporary file replaces the target in a single move. Write-through makes the
    // call return only once the move has been flushed to disk.
    if (!MoveFileExW(pending.Path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return "cannot put the file in place (Windows error " + std::to_string(GetLastError()) + ")";
    pending.Placed();
    return {};
}

// ---- faces, bodies, surfaces ------------------------------------------------------

class FaceObject : public ComObject<IHostFace> {
public:
    // Every face of the body shares one vector, and each face object knows its position in it.
    // Holding the vector keeps the faces alive after the body object is released.
    FaceObject(std::shared_ptr<const std::vector<Face>> faces, size_t index)
        : m_faces(std::move(faces)), m_index(index)
    {
    }

    STDMETHODIMP CountTessellationTriangles(long* count) override
    {
        if (auto failure = Enter("IHostFace::CountTessellationTriangles")) return *failure;
        if (!count) return E_POINTER;
        *count = static_cast<long>(Triangles().size() / 9);
        return S_OK;
    }
    STDMETHODIMP ReadTessellationTriangles(VARIANT_BOOL flag, float* buffer) override
    {
        if (auto failure = Enter("IHostFace::ReadTessellationTriangles", flag)) return *failure;
        const auto& triangles = Triangles();
        // An empty face returns before the pointer check, so a NULL buffer is accepted only when
        // there is nothing to copy.
        if (triangles.empty()) return S_OK;  // nothing to fill: any buffer, NULL too
        if (!buffer) return E_POINTER;
        // The buffer must hold count times nine floats, as CountTessellationTriangles reported.
        // The whole face is copied in one piece.
        std::memcpy(buffer, triangles.data(), triangles.size() * sizeof(float));
        return S_OK;
    }
    STDMETHODIMP GetFollowingFace(IHostFace** face) override
    {
        ClearOut(face);
        if (auto failure = Enter("IHostFace::GetFollowingFace")) return *failure;
        if (!face) return E_POINTER;
        // After the last face this returns S_OK with the out pointer left NULL. Callers walk the
        // faces from GetStartFace until they get NULL.
        if (m_index + 1 < m_faces->size()) {
            // The next face shares the same vector, so a walk sees a single tessellation even if
            // the quality changes partway.
            auto next = Make<FaceObject>(m_faces, m_index + 1);
            HandOut(next, face);
        }
        return S_OK;
    }

private:
    const std::vector<float>& Triangles() const { return (*m_faces)[m_index].triangles; }

    std::shared_ptr<const std::vector<Face>> m_faces;
    size_t m_index;
};

// Wraps one body of a document. For a body from the model, m_owner keeps it alive. For a built
// body, m_state does, since the state's built list owns it.
class BodyObject : public ComObject<IHostBody> {
public:
    // A body of a model document.
    BodyObject(std::shared_ptr<Model> owner, const Body* body, std::shared_ptr<DocState> state)
        : m_owner(std::move(owner)), m_body(body), m_state(std::move(state))
    {
    }
    STDMETHODIMP GetName(BSTR* name) override
    {
        ClearOut(name);
        if (auto failure = Enter("IHostBody::GetName")) return *failure;
        if (!name) return E_POINTER;
        // A body without a name answers S_FALSE with the out pointer NULL, so callers must check
        // for S_FALSE, not only FAILED.
        if (!m_body->name) return S_FALSE;
        *name = SysAllocStringLen(m_body->name->data(), static_cast<UINT>(m_body->name->size()));
        // SysAllocStringLen returns NULL when allocation fails, which is reported as
        // E_OUTOFMEMORY.
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetStartFace(IHostFace** face) override
    {
        ClearOut(face);
        if (auto failure = Enter("IHostBody::GetStartFace")) return *failure;
        if (!face) return E_POINTER;
        // Faces come at the document's quality at the time of this call.
        auto faces = m_state->FacesOf(m_owner, *m_body);
        // A body with no faces gives S_OK and a NULL face.
        if (!faces->empty()) {
            auto first = Make<FaceObject>(std::move(faces), 0);
            HandOut(first, face);
        }
        return S_OK;
    }
    // A body of a document takes no surfaces: that is what temporary bodies are for.
    STDMETHODIMP AddNurbsSurface(const long*, const double*, const double*, const double*,
                                 IHostSurface** surface) override
    {
        ClearOut(surface);
        if (auto failure = Enter("IHostBody::AddNurbsSurface")) return *failure;
        // Every surface-building method records the call through Enter and then refuses it. Only
        // temporary bodies from CreateTemporaryBody build geometry.
        return E_UNEXPECTED;
    }
    STDMETHODIMP AddPlaneSurface(const double*, const double*, IHostSurface** surface) override
    {
        ClearOut(surface);
        if (auto failure = Enter("IHostBody::AddPlaneSurface")) return *failure;
        return E_UNEXPECTED;
    }
    STDMETHODIMP BoundSurfaceByRange(long uFlag, long vFlag, const double*) override
    {
        if (auto failure = Enter("IHostBody::BoundSurfaceByRange", uFlag, vFlag)) return *failure;
        return E_UNEXPECTED;
    }
    STDMETHODIMP TrimSurfaceByLoops(VARIANT_BOOL*) override
    {
        if (auto failure = Enter("IHostBody::TrimSurfaceByLoops")) return *failure;
        return E_UNEXPECTED;
    }
    STDMETHODIMP AddPlanarPolygonFace(long count, const double*, const double*) override
    {
        if (auto failure = Enter("IHostBody::AddPlanarPolygonFace", count)) return *failure;
        return E_UNEXPECTED;
    }
    STDMETHODIMP BuildFromSurfaces(long*) override
    {
        if (auto failure = Enter("IHostBody::BuildFromSurfaces")) return *failure;
        return E_UNEXPECTED;
    }

private:
    std::shared_ptr<Model> m_owner;
    const Body* m_body;
    std::shared_ptr<DocState> m_state;
};

class BodyEnumObject : public ComObject<IHostBodyEnum> {
public:
    BodyEnumObject(std::shared_ptr<Model> owner, std::vector<const Body*> bodies, std::shared_ptr<DocState> state)
        : m_owner(std::move(owner)), m_bodies(std::move(bodies)), m_state(std::move(state))
    {
    }

    STDMETHODIMP Next(ULONG count, IHostBody** bodies, ULONG* fetched) override
    {
        // Every requested slot is NULLed first, so slots left unfilled when the bodies run out
        // read as NULL.
        for (ULONG i = 0; bodies && i < count; ++i) bodies[i] = nullptr;
        if (auto failure = Enter("IHostBodyEnum::Next", count)) return *failure;
        // A count of zero with a NULL array is accepted and fetches nothing.
        if (!bodies && count > 0) return E_POINTER;
        ULONG given = 0;
        // m_next carries over between calls, so successive Next calls continue where the last one
        // stopped.
        while (given < count && m_next < m_bodies.size()) {
            auto body = Make<BodyObject>(m_owner, m_bodies[m_next++], m_state);
            HandOut(body, &bodies[given++]);
        }
        if (fetched) *fetched = given;
        // S_FALSE when fewer than asked were given. With three bodies, Next(2) gives two and S_OK,
        // and a second Next(2) gives one and S_FALSE.
        return given == count ? S_OK : S_FALSE;
    }

private:
    std::shared_ptr<Model> m_owner;
    std::vector<const Body*> m_bodies;
    std::shared_ptr<DocState> m_state;
    size_t m_next = 0;
};

// The bodies of a part model of one kind (0 solid, 1 sheet), optionally only the visible ones.
HRESULT EnumerateBodies(const std::shared_ptr<Model>& model, long kind, bool visibleOnly,
                        const std::shared_ptr<DocState>& state, IHostBodyEnum** out)
{
    std::vector<const Body*> chosen;
    // Only part models contribute bodies from their file. A null model or any other kind gives an
    // empty enumerator, not an error.
    if (model && model->kind == Model::Kind::Part)
        for (const Body& body : model->bodies)
            if (body.kind == kind && (!visibleOnly || body.visible)) chosen.push_back(&body);
    // Built bodies are added only when the enumerated model is the state's own model. A component
    // enumerated through an assembly's state therefore shows only the bodies of its model's file,
    // which MadeInComponentDocuments relies on.
    if (model && state->model == model)  // the part's own document: its built bodies too
        for (const auto& built : state->built)
            if (built->body.kind == kind && (!visibleOnly || built->body.visible)) chosen.push_back(&built->body);
    // The enumerator takes the document state whose quality and cache will tessellate the bodies
    // it hands out.
    auto enumerator = Make<BodyEnumObject>(model, std::move(chosen), state);
    HandOut(enumerator, out);
    return S_OK;
}

// ---- documents --------------------------------------------------------------------

CComPtr<IHostModelDoc> CreateDocument(std::shared_ptr<DocState> state);

// What every simulator document shares, reachable from any of its interfaces.
class DocumentAccess {
public:
    // AccessOf reaches this base by dynamic_cast, so helpers outside the COM interfaces can get at
    // the state of any document this file creates.
    explicit DocumentAccess(std::shared_ptr<DocState> state) : m_state(std::move(state)) {}
    virtual ~DocumentAccess() = default;
    const std::shared_ptr<DocState>& State() const { return m_state; }

protected:
    std::shared_ptr<DocState> m_state;
};

template <class T>
bool CopyValues(const std::optional<T>& values, double* out)
{
    // Absent values give false, which callers turn into E_FAIL. out must have room for every value
    // the optional holds.
    if (!values) return false;
    std::copy(values->begin(), values->end(), out);
    return true;
}

// Returns NULL when allocation fails. Callers map that to E_OUTOFMEMORY.
BSTR AllocText(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

class ComponentObject : public ComObject<IHostComponent> {
public:
    ComponentObject(std::shared_ptr<DocState> top, std::shared_ptr<Model> owner, const Component* component)
        : m_top(std::move(top)), m_owner(std::move(owner)), m_component(component)
    {
    }

    STDMETHODIMP GetName(BSTR* name) override
    {
        ClearOut(name);
        if (auto failure = Enter("IHostComponent::GetName")) return *failure;
        if (!name) return E_POINTER;
        if (!m_component->name) return S_FALSE;
        *name = AllocText(*m_component->name);
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetModelDoc(IHostModelDoc** doc) override
    {
        ClearOut(doc);
        if (auto failure = Enter("IHostComponent::GetModelDoc")) return *failure;
        if (!doc) return E_POINTER;
        // A component without a model gives S_OK and a NULL document.
        if (m_component->model) {
            // Each call makes a new COM document object, but over the top document's single shared
            // state for that model. That state takes its quality from the component's model, not
            // from the top document.
            auto created = CreateDocument(m_top->Referenced(m_component->model));
            *doc = created.Detach();
        }
        return S_OK;
    }
    STDMETHODIMP GetTransform(double* values) override
    {
        if (auto failure = Enter("IHostComponent::GetTransform")) return *failure;
        if (!values) return E_POINTER;
        // A component with no transform gives E_FAIL and leaves values untouched.
        return CopyValues(m_component->transform, values) ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetMaterialValues(double* values) override
    {
        if (auto failure = Enter("IHostComponent::GetMaterialValues")) return *failure;
        if (!values) return E_POINTER;
        return CopyValues(m_component->material, values) ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetChildCount(long* count) override
    {
        if (auto failure = Enter("IHostComponent::GetChildCount")) return *failure;
        if (!count) return E_POINTER;
        *count = static_cast<long>(m_component->children.size());
        return S_OK;
    }
    // Fills min(count, children) pointers and NULLs the rest: S_OK when count matched.
    STDMETHODIMP GetChildren(long count, IHostComponent** children) override
    {
        // Slots are NULLed before validation, so the array holds no leftover values even when the
        // call fails later.
        for (long i = 0; children && i < count; ++i) children[i] = nullptr;
        if (auto failure = Enter("IHostComponent::GetChildren", count)) return *failure;
        // Negative counts are rejected. Zero with a NULL array is allowed.
        if (count < 0) return E_INVALIDARG;
        if (!children && count > 0) return E_POINTER;
        const size_t have = m_component->children.size();
        // Fills at most the smaller of count and the number of children. With three children,
        // count 5 fills three and NULLs two; count 2 fills two. Both return S_FALSE, and only
        // count 3 returns S_OK.
        for (size_t i = 0; i < have && i < static_cast<size_t>(count); ++i) {
            // The child points into the owner model's vector, which m_owner keeps alive. It shares
            // the same top state.
            auto child = Make<ComponentObject>(m_top, m_owner, &m_component->children[i]);
            HandOut(child, &children[i]);
        }
        return static_cast<size_t>(count) == have ? S_OK : S_FALSE;
    }
    // Every body of the referenced part of that kind, hidden ones included.
    STDMETHODIMP EnumBodies(long kind, IHostBodyEnum** bodies) override
    {
        ClearOut(bodies);
        if (auto failure = Enter("IHostComponent::EnumBodies", kind)) return *failure;
        if (!bodies) return E_POINTER;
        // Bodies are tessellated at the top document's quality and cached in its cache, not in the
        // component's own document state.
        return EnumerateBodies(m_component->model, kind, false, m_top, bodies);
    }

private:
    std::shared_ptr<DocState> m_top;  // the document whose tree this is: its quality applies
    std::shared_ptr<Model> m_owner;   // keeps m_component alive
    const Component* m_component;
};

class ConfigurationObject : public ComObject<IHostConfiguration> {
public:
    explicit ConfigurationObject(std::shared_ptr<DocState> state) : m_state(std::move(state)) {}

    STDMETHODIMP GetRootComponent(IHostComponent** root) override
    {
        ClearOut(root);
        if (auto failure = Enter("IHostConfiguration::GetRootComponent")) return *failure;
        if (!root) return E_POINTER;
        const auto& model = m_state->model;
        // Only an assembly with a root gives a component. Parts, drawings and rootless assemblies
        // answer S_OK with a NULL root.
        if (model->kind == Model::Kind::Assembly && model->root) {
            auto component = Make<ComponentObject>(m_state, model, &*model->root);
            HandOut(component, root);
        }
        return S_OK;
    }

private:
    std::shared_ptr<DocState> m_state;
};

// Extra adds the part or assembly interface to the common document interface. The empty list gives
// a drawing.
template <class... Extra>
class DocumentObject : public ComObject<IHostModelDoc, Extra...>, public DocumentAccess {
public:
    explicit DocumentObject(std::shared_ptr<DocState> state) : DocumentAccess(std::move(state)) {}

    STDMETHODIMP GetTitle(BSTR* title) override
    {
        ClearOut(title);
        if (auto failure = Enter("IHostModelDoc::GetTitle")) return *failure;
        if (!title) return E_POINTER;
        // A model without a title answers S_FALSE.
        if (!m_state->model->title) return S_FALSE;
        *title = AllocText(*m_state->model->title);
        return *title ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetLengthUnit(long* unit) override
    {
        if (auto failure = Enter("IHostModelDoc::GetLengthUnit")) return *failure;
        if (!unit) return E_POINTER;
        if (!m_state->unit) return S_FALSE;
        *unit = *m_state->unit;
        return S_OK;
    }
    STDMETHODIMP SetLengthUnit(long unit) override
    {
        if (auto failure = Enter("IHostModelDoc::SetLengthUnit", unit)) return *failure;
        if (unit < 0 || unit > 4) return E_INVALIDARG;  // millimetre, centimetre, metre, inch, foot
        m_state->unit = unit;
        return S_OK;
    }
    STDMETHODIMP GetMeshingQuality(long* quality) override
    {
        if (auto failure = Enter("IHostModelDoc::GetMeshingQuality")) return *failure;
        if (!quality) return E_POINTER;
        *quality = m_state->quality;
        return S_OK;
    }
    STDMETHODIMP SetMeshingQuality(long quality) override
    {
        if (auto failure = Enter("IHostModelDoc::SetMeshingQuality", quality)) return *failure;
        // The bounds are inclusive. The new quality applies to faces requested afterwards, through
        // the cache check in FacesOf.
        if (quality < 0 || quality > 100) return E_INVALIDARG;
        m_state->quality = quality;
        return S_OK;
    }
    STDMETHODIMP GetActiveConfiguration(IHostConfiguration** config) override
    {
        ClearOut(config);
        if (auto failure = Enter("IHostModelDoc::GetActiveConfiguration")) return *failure;
        if (!config) return E_POINTER;
        // A new configuration object on each call, all sharing this document's state.
        auto created = Make<ConfigurationObject>(m_state);
        HandOut(created, config);
        return S_OK;
    }
    // Writes what the document holds as a model file (DocumentAsModel). What the model format
    // cannot hold, or a file that cannot be written, fails the save (1, E_FAIL) with the reason
    // kept for LastSaveError(), and leaves whatever stood at the path as it was.
    STDMETHODIMP SaveCopyAs(BSTR fileName, long version, VARIANT_BOOL silent, VARIANT_BOOL copy, long* result) override
    {
        // version, silent and copy are only recorded by Enter. They do not change what is written.
        if (auto failure = Enter("IHostModelDoc::SaveCopyAs", Text(fileName), version, silent, copy)) return *failure;
        if (!result) return E_POINTER;
        // An empty or NULL name is rejected before any work, and the last save error is left
        // unchanged.
        if (!fileName || !*fileName) return E_INVALIDARG;
        Model current;
        std::string problem = DocumentAsModel(*m_state, current);
        // The file is written only when the document converted cleanly, so a conversion problem
        // never touches the path.
        if (problem.empty()) problem = WriteWhole(fileName, ModelToJson(current));
        // The kept message starts with the file name. A successful save clears any earlier
        // message.
        KeepSaveError(problem.empty() ? std::string() : ToUtf8(fileName) + ": " + problem);
        *result = problem.empty() ? 0 : 1;
        return problem.empty() ? S_OK : E_FAIL;
    }
    STDMETHODIMP CreateSketchPoint(double x, double y, double z, IUnknown** entity) override
    {
        ClearOut(entity);
        if (auto failure = Enter("IHostModelDoc::CreateSketchPoint", x, y, z)) return *failure;
        // A point carries three coordinates and a line six. The sketch set decides whether and how
        // the entity is handed out.
        return m_state->sketches.Create({SketchEntity::Type::Point, {x, y, z}}, entity);
    }
    STDMETHODIMP CreateSketchLine(double x1, double y1, double z1, double x2, double y2, double z2,
                                  IUnknown** entity) override
    {
        ClearOut(entity);
        if (auto failure = Enter("IHostModelDoc::CreateSketchLine", x1, y1, z1, x2, y2, z2)) return *failure;
        return m_state->sketches.Create({SketchEntity::Type::Line, {x1, y1, z1, x2, y2, z2}}, entity);
    }
    STDMETHODIMP CreateSketchSpline(long pointCount, const double* coordinates, IUnknown** entity) override
    {
        ClearOut(entity);
        if (auto failure = Enter("IHostModelDoc::CreateSketchSpline", pointCount, Array(coordinates, 3LL * pointCount)))
            return *failure;
        // At least two points are required. The coordinates are three per point, so four points
        // read twelve doubles.
        if (pointCount < 2) return E_INVALIDARG;
        if (!coordinates) return E_POINTER;
        return m_state->sketches.Create(
            {SketchEntity::Type::Spline, std::vector<double>(coordinates, coordinates + 3LL * pointCount)}, entity);
    }
};

class PartDocument : public DocumentObject<IHostPartDoc> {
public:
    using DocumentObject::DocumentObject;

    STDMETHODIMP EnumBodies(long kind, VARIANT_BOOL visibleOnly, IHostBodyEnum** bodies) override
    {
        ClearOut(bodies);
        if (auto failure = Enter("IHostPartDoc::EnumBodies", kind, visibleOnly)) return *failure;
        if (!bodies) return E_POINTER;
        return EnumerateBodies(m_state->model, kind, visibleOnly != VARIANT_FALSE, m_state, bodies);
    }
    STDMETHODIMP GetMaterialValues(double* values) override
    {
        if (auto failure = Enter("IHostPartDoc::GetMaterialValues")) return *failure;
        if (!values) return E_POINTER;
        return CopyValues(m_state->model->material, values) ? S_OK : E_FAIL;
    }
    STDMETHODIMP CreateTemporaryBody(IHostBody** body) override
    {
        ClearOut(body);
        if (auto failure = Enter("IHostPartDoc::CreateTemporaryBody")) return *failure;
        if (!body) return E_POINTER;
        auto record = std::make_shared<TemporaryBodyRecord>();
        // The record is shared: the document lists it for TemporaryBodies while the temporary body
        // fills it.
        m_state->temporaries.push_back(record);
        // Copying the state into the lambda means building still adds to this part after the
        // caller releases the document object.
        std::shared_ptr<DocState> owner = m_state;  // the part that receives what the body builds
        auto created = MakeTemporaryBody(std::move(record), [owner](const TemporaryBodyRecord& geometry) {
            // Every build adds another built body, copied from the geometry at that moment.
            owner->AddBuilt(geometry);
        });
        HandOut(created, body);
        return S_OK;
    }
};

class AssemblyDocument : public DocumentObject<IHostAssemblyDoc> {
public:
    using DocumentObject::DocumentObject;

    STDMETHODIMP PrepareComponents(long option, long* result) override
    {
        if (auto failure = Enter("IHostAssemblyDoc::PrepareComponents", option)) return *failure;
        if (!result) return E_POINTER;
        *result = 0;
        return S_OK;
    }
};

using DrawingDocument = DocumentObject<>;

CComPtr<IHostModelDoc> CreateDocument(std::shared_ptr<DocState> state)
{
    CComPtr<IHostModelDoc> doc;
    // The model's kind picks the class. A kind not listed leaves doc NULL.
    switch (state->model->kind) {
    case Model::Kind::Part: doc = Make<PartDocument>(std::move(state)).p; break;
    case Model::Kind::Assembly: doc = Make<AssemblyDocument>(std::move(state)).p; break;
    case Model::Kind::Drawing: doc = Make<DrawingDocument>(std::move(state)).p; break;
    }
    return doc;
}

// The reference taken by QueryInterface stays in holder. The caller must keep holder for as long
// as it uses the returned pointer.
DocumentAccess* AccessOf(IUnknown* object, CComPtr<IHostModelDoc>& holder)
{
    // Objects that are not documents of this file fail here, or at the dynamic_cast below, and
    // give nullptr.
    if (!object || FAILED(object->QueryInterface(__uuidof(IHostModelDoc), reinterpret_cast<void**>(&holder))))
        return nullptr;
    return dynamic_cast<DocumentAccess*>(holder.p);
}

// ---- the application and its main frame ------------------------------------------

// The hidden top-level window of the main frame, destroyed with the application.
class FrameWindow {
public:
    FrameWindow()
    {
        static const wchar_t* const kClass = L"HostSimulatorMainFrame";
        // The window class is registered once per process, on first construction. If registration
        // fails, atom stays 0, no frame ever gets a window, and CreateHostApp fails.
        static ATOM atom = [] {
            WNDCLASSEXW type{};
            type.cbSize = sizeof type;
            type.lpfnWndProc = DefWindowProcW;
            type.hInstance = GetModuleHandleW(nullptr);
            type.lpszClassName = kClass;
            return RegisterClassExW(&type);
        }();
        // The style has no WS_VISIBLE and nothing shows the window, so it stays hidden.
        if (atom)
            m_window = CreateWindowExW(0, kClass, L"Host simulator", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                       640, 480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~FrameWindow()
    {
        if (m_window) DestroyWindow(m_window);
    }
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;
    HWND Handle() const { return m_window; }

private:
    HWND m_window = nullptr;
};

class FrameObject : public ComObject<IHostFrame> {
public:
    FrameObject(IHostApp* app, HWND window) : m_app(app), m_window(window) {}

    // The handle as a 32-bit value: window handles fit in 32 bits.
    STDMETHODIMP GetWindowHandle(long* hwnd) override
    {
        if (auto failure = Enter("IHostFrame::GetWindowHandle")) return *failure;
        if (!hwnd) return E_POINTER;
        *hwnd = static_cast<long>(reinterpret_cast<LONG_PTR>(m_window));
        return S_OK;
    }

private:
    // A held frame keeps the application, and so its FrameWindow, alive. m_window does not outlive
    // the application while this object exists.
    CComPtr<IHostApp> m_app;  // keeps the window alive
    HWND m_window;
};

class HostApplication : public ComObject<IHostApp, IConnectionPointContainer> {
public:
    bool HasWindow() const { return m_frame.Handle() != nullptr; }
    const std::shared_ptr<HostState>& State() const { return m_state; }
    CComPtr<IHostModelDoc> ActiveDocument() const
    {
        // The most recently opened document is the active one. With none open this gives NULL.
        return m_documents.empty() ? CComPtr<IHostModelDoc>() : m_documents.back();
    }

    // The newest document becomes active.
    void Open(CComPtr<IHostModelDoc> doc) { m_documents.push_back(std::move(doc)); }
    // Releases the application's references only. Documents still held by callers stay usable.
    void CloseAll() { m_documents.clear(); }
    void SetRevision(const wchar_t* text)
    {
        if (text) m_revision = text;
        else m_revision.reset();
    }

    // IDispatch: the host describes no members through it.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (auto failure = Enter("IHostApp::GetTypeInfoCount")) return *failure;
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override
    {
        ClearOut(info);
        if (auto failure = Enter("IHostApp::GetTypeInfo", index, static_cast<unsigned long>(locale))) return *failure;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override
    {
        std::vector<TextArg> texts;
        for (UINT i = 0; names && i < count; ++i) texts.push_back(Text(names[i]));
        if (auto failure = Enter("IHostApp::GetIDsOfNames", Array(texts.data(), texts.size()),
                                 static_cast<unsigned long>(locale)))
            return *failure;
        // Every requested name gets DISPID_UNKNOWN, and the call fails as unknown.
        for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID member, REFIID, LCID locale, WORD flags, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override
    {
        if (auto failure = Enter("IHostApp::Invoke", member, static_cast<unsigned long>(locale), flags)) return *failure;
        return E_NOTIMPL;
    }

    STDMETHODIMP GetActiveDocument(IHostModelDoc** doc) override
    {
        ClearOut(doc);
        if (auto failure = Enter("IHostApp::GetActiveDocument")) return *failure;
        // Both getters share Active, so they always give the same document.
        return Active(doc);
    }
    STDMETHODIMP GetActiveDocumentLegacy(IHostModelDoc** doc) override
    {
        ClearOut(doc);
        if (auto failure = Enter("IHostApp::GetActiveDocumentLegacy")) return *failure;
        return Active(doc);
    }
    STDMETHODIMP GetRevisionText(BSTR* text) override
    {
        ClearOut(text);
        if (auto failure = Enter("IHostApp::GetRevisionText")) return *failure;
        if (!text) return E_POINTER;
        if (!m_revision) return S_FALSE;
        *text = AllocText(*m_revision);
        return *text ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetMainFrame(IHostFrame** frame) override
    {
        ClearOut(frame);
        if (auto failure = Enter("IHostApp::GetMainFrame")) return *failure;
        if (!frame) return E_POINTER;
        auto created = Make<FrameObject>(static_cast<IHostApp*>(this), m_frame.Handle());
        HandOut(created, frame);
        return S_OK;
    }
    // Loads a model file, or imports a DXF file (".dxf" in any case) as a part whose one sketch
    // holds the drawing, into a new document that becomes the active one. doc may be NULL.
    STDMETHODIMP LoadFileAsDocument(BSTR fileName, BSTR arguments, IHostModelDoc** doc) override
    {
        ClearOut(doc);
        if (auto failure = Enter("IHostApp::LoadFileAsDocument", Text(fileName), Text(arguments))) return *failure;
        if (!fileName) return E_POINTER;
        std::shared_ptr<Model> model;
        try {
            // The choice is made on the path's extension alone: a ".DXF" file is read as DXF even
            // if its contents are a model file.
            model = IsDxfPath(fileName) ? LoadDxfFile(fileName) : LoadModelFile(fileName);
        } catch (const ModelError& error) {
            std::lock_guard<std::mutex> guard(g_lastErrorLock);
            g_lastLoadError = error.what();
            return E_FAIL;
        }
        {
            std::lock_guard<std::mutex> guard(g_lastErrorLock);
            // A successful load clears the previous load error.
            g_lastLoadError.clear();
        }
        // Every load gets a fresh state, so loading the same file twice gives two independent
        // documents.
        auto created = CreateDocument(std::make_shared<DocState>(std::move(model)));
        Open(created);
        // The application's list holds its own reference. Detach hands the caller the one made
        // here, or it is released when doc is NULL.
        if (doc) *doc = created.Detach();
        return S_OK;
    }
    // A command manager for the add-in with the cookie; the add-in's groups are its own.
    STDMETHODIMP ObtainCommandManager(long cookie, IHostCommandManager** manager) override
    {
        ClearOut(manager);
        if (auto failure = Enter("IHostApp::ObtainCommandManager", cookie)) return *failure;
        if (!manager) return E_POINTER;
        *manager = MakeCommandManager(m_state, cookie).Detach();
        return S_OK;
    }
    // Keeps the callback object for the cookie (one per cookie) until the add-in is unloaded.
    STDMETHODIMP RegisterCallbackObject(long moduleInstance, IDispatch* callback, long cookie,
                                        VARIANT_BOOL* done) override
    {
        if (auto failure = Enter("IHostApp::RegisterCallbackObject", moduleInstance, callback, cookie)) return *failure;
        // NULL withdraws the cookie's object.
        CComPtr<IDispatch> previous;
        auto held = m_state->callbacks.find(cookie);
        if (held != m_state->callbacks.end()) {
            // The old object is moved out and its entry erased before the new one is stored. It is
            // released only after the map holds its final value.
            previous = std::move(held->second);
            m_state->callbacks.erase(held);
        }
        // A NULL callback leaves the cookie with no entry, which withdraws it.
        if (callback) m_state->callbacks[cookie] = callback;
        previous.Release();
        // Always reports done, whether an object was added, replaced or withdrawn.
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHODIMP AddSaveAsFileType(long cookie, BSTR callback, BSTR description, BSTR extension, long docType,
                                   VARIANT_BOOL* done) override
    {
        if (auto failure = Enter("IHostApp::AddSaveAsFileType", cookie, Text(callback), Text(description),
                                 Text(extension), docType))
            return *failure;
        // A callback and an extension are both required. Description may be empty or NULL.
        if (!callback || !*callback || !extension || !*extension) {
            if (done) *done = VARIANT_FALSE;
            return E_INVALIDARG;
        }
        SaveAsTypeView type;
        type.cookie = cookie;
        type.callback = TextOf(callback);
        type.description = TextOf(description);
        type.extension = TextOf(extension);
        type.docType = docType;
        bool known = false;
        // A registration equal to one already held is not added again, but still reports done.
        for (const auto& held : m_state->saveAsTypes) known = known || SameType(held, type);
        if (!known) m_state->saveAsTypes.push_back(std::move(type));
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHODIMP RemoveSaveAsFileType(long cookie, BSTR callback, BSTR description, BSTR extension, long docType,
                                      VARIANT_BOOL* done) override
    {
        if (auto failure = Enter("IHostApp::RemoveSaveAsFileType", cookie, Text(callback), Text(description),
                                 Text(extension), docType))
            return *failure;
        SaveAsTypeView type;
        type.cookie = cookie;
        type.callback = TextOf(callback);
        type.description = TextOf(description);
        type.extension = TextOf(extension);
        type.docType = docType;
        auto& types = m_state->saveAsTypes;
        const size_t before = types.size();
        // Removes every entry that matches, not only the first.
        for (auto it = types.begin(); it != types.end();) {
            if (SameType(*it, type)) it = types.erase(it);
            else ++it;
        }
        // done is TRUE only if at least one entry was removed. A miss still returns S_OK.
        if (done) *done = types.size() < before ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // IConnectionPointContainer: one connection point, for the application's events.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        ClearOut(points);
        if (auto failure = Enter("IConnectionPointContainer::EnumConnectionPoints")) return *failure;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        ClearOut(point);
        if (auto failure = Enter("IConnectionPointContainer::FindConnectionPoint", iid)) return *failure;
        if (!point) return E_POINTER;
        // Any interface other than the application's events is refused with
        // CONNECT_E_NOCONNECTION.
        if (!IsEqualIID(iid, DIID_IHostAppEvents)) return CONNECT_E_NOCONNECTION;
        *point = MakeEventConnectionPoint(static_cast<IConnectionPointContainer*>(this), m_state).Detach();
        return S_OK;
    }

private:
    HRESULT Active(IHostModelDoc** doc)
    {
        if (!doc) return E_POINTER;
        // CopyTo adds a reference for the caller. With no documents the call succeeds and gives
        // NULL.
        if (!m_documents.empty()) m_documents.back().CopyTo(doc);
        return S_OK;
    }

    static bool SameType(const SaveAsTypeView& a, const SaveAsTypeView& b)
    {
        // Two registrations are the same when all five fields match, with the extension compared
        // ignoring case: ".STL" and ".stl" match.
        return a.cookie == b.cookie && a.callback == b.callback && a.description == b.description &&
               a.docType == b.docType && SameTextIgnoringCase(a.extension, b.extension);
    }

    // The window is created when the application is constructed and destroyed with it.
    FrameWindow m_frame;
    // SetRevision(NULL) empties this, after which GetRevisionText answers S_FALSE.
    std::optional<std::wstring> m_revision = std::wstring(L"21.0.0");
    // Holds a reference to every open document in opening order.
    std::vector<CComPtr<IHostModelDoc>> m_documents;  // the last one is active
    std::shared_ptr<HostState> m_state = std::make_shared<HostState>();
};

// Gives nullptr for any IHostApp this file did not create, so the helpers below do nothing with
// foreign objects.
HostApplication* ApplicationOf(IHostApp* app) { return app ? dynamic_cast<HostApplication*>(app) : nullptr; }

}  // namespace

HRESULT CreateHostApp(IHostApp** app)
{
    if (!app) return E_POINTER;
    *app = nullptr;
    auto created = Make<HostApplication>();
    // Without a window the application is dropped and the Win32 error returned. If no error code
    // was set, ERROR_INVALID_WINDOW_HANDLE is used.
    if (!created->HasWindow()) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_INVALID_WINDOW_HANDLE);
    HandOut(created, app);
    return S_OK;
}

HRESULT OpenDocument(IHostApp* app, std::shared_ptr<Model> model, IHostModelDoc** doc)
{
    if (doc) *doc = nullptr;
    HostApplication* host = ApplicationOf(app);
    // A foreign or NULL application is reported before a missing model.
    if (!host) return E_INVALIDARG;
    if (!model) return E_POINTER;
    // The opened document becomes the active one, exactly as after LoadFileAsDocument.
    auto created = CreateDocument(std::make_shared<DocState>(std::move(model)));
    host->Open(created);
    if (doc) *doc = created.Detach();
    return S_OK;
}

void CloseAllDocuments(IHostApp* app)
{
    if (HostApplication* host = ApplicationOf(app)) host->CloseAll();
}

void SetRevisionText(IHostApp* app, const wchar_t* text)
{
    if (HostApplication* host = ApplicationOf(app)) host->SetRevision(text);
}

namespace detail {

std::shared_ptr<HostState> StateOf(IHostApp* app)
{
    HostApplication* host = ApplicationOf(app);
    // Gives nullptr for applications this file did not create.
    return host ? host->State() : nullptr;
}

CComPtr<IHostModelDoc> ActiveDocumentOf(IHostApp* app)
{
    HostApplication* host = ApplicationOf(app);
    return host ? host->ActiveDocument() : CComPtr<IHostModelDoc>();
}

}  // namespace detail

std::string LastLoadError()
{
    std::lock_guard<std::mutex> guard(g_lastErrorLock);
    return g_lastLoadError;
}

std::string LastSaveError()
{
    std::lock_guard<std::mutex> guard(g_lastErrorLock);
    return g_lastSaveError;
}

namespace detail {

DocumentSketches* SketchesOfDocument(IUnknown* doc, CComPtr<IHostModelDoc>& holder)
{
    DocumentAccess* access = AccessOf(doc, holder);
    // The pointer stays valid only as long as holder keeps the document.
    return access ? &access->State()->sketches : nullptr;
}

std::shared_ptr<Model> ModelOfDocument(IUnknown* doc)
{
    CComPtr<IHostModelDoc> holder;
    DocumentAccess* access = AccessOf(doc, holder);
    // The shared pointer keeps the model alive after holder releases the document.
    return access ? access->State()->model : nullptr;
}

}  // namespace detail

std::vector<TemporaryBodyRecord> TemporaryBodies(IUnknown* doc)
{
    CComPtr<IHostModelDoc> holder;
    std::vector<TemporaryBodyRecord> out;
    // Copies each record in creation order, built or not. Anything that is not a document of this
    // file gives an empty list.
    if (DocumentAccess* access = AccessOf(doc, holder))
        for (const auto& record : access->State()->temporaries) out.push_back(*record);
    return out;
}

}  // namespace hostsim
