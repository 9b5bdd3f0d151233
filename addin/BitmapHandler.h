// Writes the DLL's toolbar bitmaps to temporary image files for the host, and deletes them.
#pragma once

#include <list>

#include "MyMeshvane.h"
#include "atlmfc/atlcom.h"
#include "atlmfc/cstring.h"
#include "resource.h"

class CBitmapHandler : public CComObjectRootEx<CComSingleThreadModel>,
                       public CComCoClass<CBitmapHandler, &CLSID_BitmapHandler>,
                       public IDispatchImpl<IBitmapHandler, &IID_IBitmapHandler, &LIBID_MyMeshvaneLib, 1, 0>
{
public:
    CBitmapHandler() = default;
    virtual ~CBitmapHandler() = default;

    DECLARE_REGISTRY_RESOURCEID(IDR_BITMAPHANDLER)
    DECLARE_NOT_AGGREGATABLE(CBitmapHandler)

    BEGIN_COM_MAP(CBitmapHandler)
        COM_INTERFACE_ENTRY(IBitmapHandler)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    // IBitmapHandler
    STDMETHOD(CreateBitmapFileFromResource)(unsigned long resID, BSTR* retval) override;
    STDMETHOD(Dispose)() override;

    // A new empty temporary file "swt????.tmp" in the user's temporary folder.
    static bool MakeTempFilePath(CString& path);
    // The bitmap as the system's picture object saves it; TRUE when every byte was written.
    static BOOL WriteBitmapFile(const CString& path, HBITMAP bitmap);
    // Deletes every file made so far, newest first.
    BOOL DeleteCreatedFiles();

private:
    std::list<CString> m_createdFiles; // newest first
};
