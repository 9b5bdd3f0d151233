// Checks the add-in's compiled resources (linked into this test program) through Win32:
// type library, options dialog template, toolbar bitmaps, version information and the
// registry scripts.
#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "MyMeshvane.h"
#include "resource.h"

namespace {

std::wstring ModulePath()
{
    wchar_t buf[MAX_PATH] = {};
    // Passing nullptr asks for the running executable's own file, which is where the add-in's
    // compiled resources, type library and version block are linked for these tests.
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return buf;
}

// A resource of this program as raw bytes.
std::vector<uint8_t> ResourceBytes(int id, const wchar_t *type)
{
    // A nullptr module means the executable itself. A resource that is not found yields an empty
    // vector, which callers catch with empty() or a size check before reading.
    HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (!info)
        return {};
    HGLOBAL res = LoadResource(nullptr, info);
    const auto *data = static_cast<const uint8_t *>(LockResource(res));
    // The bytes are copied out of the locked resource, so the vector owns them and its length is
    // exactly SizeofResource.
    return std::vector<uint8_t>(data, data + SizeofResource(nullptr, info));
}

std::string GuidText(const GUID &g)
{
    // StringFromGUID2 writes the braced registry form, 38 characters plus the terminator, so 40
    // wide characters are enough; it is narrowed because the text is plain ASCII.
    wchar_t w[40] = {};
    StringFromGUID2(g, w, 40);
    return std::string(w, w + wcslen(w));
}

std::string Narrow(const wchar_t *w)
{
    // Each wide character is cast to char, which keeps ASCII text intact. A null pointer gives "",
    // so an unset BSTR compares equal to an empty expected string.
    std::string s;
    for (; w && *w; ++w)
        s += static_cast<char>(*w);
    return s;
}

// Owners for the few COM and Win32 objects the test holds.
template <class T> struct Com {
    // Released in the destructor, so every early ASSERT return still drops the interfaces taken so
    // far.
    T *p = nullptr;
    ~Com() { reset(); }
    void reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    // Releases whatever is held before handing the slot to an out-parameter, so reusing one owner
    // for a second call does not keep the first pointer.
    T **out() { reset(); return &p; }
    T *operator->() const { return p; }
};

struct Bstr {
    // SysFreeString accepts a null BSTR, so the destructor and out() need no check; out() frees
    // the old string before the next call fills the slot again.
    BSTR b = nullptr;
    ~Bstr() { SysFreeString(b); }
    BSTR *out() { SysFreeString(b); b = nullptr; return &b; }
    std::string str() const { return Narrow(b); }
};

// ----------------------------------------------------------------------------------------
// Type library

class TypeLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // REGKIND_NONE loads the embedded type library without registering it. A fatal failure
        // here skips the test body, so the tests can use lib without checking it.
        ASSERT_EQ(S_OK, LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, lib.out()));
    }

    // The interface (vtable) side of a dual interface described at index i.
    void InterfaceView(UINT i, Com<ITypeInfo> &iface)
    {
        // Index i holds the dispatch description of a dual interface. Asking for implemented type
        // -1 returns the reference to its vtable (TKIND_INTERFACE) partner, which goes into iface.
        Com<ITypeInfo> disp;
        ASSERT_EQ(S_OK, lib->GetTypeInfo(i, disp.out()));
        HREFTYPE ref = 0;
        ASSERT_EQ(S_OK, disp->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref));
        ASSERT_EQ(S_OK, disp->GetRefTypeInfo(ref, iface.out()));
    }

    Com<ITypeLib> lib;
};

TEST_F(TypeLibTest, LibraryAttributes)
{
    TLIBATTR *attr = nullptr;
    ASSERT_EQ(S_OK, lib->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_MyMeshvaneLib));
    EXPECT_EQ(1, attr->wMajorVerNum);
    EXPECT_EQ(0, attr->wMinorVerNum);
    EXPECT_EQ(0u, attr->lcid);
    EXPECT_EQ(SYS_WIN64, attr->syskind);
    lib->ReleaseTLibAttr(attr);

    Bstr name, doc, helpFile;
    // Index -1 asks for the library's own documentation rather than a type's. Skipping the help
    // context with nullptr is allowed.
    ASSERT_EQ(S_OK, lib->GetDocumentation(-1, name.out(), doc.out(), nullptr, helpFile.out()));
    EXPECT_EQ("MyMeshvaneLib", name.str());
    EXPECT_EQ("MyMeshvane 1.0 Type Library", doc.str());
    EXPECT_EQ("", helpFile.str());
}

