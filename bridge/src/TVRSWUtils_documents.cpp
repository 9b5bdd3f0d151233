// Document utilities: length unit, saving a copy of the active document, loading DXF files.
#include <stdlib.h>
#include <wchar.h>

#include "TVRSWUtils.h"
#include "atlmfc/comptr.h"

CString TVRSWUtils::m_strLastError;

CString TVRSWUtils::GetLastErrorText()
{
    return m_strLastError;
}

void TVRSWUtils::SetLastErrorText(const CString& text)
{
    m_strLastError = text;
}

namespace
{
// Metres per unit by length-unit code 0 to 4. The foot is twelve inches in double
// arithmetic (0.30479999999999996), not the double nearest to 0.3048.
constexpr double Inch = 0.0254;
constexpr double MetresPerUnit[] = {0.001, 0.01, 1.0, Inch, 12 * Inch};
constexpr int UnitCodeCount = sizeof(MetresPerUnit) / sizeof(MetresPerUnit[0]);

// Owns a search handle of FindFirstFileW.
class FindHandle
{
public:
    explicit FindHandle(HANDLE h) : m_h(h) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle()
    {
        if (IsValid())
            FindClose(m_h);
    }
    bool IsValid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    operator HANDLE() const { return m_h; }

private:
    HANDLE m_h;
};

// Loads the file into a new host document; the document itself is not kept.
bool LoadIntoHost(IHostApp* app, const CString& fileName)
{
    if (!app)
        return false;
    CComBSTR name(fileName);
    CComBSTR arguments(L"");
    CComPtr<IHostModelDoc> doc;
    return app->LoadFileAsDocument(name.m_str, arguments.m_str, &doc) == S_OK;
}

// Whether the two runs of characters are equal as the file system compares names: ordinal,
// ignoring case for every letter (not only A-Z: "\u00C9TUDE" and "\u00E9tude" are one name).
bool SameNameText(const wchar_t* a, const wchar_t* b, size_t length)
{
    return length == 0
           || CompareStringOrdinal(a, static_cast<int>(length), b, static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

// The search pattern "<name>*.dxf" also matches a file whose short 8.3 name fits it (the
// short name of "plan.dxfx" ends in ".DXF"), so every long name is checked again: it must
// begin with the path's file name and end in ".dxf", in any case, as the file system compares.
bool BelongsToPattern(const wchar_t* entry, const wchar_t* stem)
{
    static const wchar_t Extension[] = L".dxf";
    const size_t extensionLength = wcslen(Extension);
    const size_t entryLength = wcslen(entry);
    const size_t stemLength = wcslen(stem);
    if (entryLength < stemLength + extensionLength)
        return false;
    return SameNameText(entry, stem, stemLength)
           && SameNameText(entry + entryLength - extensionLength, Extension, extensionLength);
}
}

BOOL TVRSWUtils::SetModelLengthUnit(IHostModelDoc* model, int unit, double* metresPerUnit)
{
    double factor = 1.0;
    if (unit >= 0 && unit < UnitCodeCount) {
        if (model)
            model->SetLengthUnit(unit);
        factor = MetresPerUnit[unit];
    }
    if (metresPerUnit)
        *metresPerUnit = factor;
    return TRUE;
}

BOOL TVRSWUtils::SaveActiveModelCopy(IHostApp* app, CString fileName)
{
    CComPtr<IHostModelDoc> doc;
    if (app)
        app->GetActiveDocumentLegacy(&doc);
    if (!doc) {
        SetLastErrorText(L"Unable to retrieve active model");
        return FALSE;
    }

    CComBSTR name(fileName);
    // A host that answers without writing the result has not reported a finished save.
    long result = -1;
    const HRESULT hr = doc->SaveCopyAs(name.m_str, 0, VARIANT_TRUE, VARIANT_TRUE, &result);
    doc.Release();
    if (hr == S_OK && result == 0)
        return TRUE;
    SetLastErrorText(L"Unable to extract solid data");
    return FALSE;
}

BOOL TVRSWUtils::ImportDxfFile(IHostApp* app, const CString& fileName)
{
    if (LoadIntoHost(app, fileName))
        return TRUE;
    SetLastErrorText(L"Unable to load DXF file\n");
    return FALSE;
}

BOOL TVRSWUtils::ImportDxfFiles(IHostApp* app, const CString& path, int* loaded)
{
    int count = 0;
    if (loaded)
        *loaded = 0;

    // Parts longer than the split-path limits are refused before any file is looked at.
    wchar_t drive[_MAX_DRIVE] = {};
    wchar_t directory[_MAX_DIR] = {};
    wchar_t name[_MAX_FNAME] = {};
    wchar_t extension[_MAX_EXT] = {};
    if (_wsplitpath_s(path.GetString(), drive, _MAX_DRIVE, directory, _MAX_DIR, name, _MAX_FNAME, extension,
                      _MAX_EXT)
        != 0) {
        SetLastErrorText(L"Unable to read 2D data\n");
        return FALSE;
    }

    CString folder;
    folder.Format(L"%s%s", drive, directory);
    CString stem;
    stem.Format(L"%s%s%s", drive, directory, name);
    CString pattern;
    pattern.Format(L"%s*.dxf", stem.GetString());

    WIN32_FIND_DATAW entry = {};
    FindHandle search(FindFirstFileW(pattern.GetString(), &entry));
    if (!search.IsValid()) {
        SetLastErrorText(L"Unable to read 2D data\n");
        return FALSE;
    }

    BOOL result = TRUE;
    bool found = false;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !BelongsToPattern(entry.cFileName, name))
            continue;
        found = true;
        CString fileName;
        fileName.Format(L"%s%s", folder.GetString(), entry.cFileName);
        if (LoadIntoHost(app, fileName)) {
            ++count;
            if (loaded)
                *loaded = count;
            _wunlink(fileName.GetString());
        } else {
            // The file stays: it may be the only copy of a drawing the host could not read.
            SetLastErrorText(L"Unable to load DXF file\n");
            result = FALSE;
        }
    } while (FindNextFileW(search, &entry));

    if (!found) {
        SetLastErrorText(L"Unable to read 2D data\n");
        return FALSE;
    }
    return result;
}
