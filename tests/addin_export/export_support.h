// Shared helpers of the export command tests: scratch folders, the options key of the
// registry kept and put back, simulated documents, and a reader of the written points.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MeshvaneOptionsDlg.h"
#include "atlmfc/handles.h"
#include "hostsim/model.h"
#include "uidriver.h"

namespace exporttest {

// The options dialog's caption and controls, as the dialog template gives them.
inline const wchar_t kOptionsCaption[] = L"Meshvane for SolidWorks Options";
constexpr int kSlider = IDC_RESOLUTION;
constexpr int kYUpBox = IDC_YUP;

// A folder of its own under the temporary folder, removed with everything in it afterwards.
class ScratchDir
{
public:
    explicit ScratchDir(const wchar_t* prefix = L"mvx")
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        wchar_t name[MAX_PATH] = {};
        GetTempFileNameW(temp, prefix, 0, name);
        DeleteFileW(name);
        CreateDirectoryW(name, nullptr);
        m_path = name;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

    // Names of the files and folders directly inside, sorted.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().wstring());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::wstring m_path;
};

// One registry value as it was: absent, or its type and bytes.
struct SavedValue
{
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};

inline bool KeyExists(HKEY root, const wchar_t* name)
{
    CRegKey key;
    return key.Open(root, name, KEY_READ) == ERROR_SUCCESS;
}

inline SavedValue SaveValue(HKEY root, const wchar_t* keyName, const wchar_t* valueName)
{
    SavedValue saved;
    CRegKey key;
    if (key.Open(root, keyName, KEY_READ) != ERROR_SUCCESS) return saved;
    DWORD size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &saved.type, nullptr, &size) != ERROR_SUCCESS) return saved;
    saved.data.resize(size);
    if (RegQueryValueExW(key, valueName, nullptr, &saved.type, saved.data.data(), &size) != ERROR_SUCCESS)
        return SavedValue{};
    saved.data.resize(size);
    saved.present = true;
    return saved;
}

inline void RestoreValue(HKEY root, const wchar_t* keyName, const wchar_t* valueName, const SavedValue& saved)
{
    CRegKey key;
    if (saved.present) {
        if (key.Create(root, keyName) != ERROR_SUCCESS) return;
        RegSetValueExW(key, valueName, 0, saved.type, saved.data.data(), static_cast<DWORD>(saved.data.size()));
    } else if (key.Open(root, keyName) == ERROR_SUCCESS) {
        key.DeleteValue(valueName);
    }
}

// The two option values under the add-in's key of the current user. The constructor keeps
// what the registry holds, the destructor puts it back (and removes the key, and the maker's
// key above it, when they did not exist before).
class OptionsRegistry
{
public:
    OptionsRegistry()
        : m_makerExisted(KeyExists(HKEY_CURRENT_USER, kMakerKey)),
          m_keyExisted(KeyExists(HKEY_CURRENT_USER, OptionsRegistryKey)),
          m_resolution(SaveValue(HKEY_CURRENT_USER, OptionsRegistryKey, L"Resolution")),
          m_yUp(SaveValue(HKEY_CURRENT_USER, OptionsRegistryKey, L"Y Up"))
    {
    }
    ~OptionsRegistry()
    {
        if (!m_keyExisted) {
            RegDeleteTreeW(HKEY_CURRENT_USER, OptionsRegistryKey);
            RegDeleteKeyW(HKEY_CURRENT_USER, OptionsRegistryKey);
            if (!m_makerExisted) RegDeleteKeyW(HKEY_CURRENT_USER, kMakerKey);
            return;
        }
        RestoreValue(HKEY_CURRENT_USER, OptionsRegistryKey, L"Resolution", m_resolution);
        RestoreValue(HKEY_CURRENT_USER, OptionsRegistryKey, L"Y Up", m_yUp);
    }
    OptionsRegistry(const OptionsRegistry&) = delete;
    OptionsRegistry& operator=(const OptionsRegistry&) = delete;

