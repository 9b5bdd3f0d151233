// Host utilities of the bridge library: version name and main window, the document's length
// unit, saving a copy, loading DXF files.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "hostapi.h"
#include "atlmfc/cstring.h"

class CWnd;

// Product names by host version index; row 0 names a revision the table does not know.
constexpr int HostVersionNameCount = 15;
extern const CString HostVersionNames[HostVersionNameCount];

// Static members only; never instantiated.
class TVRSWUtils
{
public:
    TVRSWUtils() = delete;

    // 0 to 14, an index into HostVersionNames.
    static int GetHostVersionIndex(IHostApp* app);
    // TRUE when the host's index equals `expectedIndex`; otherwise FALSE after a warning box.
    static BOOL CheckHostVersion(IHostApp* app, int expectedIndex);
    // The last active pop-up of the calling thread's active window; NULL without one.
    static HWND GetActivePopupWindow();
    // The host's main window; NULL when the host cannot give it.
    static HWND GetHostFrameHwnd(IHostApp* app);
    // The class library's window object for the host's main window; NULL without a window.
    // The object belongs to the class library.
    static CWnd* GetHostFrameWnd(IHostApp* app);

    // Sets the document's length unit (codes 0 to 4) and gives the metres per unit; another
    // code changes nothing and gives 1.0. Always TRUE.
    static BOOL SetModelLengthUnit(IHostModelDoc* model, int unit, double* metresPerUnit);
    // Saves a copy of the active document into the file.
    static BOOL SaveActiveModelCopy(IHostApp* app, CString fileName);
    // Loads one DXF file into a new host document.
    static BOOL ImportDxfFile(IHostApp* app, const CString& fileName);
    // Loads, then deletes, every DXF file of the path's folder whose name begins with the
    // path's file name; `loaded` counts the files that loaded.
    static BOOL ImportDxfFiles(IHostApp* app, const CString& path, int* loaded);

    // The text of the last failure of SaveActiveModelCopy, ImportDxfFile or ImportDxfFiles.
    static CString GetLastErrorText();
    static void SetLastErrorText(const CString& text);

    static CString m_strLastError;
};
