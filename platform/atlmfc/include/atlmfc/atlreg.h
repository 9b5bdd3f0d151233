// The registrar: runs registry scripts (the class library's "REGISTRY" resource format).
//
// Script format:
//   HKCR { NoRemove CLSID { ForceRemove {guid} = s 'Name' { val ThreadingModel = s 'Both' } } }
// - roots: HKCR, HKCU, HKLM, HKU (or their HKEY_... long names), each followed by a braced body;
// - a key: [NoRemove | ForceRemove] name [= type data] [{ body }]; a body holds keys and
//   values "val name = type data"; names are bare words or quoted 'text';
// - types: s 'text' (REG_SZ), d 'number' or d number (REG_DWORD; decimal or 0x hex);
// - quoted texts use '' for a quote; %NAME% is replaced (case-insensitive names), %% gives %.
// Replacements are made inside each word after the script has been split into words, so a
// replacement text with quotes, braces or spaces (a module path) cannot change the structure.
// The whole script is read and checked before the registry is touched.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "atlmfc/cstring.h"

class CRegObject
{
public:
    // Adds (or replaces) the text for %key%.
    HRESULT AddReplacement(const wchar_t* key, const wchar_t* item);
    void ClearReplacements() { m_replacements.clear(); }

    // Register mode: create keys and values; a ForceRemove key is deleted with everything
    // below it first. Unregister mode: remove what the script names (see the source).
    // Results: S_OK; DISP_E_EXCEPTION for a script that cannot be read (GetErrorText tells
    // why, nothing is written); or the failing registry call's error.
    HRESULT StringRegister(const wchar_t* script) { return Run(script, true); }
    HRESULT StringUnregister(const wchar_t* script) { return Run(script, false); }
    // The same with the script in resource `id` of type `type` (ANSI, UTF-8 or UTF-16 text).
    HRESULT ResourceRegister(HINSTANCE module, UINT id, const wchar_t* type = L"REGISTRY")
    {
        return RunResource(module, id, type, true);
    }
    HRESULT ResourceUnregister(HINSTANCE module, UINT id, const wchar_t* type = L"REGISTRY")
    {
        return RunResource(module, id, type, false);
    }

    // Why the last run failed to read its script; empty after a run that read it.
    const CString& GetErrorText() const { return m_error; }

private:
    HRESULT Run(const wchar_t* script, bool bRegister);
    HRESULT RunResource(HINSTANCE module, UINT id, const wchar_t* type, bool bRegister);

    std::vector<std::pair<CString, CString>> m_replacements;
    CString m_error;
};