    // Removes both values: the dialog then opens with its defaults.
    static void Clear()
    {
        CRegKey key;
        if (key.Open(HKEY_CURRENT_USER, OptionsRegistryKey) != ERROR_SUCCESS) return;
        key.DeleteValue(L"Resolution");
        key.DeleteValue(L"Y Up");
    }
    static void Store(int resolution, int yUp)
    {
        CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, OptionsRegistryKey));
        ASSERT_EQ(ERROR_SUCCESS, key.SetDWORDValue(L"Resolution", static_cast<DWORD>(resolution)));
        ASSERT_EQ(ERROR_SUCCESS, key.SetDWORDValue(L"Y Up", static_cast<DWORD>(yUp)));
    }
    // The stored number, or nothing when the value is missing.
    static std::optional<int> Read(const wchar_t* name)
    {
        CRegKey key;
        DWORD value = 0;
        if (key.Open(HKEY_CURRENT_USER, OptionsRegistryKey, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
        if (key.QueryDWORDValue(name, value) != ERROR_SUCCESS) return std::nullopt;
        return static_cast<int>(value);
    }
    using Pair = std::pair<std::optional<int>, std::optional<int>>;
    static Pair Snapshot() { return {Read(L"Resolution"), Read(L"Y Up")}; }

private:
    static constexpr const wchar_t* kMakerKey = L"Software\\Tavrin";
    bool m_makerExisted;
    bool m_keyExisted;
    SavedValue m_resolution;
    SavedValue m_yUp;
};

// Simulated documents.
inline std::shared_ptr<hostsim::Model> BoxPart(long meshingQuality)
{
    auto model = std::make_shared<hostsim::Model>();
    model->kind = hostsim::Model::Kind::Part;
    model->title = L"Bracket.SLDPRT";
    hostsim::Body body;
    body.primitive = hostsim::Primitive{hostsim::Primitive::Shape::Box, {0, 0, 0}, {10, 20, 30}};
    model->bodies.push_back(body);
    model->meshingQuality = meshingQuality;
    return model;
}

// A part with one body of one explicit face: the given triangles (9 numbers each).
inline std::shared_ptr<hostsim::Model> TrianglePart(std::vector<float> triangles)
{
    auto model = std::make_shared<hostsim::Model>();
    model->kind = hostsim::Model::Kind::Part;
    hostsim::Body body;
    body.faces.push_back(hostsim::Face{std::move(triangles)});
    model->bodies.push_back(body);
    return model;
}

// Every point of every object of a 3D Studio file, x, y, z in file order; empty when the
// file cannot be read.
inline std::vector<float> Read3dsPoints(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        uint8_t buffer[4096];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
        fclose(file);
    }
    std::vector<float> points;
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                     (static_cast<uint32_t>(bytes[at + 3]) << 24));
    };
    // Walks the chunks in [pos, end) and descends into main, editor, object and mesh chunks.
    auto walk = [&](auto&& self, size_t pos, size_t end) -> void {
        while (pos + 6 <= end) {
            const uint16_t id = u16(pos);
            const uint32_t length = u32(pos + 2);
            if (length < 6 || length > end - pos) return;
            const size_t data = pos + 6;
            const size_t stop = pos + length;
            if (id == 0x4D4D || id == 0x3D3D || id == 0x4100) {
                self(self, data, stop);
            } else if (id == 0x4000) {
                size_t name = data;
                while (name < stop && bytes[name] != 0) ++name;
                self(self, name + 1, stop);
            } else if (id == 0x4110 && stop - data >= 2) {
                const size_t count = u16(data);
                if (2 + count * 12 > stop - data) return;
                for (size_t i = 0; i < count * 3; ++i) {
                    float value = 0;
                    std::memcpy(&value, &bytes[data + 2 + i * 4], 4);
                    points.push_back(value);
                }
            }
            pos = stop;
        }
    };
    walk(walk, 0, bytes.size());
    return points;
}

// The step's record contains a static text equal to the text.
inline bool ShowsText(const uidriver::WindowRecord* record, const std::wstring& text)
{
    if (!record) return false;
    return std::find(record->texts.begin(), record->texts.end(), text) != record->texts.end();
}

}  // namespace exporttest
