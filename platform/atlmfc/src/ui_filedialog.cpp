// The common Open / Save dialog: the shell's item dialog, or the classic dialog.
#include "atlmfc/afxdlgs.h"

#include <shobjidl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "atlmfc/comptr.h"

namespace {

// A string the shell allocated with the task allocator.
struct CoTaskMemFreer
{
    // The deleter of CoTaskString, so a path from GetDisplayName is freed with CoTaskMemFree on
    // every return path.
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemFreer>;

// "label|pattern|label|pattern||" into its (label, pattern) pairs.
std::vector<std::pair<std::wstring, std::wstring>> ParseFilter(const CString& filter)
{
    // Splitting keeps empty parts: "Text|*.txt|All|*.*||" gives Text, *.txt, All, *.* and one
    // empty part, which yields the pairs (Text, *.txt) and (All, *.*); a label with no pattern
    // after it is dropped.
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t ch : filter.str()) {
        if (ch == L'|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.empty()) parts.push_back(part);
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // "||" ends the list
        pairs.emplace_back(parts[i], parts[i + 1]);
    }
    return pairs;
}

// Leading dots are stripped, so ".txt" and "..txt" both become "txt"; null gives an empty string.
CString WithoutLeadingDot(const wchar_t* extension)
{
    if (!extension) return CString();
    while (*extension == L'.') ++extension;
    return CString(extension);
}

}  // namespace

// The dialog template id is 0, and the unnamed DWORD argument is ignored.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, const wchar_t* lpszDefExt, const wchar_t* lpszFileName, DWORD dwFlags,
                         const wchar_t* lpszFilter, CWnd* pParentWnd, DWORD, BOOL bVistaStyle)
    : CDialog(0, pParentWnd),
      m_bOpenFileDialog(bOpenFileDialog),
      m_dwFlags(dwFlags),
      m_bVistaStyle(bVistaStyle),
      m_defExt(WithoutLeadingDot(lpszDefExt)),
      m_initialName(lpszFileName),
      m_filter(lpszFilter)
{
}

CFileDialog::~CFileDialog() = default;

// With no backslash, ReverseFind returns -1 and Mid(0) returns the whole path.
CString CFileDialog::GetFileName() const { return m_pathName.Mid(m_pathName.ReverseFind(L'\\') + 1); }

INT_PTR CFileDialog::DoModal()
{
    // Cleared first, so a cancelled or failed dialog leaves no path from an earlier run.
    m_pathName.Empty();
    HWND owner = PreModalOwner();
    if (m_bVistaStyle) {
        bool shown = false;
        // shown tells whether the shell dialog got as far as Show; until then any failure returns
        // with shown false, and the classic dialog runs instead.
        INT_PTR result = DoModalVista(owner, shown);
        if (shown) return result;
        // The shell's dialog object is not available here (COM not initialised on this
        // thread, for example): the classic dialog does the same job.
    }
    return DoModalClassic(owner);
}

INT_PTR CFileDialog::DoModalVista(HWND owner, bool& shown)
{
    shown = false;
    CComPtr<IFileDialog> dialog;
    HRESULT hr = CoCreateInstance(m_bOpenFileDialog ? CLSID_FileOpenDialog : CLSID_FileSaveDialog, nullptr,
                                  CLSCTX_INPROC_SERVER, __uuidof(IFileDialog), reinterpret_cast<void**>(&dialog));
    if (FAILED(hr) || !dialog) return -1;

    std::vector<std::pair<std::wstring, std::wstring>> filter = ParseFilter(m_filter);
    std::vector<COMDLG_FILTERSPEC> specs;
    // The specs point into the strings held by filter, which lives until this function returns.
    for (const auto& entry : filter) specs.push_back({entry.first.c_str(), entry.second.c_str()});
    if (!specs.empty()) {
        if (FAILED(dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data()))) return -1;
        // File type indexes are 1-based here, so 1 selects the first filter.
        dialog->SetFileTypeIndex(1);
    }
    if (!m_defExt.IsEmpty() && FAILED(dialog->SetDefaultExtension(m_defExt))) return -1;
    if (!m_initialName.IsEmpty() && FAILED(dialog->SetFileName(m_initialName))) return -1;

    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options))) return -1;
    options |= FOS_FORCEFILESYSTEM;
    // These four options are cleared and then set only from the matching OFN flags, so the
    // dialog's own defaults for them do not apply.
    options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_OVERWRITEPROMPT | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST |
                                                    FOS_NOCHANGEDIR);
    if (m_dwFlags & OFN_OVERWRITEPROMPT) options |= FOS_OVERWRITEPROMPT;
    if (m_dwFlags & OFN_FILEMUSTEXIST) options |= FOS_FILEMUSTEXIST;
    if (m_dwFlags & OFN_PATHMUSTEXIST) options |= FOS_PATHMUSTEXIST;
    if (m_dwFlags & OFN_NOCHANGEDIR) options |= FOS_NOCHANGEDIR;
    if (FAILED(dialog->SetOptions(options))) return -1;

    shown = true;
    hr = dialog->Show(owner);
    // A cancel is reported as IDCANCEL; any other failure after Show gives -1, without the classic
    // fallback.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return IDCANCEL;
    if (FAILED(hr)) return -1;

    CComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(&item)) || !item) return -1;
    wchar_t* rawPath = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &rawPath)) || !rawPath) return -1;
    CoTaskString path(rawPath);
    m_pathName = path.get();
    return IDOK;
}

INT_PTR CFileDialog::DoModalClassic(HWND owner)
{
    // The filter with NUL separators and a double NUL at the end.
    std::wstring filter;
    for (const auto& entry : ParseFilter(m_filter)) {
        filter += entry.first;
        filter += L'\0';
        filter += entry.second;
        filter += L'\0';
    }
    filter += L'\0';

    // The buffer holds 32768 characters; the initial name is copied, truncated if needed, so at
    // least one NUL always follows it.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring& initial = m_initialName.str();
    std::copy(initial.begin(), initial.begin() + std::min(initial.size(), file.size() - 1), file.begin());

    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    // A filter with no pairs is just the final NUL, one character long, and then no filter is
    // passed.
    ofn.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = m_defExt.IsEmpty() ? nullptr : m_defExt.GetString();
    ofn.Flags = m_dwFlags | OFN_EXPLORER;

    BOOL chosen = m_bOpenFileDialog ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    if (chosen) {
        m_pathName = file.data();
        return IDOK;
    }
    // CommDlgExtendedError returns 0 when the user cancelled, and an error code otherwise.
    return CommDlgExtendedError() == 0 ? IDCANCEL : -1;
}
