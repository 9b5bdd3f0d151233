// The COM server: module object, application object, object map and the DLL's entry points.
#include "BitmapHandler.h"
#include "MyMeshvaneAddin.h"
#include "atlmfc/afxwin.h"
#include "atlmfc/atlbase.h"

class CMyMeshvaneModule : public CAtlDllModuleT<CMyMeshvaneModule>
{
public:
    DECLARE_LIBID(LIBID_MyMeshvaneLib)
    DECLARE_OBJECT_MAP(ObjectMap)
};

class CMyMeshvaneApp : public CWinApp
{
public:
    CMyMeshvaneApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override { return CWinApp::InitInstance(); }
    int ExitInstance() override { return CWinApp::ExitInstance(); }
};

// Both classes can be created through DllGetClassObject and are written to the registry by
// DllRegisterServer.
BEGIN_OBJECT_MAP(ObjectMap)
    OBJECT_ENTRY(CLSID_BitmapHandler, CBitmapHandler)
    OBJECT_ENTRY(CLSID_MyMeshvane, CMyMeshvane)
END_OBJECT_MAP()

CMyMeshvaneModule TheModule;
CMyMeshvaneApp TheApp;

// The result of the MFC application's InitInstance decides whether the DLL loads; thread
// notifications are turned off, so only attach and detach arrive.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        return TheApp.InitInstance();
    }
    if (reason == DLL_PROCESS_DETACH)
        TheApp.ExitInstance();
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    AFX_MAINTAIN_STATE2 state(AfxGetStaticModuleState());
    // The DLL may unload only when MFC, under this DLL's own module state, and ATL's lock count
    // both report nothing outstanding.
    return AfxDllCanUnloadNow() == S_OK && TheModule.GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return TheModule.DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer()
{
    return TheModule.DllRegisterServer();
}

STDAPI DllUnregisterServer()
{
    return TheModule.DllUnregisterServer();
}
