#include "ExportCommand.h"

#include <new>

#include "KV3DS.h"
#include "MeshvaneOptionsDlg.h"
#include "ProductCaption.h"
#include "TVRSWON.h"
#include "TVRSWUtils.h"
#include "atlmfc/afxdlgs.h"
#include "atlmfc/comptr.h"
#include "opennurbs.h"

namespace {
const wchar_t kNoActiveModel[] = L"Unable to retrieve active model";
const wchar_t kNeedsExtension[] = L"Please specify a file name with an .3ds extension";
const wchar_t kOptionsFailed[] = L"Unable to show the export options.";
const wchar_t kSaveDialogFailed[] = L"Unable to show the Save dialog.";
const wchar_t kOutOfMemory[] = L"Not enough memory to export the document.";
const wchar_t kExtension[] = L".3ds";
const int kExtensionLength = 4;
const wchar_t kDefaultExtension[] = L"3ds";
const wchar_t kDefaultFileName[] = L"Export.3ds";
const wchar_t kFilter[] = L"3D Studio 3DS Files (*.3ds)|*.3ds||";
const double kQuarterTurn = 1.5707963267948966;

// The path a caller handed over must name a .3ds file: it ends right behind the first ".3ds",
// found in any case, and keeps its own letters.
bool CutAtExtension(CString& path)
{
    CString lower(path);
    lower.MakeLower();
    int at = lower.Find(kExtension);
    if (at < 0)
        return false;
    path = path.Left(at + kExtensionLength);
    return true;
}

// Sets the document's meshing quality for the length of the extraction and puts the old one
// back when the extraction is over, however it ends. A quality the host could not report
// cannot be put back.
class MeshingQualityScope
{
public:
    MeshingQualityScope(IHostModelDoc* document, long quality) : m_document(document)
    {
        m_known = SUCCEEDED(document->GetMeshingQuality(&m_saved));
        document->SetMeshingQuality(quality);
    }
    ~MeshingQualityScope() { Restore(); }
    MeshingQualityScope(const MeshingQualityScope&) = delete;
    MeshingQualityScope& operator=(const MeshingQualityScope&) = delete;

    void Restore()
    {
        if (m_document && m_known)
            m_document->SetMeshingQuality(m_saved);
        m_document = nullptr;
    }

private:
    IHostModelDoc* m_document;
    long m_saved = 0;
    bool m_known = false;
};

// Steps from the meshing on: the document's quality is the chosen one only while the bridge
// extracts, and the document is released before anything else happens.
BOOL MeshAndWrite(IHostApp* host, CComPtr<IHostModelDoc>& document, const CString& path, int resolution, int yUp)
{
    ON_ClassArray<ON_Mesh> meshes;
    BOOL extracted = FALSE;
    {
        MeshingQualityScope quality(document, resolution);
        extracted = TVRSWON::GetActiveDocumentMeshes(host, meshes, nullptr);
        quality.Restore();
    }
    document.Release();

    if (!extracted) {
        ShowWarning(host, TVRSWON::GetLastErrorText());
        return FALSE;
    }

    if (yUp == 1) {
        for (int i = 0; i < meshes.Count(); ++i)
            meshes[i].Rotate(kQuarterTurn, ON_3dVector(1.0, 0.0, 0.0), ON_3dPoint(0.0, 0.0, 0.0));
    }

    if (KV3DS::MeshTo3DS(meshes, path))
        return TRUE;
    ShowWarning(host, KV3DS::GetError());
    return FALSE;
}
}

BOOL GetExportOptions(int* resolution, int* yUp, bool* notShown)
{
    // The dialog's template and resources are the add-in's own, whatever module state the
    // caller runs under; the caller's state comes back after the dialog object is gone.
    AFX_MAINTAIN_STATE2 moduleState(AfxGetStaticModuleState());
    INT_PTR result = IDCANCEL;
    {
        CMeshvaneOptionsDlg dialog(nullptr);
        result = dialog.DoModal();
        if (result == IDOK) {
            *resolution = dialog.m_resolution;
            *yUp = dialog.m_yUp;
        }
    }
    if (notShown)
        *notShown = result != IDOK && result != IDCANCEL;
    return result == IDOK ? TRUE : FALSE;
}

BOOL ExportActiveDocument(IHostApp* host, CString path)
{
    CComPtr<IHostModelDoc> document;
    host->GetActiveDocument(&document);
    if (!document) {
        ShowWarning(host, kNoActiveModel);
        return FALSE;
    }

    CWnd* parent = TVRSWUtils::GetHostFrameWnd(host);

    if (path.IsEmpty()) {
        CFileDialog saveDialog(FALSE, kDefaultExtension, kDefaultFileName,
                               OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, parent, 0, TRUE);
        INT_PTR chosen = saveDialog.DoModal();
        if (chosen == IDCANCEL)
            return FALSE;
        if (chosen != IDOK) {
            // The dialog could not be shown at all: there is no path to write to.
            ShowWarning(host, kSaveDialogFailed);
            return FALSE;
        }
        path = saveDialog.GetPathName();
    } else if (!CutAtExtension(path)) {
        ShowWarning(host, kNeedsExtension);
        return FALSE;
    }

    int resolution = 0;
    int yUp = 0;
    bool optionsNotShown = false;
    if (!GetExportOptions(&resolution, &yUp, &optionsNotShown)) {
        // Cancel ends the export without a word; a dialog that could not be shown at all must
        // not lead to an export with options nobody chose.
        if (optionsNotShown)
            ShowWarning(host, kOptionsFailed);
        return FALSE;
    }

    try {
        return MeshAndWrite(host, document, path, resolution, yUp);
    } catch (const std::bad_alloc&) {
        // The meshes are gone with the stack and the document has its quality back.
        ShowWarning(host, kOutOfMemory);
        return FALSE;
    }
}