TEST_F(TypeLibTest, DeclarationsInOrder)
{
    struct Decl {
        const char *name;
        TYPEKIND kind;
        const GUID *guid;
        const char *doc;
        const GUID *defaultIface; // coclasses only
    };
    const Decl expected[] = {
        {"MyMeshvane", TKIND_COCLASS, &CLSID_MyMeshvane, "MyMeshvane Class", &IID_IMyMeshvane},
        {"IMyMeshvane", TKIND_DISPATCH, &IID_IMyMeshvane, "IMyMeshvane Interface", nullptr},
        {"BitmapHandler", TKIND_COCLASS, &CLSID_BitmapHandler, "BitmapHandler Class",
         &IID_IBitmapHandler},
        {"IBitmapHandler", TKIND_DISPATCH, &IID_IBitmapHandler, "IBitmapHandler Interface",
         nullptr},
    };
    // Indices 0..3 hold coclass, interface, coclass, interface in that order. The other tests
    // depend on it: they address the two interfaces as 1 and 3.
    ASSERT_EQ(4u, lib->GetTypeInfoCount());
    for (UINT i = 0; i < 4; ++i) {
        const Decl &d = expected[i];
        SCOPED_TRACE(d.name);
        Bstr name, doc;
        ASSERT_EQ(S_OK, lib->GetDocumentation(i, name.out(), doc.out(), nullptr, nullptr));
        EXPECT_EQ(d.name, name.str());
        EXPECT_EQ(d.doc, doc.str());

        Com<ITypeInfo> ti;
        ASSERT_EQ(S_OK, lib->GetTypeInfo(i, ti.out()));
        TYPEATTR *ta = nullptr;
        ASSERT_EQ(S_OK, ti->GetTypeAttr(&ta));
        EXPECT_EQ(d.kind, ta->typekind);
        EXPECT_TRUE(IsEqualGUID(*d.guid, ta->guid));
        if (d.kind == TKIND_COCLASS) {
            // Each coclass must be creatable and not aggregatable. It implements exactly one
            // interface, marked default, and that interface's GUID is compared with defaultIface.
            EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FCANCREATE);
            EXPECT_FALSE(ta->wTypeFlags & TYPEFLAG_FAGGREGATABLE);
            ASSERT_EQ(1, ta->cImplTypes);
            INT flags = 0;
            ASSERT_EQ(S_OK, ti->GetImplTypeFlags(0, &flags));
            EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
            HREFTYPE ref = 0;
            ASSERT_EQ(S_OK, ti->GetRefTypeOfImplType(0, &ref));
            Com<ITypeInfo> iface;
            ASSERT_EQ(S_OK, ti->GetRefTypeInfo(ref, iface.out()));
            TYPEATTR *ia = nullptr;
            ASSERT_EQ(S_OK, iface->GetTypeAttr(&ia));
            EXPECT_TRUE(IsEqualGUID(*d.defaultIface, ia->guid));
            iface->ReleaseTypeAttr(ia);
        } else {
            // The dispatch view of each dual interface carries these three flags. Masking with
            // want ignores any other flag bits.
            const WORD want = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE;
            EXPECT_EQ(want, ta->wTypeFlags & want);
            Com<ITypeInfo> iface;
            InterfaceView(i, iface);
            TYPEATTR *ia = nullptr;
            ASSERT_EQ(S_OK, iface->GetTypeAttr(&ia));
            EXPECT_TRUE(IsEqualGUID(*d.guid, ia->guid));
            // Only the vtable view adds FOLEAUTOMATION, so it is checked here and not on the
            // dispatch view.
            EXPECT_EQ(WORD(want | TYPEFLAG_FOLEAUTOMATION),
                      ia->wTypeFlags & (want | TYPEFLAG_FOLEAUTOMATION));
            // cbSizeVft counts every vtable slot in bytes. Removing the interface's own cFuncs
            // leaves the inherited ones, 3 from IUnknown plus 4 from IDispatch. For example, six
            // own members on 64-bit give 104 / 8 = 13 slots, and 13 - 6 = 7.
            EXPECT_EQ(7, ia->cbSizeVft / int(sizeof(void *)) - ia->cFuncs)
                << "the interface's own members follow IUnknown and IDispatch";
            iface->ReleaseTypeAttr(ia);
        }
        ti->ReleaseTypeAttr(ta);
    }
}

TEST_F(TypeLibTest, InterfacesDeriveFromStdoleIDispatch)
{
    // 1 and 3 are the declaration indices of the two interfaces, as fixed by DeclarationsInOrder.
    for (UINT i : {1u, 3u}) {
        Com<ITypeInfo> iface;
        InterfaceView(i, iface);
        HREFTYPE ref = 0;
        // Implemented type 0 of the vtable view is its base interface.
        ASSERT_EQ(S_OK, iface->GetRefTypeOfImplType(0, &ref));
        Com<ITypeInfo> base;
        ASSERT_EQ(S_OK, iface->GetRefTypeInfo(ref, base.out()));
        TYPEATTR *ba = nullptr;
        ASSERT_EQ(S_OK, base->GetTypeAttr(&ba));
        EXPECT_TRUE(IsEqualGUID(IID_IDispatch, ba->guid));
        base->ReleaseTypeAttr(ba);

        Com<ITypeLib> stdole;
        UINT index = 0;
        // Loads the library that declares the base, to prove IDispatch comes from stdole and not
        // from a local redeclaration.
        ASSERT_EQ(S_OK, base->GetContainingTypeLib(stdole.out(), &index));
        TLIBATTR *la = nullptr;
        ASSERT_EQ(S_OK, stdole->GetLibAttr(&la));
        // stdole2.tlb: {00020430-0000-0000-C000-000000000046} version 2.0
        EXPECT_EQ("{00020430-0000-0000-C000-000000000046}", GuidText(la->guid));
        EXPECT_EQ(2, la->wMajorVerNum);
        EXPECT_EQ(0, la->wMinorVerNum);
        stdole->ReleaseTLibAttr(la);
    }
}

struct Member {
    // Together with slot, index selects which interface and which own member a case checks.
    UINT index;              // declaration index of the interface
    UINT slot;               // position among the interface's own members
    const char *name;
    MEMBERID dispid;
    const char *help;        // "" when none
    // params, paramTypes and paramFlags are read at the same position p, so they must have equal
    // lengths.
    std::vector<std::string> params;
    std::vector<VARTYPE> paramTypes;       // VT_PTR | x means a pointer to x
    std::vector<USHORT> paramFlags;
};

