// The export command against the host simulator, with its real Save dialog, options dialog
// and message boxes answered through the UI driver.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "ExportCommand.h"
#include "KV3DS.h"
#include "ProductCaption.h"
#include "TVRSWON.h"
#include "atlmfc/afxwin.h"
#include "atlmfc/comptr.h"
#include "export_support.h"
#include "hostsim/simulator.h"

using namespace exporttest;
using uidriver::Driver;
using uidriver::Step;

namespace {

// The texts the export is expected to show in its boxes; the failure rows and path cases compare
// the box's static texts with these exactly, so any change to the command's wording must be made
// here too.
const wchar_t kNoActiveModel[] = L"Unable to retrieve active model";
const wchar_t kNeedsExtension[] = L"Please specify a file name with an .3ds extension";
const wchar_t kNothingToMesh[] = L"Unable to extract meshes from document";
const wchar_t kOptionsFailed[] = L"Unable to show the export options.";

constexpr long kDocumentQuality = 37;  // the document's own meshing quality
// The two qualities differ, so in the call log a SetMeshingQuality entry shows whether it applied
// the user's choice or put the document's own quality back.
constexpr int kChosenResolution = 73;  // what the user sets on the slider

// Builds the log entry the simulator records for a set call; SetQuality(73) gives
// "IHostModelDoc::SetMeshingQuality(73)", which Calls and FirstCall match as a substring.
std::string SetQuality(long value)
{
    return "IHostModelDoc::SetMeshingQuality(" + std::to_string(value) + ")";
}

// Each test gets a COM apartment, a simulated host, a scratch folder and the user's option values
// kept and put back; Export records the host calls into m_log for the Calls and FirstCall checks.
class ExportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // Set only after a successful initialisation, so TearDown calls CoUninitialize only to
        // balance one; TearDown still runs when an ASSERT in SetUp returns early.
        m_comReady = true;
        ASSERT_EQ(S_OK, hostsim::CreateHostApp(&m_host));
        // The commands that start the export build the caption first.
        BuildProductCaption(m_host);
        // Box() matches message boxes by this caption, so a wrong caption fails here once rather
        // than in every box step.
        ASSERT_STREQ(L"Meshvane for SolidWorks 2013 version 1.0", ProductCaption);
        // m_registry has already saved the user's values, because members are constructed before
        // SetUp runs; clearing makes each export's options dialog open with its defaults.
        OptionsRegistry::Clear();
    }

    void TearDown() override
    {
        // Injected failures are removed so that one test's injection cannot reach the next.
        hostsim::ClearFailures();
        // The COM pointers are released here, before CoUninitialize, rather than by the member
        // destructors, which would run after it.
        m_doc.Release();
        // The host may be missing when SetUp stopped at CreateHostApp.
        if (m_host) hostsim::CloseAllDocuments(m_host);
        m_host.Release();
        if (m_comReady) CoUninitialize();
    }

    void Open(std::shared_ptr<hostsim::Model> model)
    {
        // Whatever quality the model came with, the document starts at kDocumentQuality, the value
        // every restore check compares with.
        model->meshingQuality = kDocumentQuality;
        ASSERT_EQ(S_OK, hostsim::OpenDocument(m_host, model, &m_doc));
    }

    long Quality() const
    {
        // Stays -1 when the call fails; EXPECT_EQ records the failure without leaving the method.
        long quality = -1;
        EXPECT_EQ(S_OK, m_doc->GetMeshingQuality(&quality));
        return quality;
    }

    // Runs the export and checks that it released every host object it obtained.
    BOOL Export(const std::wstring& path)
    {
        // Counted before and after the export: a difference means the export kept or leaked a host
        // object. The log is cleared so m_log holds only the export's calls, not those made while
        // opening the document.
        const long references = hostsim::LiveReferences();
        hostsim::ClearCallLog();
        const BOOL result = ExportActiveDocument(m_host, CString(path.c_str()));
        m_log = hostsim::CallLog();
        EXPECT_EQ(references, hostsim::LiveReferences()) << "a host object was not released";
        return result;
    }

    // The log entries of the export that contain the text, in order.
    std::vector<std::string> Calls(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& entry : m_log)
            if (entry.find(text) != std::string::npos) found.push_back(entry);
        return found;
    }

    size_t FirstCall(const std::string& text) const
    {
        for (size_t i = 0; i < m_log.size(); ++i)
            if (m_log[i].find(text) != std::string::npos) return i;
        // Returns the log size when no entry matches, so an EXPECT_LT that compares positions
        // fails when a call is missing.
        return m_log.size();
    }

    static Step Options(int resolution = kChosenResolution, int yUp = 0)
    {
        // Answers the options dialog: moves the slider, sets the Y up box, then presses OK, so the
        // export goes on with resolution 73 and Y up clear by default.
        return Step().Caption(kOptionsCaption).Trackbar(kSlider, resolution).Check(kYUpBox, yUp).Ok();
    }

    // Answers any message box carrying the product caption by pressing OK.
    static Step Box() { return Step().Caption(ProductCaption).Ok(); }

    // Declared first, so it is built before SetUp clears the values and destroyed after the other
    // members, putting back what the user had.
    OptionsRegistry m_registry;
    ScratchDir m_dir;
    CComPtr<IHostApp> m_host;
    CComPtr<IHostModelDoc> m_doc;
    std::vector<std::string> m_log;
    bool m_comReady = false;
};

