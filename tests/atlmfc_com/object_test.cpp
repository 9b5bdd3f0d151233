// Objects, interface maps, the cached class factory, the module's lock count, clean-up
// functions and server registration.
#include <gtest/gtest.h>

#include "test_module.h"

namespace {

class ObjectTest : public ::testing::Test
{
protected:
    // Each test starts with construction enabled and the module unlocked, and TearDown demands no
    // live widget and no lock at the end, so each test must release every object and factory it
    // takes.
    void SetUp() override
    {
        CTestWidget::s_failConstruct = false;
        ASSERT_EQ(0, TheTestModule.GetLockCount());
    }
    void TearDown() override
    {
        EXPECT_EQ(0, TestCounters::liveWidgets);
        EXPECT_EQ(0, TheTestModule.GetLockCount());
    }
    ComScope com;
};

// A controlling unknown for aggregation attempts.
class Outer : public IUnknown
{
public:
    STDMETHOD(QueryInterface)(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, since this stack object is never freed through Release; it only serves as a
    // non-null outer unknown.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
};

TEST_F(ObjectTest, ModuleConstructionGaveEachClassItsStartUpCall)
{
    // Each class's start-up call ran once while the module was built.
    EXPECT_EQ(1, TestCounters::widgetObjectMainStarts);
    EXPECT_EQ(1, TestCounters::gadgetObjectMainStarts);
    EXPECT_TRUE(InlineIsEqualGUID(CAtlModule::m_libid, LIBID_MeshvaneTestLib));
    EXPECT_EQ(static_cast<CAtlModule*>(&TheTestModule), _pAtlModule);
}

TEST_F(ObjectTest, LiveObjectsLockTheModule)
{
    CComObject<CTestWidget>* a = nullptr;
    CComObject<CTestWidget>* b = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestWidget>::CreateInstance(&a));
    ASSERT_EQ(S_OK, CComObject<CTestWidget>::CreateInstance(&b));
    // CreateInstance leaves the reference count at 0 yet already locks the module, so two unheld
    // objects give a lock count of 2 and unloading is refused.
    EXPECT_EQ(0, a->m_dwRef);
    EXPECT_EQ(2, TheTestModule.GetLockCount());
    EXPECT_EQ(S_FALSE, TheTestModule.DllCanUnloadNow());
    CComPtr<ITestWidget> holdA(a);
    CComPtr<ITestWidget> holdB(b);
    // Dropping the only reference destroys the object, which removes its lock.
    holdA.Release();
    EXPECT_EQ(1, TheTestModule.GetLockCount());
    holdB.Release();
    EXPECT_EQ(0, TheTestModule.GetLockCount());
    EXPECT_EQ(S_OK, TheTestModule.DllCanUnloadNow());
}

TEST_F(ObjectTest, QueryInterfaceFollowsTheMap)
{
    CComObject<CTestWidget>* raw = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestWidget>::CreateInstance(&raw));
    CComPtr<ITestWidget> widget(raw);

    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, widget->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    // IUnknown resolves through the map's first entry, ITestWidget.
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<ITestWidget*>(raw)), unknown.p);  // the first entry
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, widget->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    EXPECT_EQ(static_cast<IDispatch*>(static_cast<ITestWidget*>(raw)), dispatch.p);
    CComPtr<ITestPlain> plain;
    ASSERT_EQ(S_OK, widget->QueryInterface(IID_ITestPlain, reinterpret_cast<void**>(&plain)));
    LONG value = 0;
    EXPECT_EQ(S_OK, plain->Ping(&value));
    EXPECT_EQ(1, value);
    // widget, unknown, dispatch and plain each hold one reference: 4.
    EXPECT_EQ(4, raw->m_dwRef);

    // Starts non-null so the test sees QueryInterface clear the out pointer on failure.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, widget->QueryInterface(IID_IClassFactory, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, widget->QueryInterface(IID_IUnknown, nullptr));
}