// Lets gtest print a case by member name in failure messages instead of dumping its bytes.
void PrintTo(const Member &m, std::ostream *os) { *os << m.name; }

// Joins the fixture, whose SetUp loads lib, with a Member parameter per instance.
class MemberTest : public TypeLibTest, public ::testing::WithParamInterface<Member> {};

TEST_P(MemberTest, MatchesDeclaration)
{
    const Member &m = GetParam();
    Com<ITypeInfo> iface;
    InterfaceView(m.index, iface);
    TYPEATTR *ta = nullptr;
    ASSERT_EQ(S_OK, iface->GetTypeAttr(&ta));
    EXPECT_EQ(TKIND_INTERFACE, ta->typekind);
    const UINT count = ta->cFuncs;
    iface->ReleaseTypeAttr(ta);
    // The interface at index 1 declares six own members and the one at index 3 declares two,
    // matching the cases listed below.
    EXPECT_EQ(m.index == 1 ? 6u : 2u, count);
    ASSERT_LT(m.slot, count);

    FUNCDESC *fd = nullptr;
    ASSERT_EQ(S_OK, iface->GetFuncDesc(m.slot, &fd));
    EXPECT_EQ(m.dispid, fd->memid);
    EXPECT_EQ(FUNC_PUREVIRTUAL, fd->funckind);
    // oVft is a byte offset, and own members start after the 7 inherited slots. On 64-bit, slot 1
    // gives (7 + 1) * 8 = 64.
    EXPECT_EQ(SHORT((7 + m.slot) * sizeof(void *)), fd->oVft) << "vtable slot";
    EXPECT_EQ(VT_HRESULT, fd->elemdescFunc.tdesc.vt);
    EXPECT_EQ(INVOKE_FUNC, fd->invkind);
    ASSERT_EQ(m.params.size(), static_cast<size_t>(fd->cParams));
    for (size_t p = 0; p < m.params.size(); ++p) {
        const ELEMDESC &e = fd->lprgelemdescParam[p];
        VARTYPE vt = e.tdesc.vt;
        // A pointer parameter is recorded as VT_PTR ORed with the pointee's type, the same way the
        // expected kPtr | x values are built, so both sides compare alike.
        if (vt == VT_PTR)
            vt = VT_PTR | e.tdesc.lptdesc->vt;
        EXPECT_EQ(m.paramTypes[p], vt) << "parameter " << p;
        EXPECT_EQ(m.paramFlags[p], e.paramdesc.wParamFlags) << "parameter " << p;
    }
    iface->ReleaseFuncDesc(fd);

    // Room for the member name and up to three parameter names. A successful call fills got = 1 +
    // parameter count.
    BSTR names[4] = {};
    UINT got = 0;
    ASSERT_EQ(S_OK, iface->GetNames(m.dispid, names, 4, &got));
    ASSERT_EQ(1 + m.params.size(), got);
    EXPECT_EQ(m.name, Narrow(names[0]));
    for (size_t p = 0; p < m.params.size(); ++p)
        EXPECT_EQ(m.params[p], Narrow(names[p + 1]));
    // GetNames allocates these strings, and the caller frees each one it received.
    for (UINT k = 0; k < got; ++k)
        SysFreeString(names[k]);

    Bstr help;
    // A member without a help string leaves help null, which str() turns into "", matching the ""
    // entries.
    ASSERT_EQ(S_OK, iface->GetDocumentation(m.dispid, nullptr, help.out(), nullptr, nullptr));
    EXPECT_EQ(m.help, help.str());

    // Late binding: the dispatch side finds the member by name, in any letter case.
    Com<ITypeInfo> disp;
    ASSERT_EQ(S_OK, lib->GetTypeInfo(m.index, disp.out()));
    // Lower-casing the name checks that lookup by name ignores letter case. towlower leaves
    // non-letters such as '_' unchanged.
    std::wstring wname(m.name, m.name + strlen(m.name));
    for (auto &c : wname)
        c = static_cast<wchar_t>(towlower(c));
    LPOLESTR n = &wname[0];
    MEMBERID id = 0;
    ASSERT_EQ(S_OK, disp->GetIDsOfNames(&n, 1, &id));
    EXPECT_EQ(m.dispid, id);
}

// Short names for building paramTypes and paramFlags in the case table.
constexpr VARTYPE kPtr = VT_PTR;
constexpr USHORT kIn = PARAMFLAG_FIN;
constexpr USHORT kOutRet = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

