// A DLL with its own copy of the class library, as the add-in has.
#include <windows.h>

#include "atlmfc/afxwin.h"
#include "test_ids.h"

extern "C" {

__declspec(dllexport) HINSTANCE ModuleStaticInstance() { return AfxGetStaticModuleState()->m_hCurrentResourceHandle; }

__declspec(dllexport) HINSTANCE ModuleCurrentResources() { return AfxGetResourceHandle(); }

__declspec(dllexport) INT_PTR RunModuleDialog(BOOL ownState)
{
    AFX_MAINTAIN_STATE2 state(ownState ? AfxGetStaticModuleState() : nullptr);
    CDialog dialog(IDD_MODULE);
    return dialog.DoModal();
}
}
