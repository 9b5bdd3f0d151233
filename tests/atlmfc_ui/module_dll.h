// A DLL with its own copy of the class library and a dialog template of its own.
#pragma once

#include <windows.h>

extern "C" {
// The module the DLL's copy of the library takes as its own (its static module state).
__declspec(dllimport) HINSTANCE ModuleStaticInstance();
// Runs the dialog IDD_MODULE; with ownState under the DLL's static module state, else under
// the current one.
__declspec(dllimport) INT_PTR RunModuleDialog(BOOL ownState);
// The resource module current in the DLL's copy of the library.
__declspec(dllimport) HINSTANCE ModuleCurrentResources();
}
