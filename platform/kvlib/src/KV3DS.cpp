/*
 * MeshTo3DS checks the path, hands the meshes to kv3ds::WriteFile3DS and turns each failure,
 * thrown exceptions included, into text. That text is kept in one process-wide string under a
 * mutex, and GetError returns a copy of it.
 */
#include "KV3DS.h"

#include "Writer3DS.h"

#include <exception>
#include <mutex>
#include <new>

namespace {

std::mutex g_errorLock;
// Set only on failure, so a successful call leaves the previous text in place.
CString g_error;

void SetError(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(g_errorLock);
    g_error = CString(text);
}

int Write(const ON_ClassArray<ON_Mesh>& meshes, const CString& path)
{
    std::wstring error;
    if (path.IsEmpty()) {
        SetError(L"No file name was given for the 3D Studio file.");
        return 0;
    }
    if (!kv3ds::WriteFile3DS(meshes, path.str(), error)) {
        SetError(error);
        return 0;
    }
    return 1;
}

} // namespace

int KV3DS::MeshTo3DS(const ON_ClassArray<ON_Mesh>& meshes, CString path)
{
    try {
        return Write(meshes, path);
    } catch (const std::bad_alloc&) {
        SetError(std::wstring(L"Not enough memory to write ") + path.str() + L".");
    } catch (const std::exception& e) {
        // what() is narrow text; each char is widened on its own, which keeps ASCII unchanged.
        std::string what = e.what();
        SetError(std::wstring(L"Unable to write ") + path.str() + L": " +
                 std::wstring(what.begin(), what.end()));
    }
    return 0;
}

CString KV3DS::GetError()
{
    std::lock_guard<std::mutex> lock(g_errorLock);
    return g_error;
}
