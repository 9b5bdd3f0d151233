// The host's type library registered under LIBID_SldWorks at the host's major version.
#include <map>

#include "hostsim/host.h"
#include "test_support.h"

using namespace hostsim;
using namespace hostsim_test;

namespace {

std::wstring TlbPath()
{
    // HOSTSIM_TLB comes from the build; its forward slashes become backslashes, as in ExamplesDir.
    std::wstring path = Widen(HOSTSIM_TLB);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring RegistryText(const std::wstring& key)
{
    // RegQueryValueW takes the buffer size in bytes, hence sizeof rather than MAX_PATH. An absent
    // key or a failed query gives "<missing>", which the tests compare against instead of failing
    // here.
    wchar_t text[MAX_PATH] = {};
    LONG size = sizeof text;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), text, &size) != ERROR_SUCCESS) return L"<missing>";
    return text;
}

std::wstring LibraryKey()
{
    // 40 characters hold the 38-character braced GUID text plus its terminator.
    wchar_t guid[40] = {};
    StringFromGUID2(LIBID_SldWorks, guid, 40);
    return std::wstring(L"TypeLib\\") + guid;
}

struct Registration {
    // Registers on construction and keeps the HRESULT for the test to assert on. The destructor
    // unregisters that major version even when an ASSERT leaves the test early.
    explicit Registration(WORD major) : major(major) { result = RegisterHostTypeLibrary(TlbPath().c_str(), major); }
    ~Registration() { UnregisterHostTypeLibrary(major); }
    WORD major;
    HRESULT result;
};

// Owns a FUNCDESC.
struct Function {
    // The FUNCDESC is released only if GetFuncDesc handed one out. The ITypeInfo is not AddRef'd,
    // so it must outlive this object.
    Function(ITypeInfo* info, UINT index) : info(info) { result = info->GetFuncDesc(index, &desc); }
    ~Function()
    {
        if (desc) info->ReleaseFuncDesc(desc);
    }
    ITypeInfo* info;
    FUNCDESC* desc = nullptr;
    HRESULT result;
};

}  // namespace

