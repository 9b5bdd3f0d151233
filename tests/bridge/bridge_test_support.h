// Shared helpers of the bridge tests: models built in code, a host fixture that checks every
// host reference is given back, and small hand-made host objects for values the simulator
// cannot produce.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "TVRSWON.h"
#include "atlmfc/comptr.h"
#include "hostsim/simulator.h"

namespace bridge_test
{
using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

inline hostsim::Face MakeFace(std::initializer_list<Triangle> triangles)
{
    hostsim::Face face;
    for (const Triangle& t : triangles)
        for (const Corner& c : t)
            face.triangles.insert(face.triangles.end(), c.begin(), c.end());
    return face;
}

inline hostsim::Body MakeBody(const wchar_t* name, std::vector<hostsim::Face> faces, int kind = 0,
                              bool visible = true)
{
    hostsim::Body body;
    if (name)
        body.name = name;
    body.kind = kind;
    body.visible = visible;
    body.faces = std::move(faces);
    return body;
}

// One face of one triangle, moved along x by `dx`: corners (dx,0,0), (dx+1,0,0), (dx,1,0).
inline hostsim::Body TriangleBody(const wchar_t* name, float dx = 0.0f, int kind = 0, bool visible = true)
{
    return MakeBody(name, {MakeFace({{{{dx, 0, 0}, {dx + 1, 0, 0}, {dx, 1, 0}}}})}, kind, visible);
}

// A body of one face whose only triangle has two corners at the same position.
inline hostsim::Body DegenerateBody(const wchar_t* name)
{
    return MakeBody(name, {MakeFace({{{{0, 0, 0}, {0, 0, 0}, {1, 1, 0}}}})});
}

inline std::shared_ptr<hostsim::Model> PartModel(std::vector<hostsim::Body> bodies, const wchar_t* title = L"Part1.SLDPRT")
{
    auto model = std::make_shared<hostsim::Model>();
    model->kind = hostsim::Model::Kind::Part;
    if (title)
        model->title = title;
    model->bodies = std::move(bodies);
    return model;
}

inline std::array<double, 9> Material(double r, double g, double b, double transparency)
{
    return {r, g, b, 0, 0, 0, 0, transparency, 0};
}

// Rotation column by column (identity here), translation in metres.
inline std::array<double, 16> Translation(double x, double y, double z)
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z, 0, 0, 0, 0};
}

inline hostsim::Component MakeComponent(const wchar_t* name, std::shared_ptr<hostsim::Model> model,
                                        std::optional<std::array<double, 16>> transform = std::nullopt,
                                        std::vector<hostsim::Component> children = {})
{
    hostsim::Component c;
    if (name)
        c.name = name;
    c.model = std::move(model);
    c.transform = transform;
    c.children = std::move(children);
    return c;
}

inline std::shared_ptr<hostsim::Model> AssemblyModel(hostsim::Component root, const wchar_t* title = L"Asm1.SLDASM")
{
    auto model = std::make_shared<hostsim::Model>();
    model->kind = hostsim::Model::Kind::Assembly;
    if (title)
        model->title = title;
    model->root = std::move(root);
    return model;
}

inline std::string Narrow(const CString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i)
        out += static_cast<char>(text[i] < 128 ? text[i] : '?');
    return out;
}

// The colour of a mesh's one vertex-colour entry as r, g, b, a.
inline std::array<int, 4> Rgba(const ON_Color& c)
{
    return {c.Red(), c.Green(), c.Blue(), c.Alpha()};
}

