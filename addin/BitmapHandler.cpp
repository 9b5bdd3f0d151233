#include "BitmapHandler.h"

#include <olectl.h>

#include <new>

#include "atlmfc/atlbase.h"
#include "atlmfc/comptr.h"
#include "atlmfc/handles.h"

namespace {
// A GDI bitmap deleted when it goes.
class BitmapOwner
{
public:
    explicit BitmapOwner(HBITMAP bitmap) : m_bitmap(bitmap) {}
    ~BitmapOwner()
    {
        if (m_bitmap) DeleteObject(m_bitmap);
    }
    BitmapOwner(const BitmapOwner&) = delete;
    BitmapOwner& operator=(const BitmapOwner&) = delete;
    HBITMAP get() const { return m_bitmap; }

private:
    HBITMAP m_bitmap;
};

// Locks a global memory block for the length of a scope.
class GlobalLockScope
{
public:
    explicit GlobalLockScope(HGLOBAL memory) : m_memory(memory), m_data(memory ? GlobalLock(memory) : nullptr) {}
    ~GlobalLockScope()
    {
        if (m_data) GlobalUnlock(m_memory);
    }
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;
    const void* data() const { return m_data; }

private:
    HGLOBAL m_memory;
    void* m_data;
};

const wchar_t kTempPrefix[] = L"swt";
}

bool CBitmapHandler::MakeTempFilePath(CString& path)
{
    wchar_t folder[MAX_PATH] = {};
    DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH)
        return false;
    wchar_t file[MAX_PATH] = {};
    if (GetTempFileNameW(folder, kTempPrefix, 0, file) == 0)
        return false;
    // The naming made the file: it must not outlive a failure to take its name.
    try {
        path = file;
    } catch (...) {
        DeleteFileW(file);
        throw;
    }
    return true;
}

BOOL CBitmapHandler::WriteBitmapFile(const CString& path, HBITMAP bitmap)
{
    PICTDESC description = {};
    description.cbSizeofstruct = sizeof(description);
    description.picType = PICTYPE_BITMAP;
    description.bmp.hbitmap = bitmap;
    description.bmp.hpal = nullptr;
    CComPtr<IPicture> picture;
    if (FAILED(OleCreatePictureIndirect(&description, IID_IPicture, FALSE, reinterpret_cast<void**>(&picture))) ||
        !picture)
        return FALSE;

    CComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream)
        return FALSE;

    // Wine's picture object writes nothing from SaveAsFile (and still reports success) until it
    // has saved itself once through IPersistStream; a save into a scratch stream first costs
    // little and is harmless on Windows. The byte count is checked below all the same.
    CComQIPtr<IPersistStream> persist(picture);
    CComPtr<IStream> scratch;
    if (persist && SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &scratch)) && scratch)
        persist->Save(scratch, TRUE);

    LONG size = 0;
    if (FAILED(picture->SaveAsFile(stream, TRUE, &size)) || size <= 0)
        return FALSE;

    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(stream, &memory)) || !memory)
        return FALSE;
    GlobalLockScope bytes(memory);
    if (!bytes.data() || GlobalSize(memory) < static_cast<SIZE_T>(size))
        return FALSE;

    CHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return FALSE;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
    return ok && written == static_cast<DWORD>(size) ? TRUE : FALSE;
}

namespace {
// A file made by this call, deleted when the call leaves without handing it out.
class PendingFile
{
public:
    explicit PendingFile(const CString& path) : m_path(path) {}
    ~PendingFile()
    {
        if (m_path) DeleteFileW(m_path);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    void Keep() { m_path = nullptr; }

private:
    const wchar_t* m_path;
};
}

STDMETHODIMP CBitmapHandler::CreateBitmapFileFromResource(unsigned long resID, BSTR* retval)
{
    if (!retval)
        return E_POINTER;
    // No C++ exception may reach the caller: a failure leaves no file behind and retval as it was.
    try {
        BitmapOwner bitmap(static_cast<HBITMAP>(LoadImageW(CAtlBaseModule::GetResourceInstance(),
                                                           MAKEINTRESOURCEW(resID & 0xFFFF), IMAGE_BITMAP, 0, 0,
                                                           LR_CREATEDIBSECTION)));
        if (!bitmap.get())
            return E_FAIL;

        CString path;
        if (!MakeTempFilePath(path))
            return E_FAIL;
        PendingFile made(path);
        if (!WriteBitmapFile(path, bitmap.get()))
            return E_FAIL;

        CComBSTR result(static_cast<const wchar_t*>(path));
        if (!result)
            return E_FAIL;
        m_createdFiles.push_front(path);
        made.Keep();
        *retval = result.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

BOOL CBitmapHandler::DeleteCreatedFiles()
{
    while (!m_createdFiles.empty()) {
        CString path = m_createdFiles.front();
        m_createdFiles.pop_front();
        DeleteFileW(path); // a file already gone or in use is left alone and forgotten
    }
    return TRUE;
}

STDMETHODIMP CBitmapHandler::Dispose()
{
    DeleteCreatedFiles();
    return S_OK;
}