// ---------------------------------------------------------------------------------------
// Failures: what the user sees, and what is left behind
// ---------------------------------------------------------------------------------------

enum class Document { None, BoxPart, HiddenBodyPart, Drawing };
// The Save dialog appears only when the export gets an empty path.
enum class SaveDialog { NotShown, Cancel, Accept };
enum class OptionsDialog { NotShown, Cancel, Ok };
// WriterText: the expected text is whatever the writer's GetError reports after the export, not a
// fixed string.
enum class Box { None, Text, WriterText };

struct FailureRow
{
    const char* name;
    Document document;
    const wchar_t* path;  // inside the scratch folder; nullptr: empty path, the Save dialog asks
    SaveDialog saveDialog;
    OptionsDialog options;
    Box box;
    // Used only with Box::Text.
    const wchar_t* boxText;
    bool meshed;  // the quality was set, the document meshed and the quality set back
};
// Makes gtest print a failing row by its name.
void PrintTo(const FailureRow& c, std::ostream* os) { *os << c.name; }

// Every row expects Export to return FALSE and no file in the scratch folder; the dialogs a row
// names are expected in the order save, options, box.
const FailureRow kFailureRows[] = {
    {"NoDocumentBoxBeforeAnyDialog", Document::None, nullptr, SaveDialog::NotShown, OptionsDialog::NotShown,
     Box::Text, kNoActiveModel, false},
    {"SaveDialogCancelled", Document::BoxPart, nullptr, SaveDialog::Cancel, OptionsDialog::NotShown, Box::None,
     nullptr, false},
    {"PathWithout3dsExtension", Document::BoxPart, L"Bracket.stl", SaveDialog::NotShown,
     OptionsDialog::NotShown, Box::Text, kNeedsExtension, false},
    {"OptionsCancelled", Document::BoxPart, L"Bracket.3ds", SaveDialog::NotShown, OptionsDialog::Cancel,
     Box::None, nullptr, false},
    {"OptionsCancelledAfterSaveDialog", Document::BoxPart, nullptr, SaveDialog::Accept, OptionsDialog::Cancel,
     Box::None, nullptr, false},
    {"DrawingHasNothingToMesh", Document::Drawing, L"Bracket.3ds", SaveDialog::NotShown, OptionsDialog::Ok,
     Box::Text, kNothingToMesh, true},
    {"PartWithoutVisibleBody", Document::HiddenBodyPart, L"Bracket.3ds", SaveDialog::NotShown,
     OptionsDialog::Ok, Box::Text, kNothingToMesh, true},
    {"WriterFailsInMissingFolder", Document::BoxPart, L"missing\\Bracket.3ds", SaveDialog::NotShown,
     OptionsDialog::Ok, Box::WriterText, nullptr, true},
};

