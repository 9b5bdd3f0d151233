// The toolbar bitmap provider of the real Meshvane.dll, created through COM: the files it
// writes into the temporary folder, byte by byte, and their removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

#include "resource.h"
#include "server_support.h"

using namespace addintest;

namespace {

// The four toolbar bitmap ids in a fixed order. The size table in the first test is read in this
// same order, and the newest-first check in the Dispose test reverses it.
const unsigned long kBitmapIds[] = {IDB_ITEM_ICONS_SMALL, IDB_ITEM_ICONS_LARGE, IDB_GROUP_ICON_SMALL,
                                    IDB_GROUP_ICON_LARGE};

// Keeps what follows the last backslash. With no backslash, npos + 1 wraps to 0, so the whole
// string comes back.
std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

std::wstring Lower(std::wstring text)
{
    // Lowercases in place by the system's rules, so paths from the DLL and from TempFolder()
    // compare equal whatever letter case each side uses.
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Sets an environment variable for the length of a scope.
class ScopedEnvironment
{
public:
    // Keeps the variable's earlier value so that the destructor can put it back.
    ScopedEnvironment(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        wchar_t old[32768];
        // 32768 wide characters is the largest value an environment variable can hold. The call
        // returns the length without the terminator when the value fits, the needed size when it
        // does not, and 0 when the variable is missing.
        DWORD n = GetEnvironmentVariableW(name, old, 32768);
        // Only a present, non-empty value that was read whole counts as "had". An existing empty
        // value is therefore removed, not restored, on exit.
        m_had = n > 0 && n < 32768;
        if (m_had) m_old = old;
        SetEnvironmentVariableW(name, value.c_str());
    }
    // Passing nullptr deletes the variable, so a variable that was absent before the scope is
    // absent after it.
    ~ScopedEnvironment() { SetEnvironmentVariableW(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }
    // Not copyable, so that only one destructor restores the variable.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring m_name;
    std::wstring m_old;
    bool m_had = false;
};

// Stand-ins for the system calls the provider makes to write its file.
std::vector<std::wstring> g_openedForWriting;  // with whether the file existed, as "path|1"

// Put in place of the DLL's CreateFileW import. Opens without write access go through to the real
// call. An open for writing is logged with a "|1" or "|0" suffix for whether the file already
// existed, then refused with ERROR_ACCESS_DENIED.
HANDLE WINAPI RefuseWriting(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                            DWORD flags, HANDLE templateFile)
{
    if (!(access & GENERIC_WRITE)) return CreateFileW(name, access, share, security, creation, flags, templateFile);
    g_openedForWriting.push_back(std::wstring(name) + (FileExists(name) ? L"|1" : L"|0"));
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI WriteAllButOne(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    // Writes one byte fewer than asked and reports that real count, so the call succeeds but the
    // written count comes up short. A request of 0 bytes stays 0 instead of wrapping to
    // 0xFFFFFFFF.
    return WriteFile(file, data, size > 0 ? size - 1 : 0, written, overlapped);
}

BOOL WINAPI WriteNothing(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED)
{
    // Fails outright, with the count zeroed for a caller that reads it and ERROR_DISK_FULL as the
    // last error.
    if (written) *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// Memory that runs out once, just after the provider's file has been named.
bool g_refuseMemory = false;

void* __cdecl RefusableMalloc(size_t size)
{
    // While the flag is down, every request goes to the ordinary malloc.
    if (!g_refuseMemory) return malloc(size);
    g_refuseMemory = false;  // once: what handles the failure may need memory itself
    return nullptr;
}

UINT WINAPI NameThenRefuseMemory(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name)
{
    // The real call creates the empty file when it names it. The flag is armed only after that, so
    // the first allocation to fail is one made after the file already exists.
    UINT result = GetTempFileNameW(folder, prefix, unique, name);
    g_refuseMemory = true;
    return result;
}

class BitmapProvider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Order matters here. The apartment, the loaded DLL and its registration must succeed
        // first. Then the "before" snapshot is taken before the provider exists, so every file the
        // provider makes shows up in NewFiles.
        ASSERT_TRUE(SUCCEEDED(com.Result()));
        ASSERT_NE(nullptr, dll.Module());
        ASSERT_EQ(S_OK, registered.Result());
        before = TempBitmapFiles();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_BitmapHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IBitmapHandler,
                                         reinterpret_cast<void**>(&provider)));
    }
    void TearDown() override
    {
        // The provider is released before the cleanup. The cleanup then deletes whatever new files
        // remain, for example after ReleasingWithoutDisposeLeavesTheFiles, so they do not enter a
        // later test's snapshot.
        provider.Release();
        for (const std::wstring& name : NewFiles()) DeleteFileW((TempFolder() + name).c_str());
    }

    // Files "swt*.tmp" that were not there when the test began.
    std::vector<std::wstring> NewFiles() const
    {
        std::vector<std::wstring> now = TempBitmapFiles(), added;
        // set_difference keeps the names in "now" that are absent from "before". It requires both
        // vectors to be sorted in the same order.
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
        return added;
    }

    std::wstring Request(unsigned long id)
    {
        CComBSTR path;
        // On failure this returns an empty string after recording the error, with the id in the
        // message. Callers assert on the empty path before using it.
        HRESULT hr = provider->CreateBitmapFileFromResource(id, &path);
        EXPECT_EQ(S_OK, hr) << id;
        EXPECT_NE(nullptr, path.m_str) << id;
        return path.m_str ? std::wstring(path.m_str) : std::wstring();
    }

    void ExpectFileHoldsResource(const std::wstring& path, int resourceId)
    {
        // Both the resource and the written file are decoded into a Picture. The check is then on
        // width, height and pixel rows.
        Picture expected, written;
        std::string why;
        ASSERT_TRUE(ReadBitmapResource(dll.Module(), resourceId, expected, why)) << why;
        ASSERT_TRUE(ParseBmpFile(ReadFileBytes(path), written, why)) << Narrow(path) << ": " << why;
        EXPECT_EQ(expected.width, written.width);
        EXPECT_EQ(expected.height, written.height);
        EXPECT_TRUE(expected.rows == written.rows) << "pixels differ from resource " << resourceId;
    }

    // Members are built in declaration order: the apartment, the DLL, then the registration that
    // takes the DLL. They are destroyed in reverse, so the provider is released first.
    ComApartment com;
    ServerDll dll;
    RegisteredServer registered{dll};
    std::vector<std::wstring> before;
    CComPtr<IBitmapHandler> provider;
};

TEST_F(BitmapProvider, EachToolbarBitmapBecomesATemporaryBmpFileWithTheResourcesPixels)
{
    const std::wstring folder = Lower(TempFolder());
    for (unsigned long id : kBitmapIds) {
        SCOPED_TRACE(id);
        const std::wstring path = Request(id);
        ASSERT_FALSE(path.empty());
        // Compares the directory part, trailing backslash included, with the lowercased temporary
        // folder.
        EXPECT_EQ(folder, Lower(path.substr(0, path.find_last_of(L'\\') + 1)));
        const std::wstring name = Lower(FileName(path));
        EXPECT_EQ(0u, name.find(L"swt")) << Narrow(name);
        // The name must end in ".tmp". For "swt1a2.tmp", size 10, rfind gives 6, which is 10 - 4.
        EXPECT_EQ(name.size() - 4, name.rfind(L".tmp")) << Narrow(name);
        ExpectFileHoldsResource(path, static_cast<int>(id));
    }
    // Four requests give exactly four new files in the folder.
    EXPECT_EQ(4u, NewFiles().size());

    // Width and height pairs that follow kBitmapIds. For example, 64 x 16 is the small item strip
    // of four 16 x 16 images.
    const long sizes[][2] = {{64, 16}, {96, 24}, {16, 16}, {24, 24}};
    for (size_t i = 0; i < 4; ++i) {
        Picture picture;
        std::string why;
        ASSERT_TRUE(ReadBitmapResource(dll.Module(), static_cast<int>(kBitmapIds[i]), picture, why)) << why;
        EXPECT_EQ(sizes[i][0], picture.width);
        EXPECT_EQ(sizes[i][1], picture.height);
    }
}

TEST_F(BitmapProvider, HighBitsOfTheIdAreIgnored)
{
    // 65536 + 202 sets a bit above the low 16. The file must still hold bitmap 202.
    const std::wstring path = Request(65536 + IDB_GROUP_ICON_LARGE);
    ASSERT_FALSE(path.empty());
    ExpectFileHoldsResource(path, IDB_GROUP_ICON_LARGE);
}

TEST_F(BitmapProvider, LateBoundRequestGivesThePath)
{
    CComPtr<IDispatch> dispatch;
    // Goes late-bound: the id is passed as a VT_I4 argument by member name, and the path must come
    // back as a VT_BSTR result.
    ASSERT_EQ(S_OK, provider->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    VARIANT id;
    VariantInit(&id);
    V_VT(&id) = VT_I4;
    V_I4(&id) = IDB_GROUP_ICON_SMALL;
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, InvokeByName(dispatch, L"CreateBitmapFileFromResource", {id}, &result));
    ASSERT_EQ(VT_BSTR, V_VT(&result));
    const std::wstring path(V_BSTR(&result));
    // The path text is copied into a std::wstring first, so clearing the VARIANT frees the BSTR
    // without losing it.
    VariantClear(&result);
    ExpectFileHoldsResource(path, IDB_GROUP_ICON_SMALL);
    // Dispose through Invoke must also delete the file.
    EXPECT_EQ(S_OK, InvokeByName(dispatch, L"Dispose", {}));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(BitmapProvider, TwoRequestsForOneIdGiveTwoFilesBothDisposed)
{
    const std::wstring first = Request(IDB_ITEM_ICONS_SMALL);
    const std::wstring second = Request(IDB_ITEM_ICONS_SMALL);
    ASSERT_FALSE(first.empty());
    // Two requests for the same id must get two distinct files. The comparison ignores case, as
    // Windows paths do.
    EXPECT_NE(Lower(first), Lower(second));
    EXPECT_TRUE(FileExists(first));
    EXPECT_TRUE(FileExists(second));
    EXPECT_EQ(S_OK, provider->Dispose());
    EXPECT_FALSE(FileExists(first));
    EXPECT_FALSE(FileExists(second));
    // Dispose removed both files, so nothing is left beyond the snapshot.
    EXPECT_TRUE(NewFiles().empty());
}

// The names of the files removed from the temporary folder while `action` runs, in order.
std::vector<std::wstring> WatchRemovals(const std::function<void()>& action)
{
    std::vector<std::wstring> removed;
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory. FILE_FLAG_OVERLAPPED lets the
    // change read stay pending while the action runs on this same thread.
    CHandle folder(CreateFileW(TempFolder().c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    // Without a watch, the result is an empty list.
    if (!folder.IsValid()) return removed;
    CHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // FILE_NOTIFY_INFORMATION records hold DWORD fields and start on DWORD boundaries, hence the
    // alignment.
    alignas(DWORD) BYTE buffer[16384];
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event;
    // The watch is armed before the action runs, so removals made during the action are caught.
    if (!ReadDirectoryChangesW(folder, buffer, sizeof(buffer), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr,
                               &overlapped, nullptr))
        return removed;
    action();
    for (;;) {
        // A second with no notification ends the watch.
        if (WaitForSingleObject(event, 1000) != WAIT_OBJECT_0) break;
        DWORD bytes = 0;
        // Zero bytes means the buffer overflowed and the changes were lost, so the loop stops.
        if (!GetOverlappedResult(folder, &overlapped, &bytes, FALSE) || bytes == 0) break;
        // The loop follows NextEntryOffset from record to record. An offset of 0 marks the last
        // record in the batch.
        for (DWORD at = 0;;) {
            const FILE_NOTIFY_INFORMATION* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
            if (info->Action == FILE_ACTION_REMOVED)
                removed.emplace_back(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (!info->NextEntryOffset) break;
            at += info->NextEntryOffset;
        }
        // The event is manual-reset (TRUE above), so it must be cleared before the next read is
        // armed.
        ResetEvent(event);
        if (!ReadDirectoryChangesW(folder, buffer, sizeof(buffer), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr,
                                   &overlapped, nullptr))
            break;
    }
    // Cancels the read that is still pending before the stack buffer and the OVERLAPPED go out of
    // scope.
    CancelIo(folder);
    return removed;
}

TEST_F(BitmapProvider, DisposeDeletesTheNewestFileFirst)
{
    std::vector<std::wstring> made;
    // Names are lowercased in request order, which is oldest first.
    for (unsigned long id : kBitmapIds) made.push_back(Lower(FileName(Request(id))));
    std::vector<std::wstring> removed;
    // Only the provider's files count: other programs may use the folder meanwhile.
    for (const std::wstring& name : WatchRemovals([this] { EXPECT_EQ(S_OK, provider->Dispose()); }))
        if (std::find(made.begin(), made.end(), Lower(name)) != made.end()) removed.push_back(Lower(name));
    // Dispose must delete files in reverse creation order: the file from the last request first.
    const std::vector<std::wstring> newestFirst(made.rbegin(), made.rend());
    EXPECT_EQ(newestFirst, removed);
    EXPECT_TRUE(NewFiles().empty());
}

TEST_F(BitmapProvider, AFileDeletedBySomeoneElseMakesNoDifference)
{
    std::vector<std::wstring> made;
    for (unsigned long id : kBitmapIds) made.push_back(Request(id));
    // Removes the second file behind the provider's back. Dispose must still return S_OK and
    // delete the other three.
    ASSERT_TRUE(DeleteFileW(made[1].c_str()));
    EXPECT_EQ(S_OK, provider->Dispose());
    for (const std::wstring& path : made) EXPECT_FALSE(FileExists(path)) << Narrow(path);
    // The list was emptied: a second Dispose has nothing left to do.
    EXPECT_EQ(S_OK, provider->Dispose());
}

TEST_F(BitmapProvider, DisposeWithoutFilesAndTwiceInARowIsHarmless)
{
    // Dispose with no files, and then again, both return S_OK and touch nothing.
    EXPECT_EQ(S_OK, provider->Dispose());
    EXPECT_EQ(S_OK, provider->Dispose());
    EXPECT_TRUE(NewFiles().empty());
    // After Dispose the provider takes requests as at the start.
    const std::wstring path = Request(IDB_GROUP_ICON_SMALL);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(S_OK, provider->Dispose());
    EXPECT_FALSE(FileExists(path));
}

TEST_F(BitmapProvider, ReleasingWithoutDisposeLeavesTheFiles)
{
    const std::wstring a = Request(IDB_ITEM_ICONS_LARGE);
    const std::wstring b = Request(IDB_GROUP_ICON_LARGE);
    // Dropping the last reference without Dispose must not delete anything.
    provider.Release();
    EXPECT_TRUE(FileExists(a));
    EXPECT_TRUE(FileExists(b));
    EXPECT_EQ(2u, NewFiles().size());  // TearDown removes them
}

TEST_F(BitmapProvider, AFailedRequestLeavesTheResultAndTheFolderAsTheyWere)
{
    struct Case
    {
        const char* what;
        unsigned long id;
        std::wstring tempFolder;  // empty: the usual one
    } cases[] = {
        {"no such bitmap", 999, L""},
        {"a string resource id, not a bitmap", IDR_MYMESHVANE, L""},
        {"no temporary folder", IDB_GROUP_ICON_SMALL, TempFolder() + L"meshvane-no-such-folder\\"},
        {"a temporary folder path longer than a path may be", IDB_GROUP_ICON_SMALL,
         TempFolder() + std::wstring(300, L'x') + L"\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ScopedEnvironment> tmp;
        // GetTempPathW reads TMP first. Pointing TMP at a missing folder or an overlong path makes
        // the temporary folder unusable for the request, and ScopedEnvironment puts it back
        // afterwards.
        if (!c.tempFolder.empty()) tmp.reset(new ScopedEnvironment(L"TMP", c.tempFolder));
        CComBSTR untouched(L"untouched");
        // Keeps the pointer itself, to show the failed call neither freed nor replaced the
        // caller's string.
        BSTR before = untouched.m_str;
        EXPECT_EQ(E_FAIL, provider->CreateBitmapFileFromResource(c.id, &untouched));
        EXPECT_EQ(before, untouched.m_str);
        EXPECT_STREQ(L"untouched", untouched.m_str);
        // TMP is restored before NewFiles lists the real temporary folder.
        tmp.reset();
        EXPECT_TRUE(NewFiles().empty());
    }
    // Nothing was remembered either: a later good request and Dispose leave nothing behind.
    Request(IDB_GROUP_ICON_SMALL);
    EXPECT_EQ(S_OK, provider->Dispose());
    EXPECT_TRUE(NewFiles().empty());
}

TEST_F(BitmapProvider, AFailedWriteRemovesTheEmptyFileItsNamingMade)
{
    struct Case
    {
        const char* what;
        const char* function;
        void* replacement;
    } cases[] = {
        {"the file cannot be opened for writing", "CreateFileW", reinterpret_cast<void*>(&RefuseWriting)},
        {"the write stops one byte short", "WriteFile", reinterpret_cast<void*>(&WriteAllButOne)},
        {"the write fails", "WriteFile", reinterpret_cast<void*>(&WriteNothing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_openedForWriting.clear();
        std::vector<std::wstring> removed;
        {
            // For this scope only, the DLL's KERNEL32 import of the named function is swapped for
            // the case's replacement.
            ImportPatch patch(dll.Module(), "KERNEL32.dll", c.function, c.replacement);
            ASSERT_TRUE(patch.Active());
            CComBSTR untouched(L"untouched");
            BSTR before = untouched.m_str;
            // The watch brackets only the failing call, so the removals it sees come from that
            // call.
            removed = WatchRemovals([&] {
                EXPECT_EQ(E_FAIL, provider->CreateBitmapFileFromResource(IDB_GROUP_ICON_SMALL, &untouched));
            });
            EXPECT_EQ(before, untouched.m_str);
        }
        // The naming step had made the file; the failed request took it away again.
        removed.erase(std::remove_if(removed.begin(), removed.end(),
                                     [](const std::wstring& name) { return Lower(name).find(L"swt") != 0; }),
                      removed.end());
        // Exactly one provider-style file was removed: the one the naming step had created.
        EXPECT_EQ(1u, removed.size());
        // Only the CreateFileW case logs opens. The trailing '1' shows the file was already on
        // disk when it was opened for writing.
        if (c.replacement == reinterpret_cast<void*>(&RefuseWriting)) {
            ASSERT_EQ(1u, g_openedForWriting.size());
            EXPECT_EQ(L'1', g_openedForWriting[0].back()) << "the empty file existed when it was opened";
        }
        EXPECT_TRUE(NewFiles().empty());
    }
    // Nothing failed was remembered: Dispose after a good request leaves nothing.
    Request(IDB_GROUP_ICON_SMALL);
    EXPECT_EQ(S_OK, provider->Dispose());
    EXPECT_TRUE(NewFiles().empty());
}

TEST_F(BitmapProvider, RunningOutOfMemoryAfterTheNamingRemovesTheFileAndFailsWithoutThrowing)
{
    CComBSTR untouched(L"untouched");
    BSTR before = untouched.m_str;
    HRESULT hr = S_OK;
    {
        // Two patches work together here. The naming patch arms the flag, and the malloc patch
        // makes the next allocation after naming fail.
        ImportPatch naming(dll.Module(), "KERNEL32.dll", "GetTempFileNameW", reinterpret_cast<void*>(&NameThenRefuseMemory));
        ImportPatch memory(dll.Module(), "msvcrt.dll", "malloc", reinterpret_cast<void*>(&RefusableMalloc));
        ASSERT_TRUE(naming.Active());
        ASSERT_TRUE(memory.Active());
        hr = provider->CreateBitmapFileFromResource(IDB_GROUP_ICON_SMALL, &untouched);
        // Clears the flag in case no allocation used it up, before the patches come off.
        g_refuseMemory = false;
    }
    // The shortage comes back as E_OUTOFMEMORY instead of an exception crossing the COM call.
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(before, untouched.m_str);
    EXPECT_TRUE(NewFiles().empty());
    // Nothing was remembered: a good request and Dispose leave nothing behind.
    Request(IDB_GROUP_ICON_SMALL);
    EXPECT_EQ(S_OK, provider->Dispose());
    EXPECT_TRUE(NewFiles().empty());
}

}  // namespace