// Dispids run in declaration order but skip 7 between Help and About, so each case states its own
// dispid and slot. The name generator makes each test name the member name.
INSTANTIATE_TEST_SUITE_P(
    Members, MemberTest,
    ::testing::Values(
        Member{1, 0, "ToolbarCallback0", 3, "", {}, {}, {}},
        Member{1, 1, "ToolbarEnable0", 4, "", {"status"}, {kPtr | VT_I4}, {kOutRet}},
        Member{1, 2, "CMeshvane_Export", 5, "", {}, {}, {}},
        Member{1, 3, "CMeshvane_Help", 6, "", {}, {}, {}},
        Member{1, 4, "CMeshvane_About", 8, "", {}, {}, {}},
        Member{1, 5, "CMeshvane_SaveAs", 9, "", {"FileName"}, {VT_BSTR}, {kIn}},
        Member{3, 0, "CreateBitmapFileFromResource", 1, "method CreateBitmapFileFromResource",
               {"resID", "retval"}, {VT_UI4, kPtr | VT_BSTR}, {kIn, kOutRet}},
        Member{3, 1, "Dispose", 2, "method Dispose", {}, {}, {}}),
    [](const ::testing::TestParamInfo<Member> &info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------------------
// Options dialog template

// Walks an extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items).
class TemplateReader {
public:
    // Holds a reference to the vector, so the vector must outlive the reader. Fields are copied in
    // the machine's little-endian order, which is the template's byte order.
    explicit TemplateReader(const std::vector<uint8_t> &b) : b_(b) {}
    uint16_t Word() { uint16_t v = 0; Read(&v, 2); return v; }
    uint32_t Dword() { uint32_t v = 0; Read(&v, 4); return v; }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() { uint8_t v = 0; Read(&v, 1); return v; }
    std::string String()
    {
        std::string s;
        // Reads UTF-16 units up to the terminating zero and narrows each one to a char.
        for (uint16_t c; (c = Word()) != 0;)
            s += static_cast<char>(c);
        return s;
    }
    // A string or an ordinal (0xFFFF then the number, written as "#n").
    std::string StringOrOrdinal()
    {
        // 0xFFFF starts an ordinal, so 0xFFFF then 0x0080 reads as "#128". A first word of 0 means
        // no entry. Otherwise the word already read is the string's first character and is put
        // back in front of the rest.
        uint16_t first = Word();
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        std::string s(1, static_cast<char>(first));
        if (first == 0)
            return "";
        return s + String();
    }
    // Rounds up to a multiple of 4, so 37 becomes 40 and 40 stays 40. Each item template starts on
    // a DWORD boundary.
    void AlignDword() { pos_ = (pos_ + 3) & ~size_t(3); }
    void Skip(size_t n) { pos_ += n; }
    bool Ok() const { return ok_; }

private:
    void Read(void *dst, size_t n)
    {
        // A read past the end clears ok_ and yields zeros instead of stopping. The test runs to
        // the end and reports a short template once, through Ok().
        if (pos_ + n > b_.size()) {
            ok_ = false;
            memset(dst, 0, n);
            return;
        }
        memcpy(dst, &b_[pos_], n);
        pos_ += n;
    }
    const std::vector<uint8_t> &b_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// A control's class as the window manager reads it: predefined classes may be stored by
// ordinal, and class names are not case sensitive (windres writes them in capitals).
std::string ClassName(const std::string &c)
{
    // 128 and 130 are the predefined ordinals of the button and static classes; any other name is
    // compared in lower case.
    if (c == "#128")
        return "button";
    if (c == "#130")
        return "static";
    std::string lower;
    for (char ch : c)
        lower += static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return lower;
}

struct Control {
    int32_t id;
    const char *cls;
    const char *text;
    int16_t x, y, cx, cy;
    // The test ORs WS_CHILD | WS_VISIBLE in before comparing, so the table lists only the
    // remaining bits.
    DWORD style; // beyond WS_CHILD | WS_VISIBLE
};

TEST(DialogTemplate, MatchesLayout)
{
    const std::vector<uint8_t> bytes = ResourceBytes(IDD_MESHVANE_OPTIONS, RT_DIALOG);
    // An empty vector means the template resource is missing, and the reader would only produce
    // zeros.
    ASSERT_FALSE(bytes.empty());
    TemplateReader r(bytes);
    EXPECT_EQ(1, r.Word()) << "dlgVer";
    EXPECT_EQ(0xFFFF, r.Word()) << "extended template signature";
    EXPECT_EQ(0u, r.Dword()) << "help id";
    EXPECT_EQ(0u, r.Dword()) << "extended style";
    EXPECT_EQ(DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT), r.Dword());
    // The item count sits before the geometry in the header. It is checked against the table only
    // after the font fields are read.
    const uint16_t count = r.Word();
    // Dialog position and size in dialog units: x 0, y 0, width 248, height 92.
    EXPECT_EQ(0, r.Short());
    EXPECT_EQ(0, r.Short());
    EXPECT_EQ(248, r.Short());
    EXPECT_EQ(92, r.Short());
    EXPECT_EQ("", r.StringOrOrdinal()) << "menu";
    EXPECT_EQ("", r.StringOrOrdinal()) << "window class";
    EXPECT_EQ("Meshvane for SolidWorks Options", r.String());
    // The font fields are present only because DS_SETFONT is in the style read above.
    EXPECT_EQ(8, r.Word()) << "point size";
    EXPECT_EQ(400, r.Word()) << "weight";
    EXPECT_EQ(0, r.Byte()) << "italic";
    EXPECT_EQ(0, r.Byte()) << "character set";
    EXPECT_EQ("MS Sans Serif", r.String());

    // Controls are listed in template order, and statics share id -1.
    const Control expected[] = {
        {1022, "msctls_trackbar32", "", 51, 7, 190, 21, WS_TABSTOP | TBS_AUTOTICKS},
        {201, "button", "Y Axis points upwards", 7, 46, 85, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
        {IDOK, "button", "&OK", 69, 71, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
        {IDCANCEL, "button", "&Cancel", 127, 71, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
        {-1, "static", "Resolution", 7, 9, 34, 8, WS_GROUP | SS_LEFT},
        {-1, "static", "Low", 54, 29, 14, 8, WS_GROUP | SS_LEFT},
        {-1, "static", "High", 225, 29, 16, 8, WS_GROUP | SS_LEFT},
        {-1, "static", "Medium", 134, 29, 26, 8, WS_GROUP | SS_LEFT},
        {-1, "static", "", 7, 63, 233, 1, SS_ETCHEDHORZ},
    };
    ASSERT_EQ(sizeof expected / sizeof expected[0], count);
    for (const Control &c : expected) {
        SCOPED_TRACE(std::string("control ") + std::to_string(c.id) + " " + c.text);
        // Every item, including the first after the font name, is aligned before its fields are
        // read.
        r.AlignDword();
        EXPECT_EQ(0u, r.Dword()) << "help id";
        EXPECT_EQ(0u, r.Dword()) << "extended style";
        EXPECT_EQ(WS_CHILD | WS_VISIBLE | c.style, r.Dword()) << "style";
        EXPECT_EQ(c.x, r.Short());
        EXPECT_EQ(c.y, r.Short());
        EXPECT_EQ(c.cx, r.Short());
        EXPECT_EQ(c.cy, r.Short());
        // The extended item id is a DWORD; casting it to int32 turns 0xFFFFFFFF back into the
        // statics' -1.
        EXPECT_EQ(c.id, static_cast<int32_t>(r.Dword()));
        EXPECT_EQ(c.cls, ClassName(r.StringOrOrdinal()));
        EXPECT_EQ(c.text, r.StringOrOrdinal());
        // Creation data is a WORD byte count followed by that many bytes, which are skipped
        // unread.
        r.Skip(r.Word()); // creation data
    }
    // False if any read ran past the end, that is, the template is shorter than the table expects.
    EXPECT_TRUE(r.Ok()) << "template ends early";
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT msg, WPARAM, LPARAM)
{
    // Returns TRUE only for WM_INITDIALOG, so the dialog manager sets the default focus; no other
    // message is handled.
    return msg == WM_INITDIALOG;
}

// The window manager builds the dialog from the template: the slider keeps the control's
// default range, which the add-in relies on (it never sets one).
TEST(DialogTemplate, CreatesWithDefaultSliderRange)
{
    // Registers the trackbar class. Without it, creating the dialog fails because its slider's
    // class is unknown.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    // The template is linked into this executable, so its handle is the resource module. The
    // dialog is created modeless and with no owner, so it can be queried and then destroyed.
    HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr),
                                  MAKEINTRESOURCEW(IDD_MESHVANE_OPTIONS), nullptr,
                                  QuietDialogProc, 0);
    ASSERT_NE(nullptr, dlg);
    wchar_t text[64] = {};
    GetWindowTextW(dlg, text, 64);
    EXPECT_EQ("Meshvane for SolidWorks Options", Narrow(text));

    HWND slider = GetDlgItem(dlg, IDC_RESOLUTION);
    ASSERT_NE(nullptr, slider);
    GetClassNameW(slider, text, 64);
    EXPECT_EQ("msctls_trackbar32", Narrow(text));
    // 0 and 100 are the trackbar's built-in default range.
    EXPECT_EQ(0, SendMessageW(slider, TBM_GETRANGEMIN, 0, 0));
    EXPECT_EQ(100, SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));

    HWND check = GetDlgItem(dlg, IDC_YUP);
    ASSERT_NE(nullptr, check);
    // BS_TYPEMASK keeps only the button-type bits of the style, dropping WS_TABSTOP and the rest.
    EXPECT_EQ(BS_AUTOCHECKBOX, GetWindowLongW(check, GWL_STYLE) & BS_TYPEMASK);
    const LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
    // DM_GETDEFID reports DC_HASDEFID in the high word and the default button's id in the low
    // word.
    EXPECT_EQ(DC_HASDEFID, HIWORD(def));
    EXPECT_EQ(IDOK, LOWORD(def));
    DestroyWindow(dlg);
}

// ----------------------------------------------------------------------------------------
// Toolbar bitmaps

struct BitmapCase {
    int id;
    // images is how many square images of side height lie side by side across the strip's width.
    int width, height, images;
};

void PrintTo(const BitmapCase &c, std::ostream *os) { *os << "bitmap " << c.id; }

class BitmapTest : public ::testing::TestWithParam<BitmapCase> {};

// Holds a bitmap resource's header and the pixel bytes that follow it, as ReadDib copies them.
struct Dib {
    BITMAPINFOHEADER head{};
    std::vector<uint8_t> bits;
    // Colour of pixel (x, y), y counted from the top; rows are stored bottom-up.
    COLORREF At(int x, int y) const
    {
        // 24-bit rows are padded to multiples of 4 bytes: width 16 gives 48, 24 gives 72, 64 gives
        // 192, and a width of 3 would give 9 rounded up to 12.
        const size_t stride = (head.biWidth * 3 + 3) & ~3;
        // A positive biHeight stores rows bottom-up, so top-based y is flipped. Pixels are stored
        // blue, green, red, so p[2] is red.
        const uint8_t *p = &bits[(head.biHeight - 1 - y) * stride + x * 3];
        return RGB(p[2], p[1], p[0]);
    }
};

Dib ReadDib(int id)
{
    Dib d;
    std::vector<uint8_t> raw = ResourceBytes(id, RT_BITMAP);
    // A resource shorter than the header leaves the Dib zeroed, which the callers' header checks
    // then reject.
    if (raw.size() < sizeof d.head)
        return d;
    memcpy(&d.head, raw.data(), sizeof d.head);
    // Pixels start right after biSize bytes, because 24-bit BI_RGB data with biClrUsed 0 has no
    // colour table.
    d.bits.assign(raw.begin() + d.head.biSize, raw.end());
    return d;
}

TEST_P(BitmapTest, FormatAndBackground)
{
    const BitmapCase &c = GetParam();
    const Dib d = ReadDib(c.id);
    // Only a plain 40-byte BITMAPINFOHEADER is accepted, so ReadDib's offset lands on the first
    // pixel.
    ASSERT_EQ(sizeof(BITMAPINFOHEADER), d.head.biSize);
    EXPECT_EQ(c.width, d.head.biWidth);
    EXPECT_EQ(c.height, d.head.biHeight) << "positive height: rows bottom-up";
    EXPECT_EQ(1, d.head.biPlanes);
    EXPECT_EQ(24, d.head.biBitCount);
    EXPECT_EQ(DWORD(BI_RGB), d.head.biCompression);
    EXPECT_EQ(0u, d.head.biClrUsed) << "no colour table";
    EXPECT_EQ(11811, d.head.biXPelsPerMeter);
    EXPECT_EQ(11811, d.head.biYPelsPerMeter);
    const size_t stride = (c.width * 3 + 3) & ~3;
    // Ensures every padded row exists before At indexes into bits.
    ASSERT_GE(d.bits.size(), stride * c.height);

    const COLORREF grey = RGB(192, 192, 192);
    const int size = c.height;
    for (int i = 0; i < c.images; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        // Image i starts at x = i * height. For the 96x24 strip, image 2 spans x 48..71, and all
        // four of its corners must be the grey background.
        const int x0 = i * size;
        EXPECT_EQ(grey, d.At(x0, 0));
        EXPECT_EQ(grey, d.At(x0 + size - 1, 0));
        EXPECT_EQ(grey, d.At(x0, size - 1));
        EXPECT_EQ(grey, d.At(x0 + size - 1, size - 1));
    }

    // The route the bitmap provider takes: a DIB section in the resource's own format.
    HBITMAP bmp = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.id),
                                                  IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, bmp);
    DIBSECTION ds{};
    // A DIB section fills the whole DIBSECTION, so the returned size equals sizeof ds; that shows
    // LR_CREATEDIBSECTION kept the resource's own format.
    ASSERT_EQ(int(sizeof ds), GetObjectW(bmp, sizeof ds, &ds));
    EXPECT_EQ(c.width, ds.dsBm.bmWidth);
    EXPECT_EQ(c.height, ds.dsBm.bmHeight);
    EXPECT_EQ(24, ds.dsBm.bmBitsPixel);
    DeleteObject(bmp);
}