class ExportFailureTest : public ExportTest, public testing::WithParamInterface<FailureRow>
{
};

TEST_P(ExportFailureTest, ShowsItsTextRestoresAndReleases)
{
    const FailureRow& row = GetParam();
    switch (row.document) {
    case Document::None: break;
    case Document::BoxPart: Open(BoxPart(kDocumentQuality)); break;
    case Document::HiddenBodyPart: {
        auto model = BoxPart(kDocumentQuality);
        // A part whose only body is hidden: the test expects it to be meshed yet give nothing to
        // write.
        model->bodies[0].visible = false;
        Open(model);
        break;
    }
    case Document::Drawing: {
        auto model = std::make_shared<hostsim::Model>();
        model->kind = hostsim::Model::Kind::Drawing;
        Open(model);
        break;
    }
    }
    // Known values stored first, so the snapshot taken afterwards shows whether the export wrote
    // the registry; OK would store 73 and 0 instead.
    OptionsRegistry::Store(30, 1);
    const auto storedBefore = OptionsRegistry::Snapshot();

    Driver ui;
    if (row.saveDialog == SaveDialog::Cancel) ui.Expect(Step().Cancel());
    if (row.saveDialog == SaveDialog::Accept) ui.Expect(Step().FileName(m_dir / L"Bracket.3ds").Ok());
    if (row.options == OptionsDialog::Cancel)
        ui.Expect(Step().Caption(kOptionsCaption).Trackbar(kSlider, 90).Check(kYUpBox, 0).Cancel());
    if (row.options == OptionsDialog::Ok) ui.Expect(Options());
    long qualityAtBox = -1;
    if (row.box != Box::None) {
        Step box = Box();
        // The quality is read while the box is still up, before its OK, so it shows the document's
        // quality at the moment the box appears; without a document there is nothing to read.
        if (m_doc) box.Do([&](HWND) { qualityAtBox = Quality(); });
        ui.Expect(box);
    }

    // The writer keeps the text of its last failure: prime it, so that a call shows.
    const ON_ClassArray<ON_Mesh> noMeshes;
    ASSERT_EQ(0, KV3DS::MeshTo3DS(noMeshes, CString()));
    // The check at the end holds only if the export left the writer's last error text alone.
    const std::wstring writerBefore = KV3DS::GetError().str();

    // A row without a path exports to an empty path, which makes the command ask through the Save
    // dialog.
    const std::wstring path = row.path ? m_dir / row.path : std::wstring();
    EXPECT_FALSE(Export(path));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    // Each bool counts as 0 or 1: OptionsCancelledAfterSaveDialog expects 1 + 1 + 0 = 2 windows.
    EXPECT_EQ(ui.Windows().size(), static_cast<size_t>(row.saveDialog != SaveDialog::NotShown) +
                                       (row.options != OptionsDialog::NotShown) + (row.box != Box::None))
        << ui.Report();

    if (row.box != Box::None) {
        // The box is the last window, since the Save and options dialogs come before it.
        const uidriver::WindowRecord* box = &ui.Windows().back();
        EXPECT_EQ(std::wstring(ProductCaption), box->caption);
        const std::wstring text = row.box == Box::WriterText ? KV3DS::GetError().str() : row.boxText;
        // Guards against an empty expected text matching vacuously.
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(ShowsText(box, text)) << ui.Report();
        if (row.box == Box::Text && row.boxText == std::wstring(kNothingToMesh)) {
            // For a document with nothing to mesh, TVRSWON::GetLastErrorText must report the same
            // text the box showed.
            EXPECT_EQ(std::wstring(kNothingToMesh), TVRSWON::GetLastErrorText().str());
        }
    }

    if (m_doc) {
        if (row.meshed) {
            // Exactly two set calls: the chosen resolution, then the document's own quality.
            EXPECT_EQ((std::vector<std::string>{SetQuality(kChosenResolution), SetQuality(kDocumentQuality)}),
                      Calls("SetMeshingQuality"));
            // 37 read while the box was up shows the quality was put back before the user was
            // told.
            EXPECT_EQ(kDocumentQuality, qualityAtBox) << "the quality is restored before the box";
        } else {
            // Only the box's own reading of the quality may appear.
            EXPECT_TRUE(Calls("SetMeshingQuality").empty());
            // At most one read, made by the box step's own Quality() call, and none when no box is
            // shown.
            EXPECT_LE(Calls("GetMeshingQuality").size(), row.box != Box::None ? 1u : 0u);
            EXPECT_TRUE(Calls("EnumBodies").empty()) << "the document was meshed";
        }
        EXPECT_EQ(kDocumentQuality, Quality());
    }
    if (row.options != OptionsDialog::Ok) {
        // Compared only when options were not OKed, since OK stores the dialog's values.
        EXPECT_EQ(storedBefore, OptionsRegistry::Snapshot());
    }
    // Holds for the missing-folder row too: the writer fails there, so no file appears anywhere in
    // the scratch folder.
    EXPECT_TRUE(m_dir.Names().empty()) << "a file was written";
    if (row.box != Box::WriterText) {
        EXPECT_EQ(writerBefore, KV3DS::GetError().str()) << "the writer was called";
    }
}

