// The simulated host through its COM interfaces: documents of each kind, components,
// bodies and faces, the main frame, accounting, failure injection and the call log.
#include <cstring>
#include <numeric>

#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

// Part fixture whose body order the tests depend on. Bodies with no "kind" count as solids (kind
// 0) and bodies with no "visible" are shown. So the solids are A, Hidden and B, and the sheets are
// S and HiddenSheet. A has three faces: one triangle, no triangles, and two triangles (18 floats).
// The nine material values are read back at index 0 (0.5) and index 7 (0.3).
const char* const kPart = R"({
  "kind": "part", "title": "Lid.old.prt", "lengthUnit": 0,
  "material": [0.5, 0.25, 1, 0, 0, 0, 0, 0.3, 0],
  "bodies": [
    {"name": "A", "faces": [{"triangles": [0,0,0, 1,0,0, 0,1,0]}, {"triangles": []},
                            {"triangles": [0,0,0, 0,1,0, 0,0,1,  0,0,0, 0,0,1, 1,0,0]}]},
    {"name": "Hidden", "visible": false, "faces": [{"triangles": [5,5,5, 6,5,5, 5,6,5]}]},
    {"name": "S", "kind": "sheet", "faces": [{"triangles": [0,0,0, 2,0,0, 0,2,0]}]},
    {"name": "B", "faces": [{"triangles": [1,1,1, 2,1,1, 1,2,1]}]},
    {"name": "HiddenSheet", "kind": "sheet", "visible": false, "faces": []}
  ]})";

const char* const kAssembly = R"({
  "kind": "assembly", "title": "Top.sldasm",
  "root": {"name": "Top", "children": [
    {"name": "P1", "model": {"kind": "part", "lengthUnit": 3,
        "bodies": [{"name": "Shown", "faces": [{"triangles": [0,0,0, 1,0,0, 0,1,0]}]},
                   {"name": "Hidden", "visible": false, "faces": [{"triangles": [0,0,0, 1,0,0, 0,1,0]}]},
                   {"name": "Sheet", "kind": "sheet", "faces": [{"triangles": [0,0,0, 1,0,0, 0,1,0]}]}]},
     "transform": [1,0,0, 0,1,0, 0,0,1, 0.1,0,0.02, 1,0,0,0],
     "material": [1,0,0, 0,0,0,0, 0.4, 0]},
    {"name": "Sub", "model": {"kind": "assembly"}, "children": [
        {"name": "Deep", "model": {"kind": "part", "material": [0,1,0, 0,0,0,0,0,0]}},
        {"name": "Empty"}]},
    {}
  ]}})";

template <class I>
bool Answers(IUnknown* object)
{
    CComPtr<I> view;
    HRESULT hr = object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&view));
    EXPECT_EQ(hr == S_OK, view.p != nullptr);
    return hr == S_OK;
}

// COM identity: the IUnknown returned by QueryInterface is the same pointer for every interface of
// one object, so comparing these pointers tells whether two interface pointers share one object.
CComPtr<IUnknown> Identity(IUnknown* object)
{
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    return unknown;
}

// Returns body names in enumeration order. A null enumerator yields an empty list, so a failed
// call is reported by the expectation rather than crashing in BodyNames.
std::vector<std::wstring> PartBodies(IHostPartDoc* part, long kind, VARIANT_BOOL visibleOnly)
{
    CComPtr<IHostBodyEnum> bodies;
    EXPECT_EQ(part->EnumBodies(kind, visibleOnly, &bodies), S_OK);
    return bodies ? BodyNames(bodies) : std::vector<std::wstring>{};
}

// Asks for the child count, sizes a raw array to match, and lets GetChildren fill it. Each entry
// is then attached rather than copied, so every child is released exactly once when the returned
// vector goes away.
std::vector<CComPtr<IHostComponent>> Children(IHostComponent* component)
{
    long count = -1;
    EXPECT_EQ(component->GetChildCount(&count), S_OK);
    std::vector<IHostComponent*> raw(static_cast<size_t>(count), nullptr);
    EXPECT_EQ(component->GetChildren(count, raw.data()), S_OK);
    std::vector<CComPtr<IHostComponent>> out;
    for (IHostComponent* child : raw) {
        CComPtr<IHostComponent> owned;
        owned.Attach(child);  // GetChildren gave each one reference
        out.push_back(std::move(owned));
    }
    return out;
}

std::wstring Name(IHostComponent* component)
{
    CComBSTR name;
    HRESULT hr = component->GetName(&name);
    return hr == S_OK ? std::wstring(name.m_str) : L"<none>";
}

