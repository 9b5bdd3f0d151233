// Host utilities: version index and name, version check, main window.
#include <stdlib.h>

#include "TVRSWUtils.h"
#include "atlmfc/afxwin.h"
#include "atlmfc/comptr.h"

// Maps the host's revision text to a row of the name table, warns the user when that row differs
// from the one expected, and gives the host's main frame window either as a raw handle or as a
// window object. CheckHostVersion relies on GetHostVersionIndex and indexes the table with the
// expected row. Both frame getters share one helper that reads the stored 32-bit value and then
// widen it to a handle.
const CString HostVersionNames[HostVersionNameCount] = {
    L"SolidWorks ????",
    L"SolidWorks 2000",
    L"SolidWorks 2001",
    L"SolidWorks 2001 Plus",
    L"SolidWorks 2003",
    L"SolidWorks 2004",
    L"SolidWorks 2005",
    L"SolidWorks 2006",
    L"SolidWorks 2007",
    L"SolidWorks 2008",
    L"SolidWorks 2009",
    L"SolidWorks 2010",
    L"SolidWorks 2011",
    L"SolidWorks 2012",
    L"SolidWorks 2013",
};

namespace
{
// Revisions 16 to 21 have rows 9 to 14.
constexpr int FirstKnownMajor = 16;
constexpr int LastKnownMajor = 21;
constexpr int FirstKnownIndex = 9;

// The main frame's window handle as the host keeps it: a 32-bit value.
bool GetHostFrameHandle(IHostApp* app, long& handle)
{
    if (!app)
        return false;
    CComPtr<IHostFrame> frame;
    if (app->GetMainFrame(&frame) != S_OK || !frame)
        return false;
    long value = 0;
    if (frame->GetWindowHandle(&value) != S_OK)
        return false;
    // The output is written only on success, so callers set it to 0 beforehand.
    handle = value;
    return true;
}

// A handle kept in a 32-bit long widens by sign extension.
HWND HandleFromLong(long value)
{
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(value));
}
}

int TVRSWUtils::GetHostVersionIndex(IHostApp* app)
{
    CString text;
    if (app) {
        CComBSTR revision;
        if (SUCCEEDED(app->GetRevisionText(&revision)) && revision.m_str)
            text = revision.ToString();
    }

    // For example, "18.0.1" has its dot at 2, so the major part is "18", and 18 - 16 + 9 gives row
    // 11. Text with no dot gives an empty major part, which _wtoi reads as 0, so the result is row
    // 0.
    const int dot = text.Find(L'.');
    const CString major = dot >= 0 ? text.Left(dot) : CString();
    const int number = _wtoi(major.GetString());
    if (number >= FirstKnownMajor && number <= LastKnownMajor)
        return number - FirstKnownMajor + FirstKnownIndex;
    return 0;
}

BOOL TVRSWUtils::CheckHostVersion(IHostApp* app, int expectedIndex)
{
    if (GetHostVersionIndex(app) == expectedIndex)
        return TRUE;

    // An index outside the table is warned about under the table's unknown-revision name.
    const bool known = expectedIndex >= 0 && expectedIndex < HostVersionNameCount;
    CString message;
    message.Format(L"This add-in is designed to work with %s only",
                   HostVersionNames[known ? expectedIndex : 0].GetString());
    MessageBoxW(nullptr, message, L"Incompatible SolidWorks Version", 0x30);
    return FALSE;
}

HWND TVRSWUtils::GetActivePopupWindow()
{
    HWND active = GetActiveWindow();
    if (!active)
        return nullptr;
    // This gives the most recently active popup owned by the active window, or that window itself
    // when it owns none.
    return GetLastActivePopup(active);
}

HWND TVRSWUtils::GetHostFrameHwnd(IHostApp* app)
{
    long handle = 0;
    if (!GetHostFrameHandle(app, handle))
        return nullptr;
    return HandleFromLong(handle);
}

CWnd* TVRSWUtils::GetHostFrameWnd(IHostApp* app)
{
    long handle = 0;
    // A zero handle is refused here as well as a failed read.
    if (!GetHostFrameHandle(app, handle) || handle == 0)
        return nullptr;
    return CWnd::FromHandle(HandleFromLong(handle));
}
