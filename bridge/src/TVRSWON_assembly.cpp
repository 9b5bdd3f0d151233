// Mesh extraction from an assembly: component tree, component bodies, placement and colour.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "TVRSWON_internal.h"

using namespace tvrswon_detail;

namespace
{
// The unit code used when the component's referenced document is missing or does not report a
// unit; LengthUnitFactor maps it to the inch factor.
constexpr long InchUnitCode = 3;

// Units per metre: 1/0.3048 rounded to the nearest double. Written by its bits because the
// quotient evaluated in double arithmetic lands one unit in the last place lower.
constexpr unsigned long long FootFactorBits = 0x400A3F28FCA3F290ULL;

double FootFactor()
{
    double factor;
    static_assert(sizeof(factor) == sizeof(FootFactorBits), "double must be 64 bits");
    // memcpy reinterprets the bits without breaking aliasing rules, and the static_assert above
    // guarantees the sizes match.
    std::memcpy(&factor, &FootFactorBits, sizeof(factor));
    return factor;
}

// Falls back to "Component" when the host fails or gives a null name, so every mesh still gets a
// label.
CString ComponentName(IHostComponent* comp)
{
    CComBSTR name;
    if (SUCCEEDED(comp->GetName(&name)) && name.m_str)
        return name.ToString();
    return CString(L"Component");
}
}

int tvrswon_detail::TruncateToInt32(double value)
{
    // Only values whose truncation fits in 32 bits convert; NaN fails both comparisons.
    if (value > -2147483649.0 && value < 2147483648.0)
        return static_cast<int>(value);
    return INT_MIN;
}

ON_Color tvrswon_detail::DefaultColor()
{
    return ON_Color(255, 255, 255);
}

ON_Color tvrswon_detail::ColorFromMaterialValues(const double values[MaterialValueCount])
{
    // Each channel is a fraction times 255, truncated: 0.5 gives 127. Alpha is the complement of
    // m7, so a transparency of 0.25 gives 191.
    return ON_Color(TruncateToInt32(values[0] * 255.0), TruncateToInt32(values[1] * 255.0),
                    TruncateToInt32(values[2] * 255.0), TruncateToInt32((1.0 - values[7]) * 255.0));
}

double tvrswon_detail::LengthUnitFactor(long code)
{
    switch (code) {
    case 0: return 1000.0;              // millimetre
    case 1: return 100.0;               // centimetre
    case 2: return 1.0;                 // metre
    case 3: return 39.37007874015748;   // inch
    case 4: return FootFactor();        // foot
    default: return 1.0;
    }
}

// The host gives the rotation column by column, so p[col*3+row] lands in X[row][col]. p[9..11] is
// the translation, multiplied by the units-per-metre factor: with code 0, 0.25 becomes 250.
// p[12..15] are not read.
ON_Xform tvrswon_detail::PlacementFromHost(const double p[PlacementValueCount], double f)
{
    ON_Xform x;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            x.m_xform[row][col] = p[col * 3 + row];
        x.m_xform[row][3] = p[9 + row] * f;
    }
    x.m_xform[3][0] = 0.0;
    x.m_xform[3][1] = 0.0;
    x.m_xform[3][2] = 0.0;
    x.m_xform[3][3] = 1.0;
    return x;
}

BOOL TVRSWON::GetAssemblyMeshes(IHostModelDoc* doc, IHostAssemblyDoc* assembly, ON_ClassArray<ON_Mesh>& meshes,
                                CStringArray* names)
{
    // The outputs are cleared first, so an empty or failed walk leaves them empty. The result is
    // always TRUE; GetDocumentMeshes judges success by the mesh count.
    meshes.Destroy();
    if (names)
        names->RemoveAll();

    if (assembly) {
        long prepared = 0;
        assembly->PrepareComponents(0, &prepared);
    }
    if (!doc)
        return TRUE;

    CComPtr<IHostConfiguration> config;
    if (FAILED(doc->GetActiveConfiguration(&config)) || !config)
        return TRUE;

    CComPtr<IHostComponent> root;
    config->GetRootComponent(&root);
    if (root)
        GetComponentTreeMeshes(root, meshes, names);
    return TRUE;
}