// A part answers IHostPartDoc and IHostModelDoc but not the assembly or body interfaces, and all
// its views share one identity.
TEST(Documents, PartAnswersItsInterfacesWithOneIdentity)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    EXPECT_TRUE(Answers<IHostPartDoc>(doc));
    EXPECT_FALSE(Answers<IHostAssemblyDoc>(doc));
    EXPECT_FALSE(Answers<IHostBody>(doc));
    CComQIPtr<IHostPartDoc> part(doc);
    ASSERT_TRUE(part);
    EXPECT_EQ(Identity(doc).p, Identity(part).p);
    EXPECT_TRUE(Answers<IHostModelDoc>(part));
    // The out pointer starts non-null, so the check below proves that a refused QueryInterface
    // clears it as well as returning E_NOINTERFACE.
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(doc->QueryInterface(__uuidof(IHostAssemblyDoc), reinterpret_cast<void**>(&out)), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

// The assembly document answers only its own interface alongside the shared identity, and
// PrepareComponents(0) succeeds.
TEST(Documents, AssemblyAndDrawingAnswerTheirInterfaces)
{
    auto app = NewApp();
    auto assembly = OpenJson(app, kAssembly);
    EXPECT_TRUE(Answers<IHostAssemblyDoc>(assembly));
    EXPECT_FALSE(Answers<IHostPartDoc>(assembly));
    CComQIPtr<IHostAssemblyDoc> view(assembly);
    EXPECT_EQ(Identity(view).p, Identity(assembly).p);
    long result = 7;
    EXPECT_EQ(view->PrepareComponents(0, &result), S_OK);

    // A drawing still has an active configuration, but its root component comes back null with
    // S_OK rather than as a failure.
    auto drawing = OpenJson(app, R"({"kind":"drawing","title":"D.slddrw"})");
    EXPECT_TRUE(Answers<IHostModelDoc>(drawing));
    EXPECT_FALSE(Answers<IHostPartDoc>(drawing));
    EXPECT_FALSE(Answers<IHostAssemblyDoc>(drawing));
    CComPtr<IHostConfiguration> config;
    ASSERT_EQ(drawing->GetActiveConfiguration(&config), S_OK);
    CComPtr<IHostComponent> root;
    EXPECT_EQ(config->GetRootComponent(&root), S_OK);
    EXPECT_FALSE(root);
}

// Kind 0 selects solids and kind 1 sheets, and VARIANT_TRUE drops hidden bodies. The fixture's
// order is kept, so Hidden sits between A and B. Kind 2 matches nothing and still succeeds with an
// empty enumeration.
TEST(Documents, PartBodiesByKindAndVisibilityInOrder)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    CComQIPtr<IHostPartDoc> part(doc);
    using Names = std::vector<std::wstring>;
    EXPECT_EQ(PartBodies(part, 0, VARIANT_TRUE), (Names{L"A", L"B"}));
    EXPECT_EQ(PartBodies(part, 0, VARIANT_FALSE), (Names{L"A", L"Hidden", L"B"}));
    EXPECT_EQ(PartBodies(part, 1, VARIANT_TRUE), (Names{L"S"}));
    EXPECT_EQ(PartBodies(part, 1, VARIANT_FALSE), (Names{L"S", L"HiddenSheet"}));
    EXPECT_EQ(PartBodies(part, 2, VARIANT_FALSE), Names{});
}

