// Mesh extraction from the active document, by document kind, and from a part's bodies.
#include <new>
#include "TVRSWON_internal.h"

using namespace tvrswon_detail;

namespace
{
constexpr long SolidBodies = 0;
constexpr long SheetBodies = 1;
}

namespace
{
// The host's name for a body, or "Body" when it gives none.
CString BodyName(IHostBody* body)
{
    CComBSTR name;
    if (SUCCEEDED(body->GetName(&name)) && name.m_str)
        return name.ToString();
    return CString(L"Body");
}
}

bool tvrswon_detail::AppendBodyMeshes(const std::function<HRESULT(long, IHostBodyEnum**)>& enumerate,
                                      const CString& ownerName, const ON_Color* colour,
                                      ON_ClassArray<ON_Mesh>& meshes, CStringArray* names)
{
    // One work mesh serves every body: GetMeshFromBody replaces all of it when it accepts a
    // body and leaves it alone when it rejects one.
    ON_Mesh work;
    bool added = false;
    for (long kind : {SolidBodies, SheetBodies}) {
        CComPtr<IHostBodyEnum> bodies;
        if (enumerate(kind, &bodies) != S_OK || !bodies)
            continue;
        for (;;) {
            CComPtr<IHostBody> body;
            if (bodies->Next(1, &body, nullptr) != S_OK)
                break;
            if (!body || TVRSWON::GetMeshFromBody(body, work) != 1)
                continue;
            if (colour)
                work.m_C.Append(*colour);
            // Handed over whole rather than copied: the next body that is accepted replaces all
            // of the work mesh, and nothing reads it after a rejected one.
            meshes.AppendNew() = std::move(work);
            if (names) {
                CString name;
                name.Format(L"%s-%s", ownerName.GetString(), BodyName(body).GetString());
                names->Add(name);
            }
            added = true;
        }
    }
    return added;
}

BOOL TVRSWON::GetActiveDocumentMeshes(IHostApp* app, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names)
{
    CComPtr<IHostModelDoc> doc;
    if (app)
        app->GetActiveDocument(&doc);
    if (!doc) {
        SetLastErrorText(L"Unable to retrieve active model");
        return FALSE;
    }
    return GetDocumentMeshes(doc, meshes, names);
}

BOOL TVRSWON::GetDocumentMeshes(IHostModelDoc* doc, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names)
{
    meshes.Destroy();
    if (names)
        names->RemoveAll();

    if (doc) {
        try {
            CComPtr<IHostPartDoc> part;
            CComPtr<IHostAssemblyDoc> assembly;
            if (doc->QueryInterface(__uuidof(IHostPartDoc), reinterpret_cast<void**>(&part)) == S_OK && part) {
                GetPartMeshes(part, meshes, names, VARIANT_TRUE);
            } else if (doc->QueryInterface(__uuidof(IHostAssemblyDoc), reinterpret_cast<void**>(&assembly)) == S_OK
                       && assembly) {
                GetAssemblyMeshes(doc, assembly, meshes, names);
            }
        } catch (const std::bad_alloc&) {
            // A document whose meshes do not fit in memory: the caller gets a text, and the host's
            // process goes on. What was collected is given back at once.
            meshes.Destroy();
            if (names)
                names->RemoveAll();
            SetLastErrorText(L"Not enough memory to extract meshes from document");
            return FALSE;
        }
    }

    if (meshes.Count() == 0) {
        SetLastErrorText(L"Unable to extract meshes from document");
        return FALSE;
    }
    return TRUE;
}

BOOL TVRSWON::GetPartMeshes(IHostPartDoc* part, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names,
                            VARIANT_BOOL visibleOnly)
{
    if (!part) {
        SetLastErrorText(L"Unable to get part bodies");
        return FALSE;
    }

    CString partName(L"Part");
    {
        CComPtr<IHostModelDoc> model;
        part->QueryInterface(__uuidof(IHostModelDoc), reinterpret_cast<void**>(&model));
        if (model) {
            CComBSTR title;
            if (SUCCEEDED(model->GetTitle(&title)) && title.m_str) {
                partName = title.ToString();
                const int dot = partName.ReverseFind(L'.');
                if (dot >= 0)
                    partName = partName.Left(dot);
            }
        }
    }

    ON_Color colour = DefaultColor();
    double material[MaterialValueCount] = {};
    if (SUCCEEDED(part->GetMaterialValues(material)))
        colour = ColorFromMaterialValues(material);

    const bool added = AppendBodyMeshes(
        [&](long kind, IHostBodyEnum** bodies) { return part->EnumBodies(kind, visibleOnly, bodies); }, partName,
        &colour, meshes, names);

    if (!added) {
        SetLastErrorText(L"Unable to get part bodies");
        return FALSE;
    }
    return TRUE;
}
