// Owners of Windows handles and registry keys.
#pragma once

#include <windows.h>

// A kernel handle closed when it goes (INVALID_HANDLE_VALUE and NULL both mean none).
class CHandle
{
public:
    // Null and INVALID_HANDLE_VALUE both mean no handle.
    HANDLE m_h = nullptr;

    CHandle() = default;
    explicit CHandle(HANDLE h) : m_h(h) {}
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle(CHandle&& other) noexcept : m_h(other.Detach()) {}
    CHandle& operator=(CHandle&& other) noexcept
    {
        // Attach closes any handle this object held before it takes the other one; the self test
        // keeps a self-move from closing its own handle.
        if (this != &other) Attach(other.Detach());
        return *this;
    }
    ~CHandle() { Close(); }

    operator HANDLE() const { return m_h; }
    bool IsValid() const { return m_h && m_h != INVALID_HANDLE_VALUE; }
    void Attach(HANDLE h)
    {
        Close();
        m_h = h;
    }
    HANDLE Detach()
    {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }
    void Close()
    {
        // m_h is nulled even when it held INVALID_HANDLE_VALUE, so after Close it is always null.
        if (IsValid()) CloseHandle(m_h);
        m_h = nullptr;
    }
};

// An open registry key closed when it goes.
class CRegKey
{
public:
    // Null means no key is open.
    HKEY m_hKey = nullptr;

    CRegKey() = default;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    CRegKey(CRegKey&& other) noexcept : m_hKey(other.Detach()) {}
    CRegKey& operator=(CRegKey&& other) noexcept
    {
        if (this != &other) Attach(other.Detach());
        return *this;
    }
    ~CRegKey() { Close(); }

    operator HKEY() const { return m_hKey; }
    void Attach(HKEY key)
    {
        Close();
        m_hKey = key;
    }
    HKEY Detach()
    {
        HKEY key = m_hKey;
        m_hKey = nullptr;
        return key;
    }
    // Returns RegCloseKey's result, or ERROR_SUCCESS when no key was open; the key is cleared
    // either way.
    LONG Close()
    {
        LONG rc = ERROR_SUCCESS;
        if (m_hKey) rc = RegCloseKey(m_hKey);
        m_hKey = nullptr;
        return rc;
    }

    // On failure the key held before is kept open and unchanged.
    LONG Open(HKEY parent, const wchar_t* name, REGSAM access = KEY_READ | KEY_WRITE)
    {
        HKEY key = nullptr;
        LONG rc = RegOpenKeyExW(parent, name, 0, access, &key);
        if (rc == ERROR_SUCCESS) Attach(key);
        return rc;
    }
    LONG Create(HKEY parent, const wchar_t* name, REGSAM access = KEY_READ | KEY_WRITE)
    {
        HKEY key = nullptr;
        // Opens the key when it exists and creates it otherwise; a created key is non-volatile, so
        // it survives a restart.
        LONG rc = RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
        if (rc == ERROR_SUCCESS) Attach(key);
        return rc;
    }

    // value is left untouched on any failure. A REG_SZ "5" (4 bytes) fails the type test with
    // ERROR_INVALID_DATA; data longer than 4 bytes makes the query itself fail.
    LONG QueryDWORDValue(const wchar_t* name, DWORD& value) const
    {
        DWORD type = 0, data = 0, size = sizeof(data);
        LONG rc = RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
        if (rc != ERROR_SUCCESS) return rc;
        if (type != REG_DWORD || size != sizeof(DWORD)) return ERROR_INVALID_DATA;
        value = data;
        return ERROR_SUCCESS;
    }
    LONG SetDWORDValue(const wchar_t* name, DWORD value)
    {
        return RegSetValueExW(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    LONG SetStringValue(const wchar_t* name, const wchar_t* value)
    {
        // The size counts the terminating null, e.g. "Both" is (4+1)*2 = 10 bytes.
        DWORD bytes = static_cast<DWORD>((lstrlenW(value) + 1) * sizeof(wchar_t));
        return RegSetValueExW(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
    }
    LONG DeleteValue(const wchar_t* name) { return RegDeleteValueW(m_hKey, name); }
    // RegDeleteKeyW removes only a key that has no subkeys.
    LONG DeleteSubKey(const wchar_t* name) { return RegDeleteKeyW(m_hKey, name); }
    // Deletes the named subkey together with all of its subkeys and values.
    LONG RecurseDeleteKey(const wchar_t* name) { return RegDeleteTreeW(m_hKey, name); }
};