// Only three solids exist (A, Hidden, B), so asking for four returns S_FALSE, reports 3 fetched
// and leaves the fourth slot null.
TEST(Documents, BodyEnumNextGivesUpToCount)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    CComQIPtr<IHostPartDoc> part(doc);
    CComPtr<IHostBodyEnum> bodies;
    ASSERT_EQ(part->EnumBodies(0, VARIANT_FALSE, &bodies), S_OK);
    IHostBody* got[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(bodies->Next(4, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(got[3], nullptr);
    // Each fetched body carries one reference, which is attached here so it is released.
    for (int i = 0; i < 3; ++i) {
        CComPtr<IHostBody> owned;
        owned.Attach(got[i]);
        EXPECT_TRUE(owned);
    }
    // An exhausted enumerator returns S_FALSE and nulls the slot, and it accepts a null
    // fetched-count pointer.
    EXPECT_EQ(bodies->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(got[0], nullptr);
}

// The first visible solid is A, whose three faces come back in fixture order. The empty face
// yields an empty vector. The third face's two triangles give 2 × 9 = 18 floats, the last being
// the z of its final vertex (1,0,0), i.e. 0.
TEST(Documents, FacesChainWithTheirTriangles)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    CComQIPtr<IHostPartDoc> part(doc);
    CComPtr<IHostBodyEnum> bodies;
    ASSERT_EQ(part->EnumBodies(0, VARIANT_TRUE, &bodies), S_OK);
    CComPtr<IHostBody> body;
    ASSERT_EQ(bodies->Next(1, &body, nullptr), S_OK);
    auto faces = BodyFaces(body);
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0], (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_TRUE(faces[1].empty());
    EXPECT_EQ(faces[2].size(), 18u);
    EXPECT_EQ(faces[2][17], 0.0f);
}

// Absent optional fields report S_FALSE and leave outputs alone. A missing title gives a null
// BSTR, and a missing unit keeps the caller's 42 until SetLengthUnit supplies one.
TEST(Documents, TextsUnitAndMaterialPresentOrAbsent)
{
    auto app = NewApp();
    auto given = OpenJson(app, kPart);
    auto bare = OpenJson(app, R"({"kind":"part"})");
    CComBSTR title;
    EXPECT_EQ(given->GetTitle(&title), S_OK);
    EXPECT_STREQ(title.m_str, L"Lid.old.prt");
    CComBSTR none;
    EXPECT_EQ(bare->GetTitle(&none), S_FALSE);
    EXPECT_FALSE(none);

    long unit = 42;
    EXPECT_EQ(given->GetLengthUnit(&unit), S_OK);
    EXPECT_EQ(unit, 0);
    unit = 42;
    EXPECT_EQ(bare->GetLengthUnit(&unit), S_FALSE);
    EXPECT_EQ(unit, 42);
    EXPECT_EQ(bare->SetLengthUnit(4), S_OK);
    EXPECT_EQ(bare->GetLengthUnit(&unit), S_OK);
    EXPECT_EQ(unit, 4);

    double values[9] = {};
    CComQIPtr<IHostPartDoc> part(given), barePart(bare);
    EXPECT_EQ(part->GetMaterialValues(values), S_OK);
    EXPECT_EQ(values[0], 0.5);
    EXPECT_EQ(values[7], 0.3);
    // The sentinel -1 values show that a part without material fails without writing into the
    // caller's buffer.
    double untouched[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_TRUE(FAILED(barePart->GetMaterialValues(untouched)));
    EXPECT_EQ(untouched[0], -1);
}

// Walks the assembly fixture from the active configuration's root component down through every
// kind of child.
TEST(Documents, AssemblyComponentsBodiesAndReferences)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kAssembly);
    CComPtr<IHostConfiguration> config;
    ASSERT_EQ(doc->GetActiveConfiguration(&config), S_OK);
    CComPtr<IHostComponent> root;
    ASSERT_EQ(config->GetRootComponent(&root), S_OK);
    ASSERT_TRUE(root);
    EXPECT_EQ(Name(root), L"Top");

    auto children = Children(root);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(Name(children[0]), L"P1");
    EXPECT_EQ(Name(children[1]), L"Sub");
    EXPECT_EQ(Name(children[2]), L"<none>");

    // A component's bodies are all bodies of its part, hidden ones included.
    CComPtr<IHostBodyEnum> solids, sheets;
    // Component enumeration has no visibility flag, so P1's hidden solid is listed along with the
    // shown one, and its sheet appears only under kind 1.
    ASSERT_EQ(children[0]->EnumBodies(0, &solids), S_OK);
    EXPECT_EQ(BodyNames(solids), (std::vector<std::wstring>{L"Shown", L"Hidden"}));
    ASSERT_EQ(children[0]->EnumBodies(1, &sheets), S_OK);
    EXPECT_EQ(BodyNames(sheets), (std::vector<std::wstring>{L"Sheet"}));

    double transform[16] = {};
    // The fixture's transform has 0.1 at index 9 and 0.02 at index 11, so these reads show the 16
    // values are returned in stored order.
    EXPECT_EQ(children[0]->GetTransform(transform), S_OK);
    EXPECT_EQ(transform[9], 0.1);
    EXPECT_EQ(transform[11], 0.02);
    double material[9] = {};
    // The 0.4 comes from the component's own material. The part it references has none, which is
    // why the document-level read below fails: component and document materials are kept apart.
    EXPECT_EQ(children[0]->GetMaterialValues(material), S_OK);
    EXPECT_EQ(material[7], 0.4);

    CComPtr<IHostModelDoc> partDoc;
    ASSERT_EQ(children[0]->GetModelDoc(&partDoc), S_OK);
    ASSERT_TRUE(partDoc);
    EXPECT_TRUE(Answers<IHostPartDoc>(partDoc));
    long unit = 0;
    EXPECT_EQ(partDoc->GetLengthUnit(&unit), S_OK);
    EXPECT_EQ(unit, 3);
    CComQIPtr<IHostPartDoc> partView(partDoc);
    EXPECT_TRUE(FAILED(partView->GetMaterialValues(material)));

    // The sub-assembly: no bodies of its own, children walked, no transform or material.
    CComPtr<IHostBodyEnum> none;
    ASSERT_EQ(children[1]->EnumBodies(0, &none), S_OK);
    EXPECT_TRUE(BodyNames(none).empty());
    // Sub has neither transform nor material in the fixture, so both getters fail instead of
    // returning zeros.
    EXPECT_TRUE(FAILED(children[1]->GetTransform(transform)));
    EXPECT_TRUE(FAILED(children[1]->GetMaterialValues(material)));
    CComPtr<IHostModelDoc> subDoc;
    ASSERT_EQ(children[1]->GetModelDoc(&subDoc), S_OK);
    EXPECT_TRUE(Answers<IHostAssemblyDoc>(subDoc));
    auto grandChildren = Children(children[1]);
    ASSERT_EQ(grandChildren.size(), 2u);
    EXPECT_EQ(Name(grandChildren[0]), L"Deep");
    CComPtr<IHostModelDoc> deepDoc;
    ASSERT_EQ(grandChildren[0]->GetModelDoc(&deepDoc), S_OK);
    CComQIPtr<IHostPartDoc> deepPart(deepDoc);
    ASSERT_TRUE(deepPart);
    // Deep's material lives on its part document, so the document read succeeds with the fixture's
    // 1.0 at index 1.
    EXPECT_EQ(deepPart->GetMaterialValues(material), S_OK);
    EXPECT_EQ(material[1], 1.0);

    // A component that references no document.
    CComPtr<IHostModelDoc> noDoc;
    // An unreferenced component answers S_OK with a null document, an empty body enumeration and
    // zero children, not failures.
    EXPECT_EQ(grandChildren[1]->GetModelDoc(&noDoc), S_OK);
    EXPECT_FALSE(noDoc);
    CComPtr<IHostBodyEnum> noBodies;
    ASSERT_EQ(grandChildren[1]->EnumBodies(0, &noBodies), S_OK);
    EXPECT_TRUE(BodyNames(noBodies).empty());
    long count = -1;
    EXPECT_EQ(grandChildren[1]->GetChildCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// GetChildren with a count other than the real three returns S_FALSE. Two slots take the first two
// children. Five slots get three children, and slot 3 stays null.
TEST(Documents, GetChildrenWithAnotherCountFillsWhatFits)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kAssembly);
    CComPtr<IHostConfiguration> config;
    doc->GetActiveConfiguration(&config);
    CComPtr<IHostComponent> root;
    config->GetRootComponent(&root);
    // Taken after root is held, so any rise below comes only from the children handed out.
    const long before = LiveReferences();
    IHostComponent* two[2] = {};
    EXPECT_EQ(root->GetChildren(2, two), S_FALSE);
    IHostComponent* five[5] = {};
    EXPECT_EQ(root->GetChildren(5, five), S_FALSE);
    EXPECT_EQ(five[3], nullptr);
    {
        std::vector<CComPtr<IHostComponent>> owned;
        // Every pointer written by either call holds its own reference. Attaching them and letting
        // the vector die must bring the live count back to exactly where it started.
        for (IHostComponent* child : two) owned.emplace_back().Attach(child);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(five[i], nullptr);
            owned.emplace_back().Attach(five[i]);
        }
        EXPECT_GT(LiveReferences(), before);
    }
    EXPECT_EQ(LiveReferences(), before);
}