INSTANTIATE_TEST_SUITE_P(Toolbar, BitmapTest,
                         ::testing::Values(BitmapCase{IDB_GROUP_ICON_LARGE, 24, 24, 1},
                                           BitmapCase{IDB_GROUP_ICON_SMALL, 16, 16, 1},
                                           BitmapCase{IDB_ITEM_ICONS_LARGE, 96, 24, 4},
                                           BitmapCase{IDB_ITEM_ICONS_SMALL, 64, 16, 4}),
                         [](const ::testing::TestParamInfo<BitmapCase> &info) {
                             // Test names use the numeric resource id, so each bitmap case gets a
                             // distinct name.
                             return "Id" + std::to_string(info.param.id);
                         });

// The group's icon is the Export image, and the item strips hold a drawing in slots 0, 1
// and 3 and nothing in the unused slot 2.
TEST(Bitmaps, GroupIconIsExportImageAndSlotsAreFilled)
{
    // Pairs each group icon with the item strip of the same size.
    const struct {
        int group, items, size;
    } sizes[] = {{IDB_GROUP_ICON_SMALL, IDB_ITEM_ICONS_SMALL, 16},
                 {IDB_GROUP_ICON_LARGE, IDB_ITEM_ICONS_LARGE, 24}};
    const COLORREF grey = RGB(192, 192, 192);
    for (const auto &s : sizes) {
        SCOPED_TRACE("size " + std::to_string(s.size));
        const Dib group = ReadDib(s.group), items = ReadDib(s.items);
        ASSERT_EQ(s.size, group.head.biWidth);
        ASSERT_EQ(4 * s.size, items.head.biWidth);
        int differing = 0;
        // Pixel-for-pixel comparison with strip image 0, which covers x 0..size-1.
        for (int y = 0; y < s.size; ++y)
            for (int x = 0; x < s.size; ++x)
                differing += group.At(x, y) != items.At(x, y);
        EXPECT_EQ(0, differing) << "group icon differs from item image 0";

        for (int i = 0; i < 4; ++i) {
            int drawn = 0;
            for (int y = 0; y < s.size; ++y)
                for (int x = 0; x < s.size; ++x)
                    drawn += items.At(i * s.size + x, y) != grey;
            if (i == 2)
                EXPECT_EQ(0, drawn) << "unused slot";
            else
                EXPECT_GT(drawn, s.size * s.size / 4) << "image " << i << " is nearly empty";
        }
    }
}

