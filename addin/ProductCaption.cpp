/*
 * Builds the add-in's caption from the running host's version and uses it to title warnings, the
 * help-file launch and the About box. BuildProductCaption writes the shared ProductCaption buffer.
 * ShowHelpFile and ShowAboutBox rebuild it before anything else, so their titles name the current
 * host. ShowWarning only reads the buffer, so it shows whatever caption was last built.
 */
#include "ProductCaption.h"

#include <cstdlib>
#include <cwchar>
#include <shellapi.h>

#include "TVRGUI.h"
#include "TVRSWUtils.h"
#include "atlmfc/cstring.h"

wchar_t ProductCaption[256] = {};

namespace {
const wchar_t kProductName[] = L"Meshvane for";
const int kVersionMajor = 1;
const int kVersionMinor = 0;
const wchar_t kModuleName[] = L"Meshvane.dll";
const wchar_t kHelpFailed[] = L"Error displaying Meshvane for SolidWorks help file.";
}

void BuildProductCaption(IHostApp* host)
{
    int index = TVRSWUtils::GetHostVersionIndex(host);
    CString caption;
    caption.Format(L"%s %s version %d.%d", kProductName, HostVersionNames[index].GetString(),
                   kVersionMajor, kVersionMinor);
    // wcsncpy leaves the text unterminated when it copies all 255 characters, so the last slot is
    // zeroed by hand; a longer caption is cut to 255 characters.
    wcsncpy(ProductCaption, caption.GetString(), _countof(ProductCaption) - 1);
    ProductCaption[_countof(ProductCaption) - 1] = L'\0';
}

void ShowWarning(IHostApp* host, const wchar_t* text)
{
    MessageBoxW(TVRSWUtils::GetHostFrameHwnd(host), text, ProductCaption, MB_OK | MB_ICONWARNING);
}

void ShowHelpFile(IHostApp* host)
{
    BuildProductCaption(host);

    // The help file lies beside the add-in's DLL. Without a module of that name the lookup falls
    // back to the process's executable, and so to the host's program folder.
    HMODULE module = GetModuleHandleW(kModuleName);
    wchar_t fileName[MAX_PATH] = {};
    GetModuleFileNameW(module, fileName, MAX_PATH);

    wchar_t drive[_MAX_DRIVE] = {};
    wchar_t directory[_MAX_DIR] = {};
    // Only the drive and folder are kept, so the help file name replaces the module's own name.
    _wsplitpath(fileName, drive, directory, nullptr, nullptr);
    CString helpPath;
    helpPath.Format(L"%s%sMeshvane.chm", drive, directory);

    HINSTANCE opened = ShellExecuteW(nullptr, L"open", helpPath, L"", nullptr, SW_SHOW);
    // ShellExecuteW signals failure with a value of 32 or less, for example when no .chm lies
    // beside the module; the warning is then titled with the caption just built.
    if (reinterpret_cast<UINT_PTR>(opened) <= 32)
        ShowWarning(host, kHelpFailed);
}

void ShowAboutBox(IHostApp* host)
{
    BuildProductCaption(host);
    CString caption(ProductCaption);
    TVRGUIUtils::About(caption, nullptr);
}
