/*
 * Runs the export options dialog, which loads the resolution slider and the Y-up check from the
 * current user's registry key when it opens and writes them back only when OK gets past data
 * exchange.
 */
#include "MeshvaneOptionsDlg.h"

#include "TVRGUI.h"

const wchar_t OptionsRegistryKey[] = L"Software\\Tavrin\\Meshvane for SolidWorks";

namespace {
const wchar_t kResolutionValue[] = L"Resolution";
const wchar_t kYUpValue[] = L"Y Up";
const int kDefaultResolution = 50;
const int kDefaultYUp = 0;
}

// The dialog handles no window message of its own.
BEGIN_MESSAGE_MAP(CMeshvaneOptionsDlg, CDialog)
END_MESSAGE_MAP()

CMeshvaneOptionsDlg::CMeshvaneOptionsDlg(CWnd* parent)
    : CDialog(IDD, parent), m_resolution(0), m_yUp(0)
{
}

void CMeshvaneOptionsDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Slider(dx, IDC_RESOLUTION, m_resolution);
    DDX_Check(dx, IDC_YUP, m_yUp);
}

BOOL CMeshvaneOptionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    TVRRegistry registry;
    registry.SetKey(OptionsRegistryKey, 1);
    // A value never stored reads as 50 for the resolution and unticked for Y up.
    m_resolution = registry.ReadInt(kResolutionValue, kDefaultResolution);
    m_yUp = registry.ReadBool(kYUpValue, kDefaultYUp);
    UpdateData(FALSE);
    return TRUE;
}

void CMeshvaneOptionsDlg::OnOK()
{
    // A failed exchange keeps the dialog open and leaves the registry as it was.
    if (!UpdateData(TRUE))
        return;

    TVRRegistry registry;
    registry.SetKey(OptionsRegistryKey, 1);
    registry.WriteInt(kResolutionValue, m_resolution);
    registry.WriteBool(kYUpValue, m_yUp);
    CDialog::OnOK();
}