TEST(TypeLibrary, RegisteredAtHostVersionDescribesTheEvents)
{
    Registration registration(21);
    ASSERT_EQ(registration.result, S_OK);
    // Version 21.0, spelt in hexadecimal as the registry spells type library versions.
    EXPECT_EQ(RegistryText(LibraryKey() + L"\\15.0\\FLAGS"), L"0");
    // The win64 value under locale 0 names the registered library file, which must exist on disk.
    const std::wstring copy = RegistryText(LibraryKey() + L"\\15.0\\0\\win64");
    EXPECT_NE(GetFileAttributesW(copy.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(copy);
    EXPECT_NE(RegistryText(LibraryKey() + L"\\15.0"), L"<missing>");

    CComPtr<ITypeLib> library;
    // Asks for exactly 21.0 with locale 0, the version that was just registered.
    ASSERT_EQ(LoadRegTypeLib(LIBID_SldWorks, 21, 0, 0, &library), S_OK);
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->wMajorVerNum, 21);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    EXPECT_EQ(attributes->syskind, SYS_WIN64);
    library->ReleaseTLibAttr(attributes);

    CComPtr<ITypeInfo> events;
    ASSERT_EQ(library->GetTypeInfoOfGuid(DIID_IHostAppEvents, &events), S_OK);
    TYPEATTR* type = nullptr;
    ASSERT_EQ(events->GetTypeAttr(&type), S_OK);
    // Kind and count are copied out first, because the TYPEATTR may not be read after
    // ReleaseTypeAttr.
    const TYPEKIND kind = type->typekind;
    const WORD functions = type->cFuncs;
    events->ReleaseTypeAttr(type);
    EXPECT_EQ(kind, TKIND_DISPATCH);

    // The events an add-in handles: dispid -> parameter count.
    std::map<MEMBERID, short> found;
    // Each function is recorded by its dispid. Dispid 4 must take a BSTR first, and dispid 12 must
    // take a 4-byte integer second.
    for (UINT i = 0; i < functions; ++i) {
        Function function(events, i);
        ASSERT_EQ(function.result, S_OK);
        found[function.desc->memid] = function.desc->cParams;
        if (function.desc->memid == 4) {
            EXPECT_EQ(function.desc->lprgelemdescParam[0].tdesc.vt, VT_BSTR);
        }
        if (function.desc->memid == 12) {
            EXPECT_EQ(function.desc->lprgelemdescParam[1].tdesc.vt, VT_I4);
        }
    }
    // Other dispids may also be present; only these four must exist, each with exactly this many
    // parameters.
    const std::map<MEMBERID, short> expected = {{4, 1}, {5, 0}, {11, 0}, {12, 2}};
    for (const auto& [id, params] : expected) {
        ASSERT_TRUE(found.count(id)) << "dispid " << id;
        EXPECT_EQ(found[id], params) << "dispid " << id;
    }
}

TEST(TypeLibrary, EachVersionLoadsOnlyAsItself)
{
    // Two major versions are registered side by side under the same library GUID.
    Registration v14(14), v21(21);
    ASSERT_EQ(v14.result, S_OK);
    ASSERT_EQ(v21.result, S_OK);
    struct Case {
        WORD major, minor;
        bool loads;
    };
    // Only the exact registered versions load. 13.0 and 1.0 have no registration, 21.1 asks for a
    // higher minor than was registered, and 0.0 must not match either.
    const Case cases[] = {{14, 0, true}, {21, 0, true}, {13, 0, false}, {21, 1, false}, {0, 0, false}, {1, 0, false}};
    for (const Case& c : cases) {
        CComPtr<ITypeLib> library;
        HRESULT hr = LoadRegTypeLib(LIBID_SldWorks, c.major, c.minor, 0, &library);
        EXPECT_EQ(SUCCEEDED(hr), c.loads) << c.major << "." << c.minor << " hr=" << std::hex << hr;
        if (library) {
            TLIBATTR* attributes = nullptr;
            ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
            // A version that loads must report the major that was asked for, so a request for 14
            // is never served by the 21 file.
            EXPECT_EQ(attributes->wMajorVerNum, c.major);
            library->ReleaseTLibAttr(attributes);
        }
    }
}

TEST(TypeLibrary, UnregisterRemovesTheVersionAndThenTheLibrary)
{
    {
        Registration v21(21);
        ASSERT_EQ(v21.result, S_OK);
        // The copy's path is read before unregistering, so that its deletion can be checked
        // afterwards.
        const std::wstring copy = RegistryText(LibraryKey() + L"\\15.0\\0\\win64");
        // The version is unregistered while v21 is still alive; v21's destructor calls
        // UnregisterHostTypeLibrary again later and ignores the result.
        EXPECT_EQ(UnregisterHostTypeLibrary(21), S_OK);
        EXPECT_EQ(GetFileAttributesW(copy.c_str()), INVALID_FILE_ATTRIBUTES);
        CComPtr<ITypeLib> library;
        EXPECT_TRUE(FAILED(LoadRegTypeLib(LIBID_SldWorks, 21, 0, 0, &library)));
        EXPECT_EQ(RegistryText(LibraryKey()), L"<missing>") << "no version left: the library's key goes too";
        // A second unregistration finds nothing to remove and answers S_FALSE rather than failing.
        EXPECT_EQ(UnregisterHostTypeLibrary(21), S_FALSE);
    }
    // With both versions registered, removing 21 must leave 14 loadable. v21's destructor then
    // repeats the already-done removal.
    Registration v14(14), v21(21);
    EXPECT_EQ(UnregisterHostTypeLibrary(21), S_OK);
    CComPtr<ITypeLib> library;
    EXPECT_EQ(LoadRegTypeLib(LIBID_SldWorks, 14, 0, 0, &library), S_OK);
}

TEST(TypeLibrary, BadFilesAreRefused)
{
    ScratchDir dir;
    const std::wstring text = dir.Write("not-a-library.tlb", "This is not a type library, only some text.");
    // The three refusals: a file that is not a type library, a path to no file, and a null path.
    EXPECT_EQ(RegisterHostTypeLibrary(text.c_str(), 21), TYPE_E_INVDATAREAD);
    EXPECT_EQ(RegisterHostTypeLibrary(dir.File("missing.tlb").c_str(), 21), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegisterHostTypeLibrary(nullptr, 21), E_INVALIDARG);
    // None of the refused calls may leave a 21.0 key behind.
    EXPECT_EQ(RegistryText(LibraryKey() + L"\\15.0"), L"<missing>");
}