// A fresh host for each test; every host call made by the code under test must give back
// all the references it obtained (checked with Released).
class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hostsim::ClearFailures();
        ASSERT_EQ(S_OK, hostsim::CreateHostApp(&app));
        ASSERT_TRUE(app);
    }
    void TearDown() override
    {
        hostsim::ClearFailures();
        if (app)
            hostsim::CloseAllDocuments(app);
    }

    CComPtr<IHostModelDoc> Open(std::shared_ptr<hostsim::Model> model)
    {
        CComPtr<IHostModelDoc> doc;
        EXPECT_EQ(S_OK, hostsim::OpenDocument(app, std::move(model), &doc));
        EXPECT_TRUE(doc);
        return doc;
    }

    // The first body of the given kind of an opened part, all bodies counted.
    CComPtr<IHostBody> FirstBody(IHostModelDoc* doc, long kind = 0)
    {
        CComQIPtr<IHostPartDoc> part(doc);
        CComPtr<IHostBodyEnum> bodies;
        CComPtr<IHostBody> body;
        if (part && part->EnumBodies(kind, VARIANT_FALSE, &bodies) == S_OK && bodies)
            bodies->Next(1, &body, nullptr);
        EXPECT_TRUE(body);
        return body;
    }

    // Runs `call` and expects the host's reference total to be back where it was.
    template <class Call>
    auto Released(Call call) -> decltype(call())
    {
        const long before = hostsim::LiveReferences();
        struct Check {
            long before;
            ~Check() { EXPECT_EQ(before, hostsim::LiveReferences()) << "host references leaked or over-released"; }
        } check{before};
        return call();
    }

    CComPtr<IHostApp> app;
};

// Hand-made host objects: plain reference counts that a test can check, never deleted
// (they live on the test's stack).
template <class Interface>
class FakeObject : public Interface
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

    long refs = 1;
};

// A face that reports a given triangle count and serves `triangles` when asked to read.
class FakeFace : public FakeObject<IHostFace>
{
public:
    long count = 0;
    std::vector<float> triangles;
    IHostFace* following = nullptr;
    int reads = 0;

    HRESULT STDMETHODCALLTYPE CountTessellationTriangles(LONG* out) override
    {
        *out = count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReadTessellationTriangles(VARIANT_BOOL, float* buffer) override
    {
        ++reads;
        std::copy(triangles.begin(), triangles.end(), buffer);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFollowingFace(IHostFace** out) override
    {
        *out = following;
        if (following)
            following->AddRef();
        return S_OK;
    }
};

class FakeBody : public FakeObject<IHostBody>
{
public:
    IHostFace* start = nullptr;

    HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override
    {
        *name = SysAllocString(L"Fake");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStartFace(IHostFace** out) override
    {
        *out = start;
        if (start)
            start->AddRef();
        return start ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE AddNurbsSurface(const LONG*, const double*, const double*, const double*,
                                              IHostSurface**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddPlaneSurface(const double*, const double*, IHostSurface**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BoundSurfaceByRange(LONG, LONG, const double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TrimSurfaceByLoops(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddPlanarPolygonFace(LONG, const double*, const double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BuildFromSurfaces(LONG*) override { return E_NOTIMPL; }
};

// A main frame that reports a given 32-bit window handle.
class FakeFrame : public FakeObject<IHostFrame>
{
public:
    LONG handle = 0;
    HRESULT STDMETHODCALLTYPE GetWindowHandle(LONG* out) override
    {
        *out = handle;
        return S_OK;
    }
};

// An application that only gives its main frame.
class FakeApp : public FakeObject<IHostApp>
{
public:
    IHostFrame* frame = nullptr;

    HRESULT STDMETHODCALLTYPE GetMainFrame(IHostFrame** out) override
    {
        *out = frame;
        if (frame)
            frame->AddRef();
        return frame ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetActiveDocument(IHostModelDoc**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetActiveDocumentLegacy(IHostModelDoc**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRevisionText(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadFileAsDocument(BSTR, BSTR, IHostModelDoc**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ObtainCommandManager(LONG, IHostCommandManager**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterCallbackObject(LONG, IDispatch*, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddSaveAsFileType(LONG, BSTR, BSTR, BSTR, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveSaveAsFileType(LONG, BSTR, BSTR, BSTR, LONG, VARIANT_BOOL*) override
    {
        return E_NOTIMPL;
    }
};
}  // namespace bridge_test
