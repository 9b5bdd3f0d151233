// The export options dialog: mesh resolution and whether the Y axis points upwards.
#pragma once

#include "atlmfc/afxwin.h"
#include "resource.h"

// Where the two options live, under the current user's hive.
extern const wchar_t OptionsRegistryKey[];

class CMeshvaneOptionsDlg : public CDialog
{
public:
    enum { IDD = IDD_MESHVANE_OPTIONS };

    explicit CMeshvaneOptionsDlg(CWnd* parent = nullptr);
    ~CMeshvaneOptionsDlg() override = default;

    int m_resolution; // slider position 0..100, the document's meshing quality
    int m_yUp;        // 1 when "Y Axis points upwards" is ticked

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    DECLARE_MESSAGE_MAP()
};
