// Document utilities: length unit, saving a copy of the active document, loading DXF files.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TVRSWUtils.h"
#include "bridge_test_support.h"
#include "scratch_folder.h"

using namespace bridge_test;

namespace
{
// Passes a std::wstring through CString to the shared Narrow helper, so test failure messages can
// print wide file names.
std::string Narrow(const std::wstring& text)
{
    return bridge_test::Narrow(CString(text.c_str()));
}

// A text as the host's call log quotes it.
std::string Quoted(const std::wstring& text)
{
    // Wraps the text in double quotes and puts a backslash before each quote or backslash. For
    // example, C:\plan.dxf becomes "C:\\plan.dxf", the form that call-log expectations are
    // compared against.
    std::string out = "\"";
    for (char c : Narrow(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A document that answers only SaveCopyAs, with a given result code and result number.
class SavingDoc : public FakeObject<IHostModelDoc>
{
public:
    // The HRESULT that SaveCopyAs returns, set apart from the result number so the cases can vary
    // each on its own.
    HRESULT code = S_OK;
    // Written to the out parameter on every call, so a test can make a save report an HRESULT of
    // success with a nonzero result.
    long result = 0;
    // Counts SaveCopyAs calls, so a test can require exactly one save per call under test.
    int saves = 0;

    // Ignores the file name and flags and writes no file; it answers only with result and code.
    // The other overrides here return E_NOTIMPL, so the code under test gets nothing usable beyond
    // the save.
    HRESULT STDMETHODCALLTYPE SaveCopyAs(BSTR, LONG, VARIANT_BOOL, VARIANT_BOOL, LONG* out) override
    {
        ++saves;
        *out = result;
        return code;
    }
    HRESULT STDMETHODCALLTYPE GetTitle(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLengthUnit(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetLengthUnit(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMeshingQuality(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMeshingQuality(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetActiveConfiguration(IHostConfiguration**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSketchPoint(double, double, double, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSketchLine(double, double, double, double, double, double, IUnknown**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSketchSpline(LONG, const double*, IUnknown**) override { return E_NOTIMPL; }
};

// An application whose active document is `active` and that "loads" a file by reading it:
// a file it cannot open, or whose contents begin with "bad", fails to load. Each load is
// recorded with its arguments and hands back `loadedDoc`.
class LoadingApp : public FakeApp
{
public:
    // Handed out by GetActiveDocumentLegacy; null stands for no open document. The app does not
    // own it; the test's own objects do.
    IHostModelDoc* active = nullptr;
    // Handed out by every successful load, so several loads all give back the same document.
    IHostModelDoc* loadedDoc = nullptr;
    // Holds one entry per LoadFileAsDocument call, in call order, with "<null>" for a null BSTR.
    // An argument recorded as L"" therefore shows the import passed a non-null empty text.
    std::vector<std::wstring> loads;
    std::vector<std::wstring> arguments;

    // Adds a reference before handing the document out, so the caller holds its own and must
    // release it. Tests then expect refs back at 1.
    HRESULT STDMETHODCALLTYPE GetActiveDocumentLegacy(IHostModelDoc** out) override
    {
        *out = active;
        if (active)
            active->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LoadFileAsDocument(BSTR fileName, BSTR args, IHostModelDoc** out) override
    {
        *out = nullptr;
        // Recorded before the file is opened, so a failed load of a missing file still appears in
        // loads.
        loads.push_back(fileName ? fileName : L"<null>");
        arguments.push_back(args ? args : L"<null>");
        FILE* file = fileName ? _wfopen(fileName, L"rb") : nullptr;
        if (!file)
            return E_FAIL;
        // Only the first three bytes decide. "bad drawing" reads as "bad" and fails, while "ok"
        // yields two bytes, so got == 3 is false and the file loads.
        char head[3] = {};
        const size_t got = fread(head, 1, 3, file);
        fclose(file);
        if (got == 3 && std::string(head, 3) == "bad")
            return E_FAIL;
        *out = loadedDoc;
        if (loadedDoc)
            loadedDoc->AddRef();
        return S_OK;
    }
};

// Set as the last error text before each fixture test so an expectation can tell whether a call
// overwrote it; a success must leave exactly this text.
const CString Earlier(L"earlier failure");

class DocumentUtils : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // Runs after HostTest::SetUp, so any text set while the base opens its host is replaced.
        TVRSWUtils::SetLastErrorText(Earlier);
        // Drops the calls the base made, leaving the log to the test itself.
        hostsim::ClearCallLog();
    }
};
}

// ---- length unit

struct UnitCase {
    // Passed to SetModelLengthUnit as given; 0 to 4 are the known codes, and anything else falls
    // back to a factor of 1.0.
    int code;
    // Compared with EXPECT_EQ, so the factor must match bit for bit, with no tolerance.
    double metresPerUnit;  // exact
    // Whether the host's SetLengthUnit must appear in the log; the unknown codes 5 and -1 expect
    // no host call.
    bool hostCall;
};
void PrintTo(const UnitCase& c, std::ostream* os)
{
    *os << "code " << c.code;
}

class LengthUnit : public DocumentUtils, public ::testing::WithParamInterface<UnitCase>
{
};

TEST_P(LengthUnit, SetsKnownCodesAndGivesTheirFactorExactly)
{
    const UnitCase& c = GetParam();
    auto model = PartModel({TriangleBody(L"Body")});
    // Starts the model at code 2, so an unknown code, which must not reach the host, leaves the
    // unit at 2, as the read-back below checks.
    model->lengthUnit = 2;
    CComPtr<IHostModelDoc> doc = Open(model);
    // Drops the calls made while opening, so the log holds only what SetModelLengthUnit did.
    hostsim::ClearCallLog();

    // A value no case expects, so a call that left the factor unwritten would show; unknown codes
    // must still overwrite it with 1.0.
    double factor = -7.0;
    EXPECT_EQ(TRUE, Released([&] { return TVRSWUtils::SetModelLengthUnit(doc, c.code, &factor); }));
    EXPECT_EQ(c.metresPerUnit, factor);

    std::vector<std::string> expectedLog;
    if (c.hostCall)
        expectedLog.push_back("IHostModelDoc::SetLengthUnit(" + std::to_string(c.code) + ")");
    EXPECT_EQ(expectedLog, hostsim::CallLog());
    long unit = -1;
    doc->GetLengthUnit(&unit);
    EXPECT_EQ(c.hostCall ? c.code : 2, unit);
    // Success, for a known code or not, leaves the earlier text untouched.
    EXPECT_EQ(Earlier, TVRSWUtils::GetLastErrorText());
}

// The foot is 12 x 0.0254 in double arithmetic, one unit in the last place below 0.3048.
INSTANTIATE_TEST_SUITE_P(Codes, LengthUnit,
                         ::testing::Values(UnitCase{0, 0.001, true}, UnitCase{1, 0.01, true}, UnitCase{2, 1.0, true},
                                           UnitCase{3, 0.0254, true}, UnitCase{4, 0.30479999999999996, true},
                                           UnitCase{5, 1.0, false}, UnitCase{-1, 1.0, false}));

// Even without a document, code 4 must give the product 12 x 0.0254 in doubles,
// 0.30479999999999996, which differs from the literal 0.3048. The return value is not checked
// here.
TEST(LengthUnitFoot, IsTwelveInchesNotTheNearestDouble)
{
    double factor = 0.0;
    TVRSWUtils::SetModelLengthUnit(nullptr, 4, &factor);
    EXPECT_EQ(12 * 0.0254, factor);
    EXPECT_NE(0.3048, factor);
}

TEST_F(DocumentUtils, UnitCallFailureIsNotNoticed)
{
    CComPtr<IHostModelDoc> doc = Open(PartModel({TriangleBody(L"Body")}));
    // Although the host's SetLengthUnit fails, the call still gives TRUE, and the factor for code
    // 0 is still 0.001.
    hostsim::InjectFailure("IHostModelDoc::SetLengthUnit");
    double factor = 0.0;
    EXPECT_EQ(TRUE, TVRSWUtils::SetModelLengthUnit(doc, 0, &factor));
    EXPECT_EQ(0.001, factor);
}

// ---- saving a copy

TEST_F(DocumentUtils, SaveWritesTheActiveDocumentThroughTheHost)
{
    ScratchFolder folder;
    CComPtr<IHostModelDoc> doc = Open(PartModel({TriangleBody(L"Body")}));
    // Cleared after Open, so the expected log starts at the active-document query.
    hostsim::ClearCallLog();
    const std::wstring file = folder.Path(L"copy.json");

    EXPECT_EQ(TRUE, Released([&] { return TVRSWUtils::SaveActiveModelCopy(app, CString(file.c_str())); }));
    // VARIANT_TRUE is -1, so the two flags are passed as true, with 0 as the second argument.
    const std::vector<std::string> expected = {"IHostApp::GetActiveDocumentLegacy()",
                                               "IHostModelDoc::SaveCopyAs(" + Quoted(file) + ", 0, -1, -1)"};
    EXPECT_EQ(expected, hostsim::CallLog());
    // The simulator really writes the copy, so the file must exist afterwards under the given
    // name.
    EXPECT_EQ(1u, folder.Files().count(L"copy.json"));
    EXPECT_EQ(Earlier, TVRSWUtils::GetLastErrorText());
}

struct SaveFailureCase {
    // Used as the test's name by PrintTo and by the name generator below.
    const char* name;
    // When this is set, injected is the HRESULT the operation is made to return.
    const char* operation;  // injected failure, or null
    HRESULT injected;
    // False leaves the host with no active document.
    bool openDocument;
    bool missingFolder;     // save into a folder that does not exist
    // The exact error text expected after the failure.
    const wchar_t* text;
};
void PrintTo(const SaveFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveFailure : public DocumentUtils, public ::testing::WithParamInterface<SaveFailureCase>
{
};

TEST_P(SaveFailure, GivesFalseAndItsText)
{
    const SaveFailureCase& c = GetParam();
    ScratchFolder folder;
    // Held for the whole test, so the document stays active during the save.
    CComPtr<IHostModelDoc> doc;
    if (c.openDocument)
        doc = Open(PartModel({TriangleBody(L"Body")}));
    if (c.operation)
        hostsim::InjectFailure(c.operation, {c.injected});
    // The subfolder is never created, so the host's own save has nowhere to write.
    const std::wstring file = c.missingFolder ? folder.Path(L"missing\\copy.json") : folder.Path(L"copy.json");

    EXPECT_EQ(FALSE, Released([&] { return TVRSWUtils::SaveActiveModelCopy(app, CString(file.c_str())); }));
    // Each failure replaces the earlier text. A failed active-document query gives the
    // active-model text, and every save failure gives the solid-data text.
    EXPECT_EQ(CString(c.text), TVRSWUtils::GetLastErrorText());
}

// Six cases: a missing or unobtainable active document, and a save that cannot write, fails,
// answers S_FALSE, or answers S_OK without a result. S_FALSE shows that a success code other than
// S_OK still counts as failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailure,
    ::testing::Values(
        SaveFailureCase{"NoOpenDocument", nullptr, S_OK, false, false, L"Unable to retrieve active model"},
        SaveFailureCase{"ActiveDocumentQueryFails", "IHostApp::GetActiveDocumentLegacy", E_FAIL, true, false,
                        L"Unable to retrieve active model"},
        SaveFailureCase{"HostCannotWrite", nullptr, S_OK, true, true, L"Unable to extract solid data"},
        SaveFailureCase{"SaveFails", "IHostModelDoc::SaveCopyAs", E_FAIL, true, false, L"Unable to extract solid data"},
        SaveFailureCase{"SaveGivesSuccessCodeOtherThanZero", "IHostModelDoc::SaveCopyAs", S_FALSE, true, false,
                        L"Unable to extract solid data"},
        // S_OK without the result written: the save never reported that it finished.
        SaveFailureCase{"SaveAnswersWithoutAResult", "IHostModelDoc::SaveCopyAs", S_OK, true, false,
                        L"Unable to extract solid data"}),
    [](const ::testing::TestParamInfo<SaveFailureCase>& info) { return std::string(info.param.name); });

// Uses SavingDoc instead of the simulator. Result 0 must succeed and 1 or -1 must fail, each with
// exactly one save, and the reference from the active-document query must be released again (refs
// back at 1).
TEST(SaveActiveModelCopy, DoneWithANonZeroResultIsAFailureAndTheDocumentIsReleased)
{
    for (long result : {0L, 1L, -1L}) {
        // A fresh document and app each round, so saves and refs start over.
        SavingDoc doc;
        doc.result = result;
        LoadingApp app;
        app.active = &doc;
        // Reset each round, because a failing round replaces the text.
        TVRSWUtils::SetLastErrorText(Earlier);
        // The path is never written, since SavingDoc ignores it.
        EXPECT_EQ(result == 0 ? TRUE : FALSE, TVRSWUtils::SaveActiveModelCopy(&app, L"C:\\copy.sldprt")) << result;
        EXPECT_EQ(result == 0 ? Earlier : CString(L"Unable to extract solid data"), TVRSWUtils::GetLastErrorText());
        EXPECT_EQ(1, doc.saves);
        EXPECT_EQ(1, doc.refs);
    }
}

// ---- loading one DXF file

struct LoadOneCase {
    const char* name;
    // Null means no file is written, so the host is asked to load a path that does not exist.
    const char* contents;  // null: no file
    // The expected return; it also decides whether the earlier text must survive.
    BOOL result;
};
void PrintTo(const LoadOneCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImportOne : public ::testing::TestWithParam<LoadOneCase>
{
};

TEST_P(ImportOne, LoadsThroughTheHostWithAnEmptyArgumentText)
{
    const LoadOneCase& c = GetParam();
    ScratchFolder folder;
    if (c.contents)
        folder.Write(L"plan.dxf", c.contents);
    // Handed back only by successful loads; refs must end at 1 whether or not a load handed it
    // out.
    SavingDoc loaded;
    LoadingApp app;
    app.loadedDoc = &loaded;
    TVRSWUtils::SetLastErrorText(Earlier);

    const std::wstring file = folder.Path(L"plan.dxf");
    EXPECT_EQ(c.result, TVRSWUtils::ImportDxfFile(&app, CString(file.c_str())));
    // Exactly one load of the path as given, even when the file is missing.
    EXPECT_EQ(std::vector<std::wstring>{file}, app.loads);
    // The import passes an empty, non-null argument text.
    EXPECT_EQ(std::vector<std::wstring>{L""}, app.arguments);
    EXPECT_EQ(c.result ? Earlier : CString(L"Unable to load DXF file\n"), TVRSWUtils::GetLastErrorText());
    EXPECT_EQ(1, loaded.refs) << "the loaded document is given back";
    if (c.contents) {
        // Checked only when a file was written, since the missing case has nothing to keep.
        EXPECT_EQ(1u, folder.Files().count(L"plan.dxf")) << "a single import deletes nothing";
    }
}

// "ok" loads, "bad" fails in LoadingApp, and no file fails at open; both failures give the DXF
// load text.
INSTANTIATE_TEST_SUITE_P(Cases, ImportOne,
                         ::testing::Values(LoadOneCase{"Loads", "ok", TRUE}, LoadOneCase{"Unreadable", "bad", FALSE},
                                           LoadOneCase{"Missing", nullptr, FALSE}),
                         [](const ::testing::TestParamInfo<LoadOneCase>& info) { return std::string(info.param.name); });

TEST_F(DocumentUtils, ImportOneThroughTheSimulatorGivesBackTheNewDocument)
{
    // S_FALSE from the simulator's load counts as failure, so the first import must give FALSE.
    hostsim::InjectFailure("IHostApp::LoadFileAsDocument", {S_FALSE});
    EXPECT_EQ(FALSE, Released([&] { return TVRSWUtils::ImportDxfFile(app, L"C:\\plan.dxf"); }));
    EXPECT_EQ(CString(L"Unable to load DXF file\n"), TVRSWUtils::GetLastErrorText());
    // The path is quoted with doubled backslashes, as the log quotes texts, with an empty text as
    // the second argument.
    EXPECT_EQ(std::vector<std::string>{"IHostApp::LoadFileAsDocument(\"C:\\\\plan.dxf\", \"\")"},
              hostsim::CallLog());

    // A load opens a document that the host keeps; once the host closes it, nothing of it
    // may be left held by the import.
    hostsim::ClearFailures();
    ScratchFolder folder;
    // The simulator loads a model written as JSON, so a part is saved under a .json name and
    // imported. ImportDxfFile gives TRUE for it, so the extension is not checked here.
    folder.Write(L"part.json", hostsim::ModelToJson(*PartModel({TriangleBody(L"Body")})));
    const std::wstring file = folder.Path(L"part.json");
    TVRSWUtils::SetLastErrorText(Earlier);
    // Taken before the import so that, once the host has closed all documents, any reference the
    // import kept would show as a difference.
    const long before = hostsim::LiveReferences();
    EXPECT_EQ(TRUE, TVRSWUtils::ImportDxfFile(app, CString(file.c_str())));
    EXPECT_EQ(Earlier, TVRSWUtils::GetLastErrorText());
    hostsim::CloseAllDocuments(app);
    EXPECT_EQ(before, hostsim::LiveReferences());
}

// ---- loading and deleting the DXF files of a name

struct ImportCase {
    const char* name;
    std::vector<std::pair<std::wstring, std::string>> files;  // name, contents ("bad..." fails to load)
    std::vector<std::wstring> dirs;                           // folders inside the scratch folder
    std::wstring path;                                        // behind "<scratch>\"
    // The expected value written through the out parameter: the number of loads that succeeded.
    int count;
    BOOL result;
    const wchar_t* text;                                      // null: the earlier text stays
    std::set<std::wstring> loads;                             // files the host was asked to load
    std::set<std::wstring> left;                              // files still there afterwards
};
void PrintTo(const ImportCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImportFiles : public ::testing::TestWithParam<ImportCase>
{
};

TEST_P(ImportFiles, LoadsAndDeletesExactlyTheFilesOfTheName)
{
    const ImportCase& c = GetParam();
    ScratchFolder folder;
    for (const std::wstring& dir : c.dirs)
        folder.MakeDir(dir);
    for (const auto& file : c.files)
        folder.Write(file.first, file.second);
    SavingDoc loaded;
    LoadingApp app;
    app.loadedDoc = &loaded;
    TVRSWUtils::SetLastErrorText(Earlier);

    // Set to -1 so the check shows the function wrote the count, including the cases that expect
    // 0.
    int count = -1;
    EXPECT_EQ(c.result, TVRSWUtils::ImportDxfFiles(&app, CString(folder.Path(c.path).c_str()), &count));
    EXPECT_EQ(c.count, count);
    EXPECT_EQ(c.text ? CString(c.text) : Earlier, TVRSWUtils::GetLastErrorText());

    std::set<std::wstring> loads;
    for (const std::wstring& load : app.loads) {
        // Every load must name a file directly inside the scratch folder. This is an ASSERT
        // because the substring below relies on the prefix.
        const std::wstring prefix = folder.Folder() + L"\\";
        ASSERT_EQ(prefix, load.substr(0, prefix.size())) << Narrow(load);
        // insert gives false for a name already in the set, so a file loaded twice fails here.
        EXPECT_TRUE(loads.insert(load.substr(prefix.size())).second) << "loaded twice: " << Narrow(load);
    }
    EXPECT_EQ(c.loads, loads);
    for (const std::wstring& argument : app.arguments)
        EXPECT_EQ(L"", argument);
    // Loaded files must be deleted and everything else kept, including files that failed to load.
    EXPECT_EQ(c.left, folder.Files());
    // All loads hand out the same document; refs at 1 means each reference added to it was
    // released.
    EXPECT_EQ(1, loaded.refs) << "every loaded document is given back";
}

namespace
{
// Any text not beginning with "bad" loads in LoadingApp; this one begins like a DXF file.
const std::string Ok = "0\nSECTION\n";
// Begins with "bad", so LoadingApp fails to load it.
const std::string Bad = "bad drawing";
// A directory part longer than the split-path limit that still names the scratch folder.
std::wstring LongDirectory()
{
    // Each "s\..\" is five characters that enter and leave the subfolder s. Sixty rounds give 300
    // characters that still resolve to the scratch folder, and the cases using it create s.
    std::wstring dir;
    while (dir.size() < 300)
        dir += L"s\\..\\";
    return dir;
}
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportFiles,
    ::testing::Values(
        ImportCase{"FilesBeginningWithTheName",
                   {{L"plan.dxf", Ok}, {L"plan_1.dxf", Ok}, {L"plan2.dxf", Ok}, {L"other.dxf", Ok}},
                   {},
                   L"plan.dxf",
                   3,
                   TRUE,
                   nullptr,
                   {L"plan.dxf", L"plan_1.dxf", L"plan2.dxf"},
                   {L"other.dxf"}},
        ImportCase{"OwnExtensionPlaysNoPart",
                   {{L"plan.dxf", Ok}, {L"plan_1.dxf", Ok}, {L"plan2.dxf", Ok}, {L"other.dxf", Ok}},
                   {},
                   L"plan.txt",
                   3,
                   TRUE,
                   nullptr,
                   {L"plan.dxf", L"plan_1.dxf", L"plan2.dxf"},
                   {L"other.dxf"}},
        ImportCase{"FolderPathTakesEveryDxfFile",
                   {{L"plan.dxf", Ok}, {L"other.DXF", Ok}, {L"notes.txt", Ok}},
                   {},
                   L"",
                   2,
                   TRUE,
                   nullptr,
                   {L"plan.dxf", L"other.DXF"},
                   {L"notes.txt"}},
        ImportCase{"NameAndExtensionInAnyCase",
                   {{L"PLAN_B.Dxf", Ok}, {L"Plan.dxf", Ok}},
                   {},
                   L"plan",
                   2,
                   TRUE,
                   nullptr,
                   {L"PLAN_B.Dxf", L"Plan.dxf"},
                   {}},
        // The file that fails is kept; the others are loaded and deleted.
        ImportCase{"OneOfThreeFailsToLoad",
                   {{L"plan.dxf", Ok}, {L"plan_1.dxf", Bad}, {L"plan2.dxf", Ok}},
                   {},
                   L"plan.dxf",
                   2,
                   FALSE,
                   L"Unable to load DXF file\n",
                   {L"plan.dxf", L"plan_1.dxf", L"plan2.dxf"},
                   {L"plan_1.dxf"}},
        ImportCase{"AllFail",
                   {{L"plan.dxf", Bad}, {L"plan_1.dxf", Bad}},
                   {},
                   L"plan.dxf",
                   0,
                   FALSE,
                   L"Unable to load DXF file\n",
                   {L"plan.dxf", L"plan_1.dxf"},
                   {L"plan.dxf", L"plan_1.dxf"}},
        ImportCase{"NoFileOfTheName",
                   {{L"other.dxf", Ok}, {L"plan.txt", Ok}},
                   {},
                   L"plan.dxf",
                   0,
                   FALSE,
                   L"Unable to read 2D data\n",
                   {},
                   {L"other.dxf", L"plan.txt"}},
        ImportCase{"MissingFolder", {{L"plan.dxf", Ok}}, {}, L"missing\\plan.dxf", 0, FALSE,
                   L"Unable to read 2D data\n", {}, {L"plan.dxf"}},
        // Short 8.3 names match the search pattern too (plan.dxfx is PLAN~1.DXF): such files
        // are not the name's DXF files and stay untouched.
        ImportCase{"LongNamesOnlyNotShortNames",
                   {{L"plan.dxf", Ok}, {L"plan.dxfx", Ok}, {L"plan_old.dxf_", Ok}, {L"plan.dxf.bak", Ok}},
                   {},
                   L"plan.dxf",
                   1,
                   TRUE,
                   nullptr,
                   {L"plan.dxf"},
                   {L"plan.dxfx", L"plan_old.dxf_", L"plan.dxf.bak"}},
        ImportCase{"OnlyShortNameMatches",
                   {{L"plan.dxfx", Ok}},
                   {},
                   L"plan.dxf",
                   0,
                   FALSE,
                   L"Unable to read 2D data\n",
                   {},
                   {L"plan.dxfx"}},
        // Letters beyond ASCII compare without case as the file system compares them.
        ImportCase{"CaseBeyondAsciiLatin1",
                   {{L"\u00C9TUDE_1.dxf", Ok}, {L"\u00E9tude.dxf", Ok}, {L"etude.dxf", Ok}},
                   {},
                   L"\u00E9tude",
                   2,
                   TRUE,
                   nullptr,
                   {L"\u00C9TUDE_1.dxf", L"\u00E9tude.dxf"},
                   {L"etude.dxf"}},
        ImportCase{"CaseBeyondAsciiUmlaut",
                   {{L"\u00C4pfel.DXF", Ok}, {L"apfel.dxf", Ok}},
                   {},
                   L"\u00E4PFEL.dxf",
                   1,
                   TRUE,
                   nullptr,
                   {L"\u00C4pfel.DXF"},
                   {L"apfel.dxf"}},
        ImportCase{"CaseBeyondAsciiGreek",
                   {{L"\u03A3\u03A7\u0395\u0394\u0399\u039F_2.dxf", Ok}},
                   {},
                   L"\u03C3\u03C7\u03B5\u03B4\u03B9\u03BF.dxf",
                   1,
                   TRUE,
                   nullptr,
                   {L"\u03A3\u03A7\u0395\u0394\u0399\u039F_2.dxf"},
                   {}},
        ImportCase{"CaseBeyondAsciiCyrillic",
                   {{L"\u0436\u0443\u043A.dxf", Ok}, {L"\u0416\u0423\u041A-B.Dxf", Ok}, {L"\u0436\u0430\u043A.dxf", Ok}},
                   {},
                   L"\u0416\u0443\u043A",
                   2,
                   TRUE,
                   nullptr,
                   {L"\u0436\u0443\u043A.dxf", L"\u0416\u0423\u041A-B.Dxf"},
                   {L"\u0436\u0430\u043A.dxf"}},
        // Wildcards in the name are taken as the name's characters, which no file begins with.
        ImportCase{"WildcardNameMatchesNothing",
                   {{L"plan.dxf", Ok}, {L"other.dxf", Ok}},
                   {},
                   L"*",
                   0,
                   FALSE,
                   L"Unable to read 2D data\n",
                   {},
                   {L"plan.dxf", L"other.dxf"}},
        ImportCase{"FoldersAreNotFiles",
                   {{L"plan.dxf", Ok}},
                   {L"plan_dir.dxf"},
                   L"plan.dxf",
                   1,
                   TRUE,
                   nullptr,
                   {L"plan.dxf"},
                   {}},
        ImportCase{"FileNameBeyondTheSplitLimit",
                   {{L"plan.dxf", Ok}},
                   {},
                   L"plan" + std::wstring(300, L'x') + L".dxf",
                   0,
                   FALSE,
                   L"Unable to read 2D data\n",
                   {},
                   {L"plan.dxf"}},
        ImportCase{"ExtensionBeyondTheSplitLimit",
                   {{L"plan.dxf", Ok}},
                   {},
                   L"plan." + std::wstring(300, L'x'),
                   0,
                   FALSE,
                   L"Unable to read 2D data\n",
                   {},
                   {L"plan.dxf"}},
        ImportCase{"DirectoryBeyondTheSplitLimit",
                   {{L"plan.dxf", Ok}},
                   {L"s"},
                   LongDirectory() + L"plan.dxf",
                   0,
                   FALSE,
                   L"Unable to read 2D data\n",
                   {},
                   {L"plan.dxf"}}),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

// Starts from an empty text. The failed call writes the 2D text, and the following call, which
// loads one file and succeeds, must leave that text in place.
TEST(ImportDxfFilesText, SuccessAfterFailureLeavesTheEarlierText)
{
    ScratchFolder folder;
    folder.Write(L"plan.dxf", Ok);
    SavingDoc loaded;
    LoadingApp app;
    app.loadedDoc = &loaded;
    int count = -1;
    TVRSWUtils::SetLastErrorText(L"");
    EXPECT_EQ(FALSE, TVRSWUtils::ImportDxfFiles(&app, CString(folder.Path(L"none.dxf").c_str()), &count));
    EXPECT_EQ(TRUE, TVRSWUtils::ImportDxfFiles(&app, CString(folder.Path(L"plan.dxf").c_str()), &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(CString(L"Unable to read 2D data\n"), TVRSWUtils::GetLastErrorText());
    // The failure's text is set only on TVRSWUtils; TVRSWON's text is expected to stay empty here.
    EXPECT_EQ(CString(L""), TVRSWON::GetLastErrorText()) << "the geometry bridge's text is its own";
}
