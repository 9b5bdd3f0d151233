// The class library's common file dialog.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "atlmfc/afxwin.h"
#include "atlmfc/cstring.h"

// The Open or Save dialog. In the Vista style it uses the shell's IFileOpenDialog /
// IFileSaveDialog (COM must be initialised on the thread); when that object cannot be made
// it falls back to the classic GetOpenFileNameW / GetSaveFileNameW dialog.
//
// Flags honoured: OFN_OVERWRITEPROMPT (ask before an existing file is replaced),
// OFN_HIDEREADONLY (no read-only box; the Vista dialog never has one), OFN_FILEMUSTEXIST,
// OFN_PATHMUSTEXIST, OFN_NOCHANGEDIR. The filter is "label|pattern|label|pattern||".
class CFileDialog : public CDialog
{
public:
    explicit CFileDialog(BOOL bOpenFileDialog, const wchar_t* lpszDefExt = nullptr,
                         const wchar_t* lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         const wchar_t* lpszFilter = nullptr, CWnd* pParentWnd = nullptr,
                         DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    ~CFileDialog() override;

    // IDOK with a chosen file; IDCANCEL when the user cancelled; -1 when the dialog could
    // not be shown (GetPathName then stays empty).
    INT_PTR DoModal() override;

    // The chosen file's full path after IDOK (the default extension appended by the dialog
    // to a name typed without one); empty before.
    CString GetPathName() const { return m_pathName; }
    // The file name part of GetPathName.
    CString GetFileName() const;

    BOOL m_bOpenFileDialog;
    DWORD m_dwFlags;
    BOOL m_bVistaStyle;

private:
    INT_PTR DoModalVista(HWND owner, bool& shown);
    INT_PTR DoModalClassic(HWND owner);

    CString m_defExt;
    CString m_initialName;
    CString m_filter;  // as given, '|' separated
    CString m_pathName;
};