// With nothing open, the active document is null but the call succeeds. Afterwards, the most
// recently opened document (here the drawing) is active through both the current and legacy
// getters, until all documents are closed.
TEST(Documents, ActiveDocumentIsTheLastOpened)
{
    auto app = NewApp();
    CComPtr<IHostModelDoc> active;
    EXPECT_EQ(app->GetActiveDocument(&active), S_OK);
    EXPECT_FALSE(active);
    auto first = OpenJson(app, kPart);
    auto second = OpenJson(app, R"({"kind":"drawing"})");
    EXPECT_EQ(app->GetActiveDocument(&active), S_OK);
    EXPECT_EQ(Identity(active).p, Identity(second).p);
    CComPtr<IHostModelDoc> legacy;
    EXPECT_EQ(app->GetActiveDocumentLegacy(&legacy), S_OK);
    EXPECT_EQ(Identity(legacy).p, Identity(second).p);
    CloseAllDocuments(app);
    // ATL's CComPtr asserts that it is empty before its address is taken again, so each reused
    // holder is released first.
    active.Release();
    EXPECT_EQ(app->GetActiveDocument(&active), S_OK);
    EXPECT_FALSE(active);
}

// A file that parses becomes the active document and clears the load error. A file whose title is
// a number fails, returns null, records a message naming the file and field, and leaves the
// previous active document in place.
TEST(Documents, LoadFileAsDocumentActivatesOrReportsTheProblem)
{
    ScratchDir dir;
    const std::wstring good = dir.Write("good.json", R"({"kind":"part","title":"Loaded"})");
    const std::wstring bad = dir.Write("bad.json", R"({"kind":"part","title":1})");
    auto app = NewApp();
    CComPtr<IHostModelDoc> doc;
    EXPECT_EQ(app->LoadFileAsDocument(CComBSTR(good.c_str()), CComBSTR(L""), &doc), S_OK);
    ASSERT_TRUE(doc);
    CComPtr<IHostModelDoc> active;
    app->GetActiveDocument(&active);
    EXPECT_EQ(Identity(active).p, Identity(doc).p);
    EXPECT_TRUE(LastLoadError().empty());

    CComPtr<IHostModelDoc> none;
    EXPECT_TRUE(FAILED(app->LoadFileAsDocument(CComBSTR(bad.c_str()), CComBSTR(L""), &none)));
    EXPECT_FALSE(none);
    EXPECT_NE(LastLoadError().find("bad.json: title: expected a text"), std::string::npos) << LastLoadError();
    active.Release();
    app->GetActiveDocument(&active);
    EXPECT_EQ(Identity(active).p, Identity(doc).p);
}

