// Shared helpers of the simulator tests: scratch folders and models from inline JSON.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atlmfc/comptr.h"
#include "hostsim/simulator.h"

namespace hostsim_test {

// Each char becomes one wchar_t unchanged, so only ASCII text converts as intended.
inline std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// UTF-8 form of a wide text, for failure messages.
inline std::string Narrow(const std::wstring& text)
{
    if (text.empty()) return {};
    // The first call, with a null buffer, only measures the UTF-8 byte count; the second fills a
    // string of that size. A failed measure yields an empty string.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

inline std::wstring ExamplesDir()
{
    // HOSTSIM_EXAMPLES_DIR comes from the build and may use forward slashes; they become
    // backslashes so the path joins cleanly with backslash-separated names.
    std::wstring dir = Widen(HOSTSIM_EXAMPLES_DIR);
    for (auto& c : dir)
        if (c == L'/') c = L'\\';
    return dir;
}

// A fresh folder under the temporary path, removed with the files written into it.
class ScratchDir {
public:
    ScratchDir()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The counter and the process id together give each folder a distinct name within one run
        // and across test processes running at the same time.
        static int counter = 0;
        m_path = std::wstring(temp) + L"hostsim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        // A failed create is not reported here; it shows up later when Write's EXPECT_NE on the
        // opened file fails.
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchDir()
    {
        // Files go first, then the made sub-folders in reverse order of creation so children go
        // before parents, then the root. RemoveDirectoryW only removes empty folders, so an
        // untracked file keeps its folder in place.
        for (const auto& file : m_files) DeleteFileW(file.c_str());
        for (auto it = m_dirs.rbegin(); it != m_dirs.rend(); ++it) RemoveDirectoryW(it->c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    // A copy would delete the same files and folders a second time, so copying is refused.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::wstring& Path() const { return m_path; }
    // Only builds the path under the folder; nothing is created.
    std::wstring File(const std::string& name) const { return m_path + L"\\" + Widen(name); }

    std::wstring Write(const std::string& name, const std::string& contents)
    {
        std::wstring path = File(name);
        // Binary mode writes the contents byte for byte, with no newline translation.
        FILE* file = _wfopen(path.c_str(), L"wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            fwrite(contents.data(), 1, contents.size(), file);
            fclose(file);
        }
        // The path is tracked even when the open failed; deleting a missing file in the destructor
        // just fails quietly.
        Track(path);
        return path;
    }
    // For files that other code creates in the folder, so that the destructor removes them too.
    void Track(const std::wstring& path) { m_files.push_back(path); }
    // A nested name needs its parent made first; the destructor's reverse walk then removes the
    // child before the parent.
    void MakeDir(const std::string& name)
    {
        m_dirs.push_back(File(name));
        CreateDirectoryW(m_dirs.back().c_str(), nullptr);
    }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_files;
    std::vector<std::wstring> m_dirs;
};

inline std::shared_ptr<hostsim::Model> Parse(const std::string& json)
{
    return hostsim::ParseModel(json, L"", L"inline.json");
}

// A new simulated host application.
inline CComPtr<IHostApp> NewApp()
{
    CComPtr<IHostApp> app;
    // EXPECT rather than ASSERT records the failure and lets the test go on, and the returned
    // pointer is then null.
    EXPECT_EQ(hostsim::CreateHostApp(&app), S_OK);
    return app;
}

// Opens a document on the inline model JSON; it becomes the active one.
inline CComPtr<IHostModelDoc> OpenJson(IHostApp* app, const std::string& json)
{
    CComPtr<IHostModelDoc> doc;
    EXPECT_EQ(hostsim::OpenDocument(app, Parse(json), &doc), S_OK);
    return doc;
}

inline std::vector<float> FaceTriangles(IHostFace* face)
{
    long count = -1;
    EXPECT_EQ(face->CountTessellationTriangles(&count), S_OK);
    // Nine floats per triangle: x, y and z for each of its three corners.
    std::vector<float> out(static_cast<size_t>(count) * 9);
    EXPECT_EQ(face->ReadTessellationTriangles(VARIANT_FALSE, out.data()), S_OK);
    return out;
}

// Every face of a body, in chain order.
inline std::vector<std::vector<float>> BodyFaces(IHostBody* body)
{
    std::vector<std::vector<float>> faces;
    CComPtr<IHostFace> face;
    EXPECT_EQ(body->GetStartFace(&face), S_OK);
    // The walk ends when GetFollowingFace leaves next null; moving next into face releases the
    // previous face.
    while (face) {
        faces.push_back(FaceTriangles(face));
        CComPtr<IHostFace> next;
        EXPECT_EQ(face->GetFollowingFace(&next), S_OK);
        face = std::move(next);
    }
    return faces;
}

// Names of the bodies an enumerator gives, one Next(1) at a time.
inline std::vector<std::wstring> BodyNames(IHostBodyEnum* bodies)
{
    std::vector<std::wstring> names;
    for (;;) {
        CComPtr<IHostBody> body;
        // Seeded with 99 so the checks below prove that Next really wrote the count, both at the
        // end and on each fetch.
        ULONG fetched = 99;
        HRESULT hr = bodies->Next(1, &body, &fetched);
        // Any result other than S_OK ends the walk, but the end itself must be S_FALSE with zero
        // fetched and no body handed out.
        if (hr != S_OK) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_EQ(fetched, 0u);
            EXPECT_FALSE(body);
            break;
        }
        EXPECT_EQ(fetched, 1u);
        CComBSTR name;
        body->GetName(&name);
        names.push_back(name.m_str ? std::wstring(name.m_str) : L"<none>");
    }
    return names;
}

}  // namespace hostsim_test