// ----------------------------------------------------------------------------------------
// Version information

TEST(VersionInfo, FixedAndStringValues)
{
    const std::wstring path = ModulePath();
    DWORD handle = 0;
    // Version data is read from the executable file, where the resource is linked.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &len));
    EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);
    EXPECT_EQ(0x00040000u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
    EXPECT_EQ(0x00040000u, fixed->dwProductVersionLS);
    EXPECT_EQ(DWORD(VFT_DLL), fixed->dwFileType);

    struct {
        WORD lang, codepage;
    } *translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&translation), &len));
    // One language/code-page pair is 4 bytes. Only the first pair is used to build the
    // string-table path, written as 8 hex digits.
    ASSERT_GE(len, 4u);
    wchar_t prefix[64];
    wsprintfW(prefix, L"\\StringFileInfo\\%04x%04x\\", translation->lang, translation->codepage);

    const struct {
        const wchar_t *name;
        const char *value;
    } strings[] = {{L"OriginalFilename", "Meshvane.dll"}, {L"InternalName", "Meshvane.dll"},
                   {L"FileVersion", "1.0.4.0"},           {L"ProductVersion", "1.0.4.0"},
                   {L"CompanyName", "Tavrin"},            {L"ProductName", "Meshvane for SolidWorks"}};
    for (const auto &s : strings) {
        std::wstring query = std::wstring(prefix) + s.name;
        wchar_t *value = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void **>(&value),
                                   &len))
            << Narrow(s.name);
        // VerQueryValueW returns a pointer into block itself, so nothing is freed.
        EXPECT_EQ(s.value, Narrow(value)) << Narrow(s.name);
    }
}