// Each instance takes the row's name as its test name.
INSTANTIATE_TEST_SUITE_P(Rows, ExportFailureTest, testing::ValuesIn(kFailureRows),
                         [](const testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

// The options dialog cannot be created (its template is not among the resources): the user is
// told, and nothing is exported with options nobody chose.
TEST_F(ExportTest, OptionsDialogThatCannotBeShownIsReportedAndNothingIsExported)
{
    Open(BoxPart(kDocumentQuality));
    const HINSTANCE resources = AfxGetResourceHandle();
    // The module handle of kernel32.dll holds no options dialog template, so creating the dialog
    // fails.
    AfxSetResourceHandle(GetModuleHandleW(L"kernel32.dll"));
    Driver ui;
    ui.Expect(Box());
    const BOOL result = Export(m_dir / L"Bracket.3ds");
    // Put back right after the export, before any ASSERT can return and leave the wrong resources
    // for later tests.
    AfxSetResourceHandle(resources);
    EXPECT_FALSE(result);
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    ASSERT_EQ(1u, ui.Windows().size()) << ui.Report();
    EXPECT_TRUE(ShowsText(&ui.Windows()[0], kOptionsFailed)) << ui.Report();
    // Neither read nor set: the document's quality is untouched when no options were chosen.
    EXPECT_TRUE(Calls("MeshingQuality").empty());
    EXPECT_TRUE(m_dir.Names().empty());
}

// Each box is owned by the host's main window.
TEST_F(ExportTest, BoxIsOwnedByTheHostMainWindow)
{
    CComPtr<IHostFrame> frame;
    ASSERT_EQ(S_OK, m_host->GetMainFrame(&frame));
    long frameHandle = 0;
    ASSERT_EQ(S_OK, frame->GetWindowHandle(&frameHandle));
    HWND owner = nullptr;
    Driver ui;
    // The owner is read inside the callback, while the box window still exists.
    ui.Expect(Box().Do([&](HWND box) { owner = GetWindow(box, GW_OWNER); }));
    // No document is open here, so the empty path ends in a box.
    EXPECT_FALSE(Export(L""));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    EXPECT_EQ(reinterpret_cast<HWND>(static_cast<LONG_PTR>(frameHandle)), owner);
}

// ---------------------------------------------------------------------------------------
// The target path
// ---------------------------------------------------------------------------------------

struct PathCase
{
    const char* name;
    const wchar_t* given;    // inside the scratch folder
    // nullptr means the export must refuse the path with kNeedsExtension and write nothing.
    const wchar_t* written;  // the file that appears there; nullptr: refused
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// The path is cut behind the first ".3ds" in any letter case, keeping its letters:
// "Out.3ds\\Bracket.3ds" writes a file named Out.3ds in the scratch folder, not a folder.
const PathCase kPathCases[] = {
    {"UpperCaseExtensionKeepsItsLetters", L"Bracket.3DS", L"Bracket.3DS"},
    {"TextBehindExtensionDropped", L"Bracket.3ds.bak", L"Bracket.3ds"},
    {"CutAtTheFirstExtension", L"Out.3ds\\Bracket.3ds", L"Out.3ds"},
    {"MixedCaseCutAtTheFirstExtension", L"Bracket.3Ds.old.3ds", L"Bracket.3Ds"},
    {"ExtensionWithoutDotRefused", L"Bracket3ds", nullptr},
    {"ShortenedExtensionRefused", L"Bracket.3d", nullptr},
};

class ExportPathTest : public ExportTest, public testing::WithParamInterface<PathCase>
{
};

TEST_P(ExportPathTest, WritesWhereThePathEndsBehindTheFirstExtension)
{
    const PathCase& c = GetParam();
    Open(BoxPart(kDocumentQuality));
    Driver ui;
    // An accepted path leads to the options dialog, a refused one to the box, so either way
    // exactly one window is expected.
    ui.Expect(c.written ? Options() : Box());
    const BOOL result = Export(m_dir / c.given);
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    ASSERT_EQ(1u, ui.Windows().size()) << ui.Report();
    if (!c.written) {
        EXPECT_FALSE(result);
        EXPECT_TRUE(ShowsText(&ui.Windows()[0], kNeedsExtension)) << ui.Report();
        EXPECT_TRUE(m_dir.Names().empty());
        return;
    }
    EXPECT_TRUE(result);
    EXPECT_EQ(std::vector<std::wstring>{c.written}, m_dir.Names());
    // Points found show a readable 3D Studio file holding the box's mesh, not just a file of that
    // name.
    EXPECT_FALSE(Read3dsPoints(m_dir / c.written).empty()) << "the box was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportPathTest, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

struct TypedNameCase
{
    const char* name;
    const wchar_t* typed;
    const wchar_t* written;  // exact name, or nullptr: a name that begins with the typed one
};
void PrintTo(const TypedNameCase& c, std::ostream* os) { *os << c.name; }

const TypedNameCase kTypedNames[] = {
    {"NameWithoutExtensionGetsIt", L"Bracket", L"Bracket.3ds"},
    // Not cut at ".3ds": the dialog's path is taken as it is. (Wine's item dialog appends the
    // default extension to an unregistered one; Windows keeps "Bracket.3ds.txt".)
    {"OtherExtensionIsKept", L"Bracket.3ds.txt", nullptr},
};

class ExportSaveDialogTest : public ExportTest, public testing::WithParamInterface<TypedNameCase>
{
};

TEST_P(ExportSaveDialogTest, WritesUnderTheNameTheDialogGives)
{
    const TypedNameCase& c = GetParam();
    Open(BoxPart(kDocumentQuality));
    Driver ui;
    ui.Expect(Step().FileName(m_dir / c.typed).Ok());
    ui.Expect(Options());
    EXPECT_TRUE(Export(L""));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    ASSERT_EQ(2u, ui.Windows().size()) << ui.Report();

    // The dialog offered the initial name.
    bool offered = false;
    // Window 0 is the Save dialog; its Edit control must hold the offered name "Export.3ds".
    for (const uidriver::Control& control : ui.Windows()[0].controls)
        if (control.className == L"Edit" && control.text == L"Export.3ds") offered = true;
    EXPECT_TRUE(offered) << ui.Report();

    const std::vector<std::wstring> names = m_dir.Names();
    ASSERT_EQ(1u, names.size());
    if (c.written) {
        EXPECT_EQ(c.written, names[0]);
    } else {
        // rfind with position 0 returns 0 only when the written name starts with the typed one;
        // the name is printed narrowed on failure.
        EXPECT_EQ(0u, names[0].rfind(c.typed, 0)) << uidriver::Narrow(names[0]);
    }
    EXPECT_FALSE(Read3dsPoints(m_dir / names[0]).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportSaveDialogTest, testing::ValuesIn(kTypedNames),
                         [](const testing::TestParamInfo<TypedNameCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Y up, meshing quality
// ---------------------------------------------------------------------------------------

struct YUpCase
{
    const char* name;
    int yUp;
    std::vector<float> expected;  // the written triangle's corners
};
void PrintTo(const YUpCase& c, std::ostream* os) { *os << c.name; }

class ExportYUpTest : public ExportTest, public testing::WithParamInterface<YUpCase>
{
};

TEST_P(ExportYUpTest, TurnsTheModelOnlyWhenAsked)
{
    const YUpCase& c = GetParam();
    // One triangle with corners (1,2,3), (4,2,3) and (1,5,3), so each axis move is visible.
    Open(TrianglePart({1, 2, 3, 4, 2, 3, 1, 5, 3}));
    Driver ui;
    ui.Expect(Options(kChosenResolution, c.yUp));
    EXPECT_TRUE(Export(m_dir / L"Triangle.3ds"));
    ASSERT_TRUE(ui.Finish()) << ui.Report();

    std::vector<float> points = Read3dsPoints(m_dir / L"Triangle.3ds");
    // Sizes are compared first, so the loops below cannot index past the points read.
    ASSERT_EQ(c.expected.size(), points.size());
    // Compare the corners as a set: the writer may order them its own way.
    auto corners = [](const std::vector<float>& values) {
        std::vector<std::array<float, 3>> out;
        // Groups the values in threes; a trailing incomplete group is dropped, and sorting orders
        // corners by x, then y, then z.
        for (size_t i = 0; i + 2 < values.size(); i += 3) out.push_back({values[i], values[i + 1], values[i + 2]});
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto got = corners(points);
    const auto want = corners(c.expected);
    for (size_t i = 0; i < want.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(want[i][k], got[i][k], 1e-5) << "corner " << i << " axis " << k;
}

// Ticked expects each (x, y, z) written as (x, -z, y): (1,2,3) becomes (1,-3,2) and (1,5,3)
// becomes (1,-3,5); Clear expects the corners unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, ExportYUpTest,
                         testing::Values(YUpCase{"Ticked", 1, {1, -3, 2, 4, -3, 2, 1, -3, 5}},
                                         YUpCase{"Clear", 0, {1, 2, 3, 4, 2, 3, 1, 5, 3}}),
                         [](const testing::TestParamInfo<YUpCase>& info) { return info.param.name; });

TEST_F(ExportTest, MeshesAtTheChosenQualityAndPutsTheDocumentsQualityBack)
{
    Open(BoxPart(kDocumentQuality));
    Driver ui;
    ui.Expect(Options());
    EXPECT_TRUE(Export(m_dir / L"Bracket.3ds"));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    // One read of the document's quality, then the chosen setting, then the read value put back,
    // and no other quality calls.
    EXPECT_EQ((std::vector<std::string>{"IHostModelDoc::GetMeshingQuality()", SetQuality(kChosenResolution),
                                        SetQuality(kDocumentQuality)}),
              Calls("MeshingQuality"));
    // The bodies are read between the two settings.
    const size_t set = FirstCall(SetQuality(kChosenResolution));
    const size_t bodies = FirstCall("IHostPartDoc::EnumBodies");
    const size_t back = FirstCall(SetQuality(kDocumentQuality));
    EXPECT_LT(set, bodies);
    EXPECT_LT(bodies, back);
    EXPECT_EQ(kDocumentQuality, Quality());
    EXPECT_EQ(std::vector<std::wstring>{L"Bracket.3ds"}, m_dir.Names());
}

// A host that cannot report the quality gets no guessed value written back.
TEST_F(ExportTest, QualityTheHostCannotReportIsNotWrittenBack)
{
    Open(BoxPart(kDocumentQuality));
    // The scope removes the injected failure when the test ends.
    hostsim::FailureScope failures;
    hostsim::InjectFailure("IHostModelDoc::GetMeshingQuality");
    Driver ui;
    ui.Expect(Options());
    EXPECT_TRUE(Export(m_dir / L"Bracket.3ds"));
    ASSERT_TRUE(ui.Finish()) << ui.Report();
    // With the read failed there is no value to put back, so only the chosen quality is set.
    EXPECT_EQ(std::vector<std::string>{SetQuality(kChosenResolution)}, Calls("SetMeshingQuality"));
}

}  // namespace