TEST_F(ObjectTest, ClassFactoryCreatesLocksAndRefusesAggregation)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, TheTestModule.DllGetClassObject(CLSID_TestWidget, IID_IClassFactory,
                                                    reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(1, TheTestModule.GetLockCount());  // held by someone besides the map

    CComPtr<IClassFactory> again;
    ASSERT_EQ(S_OK, TheTestModule.DllGetClassObject(CLSID_TestWidget, IID_IClassFactory,
                                                    reinterpret_cast<void**>(&again)));
    // A repeated lookup returns the cached factory and takes no further module lock.
    EXPECT_EQ(factory.p, again.p);  // the cached factory
    EXPECT_EQ(1, TheTestModule.GetLockCount());
    again.Release();

    Outer outer;
    void* out = reinterpret_cast<void*>(1);
    // An outer unknown is refused whatever the IID; the out pointer is nulled and no widget is
    // left alive.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_ITestWidget, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, TestCounters::liveWidgets);

    CComPtr<ITestWidget> widget;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITestWidget, reinterpret_cast<void**>(&widget)));
    EXPECT_EQ(2u, widget->AddRef());  // the new object's count was 1
    EXPECT_EQ(1u, widget->Release());
    // One lock for the factory and one for the widget.
    EXPECT_EQ(2, TheTestModule.GetLockCount());

    // LockServer adds a lock of its own: 3. Releasing the widget and then the factory leaves only
    // this one.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(3, TheTestModule.GetLockCount());
    widget.Release();
    EXPECT_EQ(2, TheTestModule.GetLockCount());
    factory.Release();
    EXPECT_EQ(1, TheTestModule.GetLockCount());  // the server lock alone
    EXPECT_EQ(S_FALSE, TheTestModule.DllCanUnloadNow());

    // The factory is fetched again only to call LockServer(FALSE), which removes the server lock
    // so the module can unload.
    ASSERT_EQ(S_OK, TheTestModule.DllGetClassObject(CLSID_TestWidget, IID_IClassFactory,
                                                    reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Release();
    EXPECT_EQ(S_OK, TheTestModule.DllCanUnloadNow());
}

TEST_F(ObjectTest, ObjectThatCannotAnswerOrConstructIsDestroyed)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, TheTestModule.DllGetClassObject(CLSID_TestWidget, IID_IClassFactory,
                                                    reinterpret_cast<void**>(&factory)));
    void* out = reinterpret_cast<void*>(1);
    // The widget is built, cannot answer IClassFactory and is destroyed, so no widget stays alive.
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, TestCounters::liveWidgets);

    // With s_failConstruct set, construction fails with E_ACCESSDENIED through the factory and
    // through CComObject::CreateInstance alike, and both out pointers come back null.
    CTestWidget::s_failConstruct = true;
    EXPECT_EQ(E_ACCESSDENIED, factory->CreateInstance(nullptr, IID_ITestWidget, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, TestCounters::liveWidgets);
    CComObject<CTestWidget>* raw = reinterpret_cast<CComObject<CTestWidget>*>(1);
    EXPECT_EQ(E_ACCESSDENIED, CComObject<CTestWidget>::CreateInstance(&raw));
    EXPECT_EQ(nullptr, raw);
    CTestWidget::s_failConstruct = false;
    factory.Release();
}

TEST_F(ObjectTest, ClassObjectLookUp)
{
    void* out = reinterpret_cast<void*>(1);
    // An interface id is not a class the module serves, so the lookup fails with
    // CLASS_E_CLASSNOTAVAILABLE and a null out pointer.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, TheTestModule.DllGetClassObject(IID_ITestWidget, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    CComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, TheTestModule.DllGetClassObject(CLSID_TestGadget, IID_IUnknown,
                                                    reinterpret_cast<void**>(&factory)));
    // The class object answers IUnknown and IClassFactory but not ITestPlain.
    EXPECT_EQ(E_NOINTERFACE, TheTestModule.DllGetClassObject(CLSID_TestGadget, IID_ITestPlain, &out));
    CComQIPtr<IClassFactory> cf(factory);
    ASSERT_TRUE(cf);
    CComPtr<ITestPlain> gadget;
    ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_ITestPlain, reinterpret_cast<void**>(&gadget)));
    LONG value = 0;
    EXPECT_EQ(S_OK, gadget->Ping(&value));
    // The gadget's Ping answers 2 where the widget's answers 1, so the factory built a gadget.
    EXPECT_EQ(2, value);
}

// A second, short-lived module: clean-up functions run latest first at its destruction,
// and the global interface table is made once.
class ScratchModule : public CAtlModuleT<ScratchModule>
{
};

std::vector<int> g_cleanupOrder;
// Records the integer carried in the data pointer, so the order of clean-up calls can be checked.
void __stdcall RecordCleanup(void* data)
{
    g_cleanupOrder.push_back(static_cast<int>(reinterpret_cast<INT_PTR>(data)));
}

TEST_F(ObjectTest, ModuleRunsCleanUpFunctionsAndOwnsTheGlobalInterfaceTable)
{
    // Building a module replaces _pAtlModule and destroying it sets it to null, so the test module
    // is saved here and put back at the end.
    CAtlModule* saved = _pAtlModule;
    g_cleanupOrder.clear();
    {
        ScratchModule scratch;
        EXPECT_EQ(static_cast<CAtlModule*>(&scratch), _pAtlModule);
        EXPECT_EQ(S_OK, scratch.AddTermFunc(&RecordCleanup, reinterpret_cast<void*>(1)));
        EXPECT_EQ(S_OK, scratch.AddTermFunc(&RecordCleanup, reinterpret_cast<void*>(2)));
        EXPECT_EQ(S_OK, scratch.AddTermFunc(&RecordCleanup, reinterpret_cast<void*>(3)));
        // Removing the entry for 2 leaves 1 and 3 to run.
        scratch.RemoveTermFunc(&RecordCleanup, reinterpret_cast<void*>(2));
        CComPtr<IGlobalInterfaceTable> git1, git2;
        ASSERT_EQ(S_OK, scratch.GetGITPtr(&git1));
        ASSERT_EQ(S_OK, scratch.GetGITPtr(&git2));
        EXPECT_TRUE(git1.p != nullptr);
        // The global interface table is created on first request; later requests return the same
        // pointer.
        EXPECT_EQ(git1.p, git2.p);
        // Lock and Unlock return the new count: 1, then 0.
        EXPECT_EQ(1, scratch.Lock());
        EXPECT_EQ(0, scratch.Unlock());
        EXPECT_TRUE(g_cleanupOrder.empty());
    }
    // Clean-up runs latest first when the block ends, and the removed entry is skipped: 3, then 1.
    EXPECT_EQ((std::vector<int>{3, 1}), g_cleanupOrder);
    EXPECT_EQ(nullptr, _pAtlModule);
    _pAtlModule = saved;
}

class ServerRegistrationTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        CTestGadget::s_failRegistry = false;
        // Clears leftovers of an earlier interrupted run before the test, and again after it.
        Clean();
    }
    void TearDown() override
    {
        CTestGadget::s_failRegistry = false;
        Clean();
        ObjectTest::TearDown();
    }
    static void Clean()
    {
        TheTestModule.DllUnregisterServer();
        // DllUnregisterServer keeps the AddIns parent, so the host tree is deleted here as well.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\MeshvaneTestHost");
    }
    static bool TypeLibRegistered()
    {
        CComPtr<ITypeLib> lib;
        // Version 1.0 of the test library loads only while the module's registration is in place.
        return SUCCEEDED(LoadRegTypeLib(LIBID_MeshvaneTestLib, 1, 0, LOCALE_NEUTRAL, &lib));
    }
};

const wchar_t* const kWidgetClsidKey = L"CLSID\\{001D5AEA-5518-4D92-97D5-8CB4CDBB973B}";
const wchar_t* const kWidgetAddInKey = L"SOFTWARE\\MeshvaneTestHost\\AddIns\\{001D5AEA-5518-4D92-97D5-8CB4CDBB973B}";

TEST_F(ServerRegistrationTest, RegisterAndUnregisterTheServer)
{
    ASSERT_EQ(S_OK, TheTestModule.DllRegisterServer());
    std::wstring s;
    DWORD d = 1;
    EXPECT_TRUE(ReadString(HKEY_CLASSES_ROOT, kWidgetClsidKey, nullptr, s));
    EXPECT_EQ(L"Widget Class", s);
    EXPECT_TRUE(ReadString(HKEY_CLASSES_ROOT, kWidgetClsidKey, L"AppID", s));
    EXPECT_EQ(L"", s);  // "%APPID%" is the empty text
    EXPECT_TRUE(ReadString(HKEY_CLASSES_ROOT, std::wstring(kWidgetClsidKey) + L"\\InprocServer32", nullptr, s));
    EXPECT_EQ(ExePath(), s);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(kWidgetClsidKey) + L"\\Programmable"));
    EXPECT_TRUE(ReadString(HKEY_CLASSES_ROOT, L"MeshvaneTest.Widget\\CurVer", nullptr, s));
    EXPECT_EQ(L"MeshvaneTest.Widget.1", s);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID\\MeshvaneTestWidget.EXE"));
    EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, kWidgetAddInKey, nullptr, d));
    EXPECT_EQ(0u, d);
    EXPECT_TRUE(ReadString(HKEY_LOCAL_MACHINE, kWidgetAddInKey, L"Title", s));
    EXPECT_EQ(L"Test Widget", s);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"MeshvaneTest.Gadget.1"));
    EXPECT_TRUE(TypeLibRegistered());

    // A second registration must leave the widget's keys exactly as the first did.
    std::wstring once = DumpKey(HKEY_CLASSES_ROOT, kWidgetClsidKey) + DumpKey(HKEY_LOCAL_MACHINE, kWidgetAddInKey);
    ASSERT_EQ(S_OK, TheTestModule.DllRegisterServer());
    EXPECT_EQ(once, DumpKey(HKEY_CLASSES_ROOT, kWidgetClsidKey) + DumpKey(HKEY_LOCAL_MACHINE, kWidgetAddInKey));

    // Unregistration removes the classes' own keys and the type library but keeps shared parents
    // such as CLSID, AppID and the AddIns key.
    ASSERT_EQ(S_OK, TheTestModule.DllUnregisterServer());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kWidgetClsidKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"MeshvaneTest.Widget"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"MeshvaneTest.Widget.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"MeshvaneTest.Gadget.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"AppID\\MeshvaneTestWidget.EXE"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kWidgetAddInKey));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\MeshvaneTestHost\\AddIns"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_FALSE(TypeLibRegistered());
}

TEST_F(ServerRegistrationTest, FirstFailingScriptEndsTheRegistration)
{
    CTestGadget::s_failRegistry = true;
    // The gadget's failing script stops registration with its error; the widget, registered before
    // it, keeps its keys and the type library is not registered.
    EXPECT_EQ(E_ACCESSDENIED, TheTestModule.DllRegisterServer());
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kWidgetClsidKey));  // the class before it stays written
    EXPECT_FALSE(TypeLibRegistered());
    // Unregistration reports the same error, yet the widget's keys are still removed.
    EXPECT_EQ(E_ACCESSDENIED, TheTestModule.DllUnregisterServer());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kWidgetClsidKey));
}

}  // namespace