// The revision text starts at "21.0.0" and can be replaced. Setting it to null makes the getter
// return S_FALSE with a null BSTR.
TEST(Documents, RevisionTextAndDispatch)
{
    auto app = NewApp();
    CComBSTR revision;
    EXPECT_EQ(app->GetRevisionText(&revision), S_OK);
    EXPECT_STREQ(revision.m_str, L"21.0.0");
    SetRevisionText(app, L"16.2");
    revision.Empty();
    app->GetRevisionText(&revision);
    EXPECT_STREQ(revision.m_str, L"16.2");
    SetRevisionText(app, nullptr);
    revision.Empty();
    EXPECT_EQ(app->GetRevisionText(&revision), S_FALSE);
    EXPECT_FALSE(revision);

    // The application's IDispatch shares its identity, reports no type information, and rejects
    // every name with DISP_E_UNKNOWNNAME.
    CComQIPtr<IDispatch> dispatch(app);
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(Identity(dispatch).p, Identity(app).p);
    UINT count = 9;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    LPOLESTR name = const_cast<LPOLESTR>(L"Anything");
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

// Command-manager and file-type hooks are accepted with S_OK. The test checks only HRESULTs and
// that a manager object is returned.
TEST(Documents, CommandHooksSucceed)
{
    auto app = NewApp();
    CComPtr<IHostCommandManager> manager;
    EXPECT_EQ(app->ObtainCommandManager(5, &manager), S_OK);
    EXPECT_TRUE(manager);
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_EQ(app->AddSaveAsFileType(5, CComBSTR(L"CB"), CComBSTR(L"Desc"), CComBSTR(L"3DS"), 1, &done), S_OK);
    EXPECT_EQ(app->RemoveSaveAsFileType(5, CComBSTR(L"CB"), CComBSTR(L"Desc"), CComBSTR(L"3ds"), 1, &done), S_OK);
    EXPECT_EQ(app->RegisterCallbackObject(0x1234, nullptr, 5, &done), S_OK);
}

// The handle travels as a long and is widened through LONG_PTR back into an HWND. The window
// exists but is not visible, and its parent is the desktop, i.e. it is a top-level window.
TEST(Documents, MainFrameIsAHiddenTopLevelWindow)
{
    auto app = NewApp();
    CComPtr<IHostFrame> frame;
    ASSERT_EQ(app->GetMainFrame(&frame), S_OK);
    long value = 0;
    ASSERT_EQ(frame->GetWindowHandle(&value), S_OK);
    HWND window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(value));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    // The frame keeps the window alive after the application reference goes.
    app.Release();
    EXPECT_TRUE(IsWindow(window));
    frame.Release();
    EXPECT_FALSE(IsWindow(window));
}

// Quality is stored per document: a's 20 from JSON is replaced by 90, while b, with no value,
// reads 50. The out-of-range 101 is refused with E_INVALIDARG and leaves 90 in place.
TEST(Documents, MeshingQualityIsPerDocument)
{
    auto app = NewApp();
    auto a = OpenJson(app, R"({"kind":"part","meshingQuality":20})");
    auto b = OpenJson(app, R"({"kind":"part"})");
    EXPECT_EQ(a->SetMeshingQuality(90), S_OK);
    EXPECT_EQ(a->SetMeshingQuality(101), E_INVALIDARG);
    long qa = 0, qb = 0;
    a->GetMeshingQuality(&qa);
    b->GetMeshingQuality(&qb);
    EXPECT_EQ(qa, 90);
    EXPECT_EQ(qb, 50);
}

