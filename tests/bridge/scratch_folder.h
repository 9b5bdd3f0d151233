// A scratch folder of the bridge tests under the temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace bridge_test
{
// A fresh folder under the temporary folder, removed with what is left in it.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        // The counter is shared by every ScratchFolder in the process, so folders get distinct
        // names. The third one in process 1234 is bridge_1234_3 in the temporary path, which
        // GetTempPathW returns with its trailing backslash.
        static int counter = 0;
        m_path = std::wstring(temp) + L"bridge_" + std::to_wstring(GetCurrentProcessId()) + L"_"
                 + std::to_wstring(++counter);
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchFolder()
    {
        // Deletes the top-level files first. The folders made by MakeDir are then removed newest
        // first, so a nested folder goes before its parent, and the scratch folder itself goes
        // last.
        for (const std::wstring& name : Files())
            DeleteFileW(Path(name).c_str());
        for (auto it = m_dirs.rbegin(); it != m_dirs.rend(); ++it)
            RemoveDirectoryW(Path(*it).c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Folder() const { return m_path; }
    std::wstring Path(const std::wstring& name) const { return m_path + L"\\" + name; }

    void Write(const std::wstring& name, const std::string& contents)
    {
        FILE* file = _wfopen(Path(name).c_str(), L"wb");
        // On failure ASSERT_NE returns from Write before anything is written.
        ASSERT_NE(nullptr, file);
        fwrite(contents.data(), 1, contents.size(), file);
        fclose(file);
    }
    void Copy(const std::wstring& from, const std::wstring& name)
    {
        ASSERT_TRUE(CopyFileW(from.c_str(), Path(name).c_str(), FALSE));
    }
    void MakeDir(const std::wstring& name)
    {
        CreateDirectoryW(Path(name).c_str(), nullptr);
        m_dirs.push_back(name);
    }
    // The plain files of the folder, by long name.
    std::set<std::wstring> Files() const
    {
        std::set<std::wstring> files;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((m_path + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return files;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files.insert(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return files;
    }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_dirs;
};

}  // namespace bridge_test
