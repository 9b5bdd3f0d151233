/*
 * Defines the test COM module, its object map and shared counters, the methods of the two test
 * classes, and registry and type-library helpers for the COM tests. The module object is declared
 * before the object map and relies on the map being constant-initialised. Each registry helper
 * opens its key for reading through CRegKey and treats a key it cannot open as failure, or as
 * "<missing>" in DumpKey. DumpInto lists a key's values, then its subkeys, recursing with two more
 * spaces of indent per level. TestTypeLibRegistration registers the type library held in the
 * executable when built and unregisters version 1.0 when destroyed.
 */
#include "test_module.h"

#include <vector>

#include "atlmfc/handles.h"

const CLSID CLSID_TestWidget = {0x001D5AEA, 0x5518, 0x4D92, {0x97, 0xD5, 0x8C, 0xB4, 0xCD, 0xBB, 0x97, 0x3B}};
const CLSID CLSID_TestGadget = {0x2A15A6F9, 0xA5DA, 0x49A6, {0x8C, 0x70, 0x65, 0x99, 0x8E, 0x0D, 0x22, 0x8E}};

// The module is defined before the object map on purpose: the map is constant-initialised,
// so the module's constructor already sees it.
CTestModule TheTestModule;

// Each entry ties a CLSID to its class, so the module can create and register both classes.
BEGIN_OBJECT_MAP(TestObjectMap)
    OBJECT_ENTRY(CLSID_TestWidget, CTestWidget)
    OBJECT_ENTRY(CLSID_TestGadget, CTestGadget)
END_OBJECT_MAP()

LONG TestCounters::liveWidgets = 0;
// All counters start at zero. The widget's constructor and destructor keep liveWidgets equal to
// the number of widgets alive, and ObjectMain(true) of each class bumps that class's start
// counter.
LONG TestCounters::widgetObjectMainStarts = 0;
LONG TestCounters::gadgetObjectMainStarts = 0;
// Both failure switches start off, so construction and registration succeed unless a test sets
// them.
bool CTestWidget::s_failConstruct = false;
bool CTestGadget::s_failRegistry = false;

STDMETHODIMP CTestWidget::Greet(BSTR name, BSTR* result)
{
    // A null output pointer is refused before anything is allocated; a null name counts as empty,
    // so Greet(null) yields "Hello, ".
    if (!result) return E_POINTER;
    std::wstring text = L"Hello, " + std::wstring(name ? name : L"");
    *result = SysAllocString(text.c_str());
    // SysAllocString gives null when allocation fails, and that is reported as E_OUTOFMEMORY.
    return *result ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CTestWidget::Add(LONG a, LONG b, LONG* sum)
{
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
}

STDMETHODIMP CTestWidget::Ping(LONG* value)
{
    // The widget answers 1 and the gadget 2 through the same ITestPlain method, so a caller can
    // tell which class served it.
    if (!value) return E_POINTER;
    *value = 1;
    return S_OK;
}

STDMETHODIMP CTestGadget::Ping(LONG* value)
{
    if (!value) return E_POINTER;
    *value = 2;
    return S_OK;
}

std::wstring ExePath()
{
    wchar_t buffer[MAX_PATH] = {};
    // A null module handle asks for the running executable's path; the zero-filled buffer makes a
    // failed call return an empty string.
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return buffer;
}

namespace {

// Appends one line per value, as "val 'name' " followed by s '...' for strings, d N for DWORDs or
// type N otherwise. Then it appends one "key 'name'" line per subkey, followed by that subkey's
// own dump.
void DumpInto(HKEY key, const std::wstring& indent, std::wstring& out)
{
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        // nameLen and size are in/out arguments that the call overwrites, so both are reset on
        // every pass.
        DWORD nameLen = 512, type = 0, size = 0;
        BYTE data[2048];
        size = sizeof(data);
        // Any failure, including the end-of-items result, ends the value walk.
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        out += indent + L"val '" + name + L"' ";
        if (type == REG_SZ)
            out += L"s '" + std::wstring(reinterpret_cast<const wchar_t*>(data)) + L"'";
        else if (type == REG_DWORD)
            out += L"d " + std::to_wstring(*reinterpret_cast<const DWORD*>(data));
        else
            out += L"type " + std::to_wstring(type);
        out += L"\n";
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD nameLen = 512;
        if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out += indent + L"key '" + name + L"'\n";
        CRegKey child;
        // A subkey that cannot be opened for reading is listed but not descended into.
        if (child.Open(key, name, KEY_READ) == ERROR_SUCCESS) DumpInto(child, indent + L"  ", out);
    }
}

}  // namespace

std::wstring DumpKey(HKEY root, const std::wstring& path)
{
    CRegKey key;
    if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS) return L"<missing>";
    std::wstring out;
    DumpInto(key, L"", out);
    return out;
}

bool KeyExists(HKEY root, const std::wstring& path)
{
    CRegKey key;
    return key.Open(root, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

bool ReadString(HKEY root, const std::wstring& path, const wchar_t* name, std::wstring& out)
{
    CRegKey key;
    if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the type and byte size; values that are not
    // strings are rejected here.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
    // Gets one extra zero-initialised character for termination: 10 bytes (four characters plus
    // terminator) give 10/2+1 = 6 wchar_t.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return false;
    // Copies up to the first null character.
    out = buffer.data();
    return true;
}

bool ReadDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD& out)
{
    CRegKey key;
    if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS) return false;
    return key.QueryDWORDValue(name, out) == ERROR_SUCCESS;
}

TestTypeLibRegistration::TestTypeLibRegistration()
{
    CComPtr<ITypeLib> lib;
    // REGKIND_REGISTER also writes the library's registry entries. The HRESULT is kept for the
    // test to check, and the loaded interface is released when lib leaves scope.
    result = LoadTypeLibEx(ExePath().c_str(), REGKIND_REGISTER, &lib);
}

TestTypeLibRegistration::~TestTypeLibRegistration()
{
    // Removes the neutral-locale, 64-bit registration of version 1.0, whatever result the
    // constructor got.
    UnRegisterTypeLib(LIBID_MeshvaneTestLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
}