// A primitive body has no stored triangles; its mesh tracks the document's quality at the time it
// is read.
TEST(Documents, PrimitiveBodyFollowsTheCurrentQuality)
{
    auto app = NewApp();
    auto doc = OpenJson(app, R"({"kind":"part","bodies":[{"primitive":{"shape":"sphere","radius":2}}]})");
    CComQIPtr<IHostPartDoc> part(doc);
    // Enumerates afresh on each call and counts triangles as floats / 9 per face, so every call
    // sees the quality set just before it.
    auto triangles = [&] {
        CComPtr<IHostBodyEnum> bodies;
        part->EnumBodies(0, VARIANT_TRUE, &bodies);
        CComPtr<IHostBody> body;
        bodies->Next(1, &body, nullptr);
        size_t total = 0;
        for (const auto& face : BodyFaces(body)) total += face.size() / 9;
        return total;
    };
    doc->SetMeshingQuality(0);
    const size_t coarse = triangles();
    doc->SetMeshingQuality(100);
    EXPECT_GT(triangles(), coarse);
}

// The saved file holds the in-memory state: the length unit set to 2 rather than the fixture's 0,
// the title, all five bodies including the hidden one, and A's 18-float third face.
TEST(Documents, SaveCopyAsWritesTheModel)
{
    ScratchDir dir;
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    doc->SetLengthUnit(2);
    const std::wstring path = dir.File("copy.json");
    dir.Track(path);
    long result = -1;
    EXPECT_EQ(doc->SaveCopyAs(CComBSTR(path.c_str()), 0, VARIANT_TRUE, VARIANT_TRUE, &result), S_OK);
    EXPECT_EQ(result, 0);
    auto copy = LoadModelFile(path);
    EXPECT_EQ(*copy->lengthUnit, 2);
    EXPECT_EQ(*copy->title, L"Lid.old.prt");
    ASSERT_EQ(copy->bodies.size(), 5u);
    EXPECT_FALSE(copy->bodies[1].visible);
    EXPECT_EQ(copy->bodies[0].faces[2].triangles.size(), 18u);

    result = -1;
    // A path under a directory that does not exist makes the save fail, and the numeric result is
    // then non-zero.
    EXPECT_TRUE(FAILED(doc->SaveCopyAs(CComBSTR(dir.File("no\\such\\dir.json").c_str()), 0, VARIANT_TRUE,
                                       VARIANT_TRUE, &result)));
    EXPECT_NE(result, 0);
}

// Sketch calls return an entity object and are recorded in call order. A spline of 2 points
// carries 2 × 3 = 6 coordinates, exactly as passed.
TEST(Documents, SketchEntitiesAreRecorded)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    CComPtr<IUnknown> point, line, spline;
    EXPECT_EQ(doc->CreateSketchPoint(1, 2, 3, &point), S_OK);
    EXPECT_TRUE(point);
    EXPECT_EQ(doc->CreateSketchLine(0, 0, 0, 1, 1, 1, &line), S_OK);
    const double points[6] = {0, 0, 0, 4, 5, 6};
    EXPECT_EQ(doc->CreateSketchSpline(2, points, &spline), S_OK);
    auto entities = SketchEntities(doc);
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_EQ(entities[0].type, SketchEntity::Type::Point);
    EXPECT_EQ(entities[0].coordinates, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(entities[1].type, SketchEntity::Type::Line);
    EXPECT_EQ(entities[2].type, SketchEntity::Type::Spline);
    EXPECT_EQ(entities[2].coordinates, (std::vector<double>(points, points + 6)));
}

// Walks everything a document offers and releases it all.
void WalkEverything(IHostModelDoc* doc)
{
    // Touches each object kind the document offers so that the accounting test can check
    // everything is released. Body loops stop at the first non-S_OK result from Next and release
    // each body before its holder is reused. Components are visited depth-first through a stack
    // that holds a reference to each pending one.
    CComBSTR title;
    doc->GetTitle(&title);
    if (CComQIPtr<IHostPartDoc> part{doc}) {
        for (long kind : {0L, 1L}) {
            CComPtr<IHostBodyEnum> bodies;
            part->EnumBodies(kind, VARIANT_FALSE, &bodies);
            for (CComPtr<IHostBody> body; bodies->Next(1, &body, nullptr) == S_OK; body.Release()) BodyFaces(body);
        }
    }
    CComPtr<IHostConfiguration> config;
    doc->GetActiveConfiguration(&config);
    CComPtr<IHostComponent> root;
    config->GetRootComponent(&root);
    std::vector<CComPtr<IHostComponent>> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        CComPtr<IHostComponent> component = pending.back();
        pending.pop_back();
        CComPtr<IHostModelDoc> referenced;
        component->GetModelDoc(&referenced);
        CComPtr<IHostBodyEnum> bodies;
        component->EnumBodies(0, &bodies);
        for (CComPtr<IHostBody> body; bodies->Next(1, &body, nullptr) == S_OK; body.Release()) BodyFaces(body);
        for (auto& child : Children(component)) pending.push_back(child);
    }
}