// ----------------------------------------------------------------------------------------
// Registry scripts

// A small reader for the registrar's script format, turning a script into one line per key
// and value: "<block>:<path> [mark] = <type> '<value>'" and "<block>:<path> @<name> = ...",
// where <block> is the number of the top-level block and its hive ("2 HKCR").
class ScriptFlattener {
public:
    // The script is kept as a copy, and pos_ moves through it. Lines() is meant to be called once
    // per object.
    explicit ScriptFlattener(const std::string &text) : t_(text) {}

    std::vector<std::string> Lines()
    {
        int block = 0;
        std::string tok;
        while (!(tok = Next()).empty()) {
            // Each top-level token is a hive name, numbered from 1. For example, "HKCR { NoRemove
            // AppID { ... } }" yields "1 HKCR\AppID [NoRemove]".
            const std::string prefix = std::to_string(++block) + " " + tok;
            if (Next() != "{")
                return Fail("block must open with {");
            // On a nested failure, out_ already ends with the PARSE ERROR line, so the partial
            // output is returned.
            if (!Keys(prefix))
                return out_;
        }
        return out_;
    }

private:
    bool Keys(const std::string &path)
    {
        // Reads entries until the matching '}'. Running out of text first means the braces are
        // unbalanced.
        for (;;) {
            std::string tok = Next();
            if (tok == "}")
                return true;
            if (tok.empty()) {
                Fail("unbalanced braces");
                return false;
            }
            std::string mark;
            // "val" names a registry value under the current key and not a subkey. For example,
            // "val ThreadingModel = s 'Both'" under path P becomes "P @ThreadingModel = s 'Both'".
            if (tok == "NoRemove" || tok == "ForceRemove" || tok == "val") {
                mark = tok;
                tok = Next();
            }
            const std::string name = Unquote(tok);
            std::string line = mark == "val" ? path + " @" + name : path + "\\" + name;
            if (!mark.empty() && mark != "val")
                line += " [" + mark + "]";
            // An optional "= type 'data'" follows the name. The type is a single token such as s
            // or d, and the data is unquoted into the line.
            if (Peek() == "=") {
                Next();
                const std::string type = Next();
                line += " = " + type + " '" + Unquote(Next()) + "'";
            }
            out_.push_back(line);
            // Only keys can own a brace block. A value's entry ends after its data.
            if (mark != "val" && Peek() == "{") {
                Next();
                if (!Keys(path + "\\" + name))
                    return false;
            }
        }
    }

    std::string Unquote(const std::string &s)
    {
        // Strips exactly one pair of enclosing single quotes. Any other token is returned
        // unchanged.
        if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'')
            return s.substr(1, s.size() - 2);
        return s;
    }

    std::string Peek()
    {
        // Reads the next token and then restores pos_, so the lookahead consumes nothing.
        size_t save = pos_;
        std::string tok = Next();
        pos_ = save;
        return tok;
    }

    std::string Next()
    {
        while (pos_ < t_.size() && isspace(static_cast<unsigned char>(t_[pos_])))
            ++pos_;
        if (pos_ >= t_.size())
            return "";
        const char c = t_[pos_];
        // A '{' directly followed by a hex digit, whose nearest '}' lies exactly 37 characters on,
        // is a braced 36-character GUID used as a key name. It is read whole, not as a block
        // opener.
        if (c == '{' && pos_ + 1 < t_.size() && isxdigit(static_cast<unsigned char>(t_[pos_ + 1])) &&
            t_.find('}', pos_) != std::string::npos && t_.find('}', pos_) - pos_ == 37) {
            std::string guid = t_.substr(pos_, 38); // a bare {GUID} key name
            pos_ += 38;
            return guid;
        }
        if (c == '{' || c == '}' || c == '=') {
            ++pos_;
            return std::string(1, c);
        }
        // Quoted text keeps its quotes so Unquote can strip them. An unclosed quote runs to the
        // end of the text.
        if (c == '\'') {
            size_t end = t_.find('\'', pos_ + 1);
            if (end == std::string::npos)
                end = t_.size() - 1;
            std::string tok = t_.substr(pos_, end - pos_ + 1);
            pos_ = end + 1;
            return tok;
        }
        // A bare word ends at whitespace or at a brace or '=', so "= s" after a name splits
        // correctly.
        size_t start = pos_;
        while (pos_ < t_.size() && !isspace(static_cast<unsigned char>(t_[pos_])) &&
               t_[pos_] != '{' && t_[pos_] != '}' && t_[pos_] != '=')
            ++pos_;
        return t_.substr(start, pos_ - start);
    }

    std::vector<std::string> Fail(const std::string &why)
    {
        // The error becomes an output line, so the final comparison with the expected lines fails
        // and shows the reason.
        out_.push_back("PARSE ERROR: " + why);
        return out_;
    }

    std::string t_;
    size_t pos_ = 0;
    std::vector<std::string> out_;
};