int TVRSWON::GetComponentTreeMeshes(IHostComponent* comp, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names)
{
    if (!comp)
        return 0;

    const CString componentName = ComponentName(comp);

    ON_ClassArray<ON_Mesh> ownMeshes;
    CStringArray ownNames;
    // When the component's own bodies give no mesh, placement and colour are skipped, but its
    // children are still walked below.
    if (GetComponentMeshes(comp, ownMeshes, &ownNames)) {
        CComPtr<IHostModelDoc> referenced;
        if (FAILED(comp->GetModelDoc(&referenced)))
            referenced.Release();

        long unitCode = InchUnitCode;
        if (referenced) {
            long reported = InchUnitCode;
            if (referenced->GetLengthUnit(&reported) == S_OK)
                unitCode = reported;
        }

        // Identity when the host gives no placement.
        const double identity[PlacementValueCount] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        double placement[PlacementValueCount];
        std::copy(identity, identity + PlacementValueCount, placement);
        // A failed call may have written part of the array, so the identity is restored.
        if (FAILED(comp->GetTransform(placement)))
            std::copy(identity, identity + PlacementValueCount, placement);
        const ON_Xform x = PlacementFromHost(placement, LengthUnitFactor(unitCode));

        ON_Color colour = DefaultColor();
        double material[MaterialValueCount] = {};
        // The component's material comes first, then the referenced part's material, and white
        // only when neither gives values.
        if (SUCCEEDED(comp->GetMaterialValues(material))) {
            colour = ColorFromMaterialValues(material);
        } else if (referenced) {
            CComPtr<IHostPartDoc> part;
            if (referenced->QueryInterface(__uuidof(IHostPartDoc), reinterpret_cast<void**>(&part)) == S_OK
                && part) {
                double partMaterial[MaterialValueCount] = {};
                if (SUCCEEDED(part->GetMaterialValues(partMaterial)))
                    colour = ColorFromMaterialValues(partMaterial);
            }
        }
        // Released before the children are walked, so the recursion holds no reference to this
        // document.
        referenced.Release();

        const int count = ownMeshes.Count();
        for (int i = 0; i < count; ++i) {
            ON_Mesh& mesh = ownMeshes[i];
            mesh.Transform(x);
            mesh.m_C.Append(colour);
            // The mesh is moved, not copied, because ownMeshes is discarded when the function
            // ends.
            meshes.AppendNew() = std::move(mesh);
            if (names)
                names->Add(count > 1 && i < ownNames.GetSize() ? ownNames[i] : componentName);
        }
    }

    long childCount = 0;
    if (FAILED(comp->GetChildCount(&childCount)) || childCount <= 0)
        return 0;

    // Both arrays exist before the host fills one, so that owning its references cannot fail.
    std::vector<IHostComponent*> raw;
    std::vector<CComPtr<IHostComponent>> children;
    try {
        raw.assign(static_cast<size_t>(childCount), nullptr);
        children.resize(raw.size());
    } catch (const std::bad_alloc&) {
        // A child count too large to hold: the subtree ends here.
        return static_cast<int>(childCount);
    }
    // Each pointer the host wrote is attached without an extra reference, so it is released
    // exactly once. This holds even after a failed call, because clear() then releases whatever
    // was written.
    const HRESULT hr = comp->GetChildren(childCount, raw.data());
    for (size_t i = 0; i < raw.size(); ++i)
        children[i].Attach(raw[i]);
    if (FAILED(hr))
        children.clear();

    // Each child is released right after its subtree is walked, so deep trees hold fewer
    // references at once.
    for (auto& child : children) {
        if (child)
            GetComponentTreeMeshes(child, meshes, names);
        child.Release();
    }
    // This is the child count, not the number of meshes added.
    return static_cast<int>(childCount);
}

BOOL TVRSWON::GetComponentMeshes(IHostComponent* comp, ON_ClassArray<ON_Mesh>& meshes, CStringArray* names)
{
    if (!comp) {
        SetLastErrorText(L"Unable to get component bodies");
        return FALSE;
    }

    const CString componentName = ComponentName(comp);
    // No colour here: the component tree adds it once unit, placement and colour are known.
    const bool added = AppendBodyMeshes(
        [&](long kind, IHostBodyEnum** bodies) { return comp->EnumBodies(kind, bodies); }, componentName, nullptr,
        meshes, names);

    if (!added) {
        SetLastErrorText(L"Unable to get component bodies");
        return FALSE;
    }
    return TRUE;
}
