// Numbers and flags kept under a key of the current user's registry hive.
#include "TVRGUI.h"

#include "atlmfc/handles.h"

namespace {

// The REG_DWORD value; false when the key or value is missing or of another type.
bool ReadDword(const CString& keyName, const CString& name, DWORD& value)
{
    if (keyName.IsEmpty()) return false;
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, keyName, KEY_READ) != ERROR_SUCCESS) return false;
    return key.QueryDWORDValue(name, value) == ERROR_SUCCESS;
}

}  // namespace

TVRRegistry::TVRRegistry() = default;

TVRRegistry::~TVRRegistry() = default;

int TVRRegistry::SetKey(CString key, int)
{
    m_key = key;
    return m_key.IsEmpty() ? 0 : 1;
}

int TVRRegistry::ReadInt(CString name, int defaultValue)
{
    DWORD value = 0;
    return ReadDword(m_key, name, value) ? static_cast<int>(value) : defaultValue;
}

int TVRRegistry::ReadBool(CString name, int defaultValue)
{
    DWORD value = 0;
    return ReadDword(m_key, name, value) ? (value != 0 ? 1 : 0) : defaultValue;
}

int TVRRegistry::WriteInt(CString name, int value)
{
    if (m_key.IsEmpty()) return 0;
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, m_key, KEY_WRITE) != ERROR_SUCCESS) return 0;
    return key.SetDWORDValue(name, static_cast<DWORD>(value)) == ERROR_SUCCESS ? 1 : 0;
}

int TVRRegistry::WriteBool(CString name, int value) { return WriteInt(name, value != 0 ? 1 : 0); }
