// The add-in object that the host creates, connects and disconnects.
#pragma once

#include "MyMeshvane.h"
#include "atlmfc/atlcom.h"
#include "atlmfc/atlevent.h"
#include "atlmfc/comptr.h"
#include "hostapi.h"
#include "resource.h"

class CMyMeshvane;
typedef IDispEventImpl<0, CMyMeshvane, &DIID_IHostAppEvents, &LIBID_SldWorks, 14, 0> CMyMeshvaneHostEvents;

class CMyMeshvane : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CMyMeshvane, &CLSID_MyMeshvane>,
                    public IDispatchImpl<IMyMeshvane, &IID_IMyMeshvane, &LIBID_MyMeshvaneLib, 1, 0>,
                    public ISwAddin,
                    public CMyMeshvaneHostEvents
{
public:
    CMyMeshvane() = default;

    DECLARE_REGISTRY_RESOURCEID(IDR_MYMESHVANE)
    DECLARE_NOT_AGGREGATABLE(CMyMeshvane)

    BEGIN_COM_MAP(CMyMeshvane)
        COM_INTERFACE_ENTRY(IMyMeshvane)
        COM_INTERFACE_ENTRY2(IDispatch, IMyMeshvane)
        COM_INTERFACE_ENTRY(ISwAddin)
    END_COM_MAP()

    BEGIN_SINK_MAP(CMyMeshvane)
        SINK_ENTRY_EX(0, DIID_IHostAppEvents, 4, OnHostEvent4)
        SINK_ENTRY_EX(0, DIID_IHostAppEvents, 11, OnHostEvent11)
        SINK_ENTRY_EX(0, DIID_IHostAppEvents, 12, OnHostEvent12)
        SINK_ENTRY_EX(0, DIID_IHostAppEvents, 5, OnHostEvent5)
    END_SINK_MAP()

    // IMyMeshvane: the commands the host calls back by name.
    STDMETHOD(ToolbarCallback0)() override;
    STDMETHOD(ToolbarEnable0)(long* status) override;
    STDMETHOD(CMeshvane_Export)() override;
    STDMETHOD(CMeshvane_Help)() override;
    STDMETHOD(CMeshvane_About)() override;
    STDMETHOD(CMeshvane_SaveAs)(BSTR FileName) override;

    // The host's events; acknowledged, nothing more.
    virtual HRESULT __stdcall OnHostEvent4();
    virtual HRESULT __stdcall OnHostEvent5();
    virtual HRESULT __stdcall OnHostEvent11();
    virtual HRESULT __stdcall OnHostEvent12();

    // Releases the command manager, then the host application, if still held. Declared after
    // the event handlers: its slots follow theirs.
    virtual ~CMyMeshvane();

    // ISwAddin
    STDMETHOD(ConnectToHost)(IDispatch* hostApp, long cookie, VARIANT_BOOL* connected) override;
    STDMETHOD(DisconnectFromHost)(VARIANT_BOOL* disconnected) override;

    // A new reference to the host application; empty while none is held.
    CComPtr<IHostApp> GetHostApp() const { return m_hostApp; }
    int HostEventTypeLibMajor() const;
    VARIANT_BOOL AdviseHostEvents();
    VARIANT_BOOL UnadviseHostEvents();

    // The command group, command tabs and Save-As file type in the host.
    void AddHostUi();
    void RemoveHostUi();

private:
    // The steps of ConnectToHost; may throw.
    HRESULT Connect(IDispatch* hostApp, long cookie, VARIANT_BOOL* connected);
    // Takes out what a failed connect had put into the host; gives back the failure.
    HRESULT AbandonConnect(VARIANT_BOOL* connected, HRESULT failure);

    CComPtr<IHostApp> m_hostApp;
    CComPtr<IHostCommandManager> m_commandManager;
    long m_addinCookie = 0;
    long m_hostMajorRevision = 0;
    long m_hostMinorRevision = 0;
};