std::vector<std::string> ScriptLines(int id)
{
    // The scripts are stored under the custom type "REGISTRY", and their bytes are read as 8-bit
    // text.
    const std::vector<uint8_t> raw = ResourceBytes(id, L"REGISTRY");
    return ScriptFlattener(std::string(raw.begin(), raw.end())).Lines();
}

// Block 2 of both scripts: program ids and the class key.
std::vector<std::string> ClassBlock(const std::string &progId, const std::string &className,
                                    const std::string &clsid)
{
    const std::string libid = GuidText(LIBID_MyMeshvaneLib);
    // Every class-key line shares this prefix; the expected lines follow the script's order.
    const std::string cls = "2 HKCR\\CLSID\\" + clsid;
    return {
        "2 HKCR\\" + progId + ".1 = s '" + className + "'",
        "2 HKCR\\" + progId + ".1\\CLSID = s '" + clsid + "'",
        "2 HKCR\\" + progId + " = s '" + className + "'",
        "2 HKCR\\" + progId + "\\CLSID = s '" + clsid + "'",
        "2 HKCR\\" + progId + "\\CurVer = s '" + progId + ".1'",
        "2 HKCR\\CLSID [NoRemove]",
        cls + " [ForceRemove] = s '" + className + "'",
        cls + " @AppID = s '%APPID%'",
        cls + "\\ProgID = s '" + progId + ".1'",
        cls + "\\VersionIndependentProgID = s '" + progId + "'",
        cls + "\\Programmable [ForceRemove]",
        cls + "\\InprocServer32 = s '%MODULE%'",
        cls + "\\InprocServer32 @ThreadingModel = s 'Both'",
        cls + "\\TypeLib = s '" + libid + "'",
    };
}

TEST(RegistryScripts, AddinScript)
{
    const std::string clsid = GuidText(CLSID_MyMeshvane);
    std::vector<std::string> expected = {
        "1 HKCR\\AppID [NoRemove]",
        "1 HKCR\\AppID\\%APPID% = s 'MyMeshvane'",
        "1 HKCR\\AppID\\MyMeshvane.DLL",
        "1 HKCR\\AppID\\MyMeshvane.DLL @AppID = s '%APPID%'",
    };
    // The add-in script has three blocks: AppID in block 1, the shared class block as block 2, and
    // HKLM as block 3.
    for (const std::string &line : ClassBlock("MyMeshvane.SwAddin", "SwAddin Class", clsid))
        expected.push_back(line);
    const std::string addins = "3 HKLM\\SOFTWARE\\SolidWorks\\AddIns";
    expected.insert(expected.end(), {
        "3 HKLM\\SOFTWARE [NoRemove]",
        "3 HKLM\\SOFTWARE\\SolidWorks [NoRemove]",
        addins + " [NoRemove]",
        addins + "\\" + clsid + " [ForceRemove] = d '0'",
    });

    std::vector<std::string> lines = ScriptLines(IDR_MYMESHVANE);
    // At least two lines are needed before the description line, second from the end, can be
    // checked.
    ASSERT_GE(lines.size(), 2u);
    // The description is free text; it must be there and fit on one line.
    const std::string descPrefix = addins + "\\" + clsid + " @Description = s '";
    // rfind with position 0 tests only whether the line starts with the prefix, so the free
    // description text is not compared.
    ASSERT_EQ(0u, lines[lines.size() - 2].rfind(descPrefix, 0)) << lines[lines.size() - 2];
    // More than ten characters beyond the prefix rules out an empty or token description.
    EXPECT_GT(lines[lines.size() - 2].size(), descPrefix.size() + 10);
    EXPECT_EQ(std::string::npos, lines[lines.size() - 2].find('\n'));
    lines.erase(lines.end() - 2);
    // After the description line is removed, the Title value must be the last line.
    expected.push_back(addins + "\\" + clsid + " @Title = s 'Meshvane for SolidWorks'");
    EXPECT_EQ(expected, lines);
}

TEST(RegistryScripts, BitmapHandlerScript)
{
    EXPECT_EQ(ClassBlock("MyMeshvane.BitmapHandler", "BitmapHandler Class",
                         GuidText(CLSID_BitmapHandler)),
              [] {
                  // The script has only the class block; number it as block 2 to compare.
                  std::vector<std::string> lines = ScriptLines(IDR_BITMAPHANDLER);
                  // Only the first character is rewritten, which works because the block number
                  // here is the single digit 1.
                  for (std::string &l : lines)
                      if (!l.empty() && l[0] == '1')
                          l[0] = '2';
                  return lines;
              }());
}

} // namespace
