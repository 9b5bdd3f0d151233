#include "ExportCommand.h"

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
const wchar_t kExtension[] = L".3ds";
const int kExtensionLength = 4;
const wchar_t kDefaultExtension[] = L"3ds";
const wchar_t kDefaultFileName[] = L"Export.3ds";
const wchar_t kFilter[] = L"3D Studio 3DS Files (*.3ds)|*.3ds||";
const double kQuarterTurn = 1.5707963267948966;

// Runs the options dialog under the add-in's own module state, so that its template is found
// among the add-in's resources; returns what the dialog returned.
INT_PTR RunOptionsDialog(int* resolution, int* yUp)
{
    AFX_MAINTAIN_STATE2 moduleState(AfxGetStaticModuleState());
    CMeshvaneOptionsDlg dialog(nullptr);
    INT_PTR result = dialog.DoModal();
    if (result == IDOK) {
        *resolution = dialog.m_resolution;
        *yUp = dialog.m_yUp;
    }
    return result;
}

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
}

BOOL GetExportOptions(int* resolution, int* yUp)
{
    return RunOptionsDialog(resolution, yUp) == IDOK ? TRUE : FALSE;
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
    INT_PTR options = RunOptionsDialog(&resolution, &yUp);
    if (options == IDCANCEL)
        return FALSE;
    if (options != IDOK) {
        // The dialog could not be shown at all: never export with options nobody chose.
        ShowWarning(host, kOptionsFailed);
        return FALSE;
    }

    long savedQuality = 0;
    bool qualityKnown = SUCCEEDED(document->GetMeshingQuality(&savedQuality));
    document->SetMeshingQuality(resolution);

    ON_ClassArray<ON_Mesh> meshes;
    BOOL extracted = TVRSWON::GetActiveDocumentMeshes(host, meshes, nullptr);

    // A quality the host could not report cannot be put back; otherwise it always is.
    if (qualityKnown)
        document->SetMeshingQuality(savedQuality);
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
