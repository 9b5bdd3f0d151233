// The test executable's COM module, its two creatable classes and shared test helpers.
#pragma once

#include <string>

#include "atlmfc/atlevent.h"
#include "atlcom_testlib.h"

// The test classes' ids (as in their registry scripts).
extern const CLSID CLSID_TestWidget;
extern const CLSID CLSID_TestGadget;

class CTestModule : public CAtlDllModuleT<CTestModule>
{
public:
    DECLARE_LIBID(LIBID_MeshvaneTestLib)
    DECLARE_OBJECT_MAP(TestObjectMap)
};

extern CTestModule TheTestModule;

// Counts of the test classes' life events.
struct TestCounters
{
    static LONG liveWidgets;
    static LONG widgetObjectMainStarts;
    static LONG gadgetObjectMainStarts;
};

class CTestWidget : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CTestWidget, &CLSID_TestWidget>,
                    public IDispatchImpl<ITestWidget, &IID_ITestWidget, &LIBID_MeshvaneTestLib, 1, 0>,
                    public ITestPlain
{
public:
    CTestWidget() { ++TestCounters::liveWidgets; }
    virtual ~CTestWidget() { --TestCounters::liveWidgets; }

    DECLARE_REGISTRY_RESOURCEID(201)
    DECLARE_NOT_AGGREGATABLE(CTestWidget)

    BEGIN_COM_MAP(CTestWidget)
        COM_INTERFACE_ENTRY(ITestWidget)
        COM_INTERFACE_ENTRY2(IDispatch, ITestWidget)
        COM_INTERFACE_ENTRY_IID(IID_ITestPlain, ITestPlain)
    END_COM_MAP()

    static void __stdcall ObjectMain(bool starting)
    {
        if (starting) ++TestCounters::widgetObjectMainStarts;
    }

    // When set, FinalConstruct fails with E_ACCESSDENIED.
    static bool s_failConstruct;
    HRESULT FinalConstruct() { return s_failConstruct ? E_ACCESSDENIED : S_OK; }

    STDMETHOD(Greet)(BSTR name, BSTR* result) override;
    STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override;
    STDMETHOD(Ping)(LONG* value) override;
};

class CTestGadget : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CTestGadget, &CLSID_TestGadget>,
                    public ITestPlain
{
public:
    BEGIN_COM_MAP(CTestGadget)
        COM_INTERFACE_ENTRY(ITestPlain)
    END_COM_MAP()

    // When set, the registration script of the class fails.
    static bool s_failRegistry;
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister)
    {
        if (s_failRegistry) return E_ACCESSDENIED;
        return _pAtlModule->UpdateRegistryFromResourceS(202, bRegister);
    }
    static void __stdcall ObjectMain(bool starting)
    {
        if (starting) ++TestCounters::gadgetObjectMainStarts;
    }

    STDMETHOD(Ping)(LONG* value) override;
};

// The full path of the test executable.
std::wstring ExePath();
// The registry below `path` as text: keys, values (type and data), sorted as the registry
// enumerates them; "<missing>" when the key does not exist.
std::wstring DumpKey(HKEY root, const std::wstring& path);
bool KeyExists(HKEY root, const std::wstring& path);
// Reads a REG_SZ value (empty name: default); false when missing or of another type.
bool ReadString(HKEY root, const std::wstring& path, const wchar_t* name, std::wstring& out);
bool ReadDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD& out);

// Initialises COM on the test's thread for the life of the object.
class ComScope
{
public:
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// Registers the test type library (a resource of the executable) for the life of the object.
class TestTypeLibRegistration
{
public:
    TestTypeLibRegistration();
    ~TestTypeLibRegistration();
    HRESULT result = E_FAIL;
};