// Reference and object counts must return to their starting values once the application and every
// document are gone.
TEST(Accounting, ReleasingEverythingReturnsToTheStart)
{
    const long startReferences = LiveReferences(), startObjects = LiveObjects();
    {
        auto app = NewApp();
        std::vector<CComPtr<IHostModelDoc>> docs = {OpenJson(app, kPart), OpenJson(app, kAssembly),
                                                    OpenJson(app, R"({"kind":"drawing"})")};
        // The baseline is taken after opening, so the walk and the frame request must release
        // every object they were given.
        const long opened = LiveReferences(), openedObjects = LiveObjects();
        EXPECT_GT(opened, startReferences);
        for (auto& doc : docs) WalkEverything(doc);
        CComPtr<IHostFrame> frame;
        app->GetMainFrame(&frame);
        frame.Release();
        EXPECT_EQ(LiveReferences(), opened);
        EXPECT_EQ(LiveObjects(), openedObjects);
        // The application holds each open document.
        docs.clear();
        EXPECT_EQ(LiveObjects(), openedObjects);
        // Dropping the test's document pointers frees no objects, because the application still
        // holds them; only closing them frees any.
        CloseAllDocuments(app);
        EXPECT_LT(LiveObjects(), openedObjects);
    }
    EXPECT_EQ(LiveReferences(), startReferences);
    EXPECT_EQ(LiveObjects(), startObjects);
}

// Objects live until their last reference goes, regardless of the objects that produced them.
TEST(Accounting, ObjectsLiveUntilTheirLastRelease)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    CComQIPtr<IHostPartDoc> part(doc);
    CComPtr<IHostBodyEnum> bodies;
    part->EnumBodies(0, VARIANT_TRUE, &bodies);
    CComPtr<IHostBody> body;
    bodies->Next(1, &body, nullptr);
    CComPtr<IHostFace> face;
    body->GetStartFace(&face);
    const long objects = LiveObjects();
    // The face outlives its body, the enumerator and the documents.
    bodies.Release();
    body.Release();
    part.Release();
    doc.Release();
    CloseAllDocuments(app);
    // Closing freed objects, yet the face still serves its triangle from A's first face, and its
    // final release removes exactly one object.
    EXPECT_LT(LiveObjects(), objects);
    EXPECT_EQ(FaceTriangles(face), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    const long beforeLast = LiveObjects();
    face.Release();
    EXPECT_EQ(LiveObjects(), beforeLast - 1);
}

// The triple reads as the failure code, calls to let through, then calls to fail. Here one call
// passes, two fail with E_OUTOFMEMORY, and later calls succeed again.
TEST(FailureInjection, SkipThenFailTimesWithNoObject)
{
    FailureScope scope;
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    CComQIPtr<IHostPartDoc> part(doc);
    InjectFailure("IHostPartDoc::EnumBodies", {E_OUTOFMEMORY, 1, 2});
    std::vector<HRESULT> results;
    for (int i = 0; i < 4; ++i) {
        // The stale value shows that a failing call writes null to its out pointer. Successful
        // enumerators are attached so each iteration releases them.
        IHostBodyEnum* bodies = reinterpret_cast<IHostBodyEnum*>(0x10);  // a stale value
        results.push_back(part->EnumBodies(0, VARIANT_TRUE, &bodies));
        if (FAILED(results.back())) {
            EXPECT_EQ(bodies, nullptr);
        }
        CComPtr<IHostBodyEnum> owned;
        owned.Attach(bodies);
    }
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY, S_OK}));
}

TEST(FailureInjection, OutNumbersStayUntouchedAndSuccessCodesAllowed)
{
    FailureScope scope;
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    CComQIPtr<IHostPartDoc> part(doc);
    CComPtr<IHostBodyEnum> bodies;
    part->EnumBodies(0, VARIANT_TRUE, &bodies);
    CComPtr<IHostBody> body;
    bodies->Next(1, &body, nullptr);

    // Injecting a success code makes the call return S_OK without producing an object, so callers
    // must check for null as well as the HRESULT.
    InjectFailure("IHostBody::GetStartFace", {S_OK});
    CComPtr<IHostFace> face;
    EXPECT_EQ(body->GetStartFace(&face), S_OK);
    EXPECT_FALSE(face);
    ClearFailures();
    ASSERT_EQ(body->GetStartFace(&face), S_OK);
    ASSERT_TRUE(face);

    // With no code or counts, every later call fails with E_FAIL, and the caller's count stays
    // 1234 throughout.
    InjectFailure("IHostFace::CountTessellationTriangles");  // every call from now on
    long count = 1234;
    EXPECT_EQ(face->CountTessellationTriangles(&count), E_FAIL);
    EXPECT_EQ(face->CountTessellationTriangles(&count), E_FAIL);
    EXPECT_EQ(count, 1234);
    // No calls let through, one failure. The failed read leaves the buffer's 7s, and the next read
    // writes A's first triangle, whose index 3 is the second vertex's x, 1.
    InjectFailure("IHostFace::ReadTessellationTriangles", {E_UNEXPECTED, 0, 1});
    float buffer[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(face->ReadTessellationTriangles(VARIANT_FALSE, buffer), E_UNEXPECTED);
    EXPECT_EQ(buffer[3], 7.0f);
    EXPECT_EQ(face->ReadTessellationTriangles(VARIANT_FALSE, buffer), S_OK);
    EXPECT_EQ(buffer[3], 1.0f);

    // Injected before the assembly opens. The failing GetChildren must null every slot,
    // overwriting the non-null values placed there.
    InjectFailure("IHostComponent::GetChildren");
    auto assembly = OpenJson(app, kAssembly);
    CComPtr<IHostConfiguration> config;
    assembly->GetActiveConfiguration(&config);
    CComPtr<IHostComponent> root;
    config->GetRootComponent(&root);
    IHostComponent* children[3] = {reinterpret_cast<IHostComponent*>(8), reinterpret_cast<IHostComponent*>(8),
                                    reinterpret_cast<IHostComponent*>(8)};
    EXPECT_EQ(root->GetChildren(3, children), E_FAIL);
    for (IHostComponent* child : children) EXPECT_EQ(child, nullptr);
}

// Each entry is the interface, method and arguments. VARIANT_TRUE appears as -1, strings are
// quoted with embedded quotes escaped, a null BSTR is written NULL, and spline coordinates are
// bracketed. Clearing empties the log.
TEST(CallLog, RecordsOperationsAndArgumentsInOrder)
{
    auto app = NewApp();
    auto doc = OpenJson(app, kPart);
    CComQIPtr<IHostPartDoc> part(doc);
    ClearCallLog();
    doc->SetMeshingQuality(70);
    CComPtr<IHostBodyEnum> bodies;
    part->EnumBodies(1, VARIANT_TRUE, &bodies);
    CComPtr<IHostBody> body;
    bodies->Next(1, &body, nullptr);
    CComPtr<IUnknown> entity;
    doc->CreateSketchPoint(1.5, -2, 0.1, &entity);
    VARIANT_BOOL done;
    app->AddSaveAsFileType(3, CComBSTR(L"Save\"As"), nullptr, CComBSTR(L"3DS"), 2, &done);
    const double coordinates[6] = {0, 1, 2, 3, 4, 5.25};
    doc->CreateSketchSpline(2, coordinates, &entity);
    EXPECT_EQ(CallLog(), (std::vector<std::string>{
                             "IHostModelDoc::SetMeshingQuality(70)",
                             "IHostPartDoc::EnumBodies(1, -1)",
                             "IHostBodyEnum::Next(1)",
                             "IHostModelDoc::CreateSketchPoint(1.5, -2, 0.1)",
                             "IHostApp::AddSaveAsFileType(3, \"Save\\\"As\", NULL, \"3DS\", 2)",
                             "IHostModelDoc::CreateSketchSpline(2, [0, 1, 2, 3, 4, 5.25])",
                         }));
    ClearCallLog();
    EXPECT_TRUE(CallLog().empty());
}

// Nine million floats make 1,000,000 triangles of 9 floats each. iota gives every float a distinct
// value, so the memcmp catches any reordering or loss. The model is built in memory and opened
// without JSON.
TEST(Performance, AMillionTriangleFaceIsServedAsStored)
{
    auto model = std::make_shared<Model>();
    model->bodies.resize(1);
    auto& triangles = model->bodies[0].faces.emplace_back().triangles;
    triangles.resize(9'000'000);
    std::iota(triangles.begin(), triangles.end(), 0.0f);
    auto app = NewApp();
    CComPtr<IHostModelDoc> doc;
    ASSERT_EQ(OpenDocument(app, model, &doc), S_OK);
    CComQIPtr<IHostPartDoc> part(doc);
    CComPtr<IHostBodyEnum> bodies;
    part->EnumBodies(0, VARIANT_TRUE, &bodies);
    CComPtr<IHostBody> body;
    bodies->Next(1, &body, nullptr);
    CComPtr<IHostFace> face;
    body->GetStartFace(&face);
    long count = 0;
    ASSERT_EQ(face->CountTessellationTriangles(&count), S_OK);
    EXPECT_EQ(count, 1'000'000);
    std::vector<float> buffer(9'000'000);
    ASSERT_EQ(face->ReadTessellationTriangles(VARIANT_FALSE, buffer.data()), S_OK);
    EXPECT_EQ(std::memcmp(buffer.data(), triangles.data(), buffer.size() * sizeof(float)), 0);
}

}  // namespace
